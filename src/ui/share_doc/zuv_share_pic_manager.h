// zuv::ZuvSharePicManager: the page pictures of a presented document, read
// from their local files for the thumbnail list and the page canvas. Each
// file gets a record with three sizes (full, preferred, thumbnail) and up to
// three decoded pictures; decoding runs on the workers of the program's
// picture loader (ui/base/picture_loader.h), the results come back on the
// UI thread.
//
//   manager->asyncLoadPreferd(path, [](std::shared_ptr<QPixmap> pic, const QString& path) {...});
//
// The preferred size covers the smallest screen (at most 1920 x 1080) with
// the picture's aspect ratio, so a page shows quickly; the thumbnail is 120
// pixels wide. Only the five most recently used files keep their full-size
// and preferred pictures in memory.
//
// A picture's size is read from its header by the bounded picture reader's
// own parsing before anything is decoded (a page is read as
// ui::PictureUse::kPage); one above kMaxPicturePixels, or of a format pages
// do not come in, counts as unreadable and is never decoded. A
// picture that cannot be had is called back as null, so the caller can
// show its placeholder rather than wait for ever. One refused because its
// decoder failed is asked again by the loader: its caller, told null at
// the first refusal, is called once more with the picture if a later try
// reads it; after the last try, the next ask for it (a page turn) reads it
// anew.
//
// Threading: the UI thread only. A callback never runs inside the call that
// asked for it, and never after the manager is gone.

#ifndef UI_SHARE_DOC_ZUV_SHARE_PIC_MANAGER_H_
#define UI_SHARE_DOC_ZUV_SHARE_PIC_MANAGER_H_

#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include "ui/base/picture_loader.h"
#include "ui/base/picture_reader.h"

namespace zuv {

class ZuvAsyncTaskManager;

struct ZuvSharePicInfo {
  QSize fullSize{-1, -1};
  QSize preferredSize{-1, -1};
  QSize thumbnailSize{-1, -1};
  std::shared_ptr<QPixmap> fullPic;
  std::shared_ptr<QPixmap> preferredPic;
  std::shared_ptr<QPixmap> thumbnailPic;
};

class ZuvSharePicManager : public QObject {
  Q_OBJECT

 public:
  using PicCallback = std::function<void(std::shared_ptr<QPixmap>, const QString&)>;
  using ThumbnailCallback = std::function<void(std::unique_ptr<QPixmap>, const QString&)>;

  // Pictures larger than this many pixels are refused before decoding:
  // the bound of every picture the program opens from outside.
  static constexpr qint64 kMaxPicturePixels = ui::kMaxPicturePixels;
  static constexpr int kThumbnailWidth = 120;
  // Files whose full-size and preferred pictures stay in memory.
  static constexpr int kCacheSize = 5;

  ZuvSharePicManager(ZuvAsyncTaskManager* taskManager, QObject* parent);
  ~ZuvSharePicManager() override;

  ZuvSharePicManager(const ZuvSharePicManager&) = delete;
  ZuvSharePicManager& operator=(const ZuvSharePicManager&) = delete;

  void clear();
  bool hasPicInfo(const QString& path) const;
  // The record of |path|, made on first request.
  ZuvSharePicInfo& getPicInfoR(const QString& path);
  // As getPicInfoR; a record holding its preferred picture counts as used.
  ZuvSharePicInfo& getPicInfo(const QString& path);
  void testCacheHit(const QString& path);
  void initPicInfo(const QString& path);

  void asyncLoadOrg(const QString& path, const PicCallback& callback);
  void asyncLoadPreferd(const QString& path, const PicCallback& callback);
  void asyncLoadThumbnail(const QString& path, const ThumbnailCallback& callback);
  ZuvSharePicInfo& synchronizedLoad(const QString& path);
  ZuvSharePicInfo& synchronizedLoadThumbnail(const QString& path);

  void handleCacheHit(const QString& path);
  bool isCacheNeedGC() const;
  void doCacheGC();

  // Oldest first.
  const QList<QString>& recentlyUsed() const { return recent_; }

  // The size to decode a picture of |full| at for screens of |screens|
  // (1920 x 1080 at most), and its thumbnail size.
  static QSize PreferredSizeFor(const QSize& full, const QList<QSize>& screens);
  static QSize ThumbnailSizeFor(const QSize& full);

 private:
  // Whether the record's picture may be decoded at all.
  static bool Decodable(const ZuvSharePicInfo& info);
  // Posts callback(pic, path) to a later turn of the loop.
  void postPicture(const PicCallback& callback, std::shared_ptr<QPixmap> pic, const QString& path);
  // Asks the program's loader for |path| at |size| (invalid: its own);
  // |receiver| gets the picture, or null at the first refusal only.
  using PictureReceiver = std::function<void(std::unique_ptr<QPixmap>)>;
  void askLoader(const QString& path, const QSize& size, PictureReceiver receiver);

  QHash<QString, ZuvSharePicInfo> records_;
  QList<QString> recent_;
  // Guarded: the controller that owns it may go first at the end; without
  // it nothing is read.
  QPointer<ZuvAsyncTaskManager> taskManager_;
  // Each ask has a slot of its own: none drops another's.
  int nextAsk_ = 0;
};

}  // namespace zuv

#endif  // UI_SHARE_DOC_ZUV_SHARE_PIC_MANAGER_H_
