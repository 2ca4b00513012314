#include "ui/base/picture_loader.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QThread>

#include <stdio.h>

#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "ui/test/file_look_counter.h"
#include "ui/test/ui_test_util.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

QImage Red() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(Qt::red));
  return image;
}

// A reader that holds every read until the test opens it, as a decoder
// that has stopped.
class Gate {
 public:
  PictureLoader::Reader Reader() {
    return [this](const PictureLoadRequest&) {
      std::unique_lock<std::mutex> hold(lock_);
      ++waiting_;
      opened_.wait(hold, [this] { return open_; });
      --waiting_;
      PictureLoadResult result;
      result.image = Red();
      return result;
    };
  }
  void Open() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      open_ = true;
    }
    opened_.notify_all();
  }
  int waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_;
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
  int waiting_ = 0;
};

PictureLoadRequest Named(const char* name) {
  return PictureLoadRequest::OfFile(QString::fromLatin1(name), QSize(8, 8), Qt::KeepAspectRatio,
                                    PictureUse::kIcon);
}

// Results come on the UI thread, never inside the call that asks, from a
// worker of the loader's own that carries its name.
TEST(PictureLoaderTest, APictureIsReadOnANamedWorkerAndDeliveredOnTheUiThread) {
  std::string worker_name;
  Qt::HANDLE worker = nullptr;
  PictureLoader loader(2, [&](const PictureLoadRequest&) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    worker_name = name;
    worker = QThread::currentThreadId();
    PictureLoadResult result;
    result.image = Red();
    return result;
  });
  QObject context;
  bool received = false;
  Qt::HANDLE receiving = nullptr;
  loader.Load(&context, 0, Named("a"), [&](const PictureLoadResult& result) {
    received = !result.image.isNull();
    receiving = QThread::currentThreadId();
  });
  EXPECT_FALSE(received) << "never inside the call that asks";
  ASSERT_TRUE(ui_test::WaitFor([&] { return received; }));
  EXPECT_EQ(QThread::currentThreadId(), receiving);
  EXPECT_NE(receiving, worker);
  EXPECT_EQ(0u, worker_name.rfind("PictureLoad", 0)) << worker_name;
}

// A newer ask of a slot drops the older one, wherever it is; another
// slot of the same context, or another context, keeps its own.
TEST(PictureLoaderTest, ANewerAskOfTheSameSlotDropsTheOlder) {
  Gate gate;
  PictureLoader loader(1, gate.Reader());
  QObject context, other;
  std::vector<std::string> received;
  auto note = [&](const char* name) {
    return [&received, name](const PictureLoadResult&) { received.push_back(name); };
  };
  loader.Load(&context, 0, Named("being read"), note("being read"));
  ASSERT_TRUE(ui_test::WaitFor([&] { return gate.waiting() == 1; }));
  loader.Load(&context, 0, Named("newer"), note("newer"));
  loader.Load(&context, 1, Named("slot 1 waiting"), note("slot 1 waiting"));
  loader.Load(&context, 1, Named("slot 1 newer"), note("slot 1 newer"));
  loader.Load(&other, 0, Named("other"), note("other"));
  gate.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return loader.idle() && received.size() >= 3; }));
  EXPECT_EQ((std::vector<std::string>{"newer", "slot 1 newer", "other"}), received);
  EXPECT_EQ(4, loader.readsStarted()) << "the dropped ask that waited is never read";
}

// A context destroyed while its picture is read, or while it waits to be,
// is never called back; what waited is not read at all.
TEST(PictureLoaderTest, AContextDestroyedMeanwhileIsNeverTouched) {
  Gate gate;
  PictureLoader loader(1, gate.Reader());
  auto context = std::make_unique<QObject>();
  context->setObjectName(QStringLiteral("tile"));
  QObject* const raw = context.get();
  int calls = 0;
  QString touched;
  auto touch = [&calls, &touched, raw](const PictureLoadResult&) {
    ++calls;
    touched = raw->objectName();
  };
  loader.Load(raw, 0, Named("being read"), touch);
  ASSERT_TRUE(ui_test::WaitFor([&] { return gate.waiting() == 1; }));
  loader.Load(raw, 1, Named("waiting"), touch);
  context.reset();
  QObject survivor;
  bool survivor_received = false;
  loader.Load(&survivor, 0, Named("survivor"),
              [&](const PictureLoadResult&) { survivor_received = true; });
  gate.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return survivor_received && loader.idle(); }));
  EXPECT_EQ(0, calls);
  EXPECT_EQ(2, loader.readsStarted());
}

