/*
 * Paints moving colour bars and delivers them through capture streams that each run a thread.
 * Open() makes a Stream with a copy of the camera's options, gives the caller the owning handle
 * and keeps a weak pointer, so dropping the handle stops and joins the thread. The thread paints a
 * pooled buffer per period and passes it to the frame callback. RemoveCamera() takes the camera
 * off the list under the provider's lock, then tells the live streams and the observers once that
 * lock is released. Each stream has a lock of its own for its two stop flags.
 */
#include "camera/synthetic_camera.h"

#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>

#include "camera/buffer_pool.h"

namespace camera {

// Full-range BT.601 values of the eight bars.
const SyntheticBar kSyntheticBars[8] = {
    {255, 128, 128, 255, 255, 255},  // white
    {226, 0, 149, 0, 255, 255},      // yellow
    {179, 171, 0, 255, 255, 0},      // cyan
    {150, 44, 21, 0, 255, 0},        // green
    {105, 212, 235, 255, 0, 255},    // magenta
    {76, 85, 255, 0, 0, 255},        // red
    {29, 255, 107, 255, 0, 0},       // blue
    {0, 128, 128, 0, 0, 0},          // black
};

namespace {

// The bar under column |x| of a |width| picture shifted by |shift| columns.
int BarAt(int x, int width, int shift) {
  // Rounding up makes eight bars cover the whole width, so the index stays within 0 to 7: width
  // 100 gives bars of 13, 104 columns in all, and the last bar is cut short.
  const int bar_width = std::max(1, (width + 7) / 8);
  const int column = (x + shift) % (bar_width * 8);
  return column / bar_width;
}

}  // namespace

void PaintSyntheticFrame(PixelBuffer* buffer, int64_t frame_index, int frames_per_second) {
  const int width = buffer->width();
  const int height = buffer->height();
  if (width <= 0 || height <= 0)
    return;
  const int bar_width = std::max(1, (width + 7) / 8);
  const int fps = std::max(1, frames_per_second);
  // The product is formed in 64 bits and reduced to one full cycle before the cast: at width 64
  // and 24 frames per second, frame 12 gives 12 * 8 / 24 = 4 columns, half a bar.
  const int shift = static_cast<int>((frame_index * bar_width / fps) % (bar_width * 8));
  if (buffer->format() == PixelFormat::kBGRA) {
    uint8_t* row0 = buffer->mutable_plane(0);
    for (int x = 0; x < width; ++x) {
      const SyntheticBar& bar = kSyntheticBars[BarAt(x, width, shift)];
      row0[x * 4 + 0] = bar.b;
      row0[x * 4 + 1] = bar.g;
      row0[x * 4 + 2] = bar.r;
      row0[x * 4 + 3] = 255;
    }
    for (int y = 1; y < height; ++y)
      memcpy(buffer->mutable_plane(0) + y * buffer->stride(0), row0, width * 4);
    return;
  }
  uint8_t* luma0 = buffer->mutable_plane(0);
  for (int x = 0; x < width; ++x)
    luma0[x] = kSyntheticBars[BarAt(x, width, shift)].y;
  for (int y = 1; y < height; ++y)
    memcpy(buffer->mutable_plane(0) + y * buffer->stride(0), luma0, width);
  uint8_t* chroma0 = buffer->mutable_plane(1);
  const int pairs = (width + 1) / 2;
  for (int i = 0; i < pairs; ++i) {
    // Each CbCr pair takes the colour of the left one of its two columns.
    const SyntheticBar& bar = kSyntheticBars[BarAt(i * 2, width, shift)];
    chroma0[i * 2] = bar.cb;
    chroma0[i * 2 + 1] = bar.cr;
  }
  for (int y = 1; y < buffer->plane_rows(1); ++y)
    memcpy(buffer->mutable_plane(1) + y * buffer->stride(1), chroma0, pairs * 2);
}

class SyntheticCaptureDeviceProvider::Stream {
 public:
  Stream(const SyntheticCameraOptions& options, const StreamRequest& request, FrameCallback on_frame,
         StreamErrorCallback on_error)
      : options_(options),
        request_(request),
        on_frame_(std::move(on_frame)),
        on_error_(std::move(on_error)),
        pool_(options.row_padding) {
    // A size with a zero or negative side falls back to the camera's first size, or to 640x480
    // when it lists none. The rate falls back to 24, which also keeps Run() from dividing by zero.
    if (request_.size.width <= 0 || request_.size.height <= 0)
      request_.size = options.frame_sizes.empty() ? FrameSize{640, 480} : options.frame_sizes.front();
    if (request_.frames_per_second <= 0)
      request_.frames_per_second = 24;
    thread_ = std::thread(&Stream::Run, this);
  }

