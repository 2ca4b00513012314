/*
 * Puts fixed class names on widgets, so that a style sheet can pick them by role or state. The
 * setters go through add, which hands the name to UiTool; removing, toggling and querying call
 * UiTool directly.
 */
#include "ui/base/zuv_css_class.h"

#include <QString>

#include "ui/widgets/ui_tool.h"

namespace zuv {

namespace {

// update_now is left false for classes given while a widget is being built; a setter whose class
// changes on a live widget passes true.
void add(QWidget* w, const char* cls, bool update_now = false) {
  UiTool::addCssClass(w, QString::fromLatin1(cls), update_now);
}

// Named constants because the setter and the calls that remove, toggle or query must use the same
// spelling, or a class would stay on the widget.
const char kOffState[] = "off-state";
const char kFullSize[] = "full-size";

}  // namespace

void setItemStyleCssClass(QWidget* w, ZuvVoipItemStyle style) {
  // Any value other than kParticipantsStyle counts as the main style.
  add(w, style == kParticipantsStyle ? "in-participants-style" : "in-main-style");
}

void setMeetingTypeCssClass(QWidget* w, ZuvMeetingType type) {
  // Likewise any type other than kZuvVideoMeeting is marked as voice.
  add(w, type == kZuvVideoMeeting ? "video-meeting" : "voice-meeting");
}

void setVoipMainWindowCssClass(QWidget* w) { add(w, "voip-main-window"); }
void setVoipAskWindowCssClass(QWidget* w) { add(w, "ask-window"); }
void setLoginWindowCssClass(QWidget* w) { add(w, "login-window"); }
void setStatusLabelCssClass(QWidget* w) { add(w, "status-label"); }

void setOffStateCssClass(QWidget* w) { add(w, kOffState, true); }

void removeOffStateCssClass(QWidget* w) {
  UiTool::removeCssClass(w, QString::fromLatin1(kOffState));
}

bool toggleOffStateCssClass(QWidget* w) {
  return UiTool::toggleCssClass(w, QString::fromLatin1(kOffState));
}

bool hasOffStateCssClass(QWidget* w) {
  return UiTool::hasCssClass(w, QString::fromLatin1(kOffState));
}

void setMemberNameCssClass(QWidget* w) { add(w, "member-name", true); }
void setMemberJobTitleCssClass(QWidget* w) { add(w, "member-job-title"); }
void setMemberStatusCssClass(QWidget* w) { add(w, "member-status"); }
void setVoiceLayoutCssClass(QWidget* w) { add(w, "voice-layout"); }
void setVideoLayoutCssClass(QWidget* w) { add(w, "video-layout"); }
void setVoiceItemListCssClass(QWidget* w) { add(w, "voice-item-list"); }
void setUnderItemListCssClass(QWidget* w) { add(w, "under-item-list"); }
void setVoiceItemCssClass(QWidget* w) { add(w, "voice-item"); }
void setVideoItemCssClass(QWidget* w) { add(w, "video-item"); }
void setMemberItemCssClass(QWidget* w) { add(w, "member-item"); }
void setUnderMemberItemCssClass(QWidget* w) { add(w, "under-member-item"); }
void setFullSizeCssClass(QWidget* w) { add(w, kFullSize, true); }

void removeFullSizeCssClass(QWidget* w) {
  UiTool::removeCssClass(w, QString::fromLatin1(kFullSize));
}

void setToolbarButtonCssClass(QWidget* w) { add(w, "toolbar-button"); }
void setStandardButtonCssClass(QWidget* w) { add(w, "standard-button"); }

}  // namespace zuv
