/*
 * Finds V4L2 capture nodes in one directory, streams from them and reports nodes that come and go.
 * Open() checks the id, settles an I420 format with the driver and hands the descriptor to a
 * V4l2Stream, whose thread takes filled driver buffers, converts them into pooled PixelBuffers for
 * the callback and queues them again. The first AddObserver() records the present devices and
 * starts a VideoNodeWatcher; its thread calls OnNodesChanged(), which compares a new scan with the
 * recorded one. lock_ guards that record and the watcher, and Devices() works without it.
 */
#include "camera/v4l2_camera.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "camera/buffer_pool.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"

namespace camera {

namespace {

int Ioctl(int fd, unsigned long request, void* arg) {
  int result;
  // A signal can interrupt the call with EINTR; only that is retried, and other errors reach the
  // caller in errno.
  do {
    result = v4l2_ioctl(fd, request, arg);
  } while (result < 0 && errno == EINTR);
  return result;
}

// "video12" gives 12; anything else -1.
int VideoNodeNumber(const char* name) {
  if (strncmp(name, "video", 5) != 0 || name[5] == '\0')
    return -1;
  int number = 0;
  for (const char* c = name + 5; *c; ++c) {
    // The bound is tested before each multiplication, so the value cannot pass 100000 * 10 + 9 and
    // int does not overflow.
    if (*c < '0' || *c > '9' || number > 100000)
      return -1;
    number = number * 10 + (*c - '0');
  }
  return number;
}

// The sizes the device offers in I420 (libv4l2 converts into it), largest
// first; a stepwise range is sampled at the common sizes within it.
std::vector<FrameSize> FrameSizes(int fd) {
  static const FrameSize kCommon[] = {{1920, 1080}, {1280, 720}, {960, 540}, {800, 600},
                                      {640, 480},   {480, 360},  {352, 288}, {320, 240}};
  std::vector<FrameSize> sizes;
  v4l2_frmsizeenum size;
  memset(&size, 0, sizeof(size));
  size.pixel_format = V4L2_PIX_FMT_YUV420;
  // Enumeration ends when the driver refuses an index; the limit of 256 ends it for a driver that
  // never does.
  for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.index < 256; ++size.index) {
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.push_back({static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height)});
      continue;
    }
    // A range of 320x240 to 1280x720 gives every common size except 1920x1080. One entry describes
    // the whole range, so the outer loop ends after it.
    for (const FrameSize& common : kCommon) {
      if (common.width >= static_cast<int>(size.stepwise.min_width) &&
          common.width <= static_cast<int>(size.stepwise.max_width) &&
          common.height >= static_cast<int>(size.stepwise.min_height) &&
          common.height <= static_cast<int>(size.stepwise.max_height)) {
        sizes.push_back(common);
      }
    }
    break;
  }
  std::sort(sizes.begin(), sizes.end(), [](const FrameSize& a, const FrameSize& b) {
    return a.width * a.height > b.width * b.height;
  });
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

// Only character devices are handed to libv4l2.
bool IsCharacterDevice(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

bool DescribeNode(const std::string& path, CaptureDeviceInfo* info) {
  if (!IsCharacterDevice(path))
    return false;
  const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0)
    return false;
  v4l2_capability caps;
  memset(&caps, 0, sizeof(caps));
  bool usable = false;
  if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
    // capabilities covers the whole device, device_caps just this node. A camera may have a second
    // node for metadata, which must not be listed as a camera.
    const uint32_t device_caps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    usable = (device_caps & V4L2_CAP_VIDEO_CAPTURE) && (device_caps & V4L2_CAP_STREAMING);
  }
  if (usable) {
    info->unique_id = path;
    // card is a fixed-size array, so the length is bounded in case no terminating null is found in
    // it.
    info->localized_name.assign(reinterpret_cast<const char*>(caps.card),
                                strnlen(reinterpret_cast<const char*>(caps.card), sizeof(caps.card)));
    info->media_type = MediaType::kVideo;
    info->frame_sizes = FrameSizes(fd);
  }
  v4l2_close(fd);
  return usable;
}

class V4l2Stream final : public CaptureStream {
 public:
  V4l2Stream(int fd, FrameSize size, int stride, PixelFormat format, FrameCallback on_frame,
             StreamErrorCallback on_error)
      : fd_(fd),
        size_(size),
        stride_(stride),
        format_(format),
        on_frame_(std::move(on_frame)),
        on_error_(std::move(on_error)) {}