// A refusal whose decoder failed is asked again after each pause, then
// handed over as the last; one that lasts is asked once; a try that reads
// ends the asking with the picture.
TEST(PictureLoaderTest, ARefusalThatPassesIsAskedAgainAfterEachPause) {
  struct Case {
    const char* name;
    // The refusal of each read, kNone for a picture.
    std::vector<PictureRefusal> reads;
    int expected_reads;
    std::vector<bool> asking_again;
    bool picture_at_last;
  };
  const PictureRefusal kPasses = PictureRefusal::kPasses;
  const PictureRefusal kLasts = PictureRefusal::kLasts;
  const PictureRefusal kRead = PictureRefusal::kNone;
  const Case cases[] = {
      {"its decoder fails every time", {kPasses, kPasses, kPasses, kPasses, kPasses}, 4,
       {true, true, true, false}, false},
      {"unreadable", {kLasts, kPasses}, 1, {false}, false},
      {"reads at the third try", {kPasses, kPasses, kRead, kPasses}, 3, {true, true, false}, true},
      {"fails, then is unreadable", {kPasses, kLasts, kPasses}, 2, {true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<size_t> read{0};
    PictureLoader loader(
        2,
        [&](const PictureLoadRequest&) {
          const size_t at = read++;
          PictureLoadResult result;
          result.refusal = at < c.reads.size() ? c.reads[at] : kLasts;
          if (result.refusal == kRead)
            result.image = Red();
          return result;
        },
        {milliseconds(1), milliseconds(5), milliseconds(10)});
    QObject context;
    std::vector<bool> asking_again;
    bool picture = false;
    loader.Load(&context, 0, Named("x"), [&](const PictureLoadResult& result) {
      asking_again.push_back(result.asking_again);
      picture = !result.image.isNull();
    });
    ASSERT_TRUE(ui_test::WaitFor([&] { return !asking_again.empty() && !asking_again.back(); }));
    EXPECT_EQ(c.asking_again, asking_again);
    EXPECT_EQ(c.picture_at_last, picture);
    EXPECT_EQ(static_cast<size_t>(c.expected_reads), read.load());
  }
}

// The program's pauses, in virtual time: each try after a failed decoder
// comes only once its pause has passed (0.5 s, 2 s, 8 s), and a newer ask
// made during a pause drops the try to come.
TEST(PictureLoaderTest, EachTryComesOnlyAfterItsPause) {
  std::atomic<int> reads{0};
  PictureLoader loader(1, [&](const PictureLoadRequest& request) {
    ++reads;
    PictureLoadResult result;
    if (request.path == QLatin1String("reads"))
      result.image = Red();
    else
      result.refusal = PictureRefusal::kPasses;
    return result;
  });
  std::vector<milliseconds> started;
  std::vector<std::function<void()>> ends;
  loader.SetPauseStarterForTesting([&](milliseconds pause, std::function<void()> done) {
    started.push_back(pause);
    ends.push_back(std::move(done));
  });
  QObject context;
  int results = 0;
  bool last_asking_again = true;
  loader.Load(&context, 0, Named("fails"), [&](const PictureLoadResult& result) {
    ++results;
    last_asking_again = result.asking_again;
  });
  const std::vector<milliseconds> expected = {milliseconds(500), milliseconds(2000),
                                              milliseconds(8000)};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ui_test::WaitFor([&] { return started.size() == i + 1; }));
    EXPECT_EQ(expected[i], started[i]);
    ASSERT_TRUE(ui_test::WaitFor([&] { return loader.idle(); }));
    EXPECT_EQ(static_cast<int>(i + 1), reads.load()) << "no try before its pause has passed";
    ends[i]();
    ASSERT_TRUE(ui_test::WaitFor([&] { return results == static_cast<int>(i + 2); }));
  }
  EXPECT_FALSE(last_asking_again);
  EXPECT_EQ(4, reads.load());
  EXPECT_EQ(3u, started.size()) << "no pause after the last try";

  // A newer ask during a pause: the pause's end asks nothing.
  loader.Load(&context, 0, Named("fails"), [](const PictureLoadResult&) {});
  ASSERT_TRUE(ui_test::WaitFor([&] { return started.size() == 4; }));
  bool read = false;
  loader.Load(&context, 0, Named("reads"),
              [&](const PictureLoadResult& result) { read = !result.image.isNull(); });
  ASSERT_TRUE(ui_test::WaitFor([&] { return read; }));
  const int before = reads.load();
  ends[3]();
  ASSERT_TRUE(ui_test::WaitFor([&] { return loader.idle(); }));
  EXPECT_EQ(before, reads.load());
}

