/*
 * Connects the room's video device and render interfaces to the AV SDK engine, and builds the
 * resource paths for the SDK. Device calls lock a weak reference to the engine and pass the
 * request on; once the engine is gone they return -1, false or something empty. Render views are
 * found by stream id in a registry that CreateRenderView fills and DetroyRenderView empties, and
 * creating the registry also starts a repeating geometry dump. The path functions compute their
 * value on first use and keep it for the process. Neither the registry nor the path caches take a
 * lock, so callers have to stay on one thread.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_video_device_rkv_impl.h"

#include <map>
#include <sstream>

#include <QTimer>

#include "base/base_paths.h"
#include "base/base_paths_posix.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"

namespace imeeting {

namespace {

constexpr int kViewDumpIntervalMs = 2000;
// Both are set once, when a view is first made; reusing a view does not set them again.
constexpr int kViewSizeType = 1;
constexpr int kViewScaleType = 2;

using MultiMediaComponent::IMeetingEngine;

// Stream id to view; made by the first CreateRenderView and kept for the
// process. A view deleted with its window drops out by itself.
std::map<std::string, QPointer<RkvRenderView>>* g_views = nullptr;

// Gives "{{x, y}, {width, height}}", for example "{{10, 20}, {640, 360}}". The position is
// relative to the parent widget, and a null view gives all zeros, so callers can pass a missing
// parent.
std::string RectText(const QWidget* view) {
  const QRect frame = view ? view->geometry() : QRect();
  std::ostringstream text;
  text << "{{" << frame.x() << ", " << frame.y() << "}, {" << frame.width() << ", "
       << frame.height() << "}}";
  return text.str();
}

// Copies the engine's vector into the list type the interface wants. A missing engine gives an
// empty list, which looks the same as having no devices.
std::list<std::string> ListOf(const std::shared_ptr<IMeetingEngine>& engine, int type) {
  std::vector<std::string> names;
  if (engine)
    engine->GetDeviceList(type, &names);
  return std::list<std::string>(names.begin(), names.end());
}

}  // namespace

int MeetingVideoDeviceRkvImpl::StartupCamera() {
  LOG(WARNING) << "StartupCamera";
  // Locking gives a shared reference that keeps the engine alive until the call returns, even if
  // its owner lets go meanwhile. The other device methods rely on the same step.
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->StartVideo("video-out") : -1;
}

int MeetingVideoDeviceRkvImpl::ShutdownCamera() {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->StopVideo("video-out") : -1;
}

int MeetingVideoDeviceRkvImpl::IsOpenCamera() {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->IsOpneCamara() : -1;
}

int MeetingVideoDeviceRkvImpl::StartupScreenCapture() {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  if (!engine)
    return -1;
  // Sharing the computer's sound is switched together with the screen stream, and before it
  // starts. It comes after the engine check, so a call without an engine leaves the audio setting
  // alone.
  pql::Device::Audio::EnableShareScreenAudio(true);
  return engine->StartVideo("sub-video-out");
}

int MeetingVideoDeviceRkvImpl::ShutdownScreenCapture() {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  if (!engine)
    return -1;
  pql::Device::Audio::EnableShareScreenAudio(false);
  return engine->StopVideo("sub-video-out");
}

int MeetingVideoDeviceRkvImpl::RequestCameraVideo(uint64_t member_id,
                                                  EVideoStreamSizeType size,
                                                  bool on) {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  if (!engine)
    return -1;
  // The 0 below says that there was an engine to ask, not that the video will arrive. The false
  // marks a camera stream as opposed to a screen.
  engine->RequestVideo(member_id, size, false, on);
  return 0;
}

int MeetingVideoDeviceRkvImpl::RequestScreenVideo(uint64_t member_id) {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  if (!engine)
    return -1;
  // A screen is requested at the large size and switched on; this method has no way to turn the
  // request off.
  engine->RequestVideo(member_id, kVideoStreamSizeLarge, true, true);
  return 0;
}

int MeetingVideoDeviceRkvImpl::StartVideo(EVideoType type) {
  // Screens go through StartupScreenCapture so that the sound sharing is switched as well. A type
  // that is neither screen nor camera gives -1 before the engine is looked at.
  if (type == kVideoTypeScreen)
    return StartupScreenCapture();
  if (type != kVideoTypeCamera)
    return -1;
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->StartVideo("video-out") : -1;
}

int MeetingVideoDeviceRkvImpl::StopVideo(EVideoType type) {
  if (type == kVideoTypeScreen)
    return ShutdownScreenCapture();
  if (type != kVideoTypeCamera)
    return -1;
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->StopVideo("video-out") : -1;
}

int MeetingVideoDeviceRkvImpl::SetFrontOrBackCamera(bool front) {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->SetFrontOrBackCamera(front) : -1;
}

std::list<std::string> MeetingVideoDeviceRkvImpl::GetMonitorList() {
  return ListOf(engine_.lock(), IMeetingEngine::kMonitors);
}

int MeetingVideoDeviceRkvImpl::SelectScreenShare(uint64_t window_id,
                                                 const std::string& monitor_id) {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->SelectScreen(window_id, monitor_id) : -1;
}

std::list<std::string> MeetingVideoDeviceRkvImpl::GetCameraList() {
  return ListOf(engine_.lock(), IMeetingEngine::kCameras);
}

int MeetingVideoDeviceRkvImpl::SelectCamera(const std::string& name) {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->SelectCamera(name) : -1;
}

std::string MeetingVideoDeviceRkvImpl::GetCurrentCamera() {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine ? engine->GetSelectedCamera() : std::string();
}

void MeetingVideoDeviceRkvImpl::SetFaceBeautyLevel(int level) {
  if (std::shared_ptr<IMeetingEngine> engine = engine_.lock())
    engine->SetFaceBeautyLevel(level);
}

bool MeetingVideoDeviceRkvImpl::IsSupportFaceBeauty() {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  return engine && engine->IsSupportFaceBeauty();
}

void MeetingVideoDeviceRkvImpl::EnableVirtualBackground(bool /*on*/,
                                                        const std::string& /*image_path*/) {
  // This engine has no virtual background.
}

