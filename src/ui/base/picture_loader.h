// Pictures from outside read off the UI thread: a caller asks for a
// picture (a file or bytes, at a box, for a use) and shows its placeholder
// at once; the picture, or why there is none, comes later on the UI thread.
// Worker threads of the loader's own read them through the bounded reader
// (picture_reader.h), each waiting for its decoder, so paints and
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
// Uses: icons and pages each have a queue and workers of their own, as
// many as the reader's decoders of that use, so an avatar never waits
// behind a page; a read that waits on a slow file holds its own worker
// and decoder only, and the other pictures of its use go on with the rest.
//
// Files: what tells whether a file changed (its stamp: device, inode,
// size, times) is taken on the worker, before each read and again once
// the picture comes; a file that changed while it was read is read again
// (a few times at most), so the newer picture is the one delivered. The
// UI thread never stats or opens a picture's file.
//
// Which refusals last:
//  - kLasts, the picture's own cost: unreadable, over its bounds, no file,
//    or a decoder ended once it had spent the picture's CPU bound (a read
//    again would spend it again). It is asked again only once its file
//    changes: a PictureSlot has the worker look at the file's stamp at a
//    paint, and read it only where it changed.
//  - kPasses, what may read another time: a decoder that could not be
//    started, crashed, was killed by someone else, or was ended by the
//    wall-clock backstop having spent less than its CPU bound (a starved
//    machine, a slow file). The loader asks for it again by itself after
//    0.5 s, 2 s and 8 s; each refusal is handed to the receiver,
//    |asking_again| telling whether another try follows. After the last,
//    a PictureSlot asks again at the next change of the box, or of the
//    file.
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
// only the reads, and the looks at the files, run on its workers.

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
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include "ui/base/picture_reader.h"

class QEvent;

namespace ui {

// What tells a file that came back or was rewritten; taken on a worker.
struct PictureFileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const PictureFileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified_ns == other.modified_ns &&
           changed_ns == other.changed_ns;
  }
  bool operator!=(const PictureFileStamp& other) const { return !(*this == other); }
};

// The stamp of the file at |path| (blocking: never on the UI thread).
PictureFileStamp StampOfPictureFile(const QString& path);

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
  // Of a file: read only where its stamp is no longer |known_stamp|;
  // otherwise the result says |unchanged| and nothing is read.
  bool only_if_changed = false;
  PictureFileStamp known_stamp;
};

// Why a picture was not read, as far as asking again goes (see above).
enum class PictureRefusal {
  kNone,
  // Its decoder failed it for a reason that may pass: the next read may
  // succeed.
  kPasses,
  // Its own cost (unreadable, over its bounds, no file, its CPU bound
  // spent): the same until the file changes.
  kLasts,
};

struct PictureLoadResult {
  QImage image;
  // Null image only: why, and whether the loader tries once more.
  PictureRefusal refusal = PictureRefusal::kNone;
  QString error;
  bool asking_again = false;
  // Of a file: its stamp as it was read (default for bytes).
  PictureFileStamp stamp;
  // Asked only if changed, and the file had not: nothing was read.
  bool unchanged = false;
};

class PictureLoader final : public QObject {
  Q_OBJECT

 public:
  // Reads one picture on a worker thread.
  using Reader = std::function<PictureLoadResult(const PictureLoadRequest&)>;
  using Receiver = std::function<void(const PictureLoadResult&)>;
  // Takes a file's stamp on a worker.
  using Stamper = std::function<PictureFileStamp(const QString& path)>;

  // The workers of each use of the program's loader: one for each decoder
  // the reader keeps of that use, so that a slow picture holds one of
  // each and no more.
  static int WorkersPerUse();
  // The most reads of a file that keeps changing while it is read.
  static constexpr int kMostReadsOfAChangingFile = 3;

  // The pauses before each new try of a picture whose decoder failed.
  static std::vector<std::chrono::milliseconds> DefaultPauses();

  // The program's loader, made on first use (UI thread, with an
  // application object); null once the application object is gone.
  static PictureLoader* Instance();

  // |workers| threads for each use reading with |reader|: by default the
  // bounded reader.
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

  // Reads started so far (a look at a file that finds it unchanged reads
  // nothing; a read again of a file changed meanwhile counts), and whether
  // nothing waits to be read or is being read (a try to come after a pause
  // does not count), for tests.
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
  // For tests: what takes the files' stamps from now on (null: the real
  // one); it runs on the workers.
  void SetStamperForTesting(Stamper stamper);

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
  void WorkerLoop(size_t use);
  bool Ending() const;
  // |job|'s picture, its file's stamp taken around its read.
  PictureLoadResult Read(const Job& job, const Stamper& stamper);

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
  // The asks waiting for a worker, by use.
  static constexpr size_t kUses = 2;
  std::deque<Job> jobs_[kUses];
  Stamper stamper_;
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
  // otherwise now: after its decoder failed every try, at a new box; and
  // for a file, once it changed: a worker looks at its stamp, and reads
  // it only where it changed (a look at a time; a look that finds it
  // unchanged is not handed to the receiver). Returns whether it asked or
  // looked.
  bool AskAgainIfDue(const QSize& box);

  bool asking() const { return asking_; }
  const PictureLoadRequest& request() const { return request_; }
  // The refusal kept from the last ask (kNone while asking or after a
  // picture; kept while a worker looks at its file).
  PictureRefusal refusal() const { return refusal_; }

 private:
  void Received(const PictureLoadResult& result);
  void Looked(const PictureLoadResult& result);

  QObject* const owner_;
  const PictureLoader::Receiver receiver_;
  const int slot_;
  PictureLoadRequest request_;
  bool has_request_ = false;
  bool asking_ = false;
  // A worker looks at the refused file's stamp, for |looked_request_|.
  bool looking_ = false;
  PictureLoadRequest looked_request_;
  PictureRefusal refusal_ = PictureRefusal::kNone;
  PictureFileStamp refused_stamp_;
};

}  // namespace ui

#endif  // UI_BASE_PICTURE_LOADER_H_