  // Sets the flag under the lock so that Run() cannot miss it between its check and its wait, then
  // joins. It must not run on the stream's own thread, which would wait for itself.
  ~Stream() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Disconnect() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      disconnected_ = true;
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "SyntheticCamera");
    const auto period = std::chrono::microseconds(1000000 / request_.frames_per_second);
    auto due = std::chrono::steady_clock::now();
    for (int64_t index = 0;; ++index) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        // The first due time is the start of the thread, so frame 0 is not delayed; later waits
        // end early when a flag is set.
        wake_.wait_until(hold, due, [this] { return stopping_ || disconnected_; });
        // Stopping is tested first: a handle dropped by its owner ends the thread without an error
        // report, even if the camera was unplugged too.
        if (stopping_)
          return;
        if (disconnected_)
          break;
      }
      // Due times advance from the last due time, not from now, so painting time does not add up
      // to drift. At 60 frames per second the period is 16666 microseconds.
      due += period;
      if (!options_.delivers_frames)
        continue;
      std::shared_ptr<PixelBuffer> buffer = pool_.Get(request_.format, request_.size);
      PaintSyntheticFrame(buffer.get(), index, request_.frames_per_second);
      if (on_frame_)
        on_frame_(std::move(buffer));
    }
    // Reached only by the break on disconnection, so it is reported at most once per stream and no
    // frame follows it.
    if (on_error_)
      on_error_("device disconnected");
  }

  const SyntheticCameraOptions options_;
  StreamRequest request_;
  FrameCallback on_frame_;
  StreamErrorCallback on_error_;
  BufferPool pool_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool disconnected_ = false;
  std::thread thread_;
};

namespace {

// Owns one stream for its caller; the provider only watches it.
template <typename T>
class StreamHandle final : public CaptureStream {
 public:
  explicit StreamHandle(std::shared_ptr<T> stream) : stream_(std::move(stream)) {}

 private:
  std::shared_ptr<T> stream_;
};

}  // namespace

SyntheticCaptureDeviceProvider::SyntheticCaptureDeviceProvider() = default;
SyntheticCaptureDeviceProvider::~SyntheticCaptureDeviceProvider() = default;

std::string SyntheticCaptureDeviceProvider::AddCamera(const SyntheticCameraOptions& options) {
  CaptureDeviceInfo info;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Camera camera;
    camera.options = options;
    camera.info.unique_id = "synthetic:" + std::to_string(next_id_++);
    camera.info.localized_name = options.name;
    camera.info.media_type = options.media_type;
    camera.info.frame_sizes = options.frame_sizes;
    info = camera.info;
    cameras_.push_back(std::move(camera));
  }
  // Observers are called with lock_ released, so they may call Devices() or Open() from the news.
  observers_.NotifyConnected(info);
  return info.unique_id;
}

void SyntheticCaptureDeviceProvider::RemoveCamera(const std::string& unique_id) {
  CaptureDeviceInfo info;
  std::vector<std::shared_ptr<Stream>> streams;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find_if(cameras_.begin(), cameras_.end(),
                           [&](const Camera& camera) { return camera.info.unique_id == unique_id; });
    if (it == cameras_.end())
      return;
    info = it->info;
    // Strong references keep the streams alive until Disconnect() has been called on them; expired
    // pointers belong to dropped handles and are passed over.
    for (const std::weak_ptr<Stream>& weak : it->streams) {
      if (std::shared_ptr<Stream> stream = weak.lock())
        streams.push_back(stream);
    }
    cameras_.erase(it);
  }
  for (const std::shared_ptr<Stream>& stream : streams)
    stream->Disconnect();
  // The handles may be gone by now; the last reference may then be ours,
  // and dropping it joins the stream's thread here, outside the lock.
  streams.clear();
  observers_.NotifyDisconnected(info);
}

int SyntheticCaptureDeviceProvider::open_count(const std::string& unique_id) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Camera& camera : cameras_) {
    if (camera.info.unique_id == unique_id)
      return camera.open_count;
  }
  return 0;
}

StreamRequest SyntheticCaptureDeviceProvider::last_request(const std::string& unique_id) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Camera& camera : cameras_) {
    if (camera.info.unique_id == unique_id)
      return camera.last_request;
  }
  return StreamRequest();
}

std::vector<CaptureDeviceInfo> SyntheticCaptureDeviceProvider::Devices() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<CaptureDeviceInfo> devices;
  for (MediaType type : {MediaType::kVideo, MediaType::kMuxed}) {
    for (const Camera& camera : cameras_) {
      if (camera.info.media_type == type)
        devices.push_back(camera.info);
    }
  }
  return devices;
}

std::unique_ptr<CaptureStream> SyntheticCaptureDeviceProvider::Open(const std::string& unique_id,
                                                                    const StreamRequest& request,
                                                                    FrameCallback on_frame,
                                                                    StreamErrorCallback on_error,
                                                                    std::string* error) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = std::find_if(cameras_.begin(), cameras_.end(),
                         [&](const Camera& camera) { return camera.info.unique_id == unique_id; });
  if (it == cameras_.end()) {
    if (error)
      *error = "no such device";
    return nullptr;
  }
  // Counted before the failure check, so attempts on a busy camera show in open_count() too.
  // last_request() gives the request as asked, before the stream fills in defaults.
  ++it->open_count;
  it->last_request = request;
  if (it->options.fails_to_open) {
    if (error)
      *error = "device busy";
    return nullptr;
  }
  auto stream = std::make_shared<Stream>(it->options, request, std::move(on_frame), std::move(on_error));
  it->streams.push_back(stream);
  return std::make_unique<StreamHandle<Stream>>(std::move(stream));
}

}  // namespace camera