  // The thread must end before the buffers are unmapped, because Run() reads them. The join can
  // take the 100 ms poll timeout or the rest of a running callback. After a failed Start() there
  // is no thread, and what was mapped so far is released here.
  ~V4l2Stream() override {
    stopping_ = true;
    if (thread_.joinable())
      thread_.join();
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const Mapping& mapping : mappings_)
      v4l2_munmap(mapping.address, mapping.length);
    v4l2_close(fd_);
  }

  bool Start(std::string* error) {
    v4l2_requestbuffers request;
    memset(&request, 0, sizeof(request));
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
      return Fail("VIDIOC_REQBUFS", error);
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer;
      memset(&buffer, 0, sizeof(buffer));
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0)
        return Fail("VIDIOC_QUERYBUF", error);
      void* address = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
      if (address == MAP_FAILED)
        return Fail("mmap", error);
      // Recorded before queuing, so a failure in the next step still gets the mapping released by
      // the destructor.
      mappings_.push_back({address, buffer.length});
      if (Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0)
        return Fail("VIDIOC_QBUF", error);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) < 0)
      return Fail("VIDIOC_STREAMON", error);
    // Started last: from here on mappings_ no longer grows, so the thread can read it without a
    // lock.
    thread_ = std::thread(&V4l2Stream::Run, this);
    return true;
  }

 private:
  struct Mapping {
    void* address;
    size_t length;
  };

  // Reads errno, so it has to come directly after the failed call. The constant false lets Start()
  // return the result as its own.
  bool Fail(const char* what, std::string* error) {
    if (error)
      *error = std::string(what) + ": " + strerror(errno);
    return false;
  }

  void Run() {
    pthread_setname_np(pthread_self(), "V4l2Capture");
    while (!stopping_) {
      pollfd poller = {fd_, POLLIN, 0};
      // The 100 ms timeout bounds how long a set stopping_ goes unnoticed while no picture
      // arrives.
      const int ready = poll(&poller, 1, 100);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready < 0 || (poller.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        Report("device disconnected");
        return;
      }
      if (ready == 0)
        continue;
      v4l2_buffer buffer;
      memset(&buffer, 0, sizeof(buffer));
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (Ioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        if (errno == EAGAIN)
          continue;
        Report(std::string("VIDIOC_DQBUF: ") + strerror(errno));
        return;
      }
      if (buffer.index < mappings_.size())
        Deliver(static_cast<const uint8_t*>(mappings_[buffer.index].address), buffer.bytesused);
      // The buffer goes back even when its picture was dropped; otherwise the driver would run out
      // of buffers to fill. Deliver() has converted the pixels into another buffer by now, so the
      // consumer never holds driver memory.
      if (Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
        Report(std::string("VIDIOC_QBUF: ") + strerror(errno));
        return;
      }
    }
  }

  void Deliver(const uint8_t* i420, size_t length) {
    const int w = size_.width;
    const int h = size_.height;
    const int chroma_stride = stride_ / 2;
    // For 640x480 with stride 640 this is 307200 + 2 * 320 * 240 = 460800 bytes. Odd heights round
    // up: 5 rows need 3 chroma rows.
    const size_t needed = static_cast<size_t>(stride_) * h + 2 * static_cast<size_t>(chroma_stride) * ((h + 1) / 2);
    if (length < needed) {
      if (!reported_short_)
        LOG(WARNING) << "[VIDEODEVICE]V4L2 buffer of " << length << " bytes, " << needed << " needed: dropped";
      reported_short_ = true;
      return;
    }
    const uint8_t* u = i420 + static_cast<size_t>(stride_) * h;
    const uint8_t* v = u + static_cast<size_t>(chroma_stride) * ((h + 1) / 2);
    std::shared_ptr<PixelBuffer> out = pool_.Get(format_, size_);
    if (format_ == PixelFormat::kNV12) {
      libyuv::I420ToNV12(i420, stride_, u, chroma_stride, v, chroma_stride, out->mutable_plane(0), out->stride(0),
                         out->mutable_plane(1), out->stride(1), w, h);
    } else {
      // libyuv names ARGB by the little-endian word; in memory the bytes are B, G, R, A, as kBGRA
      // asks.
      libyuv::I420ToARGB(i420, stride_, u, chroma_stride, v, chroma_stride, out->mutable_plane(0), out->stride(0), w,
                         h);
    }
    if (on_frame_)
      on_frame_(std::move(out));
  }

  void Report(const std::string& error) {
    if (on_error_)
      on_error_(error);
  }

  const int fd_;
  const FrameSize size_;
  const int stride_;
  const PixelFormat format_;
  FrameCallback on_frame_;
  StreamErrorCallback on_error_;
  BufferPool pool_;
  std::vector<Mapping> mappings_;
  std::atomic<bool> stopping_{false};
  bool reported_short_ = false;  // capture thread only
  std::thread thread_;
};

}  // namespace

