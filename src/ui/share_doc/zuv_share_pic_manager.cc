/*
 * Keeps one record per picture path, made on first request from the file's header, and fills it
 * with decoded pictures as they are asked for. A refused or unreadable file is marked by a full
 * size of (-1, -1), which each load checks before decoding. The asynchronous loads go through the
 * shared picture loader and note the file as used when a full or preferred picture arrives; the
 * synchronous ones decode on the calling thread and leave that to the caller. Eviction drops large
 * pictures but keeps the record, its sizes and its thumbnail.
 */
#include "ui/share_doc/zuv_share_pic_manager.h"

#include <memory>
#include <utility>

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "base/logging.h"
#include "ui/base/async_tasks/zuv_async_task_manager.h"

namespace zuv {

namespace {

const char kQueueName[] = "ZuvSharePicManager";

// QScreen reports device-independent pixels, so a scaled display counts as smaller than its
// physical resolution.
QList<QSize> ScreenSizes() {
  QList<QSize> sizes;
  for (QScreen* screen : QGuiApplication::screens())
    sizes.append(screen->size());
  return sizes;
}

int Area(const QSize& size) {
  return size.width() * size.height();
}

// Decodes |path| through the bounded reader, at |size|.
std::shared_ptr<QPixmap> ReadScaled(const QString& path, const QSize& size) {
  QImage image = ui::ReadBoundedPicture(path, size, Qt::IgnoreAspectRatio, ui::PictureUse::kPage);
  if (image.isNull()) {
    LOG(ERROR) << "[ZuvSharePicManager] loadPixFromReader failed, file_path:" << path.toStdString();
    return nullptr;
  }
  return std::make_shared<QPixmap>(QPixmap::fromImage(std::move(image)));
}

}  // namespace

ZuvSharePicManager::ZuvSharePicManager(ZuvAsyncTaskManager* taskManager, QObject* parent)
    : QObject(parent), taskManager_(taskManager) {}

ZuvSharePicManager::~ZuvSharePicManager() {
  if (taskManager_)
    taskManager_->clearQueuePendingTask(QString::fromLatin1(kQueueName));
}

// Loads in flight are not cancelled: one that succeeds afterwards makes a new record for its path
// and puts it back in the recent list.
void ZuvSharePicManager::clear() {
  records_.clear();
  recent_.clear();
}

bool ZuvSharePicManager::hasPicInfo(const QString& path) const {
  return records_.contains(path);
}

// The reference points into the hash, so it must not be kept across a call that may add a record
// or clear them.
ZuvSharePicInfo& ZuvSharePicManager::getPicInfoR(const QString& path) {
  if (!records_.contains(path))
    initPicInfo(path);
  return records_[path];
}

ZuvSharePicInfo& ZuvSharePicManager::getPicInfo(const QString& path) {
  // The file just used moves to the end of the list, so the eviction this may set off cannot take
  // its own pictures.
  if (getPicInfoR(path).preferredPic)
    handleCacheHit(path);
  return records_[path];
}

void ZuvSharePicManager::testCacheHit(const QString& path) {
  if (getPicInfoR(path).preferredPic)
    handleCacheHit(path);
}

// static
QSize ZuvSharePicManager::PreferredSizeFor(const QSize& full, const QList<QSize>& screens) {
  if (full.width() <= 0 || full.height() <= 0)
    return QSize(-1, -1);
  QSize target(1920, 1080);
  for (const QSize& screen : screens) {
    if (Area(target) > Area(screen))
      target = screen;
  }
  // Bringing the target to landscape first gives the portrait test below a known starting point.
  // An 800 x 1280 screen becomes 1280 x 800, and a 3000 x 4000 page turns it back and is scaled to
  // 960 x 1280.
  if (target.height() > target.width())
    target.transpose();
  // Areas are compared, not sides: a 4000 x 100 strip keeps its own size although it is wider than
  // the target. The page's product is taken in 64 bits because this function accepts any size.
  if (static_cast<qint64>(full.width()) * full.height() < static_cast<qint64>(Area(target)))
    return full;
  if (full.height() > full.width())
    target.transpose();
  // Expanding makes the result cover the target instead of fitting inside it: 4000 x 3000 for 1920
  // x 1080 gives 1920 x 1440, not 1440 x 1080.
  return full.scaled(target, Qt::KeepAspectRatioByExpanding);
}

// static
QSize ZuvSharePicManager::ThumbnailSizeFor(const QSize& full) {
  if (full.width() <= 0 || full.height() <= 0)
    return QSize(kThumbnailWidth, kThumbnailWidth);
  // The width always comes out as 120, so narrower pictures are enlarged: 60 x 40 has f = 0.5 and
  // becomes 120 x 80.
  const double f = full.width() / static_cast<double>(kThumbnailWidth);
  return QSize(qRound(full.width() / f), qRound(full.height() / f));
}

// static
bool ZuvSharePicManager::Decodable(const ZuvSharePicInfo& info) {
  return info.fullSize.width() > 0 && info.fullSize.height() > 0;
}

void ZuvSharePicManager::initPicInfo(const QString& path) {
  // An existing record is never refreshed. A file that changes on disk, or was unreadable at
  // first, keeps its first result until clear().
  if (records_.contains(path))
    return;
  ZuvSharePicInfo info;
  // The size from the picture's own headers, by the bounded reader's
  // parsing: no decoder (an SVG's would parse the whole file) sees it here.
  QString error;
  QSize full = ui::ReadPictureHeaderSize(path, ui::PictureUse::kPage, &error);
  // Written for each new record, successful reads included, so this line alone does not mean a
  // failure.
  LOG(ERROR) << "[ZuvSharePicManager] doTask error_msg:" << error.toStdString()
             << ",file_path:" << path.toStdString() << ",w:" << full.width()
             << " h:" << full.height();
  // A header may announce any size; what the decoder would allocate for it
  // is checked here, before any decoding.
  if (full.isValid() && !ui::IsPictureSizeAllowed(full)) {
    LOG(ERROR) << "[ZuvSharePicManager] picture refused, too many pixels: " << full.width() << "x"
               << full.height() << ",file_path:" << path.toStdString();
    full = QSize(-1, -1);
  }
  // QSize::isValid() accepts zero, so a 0 x 10 picture gets past the check above and is turned
  // into the unreadable mark here.
  if (full.width() <= 0 || full.height() <= 0)
    full = QSize(-1, -1);
  info.fullSize = full;
  info.preferredSize = PreferredSizeFor(full, ScreenSizes());
  info.thumbnailSize = ThumbnailSizeFor(full);
  records_.insert(path, info);
}

void ZuvSharePicManager::postPicture(const PicCallback& callback, std::shared_ptr<QPixmap> pic,
                                     const QString& path) {
  // The manager as context drops the call if it is destroyed first. The captured pointer keeps the
  // picture alive even if it is evicted before the timer fires.
  QTimer::singleShot(0, this, [callback, pic, path] { callback(pic, path); });
}

void ZuvSharePicManager::askLoader(const QString& path, const QSize& size,
                                   PictureReceiver receiver) {
  ui::PictureLoader* loader = ui::PictureLoader::Instance();
  if (!loader) {
    QTimer::singleShot(0, this, [receiver] { receiver(nullptr); });
    return;
  }
  // Shared between the calls for one ask, since the loader may report several times. Two refusals
  // followed by a success reach the receiver as null, nothing, then the picture.
  auto told_null = std::make_shared<bool>(false);
  loader->Load(this, nextAsk_++,
               ui::PictureLoadRequest::OfFile(path, size, Qt::IgnoreAspectRatio,
                                              ui::PictureUse::kPage),
               [receiver, told_null, path](const ui::PictureLoadResult& result) {
                 if (!result.image.isNull()) {
                   receiver(std::make_unique<QPixmap>(QPixmap::fromImage(result.image)));
                   return;
                 }
                 LOG(ERROR) << "[ZuvSharePicManager] load pic failed"
                            << (result.asking_again ? ", asking again" : "")
                            << ", path: " << path.toStdString();
                 if (*told_null)
                   return;
                 *told_null = true;
                 receiver(nullptr);
               });
}

void ZuvSharePicManager::asyncLoadOrg(const QString& path, const PicCallback& callback) {
  ZuvSharePicInfo& info = getPicInfoR(path);
  if (info.fullPic) {
    postPicture(callback, info.fullPic, path);
    return;
  }
  // The task manager serves only as a gate here; the decoding is the loader's. A full picture
  // already in memory was served above without it.
  if (!Decodable(info) || !taskManager_) {
    LOG(ERROR) << "[ZuvSharePicManager] asyncLoadOrg skipped, unreadable:" << path.toStdString();
    postPicture(callback, nullptr, path);
    return;
  }
  // Runs only while the manager lives (it is the ask's context).
  askLoader(path, QSize(-1, -1), [this, callback, path](std::unique_ptr<QPixmap> pic) {
    if (!pic) {
      callback(nullptr, path);
      return;
    }
    std::shared_ptr<QPixmap> shared(std::move(pic));
    // The record is looked up afresh because the hash may have changed since the ask. Asks for one
    // path are not merged, so a later result replaces an earlier one.
    getPicInfoR(path).fullPic = shared;
    handleCacheHit(path);
    callback(shared, path);
  });
}

void ZuvSharePicManager::asyncLoadPreferd(const QString& path, const PicCallback& callback) {
  ZuvSharePicInfo& info = getPicInfoR(path);
  if (info.preferredPic) {
    postPicture(callback, info.preferredPic, path);
    return;
  }
  if (!Decodable(info) || !taskManager_) {
    LOG(ERROR) << "[ZuvSharePicManager] asyncLoadPreferd skipped, unreadable:"
               << path.toStdString();
    postPicture(callback, nullptr, path);
    return;
  }
  askLoader(path, info.preferredSize, [this, callback, path](std::unique_ptr<QPixmap> pic) {
    if (!pic) {
      callback(nullptr, path);
      return;
    }
    std::shared_ptr<QPixmap> shared(std::move(pic));
    ZuvSharePicInfo& record = getPicInfoR(path);
    record.preferredPic = shared;
    handleCacheHit(path);
    // The preferred picture is then the full one too, and a later asyncLoadOrg answers without
    // decoding.
    if (shared->size() == record.fullSize)
      record.fullPic = shared;
    callback(shared, path);
  });
}

void ZuvSharePicManager::asyncLoadThumbnail(const QString& path,
                                            const ThumbnailCallback& callback) {
  ZuvSharePicInfo& info = getPicInfoR(path);
  if (!Decodable(info) || !taskManager_) {
    LOG(ERROR) << "[ZuvSharePicManager] asyncLoadThumbnail skipped, unreadable:"
               << path.toStdString();
    QTimer::singleShot(0, this, [callback, path] { callback(nullptr, path); });
    return;
  }
  // The picture is handed to the caller and not stored in the record, so each call decodes again.
  askLoader(path, info.thumbnailSize,
            [callback, path](std::unique_ptr<QPixmap> pic) { callback(std::move(pic), path); });
}

// Does not mark the file as used. Callers follow it with handleCacheHit(); otherwise the picture
// is outside the list that eviction works from. A failed decode leaves the picture null, and the
// next call tries again.
ZuvSharePicInfo& ZuvSharePicManager::synchronizedLoad(const QString& path) {
  ZuvSharePicInfo& info = getPicInfoR(path);
  if (info.preferredPic || !Decodable(info))
    return info;
  if (info.preferredSize == info.fullSize) {
    info.fullPic = ReadScaled(path, info.fullSize);
    info.preferredPic = info.fullPic;
  } else {
    info.preferredPic = ReadScaled(path, info.preferredSize);
  }
  return info;
}

// Unlike the asynchronous version, this keeps the thumbnail in the record, where it stays until
// clear().
ZuvSharePicInfo& ZuvSharePicManager::synchronizedLoadThumbnail(const QString& path) {
  ZuvSharePicInfo& info = getPicInfoR(path);
  if (!info.thumbnailPic && Decodable(info))
    info.thumbnailPic = ReadScaled(path, info.thumbnailSize);
  return info;
}

void ZuvSharePicManager::handleCacheHit(const QString& path) {
  // Removing before appending keeps each path in the list once, with the newest last.
  recent_.removeOne(path);
  recent_.append(path);
  if (isCacheNeedGC())
    doCacheGC();
}

bool ZuvSharePicManager::isCacheNeedGC() const {
  return recent_.size() > kCacheSize;
}

void ZuvSharePicManager::doCacheGC() {
  while (recent_.size() > kCacheSize) {
    const QString oldest = recent_.takeFirst();
    auto it = records_.find(oldest);
    // handleCacheHit() accepts any path, so a listed one may have no record; it has still left the
    // list.
    if (it == records_.end())
      continue;
    // Only the manager's references go; a caller still holding the picture keeps it.
    it->fullPic.reset();
    it->preferredPic.reset();
  }
}

}  // namespace zuv
