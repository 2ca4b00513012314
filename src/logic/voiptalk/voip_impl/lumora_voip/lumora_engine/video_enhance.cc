/*
 * Keeps the installed hooks in one process-wide value; each entry point copies it under the lock
 * and calls the hook after releasing it. A hook may therefore install another library without
 * deadlock, and a replaced function object lives until calls using its copy return.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/video_enhance.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace {

// Allocated once and never deleted, so calls made during static destruction still find it.
std::mutex& LibraryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

VideoEnhanceLibrary& Library() {
  static VideoEnhanceLibrary* library = new VideoEnhanceLibrary;
  return *library;
}

VideoEnhanceLibrary CurrentLibrary() {
  std::lock_guard<std::mutex> hold(LibraryLock());
  return Library();
}

}  // namespace

void SetVideoEnhanceLibrary(VideoEnhanceLibrary library) {
  std::lock_guard<std::mutex> hold(LibraryLock());
  Library() = std::move(library);
}

void IVPPVideoEnhance::setEffcetProfile(uint32_t profile) {
  VideoEnhanceLibrary library = CurrentLibrary();
  // Calling an empty std::function throws, hence the test.
  if (library.set_effect_profile)
    library.set_effect_profile(profile);
}

IVPPVideoEnhance* IVPPVideoEnhance::createVideoEnhance() {
  VideoEnhanceLibrary library = CurrentLibrary();
  return library.create_video_enhance ? library.create_video_enhance() : nullptr;
}

int64_t IVPPVideoEnhance::getCurrentTimeMs() {
  VideoEnhanceLibrary library = CurrentLibrary();
  if (library.current_time_ms)
    return library.current_time_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
