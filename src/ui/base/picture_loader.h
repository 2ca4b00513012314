// Pictures from outside read off the UI thread: a caller asks for a
// picture (a file or bytes, at a box, for a use) and shows its placeholder
// at once; the picture, or why there is none, comes later on the UI thread.
// A few worker threads of the loader's own read them through the bounded
// reader (picture_reader.h), each waiting for its decoder, so paints and
// scrolling go on meanwhile.
//
//   ui::PictureSlot slot_{this, [this](const ui::PictureLoadResult& result) {
//     if (!result.image.isNull()) ... show it ...
//   }};
//   slot_.Ask(ui::PictureLoadRequest::OfFile(path, box, Qt::KeepAspectRatio,
//                                            ui::PictureUse::kIcon));
//   ... show the placeholder ...
//   // At a paint or a resize: asks again where a refusal may read otherwise now.
//   slot_.AskAgainIfDue(box);
//
// Each ask belongs to a context (a QObject, the widget) and a slot number
// of its own: a newer ask of the same context and slot drops the older one
// (waiting, being read, or waiting to be asked again), and a context that
// is destroyed drops all of its asks, so no receiver runs for a widget that
// is gone or for a picture it no longer wants.
//
// Asking again: a picture refused because its decoder failed (it could not
// be started, crashed, was killed, took too long) may read the next time,
// so the loader asks for it again by itself after 0.5 s, 2 s and 8 s; each
// refusal is handed to the receiver, |asking_again| telling whether another
// try follows. After the last, a PictureSlot asks again at the next change
// of the file or of the box. A picture its decoder found unreadable or over
// its bound reads the same until its file changes: a PictureSlot asks
// again only then.
//
// Ending: the loader's destructor drops what waits, lets each worker end
// the read it is in and joins them; no receiver runs after it. The
// program's loader (Instance()) ends with the application object, as the
// program quits: it ends the bounded reader's reads until its workers
// have ended (EndPictureReads), so a quit never waits for a picture's
// bound; another loader's reads end as they do (each bounded by its use's
// time).
//
// Threading: the loader, its asks and its receivers live on the UI thread;
// only the reads run on its workers.

#ifndef UI_BASE_PICTURE_LOADER_H_
#define UI_BASE_PICTURE_LOADER_H_

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include "ui/base/picture_reader.h"

class QEvent;

namespace ui {

struct PictureLoadRequest {
  static PictureLoadRequest OfFile(const QString& path,
                                   const QSize& box,
                                   Qt::AspectRatioMode mode,
                                   PictureUse use);
  static PictureLoadRequest OfBytes(const QByteArray& bytes,
                                    const QString& name,
                                    const QSize& box,
                                    Qt::AspectRatioMode mode,
                                    PictureUse use);

  // A file, or, with |bytes| not null, the picture in them (|path| then
  // names it in the log).
  QString path;
  QByteArray bytes;
  QSize box;
  Qt::AspectRatioMode mode = Qt::KeepAspectRatio;
  PictureUse use = PictureUse::kIcon;
};

// Why a picture was not read, as far as asking again goes.
enum class PictureRefusal {
  kNone,
  // Its decoder failed it: the next read may succeed.
  kPasses,
  // Unreadable, over its bound, or no file: the same until the file changes.
  kLasts,
};

struct PictureLoadResult {
  QImage image;
  // Null image only: why, and whether the loader tries once more.
  PictureRefusal refusal = PictureRefusal::kNone;
  QString error;
  bool asking_again = false;
};

class PictureLoader final : public QObject {
  Q_OBJECT

 public:
  // Reads one picture on a worker thread.
  using Reader = std::function<PictureLoadResult(const PictureLoadRequest&)>;
  using Receiver = std::function<void(const PictureLoadResult&)>;

  // The workers of the program's loader: a few, so that a slow picture
  // does not hold the others back, and not more than the decoders the
  // reader keeps at once would serve.
  static constexpr int kWorkers = 3;

  // The pauses before each new try of a picture whose decoder failed.
  static std::vector<std::chrono::milliseconds> DefaultPauses();

  // The program's loader, made on first use (UI thread, with an
  // application object); null once the application object is gone.
  static PictureLoader* Instance();

