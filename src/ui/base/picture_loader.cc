/*
 * Moves picture reads onto worker threads and brings the results back to the UI thread. Load()
 * files an ask under a ticket and queues a job; a worker runs WorkerLoop() and Read(), appends the
 * result to done_ and posts an event, and Deliver() matches the ticket to its ask and calls the
 * receiver. Dropping an ask only forgets its ticket, so a result that comes late finds no one. The
 * ask maps belong to the UI thread and take no lock; the queues, results and flags shared with
 * workers are guarded by lock_. PictureSlot keeps one widget's last request and refusal on top of
 * the program's loader.
 */
#include "ui/base/picture_loader.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include "base/debug/tsan_hand_off.h"

namespace ui {

namespace {

// Posted by a worker to the loader when results wait to be delivered.
const QEvent::Type kResultsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Kept apart from Instance() so that the destructor and PictureSlot::Clear() can look for the
// loader without making one. The QPointer turns null once the loader is destroyed.
QPointer<PictureLoader>& ProgramLoader() {
  static QPointer<PictureLoader> loader;
  return loader;
}

// The index picks the queue in jobs_ and the workers that serve it; the constructor's thread names
// rely on 0 being icons.
size_t UseIndex(PictureUse use) {
  return use == PictureUse::kIcon ? 0 : 1;
}

// A picture whose file may change: not bytes, nor the program's own.
bool OfAFile(const PictureLoadRequest& request) {
  return request.bytes.isNull() && !request.path.startsWith(QLatin1Char(':'));
}

}  // namespace

PictureLoadRequest PictureLoadRequest::OfFile(const QString& path,
                                              const QSize& box,
                                              Qt::AspectRatioMode mode,
                                              PictureUse use) {
  PictureLoadRequest request;
  request.path = path;
  request.box = box;
  request.mode = mode;
  request.use = use;
  return request;
}

PictureLoadRequest PictureLoadRequest::OfBytes(const QByteArray& bytes,
                                               const QString& name,
                                               const QSize& box,
                                               Qt::AspectRatioMode mode,
                                               PictureUse use) {
  PictureLoadRequest request = OfFile(name, box, mode, use);
  // Never null, so that empty bytes are read as bytes (and refused).
  request.bytes = bytes.isNull() ? QByteArray("") : bytes;
  return request;
}

PictureFileStamp StampOfPictureFile(const QString& path) {
  PictureFileStamp stamp;
  struct stat info = {};
  // A failed stat gives the default stamp, so two looks at a missing file compare equal and it
  // counts as unchanged until it appears.
  if (stat(QFile::encodeName(path).constData(), &info) != 0)
    return stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
  // Widened before multiplying: 5 s and 20 ns give 5000000020, which 32 bits could not hold.
  stamp.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // The change time also moves when a rewrite puts the old modification time back.
  stamp.changed_ns = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

// static
int PictureLoader::WorkersPerUse() {
  return MostPictureDecodersPerUse();
}

// static
std::vector<std::chrono::milliseconds> PictureLoader::DefaultPauses() {
  using std::chrono::milliseconds;
  return {milliseconds(500), milliseconds(2000), milliseconds(8000)};
}

// static
PictureLoader* PictureLoader::Instance() {
  QPointer<PictureLoader>& loader = ProgramLoader();
  if (!loader && QCoreApplication::instance() &&
      !QCoreApplication::closingDown()) {
    // Parented to the application object, which deletes it as a child; the QPointer is then null,
    // so a later application object gets a new loader.
    loader = new PictureLoader(WorkersPerUse(), Reader(), DefaultPauses(),
                               QCoreApplication::instance());
  }
  return loader.data();
}

// static
PictureLoadResult PictureLoader::ReadWithBoundedReader(const PictureLoadRequest& request) {
  PictureLoadResult result;
  result.image = request.bytes.isNull()
                     ? ReadBoundedPicture(request.path, request.box, request.mode, request.use,
                                          &result.error)
                     : ReadBoundedPictureData(request.bytes, request.path, request.box,
                                              request.mode, request.use, &result.error);
  if (result.image.isNull()) {
    // Measured on this thread, by the read just made: a decoder that
    // spent the picture's CPU bound would spend it again.
    const PictureDecoderMeasure measure = LastPictureDecoderMeasure();
    // Both conditions must hold to try again: a decoder that failed with CPU time left gives
    // kPasses; one that failed having spent it, or a refusal where the decoder did not fail, gives
    // kLasts.
    result.refusal = measure.decoder_failed && !measure.spent_cpu_bound ? PictureRefusal::kPasses
                                                                        : PictureRefusal::kLasts;
  }
  return result;
}

PictureLoader::PictureLoader(int workers,
                             Reader reader,
                             std::vector<std::chrono::milliseconds> pauses,
                             QObject* parent)
    : QObject(parent),
      reader_(reader ? std::move(reader) : Reader(&PictureLoader::ReadWithBoundedReader)),
      pauses_(std::move(pauses)) {
  setObjectName(QStringLiteral("PictureLoader"));
  for (size_t use = 0; use < kUses; ++use) {
    // The count is for each use, and at least one: 2 makes four threads, 0 still makes two, so
    // neither queue is left without a worker.
    for (int i = 0; i < std::max(1, workers); ++i) {
      workers_.emplace_back([this, use, i] {
        const std::string name =
            std::string(use == 0 ? "PictureLoadI" : "PictureLoadP") + std::to_string(i);
        // Linux takes at most 15 characters here and refuses longer names; the 12 of the prefix
        // leave room for three digits.
        pthread_setname_np(pthread_self(), name.c_str());
        WorkerLoop(use);
      });
    }
  }
}

PictureLoader::~PictureLoader() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock, so a worker between testing its wait condition and going to sleep cannot
    // miss the wake-up.
    ending_ = true;
    for (std::deque<Job>& jobs : jobs_)
      jobs.clear();
  }
  wake_.notify_all();
  // The program is quitting (or its application object ends, another may
  // follow): the reads its workers are in end at once.
  const bool program_loader = ProgramLoader().data() == this;
  // Must come before the joins, which would otherwise wait for the reads to run their course;
  // reads are resumed only after the joins, for a loader that may follow.
  if (program_loader)
    EndPictureReads();
  // Joined here, while the members and the QObject that the workers use still exist.
  for (std::thread& worker : workers_)
    worker.join();
  if (program_loader)
    ResumePictureReads();
  // Results of the reads the workers ended are dropped with the loader
  // (and its posted event with the QObject).
  done_.clear();
}

