// Helpers of the camera tests: waiting on thread 0's loop, a display
// keeper that counts, and the I420 picture libyuv makes of a pixel buffer.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_TEST_UTIL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_TEST_UTIL_H_

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/run_loop.h"
#include "base/test/test_timeouts.h"
#include "camera/pixel_buffer.h"
#include "libyuv/convert.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"

namespace camera_test {

// Runs thread 0's tasks until |done| holds or |seconds| (times the test
// time factor) pass.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 60) {
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(seconds * base::test::TestTimeScale()));
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    base::RunLoop().RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A display keeper that only counts, so that tests never reach the bus.
struct DisplayAwakeCount {
  std::atomic<int> holds{0};
  std::atomic<int> releases{0};
};

class CountingDisplayAwake final : public QafDisplayAwake {
 public:
  explicit CountingDisplayAwake(std::shared_ptr<DisplayAwakeCount> count) : count_(std::move(count)) {}
  void Hold() override { ++count_->holds; }
  void Release() override { ++count_->releases; }

 private:
  std::shared_ptr<DisplayAwakeCount> count_;
};

inline QafDisplayAwakeMaker CountingDisplayAwakeMaker(std::shared_ptr<DisplayAwakeCount> count) {
  return [count] { return std::make_unique<CountingDisplayAwake>(count); };
}

// One contiguous I420 picture of |buffer|, as libyuv converts it.
inline std::vector<uint8_t> ReferenceI420(const camera::PixelBuffer& buffer) {
  const int w = buffer.width();
  const int h = buffer.height();
  std::vector<uint8_t> out((3 * w * h) / 2);
  uint8_t* y = out.data();
  uint8_t* u = y + w * h;
  uint8_t* v = y + (5 * w * h) / 4;
  if (buffer.format() == camera::PixelFormat::kBGRA) {
    libyuv::ARGBToI420(buffer.plane(0), buffer.stride(0), y, w, u, w / 2, v, w / 2, w, h);
  } else {
    libyuv::NV12ToI420(buffer.plane(0), buffer.stride(0), buffer.plane(1), buffer.stride(1), y, w, u, w / 2, v,
                       w / 2, w, h);
  }
  return out;
}

}  // namespace camera_test

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAMERA_TEST_UTIL_H_