  // |workers| threads reading with |reader|: by default the bounded reader.
  PictureLoader(int workers,
                Reader reader = Reader(),
                std::vector<std::chrono::milliseconds> pauses = DefaultPauses(),
                QObject* parent = nullptr);
  ~PictureLoader() override;

  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;

  // Asks for |request| for |context|'s |slot|, dropping that slot's former
  // ask; |receiver| runs on the UI thread, never inside this call, never
  // after |context| is destroyed.
  void Load(QObject* context, int slot, const PictureLoadRequest& request, Receiver receiver);
  // Drops |context|'s ask in |slot|.
  void Cancel(QObject* context, int slot);

  // Reads started so far, and whether nothing waits to be read or is being
  // read (a try to come after a pause does not count), for tests.
  int64_t readsStarted() const;
  bool idle() const;
  // Whether the loader is ending (its destructor has begun and dropped
  // what waited), for tests of what it does then; any thread, as its
  // workers look at it too.
  bool endingForTesting() const;

  // For tests: the pauses of the program's loader from now on; and what
  // starts a pause in place of a UI-thread timer (|start|(pause, done)
  // must call done on the UI thread once, or never).
  void SetPausesForTesting(std::vector<std::chrono::milliseconds> pauses);
  using PauseStarter =
      std::function<void(std::chrono::milliseconds pause, std::function<void()> done)>;
  void SetPauseStarterForTesting(PauseStarter start);

  // The bounded reader, as the workers call it.
  static PictureLoadResult ReadWithBoundedReader(const PictureLoadRequest& request);

 protected:
  bool event(QEvent* event) override;

 private:
  using Key = std::pair<QObject*, int>;
  struct Ask {
    uint64_t ticket = 0;
    PictureLoadRequest request;
    Receiver receiver;
    QPointer<QObject> context;
    size_t tries = 0;
  };
  struct Job {
    uint64_t ticket = 0;
    PictureLoadRequest request;
  };
  struct Done {
    uint64_t ticket = 0;
    PictureLoadResult result;
  };

  void Queue(const Ask& ask);
  void Watch(QObject* context);
  void DropContext(QObject* context);
  void Deliver();
  void WorkerLoop();

  const Reader reader_;
  std::vector<std::chrono::milliseconds> pauses_;
  PauseStarter start_pause_;

  // UI thread only.
  uint64_t next_ticket_ = 1;
  std::map<Key, Ask> asks_;
  std::map<uint64_t, Key> key_of_ticket_;
  std::set<QObject*> watched_;

  // Shared with the workers.
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  int reading_ = 0;
  int64_t reads_started_ = 0;
  bool delivery_posted_ = false;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

// One picture a widget shows, asked through the program's loader: it
// keeps the last ask and what its refusal says about asking again.
//
// Threading: UI thread only.
class PictureSlot final {
 public:
  // |receiver| gets every result for |owner|, which must outlive the slot
  // (the slot is its member).
  PictureSlot(QObject* owner, PictureLoader::Receiver receiver, int slot = 0);
  ~PictureSlot();

  PictureSlot(const PictureSlot&) = delete;
  PictureSlot& operator=(const PictureSlot&) = delete;

  // Asks for |request|, dropping the former ask.
  void Ask(const PictureLoadRequest& request);
  // Drops the ask and forgets it.
  void Clear();
  // Asks the last request again at |box| where its refusal may read
  // otherwise now: its file changed, or, after its decoder failed every
  // try, its box changed. Returns whether it asked.
  bool AskAgainIfDue(const QSize& box);

  bool asking() const { return asking_; }
  const PictureLoadRequest& request() const { return request_; }
  // The refusal kept from the last ask (kNone while asking or after a
  // picture).
  PictureRefusal refusal() const { return refusal_; }

 private:
  // What tells a file that came back or was rewritten.
  struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp& other) const {
      return exists == other.exists && size == other.size && modified == other.modified;
    }
  };
  FileStamp StampOfRequest() const;
  void Received(const PictureLoadResult& result);

  QObject* const owner_;
  const PictureLoader::Receiver receiver_;
  const int slot_;
  PictureLoadRequest request_;
  bool has_request_ = false;
  bool asking_ = false;
  PictureRefusal refusal_ = PictureRefusal::kNone;
  FileStamp asked_stamp_;
  FileStamp refused_stamp_;
};

}  // namespace ui

#endif  // UI_BASE_PICTURE_LOADER_H_