void PictureLoader::Load(QObject* context,
                         int slot,
                         const PictureLoadRequest& request,
                         Receiver receiver) {
  // Returns before Cancel(), so a call without a context or receiver leaves the slot's former ask
  // in place.
  if (!context || !receiver)
    return;
  Cancel(context, slot);
  Watch(context);
  Ask ask;
  // Tickets are not reused; the tries of one ask keep its ticket, while a newer ask of the same
  // slot gets another.
  ask.ticket = next_ticket_++;
  ask.request = request;
  ask.receiver = std::move(receiver);
  ask.context = context;
  const Key key(context, slot);
  key_of_ticket_[ask.ticket] = key;
  asks_[key] = ask;
  Queue(ask);
}

void PictureLoader::Cancel(QObject* context, int slot) {
  const auto it = asks_.find(Key(context, slot));
  if (it == asks_.end())
    return;
  // A ticket waits in at most one queue, so the search ends at the first match. If a worker
  // already has the job, its read goes on, and Deliver() drops the result because the ticket is
  // gone.
  const uint64_t ticket = it->second.ticket;
  key_of_ticket_.erase(ticket);
  asks_.erase(it);
  std::lock_guard<std::mutex> hold(lock_);
  for (std::deque<Job>& jobs : jobs_) {
    for (auto job = jobs.begin(); job != jobs.end(); ++job) {
      if (job->ticket == ticket) {
        jobs.erase(job);
        return;
      }
    }
  }
}

int64_t PictureLoader::readsStarted() const {
  std::lock_guard<std::mutex> hold(lock_);
  return reads_started_;
}

bool PictureLoader::endingForTesting() const {
  return Ending();
}

bool PictureLoader::Ending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ending_;
}

bool PictureLoader::idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  // A job leaves its queue and raises reading_ in one hold of the lock, so it is not missed in
  // between. Deliver() empties done_ before it calls receivers, so this can be true inside one.
  return jobs_[0].empty() && jobs_[1].empty() && reading_ == 0 && done_.empty();
}

void PictureLoader::SetPausesForTesting(std::vector<std::chrono::milliseconds> pauses) {
  // Asks under way keep their count of tries: one that has used two pauses gets no further try
  // from a list of two.
  pauses_ = std::move(pauses);
}

void PictureLoader::SetPauseStarterForTesting(PauseStarter start) {
  start_pause_ = std::move(start);
}

void PictureLoader::SetStamperForTesting(Stamper stamper) {
  std::lock_guard<std::mutex> hold(lock_);
  // Workers copy the stamper as they take a job, so a job already taken keeps the former one.
  stamper_ = std::move(stamper);
}

void PictureLoader::Queue(const Ask& ask) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    jobs_[UseIndex(ask.request.use)].push_back(Job{ask.ticket, ask.request});
  }
  // Every worker waits on the one condition: each use's must hear.
  wake_.notify_all();
}

