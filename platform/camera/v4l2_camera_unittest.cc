/*
 * Tests the video node watcher, the V4L2 provider and the machine's camera list, partly against
 * temporary directories of ordinary files, so those cases need no camera. Callbacks arrive on
 * other threads, so the tests that wait share a mutex, a condition variable and a counter, flag or
 * frame with them, and bound the wait with a scaled timeout. The last two tests complement each
 * other: a V4L2 camera lets the first run and skips the second, and without one it is the reverse.
 */
#include "camera/v4l2_camera.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"

namespace camera {
namespace {

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/camera_nodes_XXXXXX";
    // mkdtemp() replaces the X's in place, so name must be a writable array and not a pointer to a
    // literal.
    path_ = mkdtemp(name);
  }
  ~TempDir() {
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        // Passes over "." and ".."; the files have to go first because rmdir() below takes only an
        // empty directory.
        if (entry->d_name[0] != '.')
          unlink((path_ + "/" + entry->d_name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void Touch(const std::string& name) { std::ofstream(path_ + "/" + name) << "not a camera"; }
  void Remove(const std::string& name) { unlink((path_ + "/" + name).c_str()); }

 private:
  std::string path_;
};

// Nodes named video<N> coming and going are noticed; other names are not.
TEST(VideoNodeWatcherTest, NoticesVideoNodesOnly) {
  TempDir dir;
  std::mutex lock;
  std::condition_variable changed;
  int changes = 0;
  // Declared after lock, changed and changes, so it is destroyed before the state its callback
  // uses.
  VideoNodeWatcher watcher(dir.path(), [&] {
    std::lock_guard<std::mutex> hold(lock);
    ++changes;
    changed.notify_all();
  });
  ASSERT_TRUE(watcher.watching());
  auto wait_for = [&](int count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, base::test::ScaledTimeout(), [&] { return changes >= count; });
  };
  dir.Touch("media0");
  dir.Touch("videoX");
  dir.Touch("video");
  dir.Touch("video3");
  // Keeps the creation and the removal of video3 in separate batches; handled together they could
  // give a single call, and the count would stop at 1.
  ASSERT_TRUE(wait_for(1));
  dir.Remove("video3");
  ASSERT_TRUE(wait_for(2));
  // wait_for(2) only proves at least two calls; the pause gives a surplus one time to show before
  // the exact check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(2, changes);
}

TEST(VideoNodeWatcherTest, MissingDirectoryIsNotWatched) {
  VideoNodeWatcher watcher("/nonexistent/camera/dir", [] {});
  EXPECT_FALSE(watcher.watching());
}

// Files that are no V4L2 devices are not listed; only our own directory's
// video nodes are opened.
TEST(V4l2CaptureDeviceProviderTest, ListsAndOpensOnlyRealNodesOfItsDirectory) {
  TempDir dir;
  dir.Touch("video0");
  V4l2CaptureDeviceProvider cameras(dir.path());
  EXPECT_TRUE(cameras.Devices().empty());
  // The first two ids are refused by their path: one lies elsewhere, the other starts with the
  // directory but climbs out of it. The last two are well-formed, so they get as far as the node
  // itself, an ordinary file for video0 and nothing at all for video9.
  const struct {
    std::string id;
    const char* error_start;
  } cases[] = {{"/etc/passwd", "no such device"},
               {dir.path() + "/../video0", "no such device"},
               {dir.path() + "/video0", "not a video device"},
               {dir.path() + "/video9", "not a video device"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(cameras.Open(c.id, {}, nullptr, nullptr, &error)) << c.id;
    EXPECT_EQ(0u, error.find(c.error_start)) << c.id << ": " << error;
  }
}

TEST(V4l2CaptureDeviceProviderTest, RealCameraDeliversPictures) {
  V4l2CaptureDeviceProvider cameras;
  std::vector<CaptureDeviceInfo> devices = cameras.Devices();
  if (devices.empty())
    GTEST_SKIP() << "no V4L2 camera on this machine (no /dev/video*)";
  std::mutex lock;
  std::condition_variable changed;
  std::shared_ptr<const PixelBuffer> frame;
  std::string error;
  std::unique_ptr<CaptureStream> stream = cameras.Open(
      devices[0].unique_id, {{640, 480}, PixelFormat::kNV12, 24},
      [&](std::shared_ptr<const PixelBuffer> picture) {
        std::lock_guard<std::mutex> hold(lock);
        frame = picture;
        changed.notify_all();
      },
      nullptr, &error);
  ASSERT_TRUE(stream) << error;
  // Released before stream is destroyed, being declared later, so a callback blocked on lock can
  // still finish.
  std::unique_lock<std::mutex> hold(lock);
  ASSERT_TRUE(changed.wait_for(hold, base::test::ScaledTimeout(), [&] { return frame != nullptr; }));
  EXPECT_EQ(PixelFormat::kNV12, frame->format());
  EXPECT_GT(frame->width(), 0);
}

// Without a camera the machine's list holds the synthetic one, which streams.
TEST(SystemCaptureDeviceProviderTest, FallsBackToTheSyntheticCamera) {
  if (!V4l2CaptureDeviceProvider().Devices().empty())
    GTEST_SKIP() << "this machine has a V4L2 camera";
  std::shared_ptr<CaptureDeviceProvider> cameras = MakeSystemCaptureDeviceProvider();
  std::vector<CaptureDeviceInfo> devices = cameras->Devices();
  ASSERT_EQ(1u, devices.size());
  EXPECT_EQ("Synthetic Camera", devices[0].localized_name);
  std::mutex lock;
  std::condition_variable changed;
  bool got_frame = false;
  std::unique_ptr<CaptureStream> stream = cameras->Open(
      devices[0].unique_id, {{640, 480}, PixelFormat::kNV12, 24},
      [&](std::shared_ptr<const PixelBuffer>) {
        std::lock_guard<std::mutex> hold(lock);
        got_frame = true;
        changed.notify_all();
      },
      nullptr, nullptr);
  ASSERT_TRUE(stream);
  std::unique_lock<std::mutex> hold(lock);
  EXPECT_TRUE(changed.wait_for(hold, base::test::ScaledTimeout(), [&] { return got_frame; }));
}

}  // namespace
}  // namespace camera