// A loader ended with reads in flight and more waiting ends its workers
// once their reads end, reads none of what waited and calls nobody back.
TEST(PictureLoaderTest, EndingWithReadsInFlightEndsItsWorkers) {
  std::atomic<int> reads{0};
  int calls = 0;
  QObject context;
  // The reads in flight end only once the loader is ending, whatever the
  // machine's speed.
  std::mutex gate_lock;
  std::condition_variable gate_opened;
  bool open = false;
  std::thread opener;
  {
    PictureLoader loader(2, [&](const PictureLoadRequest&) {
      ++reads;
      std::unique_lock<std::mutex> hold(gate_lock);
      gate_opened.wait(hold, [&] { return open; });
      PictureLoadResult result;
      result.image = Red();
      return result;
    });
    for (int i = 0; i < 10; ++i)
      loader.Load(&context, i, Named("x"), [&](const PictureLoadResult&) { ++calls; });
    EXPECT_TRUE(ui_test::WaitFor([&] { return loader.readsStarted() == 2; }));
    // (The loader's end waits for these reads, so it stays while the
    // opener looks at it.)
    opener = std::thread([&] {
      while (!loader.endingForTesting())
        std::this_thread::yield();
      std::lock_guard<std::mutex> hold(gate_lock);
      open = true;
      gate_opened.notify_all();
    });
  }
  opener.join();
  EXPECT_EQ(2, reads.load());
  ui_test::WaitFor([] { return true; });
  EXPECT_EQ(0, calls);
}

// Through the program's loader: a refusal that lasts is asked again only
// once its file changed; one whose decoder failed every try is asked
// again at a new box too, and reads once the decoder works.
TEST(PictureSlotTest, ARefusalIsAskedAgainOnlyWhenItMayReadOtherwise) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const QString path = QString::fromStdString(dir.GetPath().Append("avatar.png").value());
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
  }
  PictureLoader* loader = PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  QObject owner;
  std::vector<PictureLoadResult> results;
  PictureSlot slot(&owner, [&](const PictureLoadResult& result) { results.push_back(result); });
  slot.Ask(PictureLoadRequest::OfFile(path, QSize(16, 16), Qt::KeepAspectRatio,
                                      PictureUse::kIcon));
  EXPECT_TRUE(slot.asking());
  ASSERT_TRUE(ui_test::WaitFor([&] { return !slot.asking(); }));
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(PictureRefusal::kLasts, slot.refusal());
  // A paint, a new box: a worker finds the file unchanged, and nothing is
  // read or handed over.
  const auto look = [&](const QSize& box) {
    const int64_t reads = loader->readsStarted();
    const size_t handed = results.size();
    slot.AskAgainIfDue(box);
    EXPECT_TRUE(ui_test::WaitForPictures());
    EXPECT_EQ(reads, loader->readsStarted());
    EXPECT_EQ(handed, results.size());
  };
  look(QSize(16, 16));
  look(QSize(32, 32));
  EXPECT_EQ(PictureRefusal::kLasts, slot.refusal());
  ASSERT_TRUE(Red().save(path, "PNG"));
  ASSERT_TRUE(slot.AskAgainIfDue(QSize(16, 16)));
  ASSERT_TRUE(ui_test::WaitFor([&] { return results.size() == 2 && !slot.asking(); }));
  EXPECT_FALSE(results.back().image.isNull());
  EXPECT_EQ(PictureRefusal::kNone, slot.refusal());
  EXPECT_FALSE(slot.AskAgainIfDue(QSize(16, 16))) << "a picture is not asked again";

  // No decoder can be started: every try fails, then a new box asks again.
  loader->SetPausesForTesting({milliseconds(1), milliseconds(1)});
  SetPictureDecoderProgramForTesting(QStringLiteral("/nonexistent/picture-decoder"));
  results.clear();
  slot.Ask(PictureLoadRequest::OfFile(path, QSize(16, 16), Qt::KeepAspectRatio,
                                      PictureUse::kIcon));
  ASSERT_TRUE(ui_test::WaitFor([&] { return !slot.asking(); }));
  SetPictureDecoderProgramForTesting(QString());
  loader->SetPausesForTesting(PictureLoader::DefaultPauses());
  ASSERT_EQ(3u, results.size());
  EXPECT_TRUE(results[0].asking_again);
  EXPECT_FALSE(results[2].asking_again);
  EXPECT_EQ(PictureRefusal::kPasses, slot.refusal());
  look(QSize(16, 16));
  ASSERT_TRUE(slot.AskAgainIfDue(QSize(24, 24)));
  ASSERT_TRUE(ui_test::WaitFor([&] { return !slot.asking(); }));
  EXPECT_FALSE(results.back().image.isNull());
}