bool MeetingVideoDeviceRkvImpl::EnableLowLight(bool on) {
  std::shared_ptr<IMeetingEngine> engine = engine_.lock();
  // Support is checked for switching off as well as on. True means that the request was handed to
  // the engine.
  if (!engine || !engine->IsSupportLowLight())
    return false;
  engine->EnableLowLight(on);
  return true;
}

std::shared_ptr<IMeetingVideoRender::VideoRenerView> MeetingVideoRenderRkvImpl::CreateRenderView(
    const std::string& stream_id) {
  LOG(WARNING) << "CreateRenderView, " << stream_id;
  if (!g_views) {
    g_views = new std::map<std::string, QPointer<RkvRenderView>>;
    // Called just once, when the registry is made, because the function schedules itself again: a
    // second call from here would start a second chain of dumps. The registry is still empty at
    // this point, so the first dump logs "empty render".
    zuv::timerPrintAllViewInfos();
  }
  // The lookup adds a null entry for a new id. An entry whose view was deleted is null as well, so
  // both cases get a new view, stored in place through the reference.
  QPointer<RkvRenderView>& view = (*g_views)[stream_id];
  if (!view) {
    view = new RkvRenderView;
    view->setSizeType(kViewSizeType);
    view->setScaleType(kViewScaleType);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  view->setStreamId(stream_id);
  // A reused view leaves its old place.
  view->setParent(nullptr);
  // The registry's QPointer does not own the view. With its parent removed as well, the view lives
  // until a new parent deletes it or DetroyRenderView does.
  auto record = std::make_shared<VideoRenerView>();
  record->sdk_view = view.data();
  return record;
}

void MeetingVideoRenderRkvImpl::SetViewScaleType(const std::string& stream_id,
                                                 uint32_t scale_type) {
  LOG(WARNING) << "SetViewScaleType, stream_id:" << stream_id << ", scale_type:" << scale_type;
}

void MeetingVideoRenderRkvImpl::SetMirror(const std::string& stream_id, bool mirror) {
  LOG(WARNING) << "SetMirror, stream_id:" << stream_id << ", is_mirror:" << (mirror ? 1 : 0);
  // Without a registry there is nothing to search, so a default iterator fills the place. It must
  // not be compared, which is why the test below checks g_views first.
  auto found = g_views ? g_views->find(stream_id) : decltype(g_views->end())();
  if (!g_views || found == g_views->end() || !found->second) {
    LOG(WARNING) << "SetMirror, not found view with " << stream_id;
    return;
  }
  found->second->setMirrorHorizontal(mirror);
}

void MeetingVideoRenderRkvImpl::DetroyRenderView(const std::string& stream_id) {
  auto found = g_views ? g_views->find(stream_id) : decltype(g_views->end())();
  if (!g_views || found == g_views->end() || !found->second) {
    // The entry may outlive its view when a window deleted it. Such a stale entry is removed here,
    // though the call still logs that no view was found.
    if (g_views && found != g_views->end())
      g_views->erase(found);
    LOG(WARNING) << "DetroyRenderView, not found view with " << stream_id;
    return;
  }
  // Taken out as a plain pointer because erasing the entry destroys the QPointer, and the view is
  // still needed after that.
  RkvRenderView* view = found->second.data();
  LOG(WARNING) << "DetroyRenderView, " << stream_id << ", " << view << ", " << RectText(view);
  view->setStreamId(std::string());
  view->setParent(nullptr);
  // The entry goes now, while deleteLater waits for the event loop. A CreateRenderView for the
  // same id in between therefore makes a new view instead of reusing one that is about to be
  // deleted.
  g_views->erase(found);
  // Nothing owns a detached view any more.
  view->deleteLater();
}

}  // namespace imeeting

