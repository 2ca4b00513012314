/*
 * Holds the process-wide engine maker under a lock and makes engines through it.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/live_con_engine.h"

#include <mutex>
#include <utility>

namespace MultiMediaComponent {

namespace {

// Never deleted, so it stays usable while static objects are destroyed at exit.
std::mutex& MakerLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

LiveConEngineMaker& Maker() {
  static LiveConEngineMaker* maker = new LiveConEngineMaker;
  return *maker;
}

}  // namespace

void SetLiveConEngineMaker(LiveConEngineMaker maker) {
  std::lock_guard<std::mutex> hold(MakerLock());
  Maker() = std::move(maker);
}

std::shared_ptr<ILiveConEngine> MakeLiveConEngine(int codec_mode, int engine_mode) {
  // Copied so that it runs unlocked and may itself call SetLiveConEngineMaker.
  LiveConEngineMaker maker;
  {
    std::lock_guard<std::mutex> hold(MakerLock());
    maker = Maker();
  }
  return maker ? maker(codec_mode, engine_mode) : nullptr;
}

}  // namespace MultiMediaComponent