void PictureLoader::Watch(QObject* context) {
  // One connection serves all slots of a context.
  if (!watched_.insert(context).second)
    return;
  // Runs in ~QObject, after the context's own destructor: only its
  // address is used.
  connect(context, &QObject::destroyed, this, [this, context] { DropContext(context); });
}

void PictureLoader::DropContext(QObject* context) {
  // Forgotten so that a new object at the same address is watched afresh.
  watched_.erase(context);
  // Gathered first, because Cancel() erases from asks_ and would invalidate the loop's iterator.
  std::vector<int> slot_numbers;
  for (const auto& entry : asks_) {
    if (entry.first.first == context)
      slot_numbers.push_back(entry.first.second);
  }
  for (int slot : slot_numbers)
    Cancel(context, slot);
}

bool PictureLoader::event(QEvent* event) {
  if (event->type() != kResultsEvent)
    return QObject::event(event);
  // Pairs with the HandOver() a worker made on this event before posting it.
  base::TakeOver(event);
  Deliver();
  return true;
}

void PictureLoader::Deliver() {
  std::vector<Done> done;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Swapped out so that receivers run without the lock, which Load() and Cancel() take
    // themselves. The flag is cleared in the same hold: a result added afterwards posts a new
    // event and is not stranded.
    done.swap(done_);
    delivery_posted_ = false;
  }
  for (Done& item : done) {
    // Looked up one result at a time, since a receiver called earlier in this loop may have
    // dropped a later ask.
    const auto key = key_of_ticket_.find(item.ticket);
    if (key == key_of_ticket_.end())
      continue;  // dropped or superseded meanwhile
    const auto ask_it = asks_.find(key->second);
    if (ask_it == asks_.end() || ask_it->second.ticket != item.ticket || !ask_it->second.context)
      continue;
    Ask& ask = ask_it->second;
    PictureLoadResult& result = item.result;
    // With three pauses, tries of 0, 1 and 2 each allow another read; the fourth refusal finds
    // tries at 3 and is the last.
    const bool again = result.image.isNull() && result.refusal == PictureRefusal::kPasses &&
                       ask.tries < pauses_.size();
    result.asking_again = again;
    // The receiver may ask anew or drop the context's asks: it gets its own
    // copy, and the ask is not touched after it.
    const Receiver receiver = ask.receiver;
    if (again) {
      // A try again reads whatever the file holds.
      ask.request.only_if_changed = false;
      // The pause holds the ticket, not the ask: the ask stays in both maps meanwhile, where
      // Cancel() or a newer Load() can remove it, and the lookup at the pause's end then finds
      // nothing.
      const uint64_t ticket = ask.ticket;
      const auto pause = pauses_[ask.tries++];
      QPointer<PictureLoader> self(this);
      auto ask_again = [self, ticket] {
        if (!self)
          return;
        const auto found = self->key_of_ticket_.find(ticket);
        if (found == self->key_of_ticket_.end())
          return;
        const auto current = self->asks_.find(found->second);
        if (current != self->asks_.end() && current->second.ticket == ticket &&
            current->second.context)
          self->Queue(current->second);
      };
      if (start_pause_)
        start_pause_(pause, ask_again);
      else
        QTimer::singleShot(pause, this, ask_again);
    } else {
      // Erased before the receiver runs, so that a new ask it makes for the same slot is not the
      // one removed.
      key_of_ticket_.erase(ask.ticket);
      asks_.erase(ask_it);
    }
    receiver(result);
  }
}

PictureLoadResult PictureLoader::Read(const Job& job, const Stamper& stamper) {
  const auto read = [this, &job] {
    {
      // Held for the count only; the read itself runs unlocked, so other workers and the UI thread
      // go on.
      std::lock_guard<std::mutex> hold(lock_);
      ++reads_started_;
    }
    return reader_(job.request);
  };
  if (!OfAFile(job.request))
    return read();
  const auto stamp = [&stamper, &job] {
    return stamper ? stamper(job.request.path) : StampOfPictureFile(job.request.path);
  };
  PictureFileStamp before = stamp();
  if (job.request.only_if_changed && before == job.request.known_stamp) {
    PictureLoadResult result;
    result.refusal = PictureRefusal::kLasts;
    result.stamp = before;
    result.unchanged = true;
    return result;
  }
  // Replaced during the first read: stamps A then B differ, the second read starts from B, finds B
  // after it and returns. If the file changes each time, the third read is returned with the stamp
  // taken before it, so a later look sees a difference.
  for (int reads = 1;; ++reads) {
    PictureLoadResult result = read();
    // The stamp of the file as read: a change made meanwhile asks again
    // later, where this read is the last.
    result.stamp = before;
    const PictureFileStamp after = stamp();
    if (after == before || reads >= kMostReadsOfAChangingFile || Ending())
      return result;
    before = after;
  }
}

