// The meeting UI's named style classes. Each setter puts one class on a
// widget through UiTool (see ui/widgets/ui_tool.h); the sheet
// ":/styles/dark.qss" styles them. A class is given once when a widget is
// built; only "off-state" and "full-size" come and go while it lives, and
// their setters re-polish at once.
//
//   zuv::setVoiceItemCssClass(tile);
//   zuv::setItemStyleCssClass(tile, zuv::ZuvVoipItemStyle::kMainStyle);
//   if (zuv::hasOffStateCssClass(voice_button)) ...
//
// Threading: GUI thread only. A null widget does nothing.

#ifndef UI_BASE_ZUV_CSS_CLASS_H_
#define UI_BASE_ZUV_CSS_CLASS_H_

#include "utils/meeting_utils/zuv_meeting_type.h"

class QWidget;

namespace zuv {

enum ZuvVoipItemStyle {
  // Tiles in the meeting window's own layouts: "in-main-style".
  kMainStyle = 0,
  // Tiles in the smaller participants views: "in-participants-style".
  kParticipantsStyle = 1,
};

// These only add: they never take the other value's class away.
void setItemStyleCssClass(QWidget* w, ZuvVoipItemStyle style);
void setMeetingTypeCssClass(QWidget* w, ZuvMeetingType type);

void setVoipMainWindowCssClass(QWidget* w);
void setVoipAskWindowCssClass(QWidget* w);
void setLoginWindowCssClass(QWidget* w);
void setStatusLabelCssClass(QWidget* w);

void setOffStateCssClass(QWidget* w);
void removeOffStateCssClass(QWidget* w);
// Returns whether "off-state" is present afterwards.
bool toggleOffStateCssClass(QWidget* w);
bool hasOffStateCssClass(QWidget* w);

void setMemberNameCssClass(QWidget* w);
void setMemberJobTitleCssClass(QWidget* w);
void setMemberStatusCssClass(QWidget* w);
void setVoiceLayoutCssClass(QWidget* w);
void setVideoLayoutCssClass(QWidget* w);
void setVoiceItemListCssClass(QWidget* w);
void setUnderItemListCssClass(QWidget* w);
void setVoiceItemCssClass(QWidget* w);
void setVideoItemCssClass(QWidget* w);
void setMemberItemCssClass(QWidget* w);
void setUnderMemberItemCssClass(QWidget* w);
void setFullSizeCssClass(QWidget* w);
void removeFullSizeCssClass(QWidget* w);
void setToolbarButtonCssClass(QWidget* w);
void setStandardButtonCssClass(QWidget* w);

}  // namespace zuv

#endif  // UI_BASE_ZUV_CSS_CLASS_H_
