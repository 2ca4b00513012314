// The camera frame path beside bare libyuv, at 1080p NV12:
//   "NV12 to I420"   the device's conversion step (newVideoSample on its
//                    session thread, delivered to an empty delegate) against
//                    one libyuv::NV12ToI420 into a kept buffer, frame by
//                    frame in turn on the same thread;
//   "pipeline"       samples handed to the device as the capture session
//                    does (permit, hop to the session thread, conversion,
//                    delivery), back to back, against the same bare
//                    conversion. The hop makes it sensitive to how busy
//                    the machine is.
// Rounds are repeated; the median ratios are printed at the end. Figures
// mean something only in a Release build.
//
//   build/src/logic/voiptalk/voip_impl/voip_impl_camera_benchmarks [rounds]

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/median.h"
#include "camera/synthetic_camera.h"
#include "common/lumora_thread_impl.h"
#include "libyuv/convert.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_video_device.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerRound = 60;

bool DropLogLine(int, const char*, int, logging::LogLine&) {
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the whole process.
double ProcessSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

using base::test::Median;

class CountingDelegate final : public QafVideoDeviceDelegate {
 public:
  void videoDeviceDidFailWithError(QafVideoDevice*, const QafVideoError*) override {}
  int32_t videoDevicePutData(QafVideoDevice*, uint8_t* planes, uint32_t, uint32_t, bool) override {
    std::lock_guard<std::mutex> hold(lock_);
    checksum_ += reinterpret_cast<uint8_t**>(planes)[0][0];
    ++frames_;
    changed_.notify_all();
    return 0;
  }
  void WaitFor(int frames) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return frames_ >= frames; });
  }
  int frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int frames_ = 0;
  unsigned checksum_ = 0;
};

double BareConversion(const camera::PixelBuffer& sample, std::vector<uint8_t>* out) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFramesPerRound; ++i) {
    uint8_t* y = out->data();
    libyuv::NV12ToI420(sample.plane(0), sample.stride(0), sample.plane(1), sample.stride(1), y, kWidth,
                       y + kWidth * kHeight, kWidth / 2, y + (5 * kWidth * kHeight) / 4, kWidth / 2, kWidth,
                       kHeight);
  }
  return SecondsSince(start);
}

struct ConversionRound {
  QafVideoDevice* device;
  const camera::PixelBuffer* sample;
  std::vector<uint8_t>* out;
  double ours;
  double bare;
};

void RunConversionRound(ConversionRound* round) {
  for (int i = 0; i < kFramesPerRound; ++i) {
    auto start = std::chrono::steady_clock::now();
    round->device->newVideoSample(*round->sample);
    round->ours += SecondsSince(start);
    uint8_t* y = round->out->data();
    start = std::chrono::steady_clock::now();
    libyuv::NV12ToI420(round->sample->plane(0), round->sample->stride(0), round->sample->plane(1),
                       round->sample->stride(1), y, kWidth, y + kWidth * kHeight, kWidth / 2,
                       y + (5 * kWidth * kHeight) / 4, kWidth / 2, kWidth, kHeight);
    round->bare += SecondsSince(start);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  base::AtExitManager at_exit;
  logging::SetLogMessageHandler(&DropLogLine);
  base::MessageLoopForUI loop;
  LumoraThreadImpl ui_thread(LumoraThread::UI, &loop);

  auto cameras = std::make_shared<camera::SyntheticCaptureDeviceProvider>();
  camera::SyntheticCameraOptions quiet;
  quiet.name = "Quiet";
  quiet.delivers_frames = false;
  cameras->AddCamera(quiet);
  std::shared_ptr<QafVideoDevice> device = QafVideoDevice::Create(cameras, [] { return nullptr; });
  CountingDelegate delegate;
  device->setupSession();
  device->setDeviceDelegate(&delegate);
  device->startSession();
  while (!device->isRunning())
    base::RunLoop().RunUntilIdle();

  auto sample = std::make_shared<camera::PixelBuffer>(camera::PixelFormat::kNV12, camera::FrameSize{kWidth, kHeight});
  camera::PaintSyntheticFrame(sample.get(), 5, 24);
  std::vector<uint8_t> out((3 * kWidth * kHeight) / 2);

  std::vector<double> bare_times;
  std::vector<double> convert_ratios;
  std::vector<double> pipeline_ratios;
  std::vector<double> pipeline_cpu_ratios;
  for (int round = 0; round < rounds; ++round) {
    const double bare_cpu_start = ProcessSeconds();
    const double bare = BareConversion(*sample, &out);
    const double bare_cpu = ProcessSeconds() - bare_cpu_start;
    bare_times.push_back(bare / kFramesPerRound);

    // Frame by frame in turn with the bare call, both on the session
    // thread, so that both see the same caches and the same scheduler.
    ConversionRound conversion{device.get(), sample.get(), &out, 0, 0};
    device->RunOnSessionQueueAndWait(base::Bind(&RunConversionRound, base::Unretained(&conversion)));
    convert_ratios.push_back(conversion.ours / conversion.bare);

    // Frame by frame: each sample is offered once the one before was
    // delivered, and the main thread sleeps meanwhile, so the processor
    // time counts the work of the path itself; the wall time adds how long
    // the session thread takes to wake.
    const int before = delegate.frames();
    const double cpu_start = ProcessSeconds();
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kFramesPerRound; ++i) {
      // The permit comes back just after the delivery.
      while (!device->captureOutput(sample))
        std::this_thread::yield();
      delegate.WaitFor(before + i);
    }
    pipeline_ratios.push_back(SecondsSince(start) / bare);
    pipeline_cpu_ratios.push_back((ProcessSeconds() - cpu_start) / bare_cpu);
  }
  device->stopSession();
  device->setDeviceDelegate(nullptr);
  device.reset();

  std::printf("1080p NV12, %d frames a round, %d rounds (ours / bare libyuv, median)\n", kFramesPerRound, rounds);
  std::printf("  bare libyuv   %.1f us a frame\n", Median(bare_times) * 1e6);
  std::printf("  NV12 to I420  %.3f\n", Median(convert_ratios));
  std::printf("  pipeline      %.3f wall, %.3f processor time\n", Median(pipeline_ratios),
              Median(pipeline_cpu_ratios));
  return 0;
}