void PictureLoader::WorkerLoop(size_t use) {
  std::deque<Job>& jobs = jobs_[use];
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this, &jobs] { return ending_ || !jobs.empty(); });
    if (ending_)
      return;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    ++reading_;
    const Stamper stamper = stamper_;
    hold.unlock();
    // Runs without the lock; the job and the stamper are this worker's own copies.
    PictureLoadResult result = Read(job, stamper);
    hold.lock();
    --reading_;
    done_.push_back(Done{job.ticket, std::move(result)});
    // One event delivers all that has gathered: a worker that finishes before Deliver() runs only
    // adds its result.
    if (delivery_posted_ || ending_)
      continue;
    delivery_posted_ = true;
    auto* results = new QEvent(kResultsEvent);
    base::HandOver(results);
    // Posted outside the lock, which the UI thread needs in Deliver(). Qt owns the event from the
    // post on.
    hold.unlock();
    {
      base::ScopedQtCall in_qt;
      QCoreApplication::postEvent(this, results);
    }
    hold.lock();
  }
}

// PictureSlot ------------------------------------------------------------------------

PictureSlot::PictureSlot(QObject* owner, PictureLoader::Receiver receiver, int slot)
    : owner_(owner), receiver_(std::move(receiver)), slot_(slot) {}

PictureSlot::~PictureSlot() {
  // The receivers given to the loader capture this slot, and the owner's destroyed signal comes
  // only after its members are gone, so the ask must be dropped here.
  Clear();
}

void PictureSlot::Ask(const PictureLoadRequest& request) {
  request_ = request;
  request_.only_if_changed = false;
  has_request_ = true;
  refusal_ = PictureRefusal::kNone;
  looking_ = false;
  PictureLoader* loader = PictureLoader::Instance();
  // With no loader the receiver is not called, and the refusal stays kNone, so AskAgainIfDue()
  // does nothing either.
  if (!loader) {
    asking_ = false;
    return;
  }
  asking_ = true;
  loader->Load(owner_, slot_, request_, [this](const PictureLoadResult& result) {
    Received(result);
  });
}

void PictureSlot::Clear() {
  if (asking_ || looking_) {
    // Not Instance(), which could make a loader just to cancel nothing.
    if (PictureLoader* loader = ProgramLoader().data())
      loader->Cancel(owner_, slot_);
  }
  asking_ = false;
  looking_ = false;
  has_request_ = false;
  refusal_ = PictureRefusal::kNone;
}

bool PictureSlot::AskAgainIfDue(const QSize& box) {
  if (!has_request_ || asking_ || looking_ || refusal_ == PictureRefusal::kNone)
    return false;
  PictureLoadRequest again = request_;
  again.box = box;
  // Refused with kPasses at 16x16, a box of 24x24 asks at once; the same box, or a kLasts refusal
  // at a new one, goes on to the look at the file.
  if (refusal_ == PictureRefusal::kPasses && box != request_.box) {
    Ask(again);
    return true;
  }
  // Bytes do not change; a file's stamp is looked at on a worker, which
  // reads it only where it changed.
  if (!OfAFile(request_))
    return false;
  PictureLoader* loader = PictureLoader::Instance();
  if (!loader)
    return false;
  again.only_if_changed = true;
  again.known_stamp = refused_stamp_;
  // Kept beside request_, which must still describe the refused ask, its box included, if the file
  // proves unchanged.
  looked_request_ = again;
  looked_request_.only_if_changed = false;
  looking_ = true;
  loader->Load(owner_, slot_, again, [this](const PictureLoadResult& result) {
    Looked(result);
  });
  return true;
}

void PictureSlot::Looked(const PictureLoadResult& result) {
  if (result.unchanged) {
    looking_ = false;
    return;
  }
  // It changed, and was read: as an ask of its own.
  looking_ = false;
  // If this read is refused but may pass, later tries come through here too. Setting the same
  // request again is harmless, and Deliver() has cleared only_if_changed, so they are not answered
  // as unchanged.
  request_ = looked_request_;
  refusal_ = PictureRefusal::kNone;
  asking_ = true;
  Received(result);
}

void PictureSlot::Received(const PictureLoadResult& result) {
  // While another try follows, asking_ stays true and holds AskAgainIfDue() back.
  if (!result.asking_again) {
    asking_ = false;
    refusal_ = result.image.isNull() ? result.refusal : PictureRefusal::kNone;
    // A null image without a reason counts as lasting; left at kNone, it would not be looked at
    // again when its file changes.
    if (refusal_ == PictureRefusal::kNone && result.image.isNull())
      refusal_ = PictureRefusal::kLasts;
    refused_stamp_ = result.stamp;
  }
  // Called last, with the state settled, so the receiver may call Ask() or Clear() on this slot.
  receiver_(result);
}

}  // namespace ui
