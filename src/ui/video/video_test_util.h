// What the video UI's tests share: member records of a video meeting as
// the room fills them from the server, a stand-in for the media side's
// render views that writes down every call, and a fixture with the real
// meeting service whose current record the test fills, on a virtual clock.

#ifndef UI_VIDEO_VIDEO_TEST_UTIL_H_
#define UI_VIDEO_VIDEO_TEST_UTIL_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "logic/voiptalk/meeting/room/voip_member.h"
#include "ui/component/video_render_widget.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

namespace video_test {

struct VideoMemberFields {
  uint64_t vid = 0;
  meeting::MemberStatus status = meeting::MemberStatus::kInRoom;
  uint32_t stage = 2;  // on the stage with video
  bool camera = false;
  bool muted = true;
  bool system_call = false;
  uint32_t enter_time = 0;
  uint32_t open_voice = 0;
  uint32_t uuid = 0;
};

// A member as the room keeps it: a remote member's camera and microphone
// come from its scene extensions, its stream id from its engine member id
// (the vid here).
std::shared_ptr<meeting::VoipMember> MakeVideoMember(const VideoMemberFields& fields);

// The media side's render views as the widgets see them: a YUV view per
// stream id, calls written as "create ID" and "destroy ID".
class RecordingViewSource final : public VideoRenderWidget::ViewSource {
 public:
  RecordingViewSource();
  ~RecordingViewSource() override;

  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string& stream_id) override;
  void DetroyRenderView(const std::string& stream_id) override;

  std::vector<std::string> calls;
  std::map<std::string, QPointer<QWidget>> views;
};

// The meeting service with a video meeting record, the render views of
// RecordingViewSource and the tiles' clock at now_ms.
class VideoUiFixture : public meeting_ui_test::MeetingServiceFixture {
 protected:
  VideoUiFixture();
  ~VideoUiFixture() override;

  // Puts |member| into the service's record.
  std::shared_ptr<meeting::VoipMember> Add(const VideoMemberFields& fields);

  RecordingViewSource views_;
  int64_t now_ms = 1000000;
};

}  // namespace video_test

#endif  // UI_VIDEO_VIDEO_TEST_UTIL_H_
