// What the screen share UI's tests share: the media side's render views as
// the widgets see them, every request written down and no view ever made
// (a widget then counts as attached to the stream id).

#ifndef UI_SHARE_SCREEN_SHARE_SCREEN_TEST_UTIL_H_
#define UI_SHARE_SCREEN_SHARE_SCREEN_TEST_UTIL_H_

#include <memory>
#include <string>
#include <vector>

#include "ui/component/video_render_widget.h"

namespace meeting_ui_test {

class RecordingViewSource final : public VideoRenderWidget::ViewSource {
 public:
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string& stream_id) override {
    calls.push_back("create " + stream_id);
    return nullptr;
  }
  void DetroyRenderView(const std::string& stream_id) override { calls.push_back("destroy " + stream_id); }

  std::vector<std::string> calls;
};

}  // namespace meeting_ui_test

#endif  // UI_SHARE_SCREEN_SHARE_SCREEN_TEST_UTIL_H_