QImage Filled(const QColor& colour) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Puts a picture of |colour| at |path| in one step, as a rename over it.
bool ReplaceWith(const QString& path, const QColor& colour) {
  const QString written = path + QStringLiteral(".new");
  return Filled(colour).save(written, "PNG") &&
         ::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0;
}

// A file replaced while it is read is read again, and the newer picture
// is the one handed over; a file that keeps changing is read a few times
// at most, and its stamp is that of the last read, so a later look at it
// reads it again.
TEST(PictureLoaderTest, AFileReplacedWhileItIsReadIsReadAgain) {
  const QColor colours[] = {Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::cyan, Qt::magenta};
  const struct {
    const char* name;
    int replaced_during;  // the first reads, each of which sees it replaced
    int expected_reads;
    int expected_colour;
  } cases[] = {
      {"left alone", 0, 1, 0},
      {"replaced during the first read", 1, 2, 1},
      {"replaced during every read", 5, PictureLoader::kMostReadsOfAChangingFile,
       PictureLoader::kMostReadsOfAChangingFile - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const QString path = QString::fromStdString(dir.GetPath().Append("avatar.png").value());
    ASSERT_TRUE(ReplaceWith(path, colours[0]));
    std::atomic<int> reads{0};
    PictureLoader loader(1, [&](const PictureLoadRequest& request) {
      PictureLoadResult result;
      result.image = QImage(request.path);
      const int at = reads++;
      if (at < c.replaced_during)
        ReplaceWith(request.path, colours[at + 1]);
      return result;
    });
    QObject context;
    std::vector<PictureLoadResult> received;
    loader.Load(&context, 0, PictureLoadRequest::OfFile(path, QSize(8, 8), Qt::KeepAspectRatio,
                                                        PictureUse::kIcon),
                [&](const PictureLoadResult& result) { received.push_back(result); });
    ASSERT_TRUE(ui_test::WaitFor([&] { return loader.idle() && !received.empty(); }));
    ASSERT_EQ(1u, received.size());
    ASSERT_FALSE(received[0].image.isNull());
    EXPECT_EQ(colours[c.expected_colour], received[0].image.pixelColor(0, 0));
    EXPECT_EQ(c.expected_reads, reads.load());
    EXPECT_EQ(c.replaced_during < c.expected_reads,
              received[0].stamp == StampOfPictureFile(path))
        << "the stamp is the file's as read";
  }
}

// Icons and pages are read by workers of their own: an icon never waits
// behind pages whose reads are held.
TEST(PictureLoaderTest, AnIconNeverWaitsBehindPages) {
  Gate gate;
  const PictureLoader::Reader held = gate.Reader();
  PictureLoader loader(1, [&](const PictureLoadRequest& request) {
    if (request.use == PictureUse::kPage)
      return held(request);
    PictureLoadResult result;
    result.image = Red();
    return result;
  });
  QObject context;
  int pages = 0;
  int icons = 0;
  for (int i = 0; i < 3; ++i) {
    loader.Load(&context, i,
                PictureLoadRequest::OfFile(QStringLiteral("page"), QSize(8, 8), Qt::KeepAspectRatio,
                                           PictureUse::kPage),
                [&](const PictureLoadResult&) { ++pages; });
  }
  ASSERT_TRUE(ui_test::WaitFor([&] { return gate.waiting() == 1; }));
  for (int i = 0; i < 5; ++i)
    loader.Load(&context, 10 + i, Named("icon"), [&](const PictureLoadResult&) { ++icons; });
  EXPECT_TRUE(ui_test::WaitFor([&] { return icons == 5 || pages > 0; }));
  EXPECT_EQ(5, icons);
  EXPECT_EQ(0, pages);
  gate.Open();
  ASSERT_TRUE(ui_test::WaitFor([&] { return pages == 3; }));
}

// The looks at a file's stamp are made on the workers: while each of them
// is held (a slow file system), the UI thread asks on and looks again at
// refused pictures without waiting, and never stats a file itself.
TEST(PictureSlotTest, TheUiThreadNeverLooksAtAFile) {
  PictureLoader* loader = PictureLoader::Instance();
  ASSERT_NE(nullptr, loader);
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const QString path = QString::fromStdString(dir.GetPath().Append("avatar.png").value());
  ASSERT_TRUE(ReplaceWith(path, Qt::red));
  const QString refused = QString::fromStdString(dir.GetPath().Append("refused.png").value());
  {
    QFile file(refused);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
  }
  const Qt::HANDLE ui_thread = QThread::currentThreadId();
  std::mutex lock;
  std::condition_variable opened;
  bool open = true;
  int held = 0;
  int on_the_ui_thread = 0;
  loader->SetStamperForTesting([&](const QString& file) {
    std::unique_lock<std::mutex> hold(lock);
    // Counted, not held: a held UI thread would hang the test.
    if (QThread::currentThreadId() == ui_thread) {
      ++on_the_ui_thread;
      return StampOfPictureFile(file);
    }
    ++held;
    opened.wait(hold, [&] { return open; });
    --held;
    return StampOfPictureFile(file);
  });
  const auto held_now = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return held;
  };
  const auto set_open = [&](bool value) {
    {
      std::lock_guard<std::mutex> hold(lock);
      open = value;
    }
    opened.notify_all();
  };
  constexpr int kAvatars = 20;
  std::vector<std::unique_ptr<QObject>> owners;
  std::vector<std::unique_ptr<PictureSlot>> avatar_slots;
  int pictures = 0;
  int refusals = 0;
  for (int i = 0; i < kAvatars; ++i) {
    owners.push_back(std::make_unique<QObject>());
    avatar_slots.push_back(std::make_unique<PictureSlot>(owners.back().get(),
                                                  [&](const PictureLoadResult& result) {
                                                    ++(result.image.isNull() ? refusals : pictures);
                                                  }));
  }
  // The refused one first, read through.
  avatar_slots[0]->Ask(PictureLoadRequest::OfFile(refused, QSize(16, 16), Qt::KeepAspectRatio,
                                           PictureUse::kIcon));
  ASSERT_TRUE(ui_test::WaitFor([&] { return refusals == 1; }));
  ASSERT_EQ(PictureRefusal::kLasts, avatar_slots[0]->refusal());
  ui_test::FileLookCounter looks(dir.GetPath().value());
  set_open(false);
  for (int i = 1; i < kAvatars; ++i) {
    avatar_slots[i]->Ask(PictureLoadRequest::OfFile(path, QSize(16, 16), Qt::KeepAspectRatio,
                                             PictureUse::kIcon));
  }
  EXPECT_TRUE(avatar_slots[0]->AskAgainIfDue(QSize(16, 16)));
  EXPECT_FALSE(avatar_slots[0]->AskAgainIfDue(QSize(16, 16))) << "one look at a time";
  ASSERT_TRUE(ui_test::WaitFor([&] { return held_now() == PictureLoader::WorkersPerUse(); }));
  EXPECT_EQ(0, pictures);
  set_open(true);
  ASSERT_TRUE(ui_test::WaitFor([&] { return pictures == kAvatars - 1 && loader->idle(); }));
  EXPECT_EQ(1, refusals) << "a look that finds the file unchanged hands nothing over";
  loader->SetStamperForTesting(nullptr);
  EXPECT_EQ(0, on_the_ui_thread);
  EXPECT_EQ(0, looks.looks()) << looks.first();
}

}  // namespace
}  // namespace ui
