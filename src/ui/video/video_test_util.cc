/*
 * Turns plain field values into member records and gives the tiles recorded render views and a
 * clock the test controls. MakeVideoMember goes through the protobuf record that a VoipMember is
 * constructed from. RecordingViewSource is the process-wide view source from its construction to
 * its destruction, so two of them must not overlap. VideoUiFixture clears the cached engine answer
 * before and after each test, so one test's room does not decide the next one's layout.
 */
#include "ui/video/video_test_util.h"

#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/voip_impl/voip_common/qvx_opengl_view.h"
#include "ui/video/zuv_voip_video_item.h"

namespace video_test {

std::shared_ptr<meeting::VoipMember> MakeVideoMember(const VideoMemberFields& fields) {
  meeting::voipsdk::pb::VoiceGroupMem record;
  record.mutable_qdxmember()->set_vid(fields.vid);
  record.set_status(static_cast<uint32_t>(fields.status));
  record.set_conference_ability_flag(fields.stage);
  record.set_entertime(fields.enter_time);
  record.set_open_voice_timestamp(fields.open_voice);
  record.set_uuid(fields.uuid);
  auto add_ext = [&record](int32_t type, bool on) {
    auto* ext = record.add_clientsceneextlist();
    ext->set_sceneexttype(type);
    ext->set_sceneextstatus(on ? 1 : 0);
  };
  add_ext(meeting::kSceneExtCamera, fields.camera);
  add_ext(meeting::kSceneExtAudio, !fields.muted);
  add_ext(meeting::kSceneExtSystemCallHold, fields.system_call);
  const bool self = fields.vid == meeting_ui_test::kSelfVid;
  auto member = std::make_shared<meeting::VoipMember>(record, self);
  // Set after construction, these follow |fields| whatever the constructor derived from the
  // record. For vid 31 the stream id becomes "video-in-31"; the user's own is "video-out".
  member->camera_status = fields.camera ? meeting::VoipMember::kCameraOpen : meeting::VoipMember::kCameraClosed;
  member->audio_status = fields.muted ? meeting::VoipMember::kAudioMuted : meeting::VoipMember::kAudioOpen;
  member->camera_stream_id = self ? "video-out" : "video-in-" + std::to_string(fields.vid);
  return member;
}

RecordingViewSource::RecordingViewSource() {
  VideoRenderWidget::SetViewSourceForTesting(this);
}

RecordingViewSource::~RecordingViewSource() {
  VideoRenderWidget::SetViewSourceForTesting(nullptr);
  // A view whose parent widget already deleted it reads as null here, and deleting null does
  // nothing.
  for (auto& view : views)
    delete view.second.data();
}

std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> RecordingViewSource::CreateRenderView(
    const std::string& stream_id) {
  calls.push_back("create " + stream_id);
  auto record = std::make_shared<imeeting::IMeetingVideoRender::VideoRenerView>();
  QPointer<QWidget>& view = views[stream_id];
  // A second request for a stream gets the same view, unless a parent deleted it meanwhile.
  if (!view)
    view = new imeeting::QvxOpenGLView;
  record->yuv_view = view;
  return record;
}

void RecordingViewSource::DetroyRenderView(const std::string& stream_id) {
  calls.push_back("destroy " + stream_id);
  auto found = views.find(stream_id);
  if (found == views.end())
    return;
  // The widget lives until the event loop runs, but its entry goes at once: a create straight
  // after makes a new view.
  if (found->second)
    found->second->deleteLater();
  views.erase(found);
}

VideoUiFixture::VideoUiFixture() {
  live()->meeting_type = 1;
  zuv::ZuvVoipVideoItem::ResetEngineCacheForTesting();
  zuv::ZuvVoipVideoItem::SetClockForTesting([this] { return now_ms; });
}

VideoUiFixture::~VideoUiFixture() {
  // The clock captures this fixture, so it must be gone before the fixture is.
  zuv::ZuvVoipVideoItem::SetClockForTesting(nullptr);
  zuv::ZuvVoipVideoItem::ResetEngineCacheForTesting();
}

std::shared_ptr<meeting::VoipMember> VideoUiFixture::Add(const VideoMemberFields& fields) {
  std::shared_ptr<meeting::VoipMember> member = MakeVideoMember(fields);
  live()->members[fields.vid] = member;
  return member;
}

}  // namespace video_test