VideoNodeWatcher::VideoNodeWatcher(const std::string& directory, std::function<void()> on_change)
    : on_change_(std::move(on_change)) {
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // IN_ATTRIB matters because a node can be created first and get its access rights later. When
  // the watch fails, no thread starts and on_change_ is never called.
  if (inotify_fd_ >= 0 &&
      inotify_add_watch(inotify_fd_, directory.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM |
                                                            IN_MOVED_TO) < 0) {
    LOG(WARNING) << "[VIDEODEVICE]cannot watch " << directory << ": " << strerror(errno);
    close(inotify_fd_);
    inotify_fd_ = -1;
  }
  if (inotify_fd_ < 0)
    return;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread(&VideoNodeWatcher::Run, this);
}

VideoNodeWatcher::~VideoNodeWatcher() {
  if (thread_.joinable()) {
    // Adding to the eventfd counter makes poll() in Run() return. The descriptors are closed after
    // the join, as the thread uses them until then.
    const uint64_t one = 1;
    ssize_t written = write(wake_fd_, &one, sizeof(one));
    (void)written;
    thread_.join();
  }
  if (wake_fd_ >= 0)
    close(wake_fd_);
  if (inotify_fd_ >= 0)
    close(inotify_fd_);
}

void VideoNodeWatcher::Run() {
  pthread_setname_np(pthread_self(), "CameraDeviceWatcher");
  alignas(inotify_event) char events[4096];
  for (;;) {
    pollfd pollers[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(pollers, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (pollers[1].revents)
      return;
    bool video_node = false;
    ssize_t length;
    // All waiting records are read before on_change_ runs once, so a burst of changes costs one
    // scan. The descriptor is non-blocking, which ends the loop when the queue is empty.
    while ((length = read(inotify_fd_, events, sizeof(events))) > 0) {
      for (char* at = events; at < events + length;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && VideoNodeNumber(event->name) >= 0)
          video_node = true;
        // Records vary in length: len counts the name with its padding.
        at += sizeof(inotify_event) + event->len;
      }
    }
    if (video_node && on_change_)
      on_change_();
  }
}

V4l2CaptureDeviceProvider::V4l2CaptureDeviceProvider(const std::string& device_directory)
    : device_directory_(device_directory) {}

V4l2CaptureDeviceProvider::~V4l2CaptureDeviceProvider() {
  std::unique_ptr<VideoNodeWatcher> watcher;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The watcher is destroyed after the inner block, with lock_ released. Its destructor joins a
    // thread that may be waiting for lock_ in OnNodesChanged(), so joining under the lock could
    // hang.
    watcher = std::move(watcher_);
  }
}

std::vector<CaptureDeviceInfo> V4l2CaptureDeviceProvider::Devices() {
  std::vector<std::pair<int, std::string>> nodes;
  if (DIR* dir = opendir(device_directory_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const int number = VideoNodeNumber(entry->d_name);
      if (number >= 0)
        nodes.emplace_back(number, device_directory_ + "/" + entry->d_name);
    }
    closedir(dir);
  }
  // Sorting by the number puts video2 before video10, which sorting by path would not.
  std::sort(nodes.begin(), nodes.end());
  std::vector<CaptureDeviceInfo> devices;
  for (const auto& node : nodes) {
    CaptureDeviceInfo info;
    if (DescribeNode(node.second, &info))
      devices.push_back(std::move(info));
  }
  return devices;
}

