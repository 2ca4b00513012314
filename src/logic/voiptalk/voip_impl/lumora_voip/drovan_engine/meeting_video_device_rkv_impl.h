// The room's video device and render views when the room runs on the
// sibling product's AV SDK, and the resource paths the room puts into the
// SDK's configs.
//
// Render views live in one process-wide registry keyed by stream id, from
// their first CreateRenderView to DetroyRenderView; a dump of every view's
// geometry goes to the log every 2 seconds once the registry exists.
//
// Threading: client thread 0 (the Qt main thread).

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_VIDEO_DEVICE_RKV_IMPL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_VIDEO_DEVICE_RKV_IMPL_H_

#include <stdint.h>

#include <QList>
#include <QPointer>

#include <list>
#include <memory>
#include <string>

#include "av_sdk/av_sdk.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine.h"

namespace imeeting {

class MeetingVideoDeviceRkvImpl final : public IMeetingVideoDevice {
 public:
  MeetingVideoDeviceRkvImpl() = default;

  void SetRkvEngine(const std::shared_ptr<MultiMediaComponent::IMeetingEngine>& engine) {
    engine_ = engine;
  }
  ICallback* GetCallback() const { return callback_; }

  void SetCallback(ICallback* callback) override { callback_ = callback; }
  int StartupCamera() override;
  int ShutdownCamera() override;
  int IsOpenCamera() override;
  int StartupScreenCapture() override;
  int ShutdownScreenCapture() override;
  int RequestCameraVideo(uint64_t member_id, EVideoStreamSizeType size, bool on) override;
  int RequestScreenVideo(uint64_t member_id) override;
  int StartVideo(EVideoType type) override;
  int StopVideo(EVideoType type) override;
  int SetFrontOrBackCamera(bool front) override;
  std::list<std::string> GetMonitorList() override;
  int SelectScreenShare(uint64_t window_id, const std::string& monitor_id) override;
  std::list<std::string> GetCameraList() override;
  int SelectCamera(const std::string& name) override;
  std::string GetCurrentCamera() override;
  void SetFaceBeautyLevel(int level) override;
  bool IsSupportFaceBeauty() override;
  void EnableVirtualBackground(bool on, const std::string& image_path) override;
  bool EnableLowLight(bool on) override;

 private:
  ICallback* callback_ = nullptr;
  std::weak_ptr<MultiMediaComponent::IMeetingEngine> engine_;
};

// The meeting window's SDK render view.
class RkvRenderView final : public pql::RenderView {
 public:
  RkvRenderView() = default;
};

class MeetingVideoRenderRkvImpl final : public IMeetingVideoRender {
 public:
  MeetingVideoRenderRkvImpl() = default;

  ICallback* GetCallback() const { return callback_; }

  void SetCallback(ICallback* callback) override { callback_ = callback; }
  std::shared_ptr<VideoRenerView> CreateRenderView(const std::string& stream_id) override;
  // Every view keeps scale type 2; the call is only logged.
  void SetViewScaleType(const std::string& stream_id, uint32_t scale_type) override;
  void SetMirror(const std::string& stream_id, bool mirror) override;
  void DetroyRenderView(const std::string& stream_id) override;

 private:
  ICallback* callback_ = nullptr;
};

}  // namespace imeeting

namespace zuv {

// Logs every registered view's geometry and runs again in 2 seconds.
void timerPrintAllViewInfos();
// The registered views.
QList<QPointer<imeeting::RkvRenderView>> currAllRkvRenderViews();

}  // namespace zuv

namespace rkvengine {

// The program's resource folder (beside the executable).
std::string AssemblyDirPath();
std::string DrovanConfPath();
std::string RnnModelPath();
std::string KznModelPath1();
// <application data>/Lumora/Log/RkvLog, created on first use.
std::string EngineLogPath();
std::string RnnLogPath();

}  // namespace rkvengine

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_VIDEO_DEVICE_RKV_IMPL_H_