namespace zuv {

void timerPrintAllViewInfos() {
  // The list holds live views only, and nothing in the loop returns to the event loop, so the
  // views can be used without a null check.
  const QList<QPointer<imeeting::RkvRenderView>> views = currAllRkvRenderViews();
  if (views.isEmpty())
    LOG(WARNING) << "timerPrintAllViewInfos: empty render";
  for (const QPointer<imeeting::RkvRenderView>& view : views) {
    // Up to three ancestors are logged to show where a view sits in its window. The walk stops at
    // the first missing one, and the rest print as zeros.
    const QWidget* parent = view->parentWidget();
    const QWidget* grand = parent ? parent->parentWidget() : nullptr;
    const QWidget* great = grand ? grand->parentWidget() : nullptr;
    LOG(WARNING) << "timerPrintAllViewInfos tmr " << static_cast<const void*>(view.data())
                 << ", frame: " << imeeting::RectText(view.data())
                 << ", pf: " << imeeting::RectText(parent) << ", ppf: " << imeeting::RectText(grand)
                 << ", pppf: " << imeeting::RectText(great);
  }
  // A single shot set after the work is done, so dumps don't overlap. It needs a running Qt event
  // loop on this thread, and no condition ends the chain.
  QTimer::singleShot(imeeting::kViewDumpIntervalMs, &timerPrintAllViewInfos);
}

QList<QPointer<imeeting::RkvRenderView>> currAllRkvRenderViews() {
  QList<QPointer<imeeting::RkvRenderView>> views;
  if (!imeeting::g_views)
    return views;
  // Views come in the order of their stream ids. Entries whose view is gone are skipped but left
  // in the registry.
  for (const auto& entry : *imeeting::g_views) {
    if (entry.second)
      views.append(entry.second);
  }
  return views;
}

}  // namespace zuv

namespace rkvengine {

namespace {

// An empty cache counts as not computed yet, so an empty result is tried again on the next call.
// The function is a plain pointer, so the lambdas passed in can't capture anything. Callers get a
// copy.
std::string Cached(std::string* cache, std::string (*compute)()) {
  if (cache->empty())
    *cache = compute();
  return *cache;
}

}  // namespace

std::string AssemblyDirPath() {
  // Allocated and never deleted, so the cached path can still be read while static objects are
  // destroyed at exit. The other path functions do the same.
  static std::string* cache = new std::string;
  return Cached(cache, [] {
    base::FilePath dir;
    base::PathService::Get(base::DIR_EXE, &dir);
    const std::string path = dir.value();
    LOG(WARNING) << "AssemblyDirPath: " << path;
    return path;
  });
}

std::string DrovanConfPath() {
  static std::string* cache = new std::string;
  // With the program in /opt/app this gives "/opt/app/drovan-mac.conf". Whether the file exists is
  // not checked, and the same goes for the two model paths below.
  return Cached(cache, [] { return AssemblyDirPath() + "/" + "drovan-mac.conf"; });
}

std::string RnnModelPath() {
  static std::string* cache = new std::string;
  return Cached(cache, [] { return AssemblyDirPath() + "/" + "rnn"; });
}

std::string KznModelPath1() {
  static std::string* cache = new std::string;
  return Cached(cache, [] { return AssemblyDirPath() + "/" + "kzn"; });
}

std::string EngineLogPath() {
  static std::string* cache = new std::string;
  // The folder is created as part of computing the path, so once the path is cached a folder
  // deleted later is not made again.
  return Cached(cache, [] {
    base::FilePath dir;
    base::PathService::Get(base::DIR_APP_DATA, &dir);
    dir = dir.Append("Lumora").Append("Log/RkvLog");
    // As with the SDK's own folders, a failure shows later, when it writes.
    base::CreateDirectory(dir);
    LOG(WARNING) << "EngineLogPath: " << dir.value();
    return dir.value();
  });
}

std::string RnnLogPath() {
  // Shares the engine's log folder, so calling this first also creates it.
  return EngineLogPath();
}

}  // namespace rkvengine