std::unique_ptr<CaptureStream> V4l2CaptureDeviceProvider::Open(const std::string& unique_id,
                                                               const StreamRequest& request,
                                                               FrameCallback on_frame,
                                                               StreamErrorCallback on_error,
                                                               std::string* error) {
  // Only nodes of our own directory are opened.
  const std::string prefix = device_directory_ + "/";
  // The rest after the directory must be "video" and digits, so a path with further slashes or
  // dots is refused. An id shorter than the prefix fails the first test, before the pointer
  // arithmetic.
  if (unique_id.compare(0, prefix.size(), prefix) != 0 ||
      VideoNodeNumber(unique_id.c_str() + prefix.size()) < 0) {
    if (error)
      *error = "no such device";
    return nullptr;
  }
  if (!IsCharacterDevice(unique_id)) {
    if (error)
      *error = "not a video device";
    return nullptr;
  }
  const int fd = v4l2_open(unique_id.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    if (error)
      *error = std::string("open: ") + strerror(errno);
    return nullptr;
  }
  v4l2_format format;
  memset(&format, 0, sizeof(format));
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = request.size.width > 0 ? request.size.width : 1280;
  format.fmt.pix.height = request.size.height > 0 ? request.size.height : 720;
  format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  // The driver may change the values it is given, so its answer is checked and not the request:
  // another pixel format, a zero side or one above 8192 is refused.
  if (Ioctl(fd, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420 ||
      format.fmt.pix.width == 0 || format.fmt.pix.height == 0 || format.fmt.pix.width > 8192 ||
      format.fmt.pix.height > 8192) {
    if (error)
      *error = "no I420 format";
    v4l2_close(fd);
    return nullptr;
  }
  v4l2_streamparm parameters;
  memset(&parameters, 0, sizeof(parameters));
  parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parameters.parm.capture.timeperframe.numerator = 1;
  parameters.parm.capture.timeperframe.denominator = request.frames_per_second > 0 ? request.frames_per_second : 24;
  Ioctl(fd, VIDIOC_S_PARM, &parameters);  // not every device can change its rate

  const FrameSize size{static_cast<int>(format.fmt.pix.width), static_cast<int>(format.fmt.pix.height)};
  const int stride = std::max(static_cast<int>(format.fmt.pix.bytesperline), size.width);
  // The stream owns fd from here on, so a failed Start() closes it through the destructor and not
  // in this function.
  auto stream = std::make_unique<V4l2Stream>(fd, size, stride, request.format, std::move(on_frame),
                                             std::move(on_error));
  if (!stream->Start(error))
    return nullptr;
  return stream;
}

// One node open to reading and writing is enough. kDenied needs at least one node and no
// accessible one; an empty or unreadable directory counts as authorized.
AuthorizationStatus V4l2CaptureDeviceProvider::CameraAuthorization() {
  bool any = false;
  if (DIR* dir = opendir(device_directory_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (VideoNodeNumber(entry->d_name) < 0)
        continue;
      any = true;
      if (access((device_directory_ + "/" + entry->d_name).c_str(), R_OK | W_OK) == 0) {
        closedir(dir);
        return AuthorizationStatus::kAuthorized;
      }
    }
    closedir(dir);
  }
  return any ? AuthorizationStatus::kDenied : AuthorizationStatus::kAuthorized;
}

void V4l2CaptureDeviceProvider::AddObserver(Observer* observer) {
  observers_.Add(observer);
  std::lock_guard<std::mutex> hold(lock_);
  if (watcher_)
    return;
  // The scan is taken before the watcher starts, so the first comparison has a base; with an empty
  // one, cameras already present would be announced as new.
  known_ = Devices();
  watcher_ = std::make_unique<VideoNodeWatcher>(device_directory_, [this] { OnNodesChanged(); });
}

void V4l2CaptureDeviceProvider::OnNodesChanged() {
  std::vector<CaptureDeviceInfo> now = Devices();
  std::vector<CaptureDeviceInfo> gone;
  std::vector<CaptureDeviceInfo> added;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto contains = [](const std::vector<CaptureDeviceInfo>& list, const CaptureDeviceInfo& device) {
      return std::any_of(list.begin(), list.end(),
                         [&](const CaptureDeviceInfo& other) { return other.unique_id == device.unique_id; });
    };
    for (const CaptureDeviceInfo& device : known_) {
      if (!contains(now, device))
        gone.push_back(device);
    }
    for (const CaptureDeviceInfo& device : now) {
      if (!contains(known_, device))
        added.push_back(device);
    }
    known_ = now;
  }
  // Losses are told before arrivals: a camera that moves from video0 to video1 is heard as gone
  // and then as connected. lock_ is no longer held here.
  for (const CaptureDeviceInfo& device : gone)
    observers_.NotifyDisconnected(device);
  for (const CaptureDeviceInfo& device : added)
    observers_.NotifyConnected(device);
}

}  // namespace camera
