// The few words over a member's tile or avatar that say why the member is
// not talking (yet): not answered, busy, declined, on a system phone call,
// too old a version, or, while being invited, a small waiting animation.
//
//   auto* status = new zuv::ZuvMemberStatusLabel(tile);
//   status->setStatus(zuv::kUIMemberStatusInviting);
//
// The label always covers its parent. All labels of the process share one
// waiting animation: it exists while some label has asked for it
// (waitingMovie(), or status 5 once) and runs while some label shows
// status 5.
//
// Threading: GUI thread only; the shared animation is unguarded.

#ifndef UI_BASE_ZUV_MEMBER_STATUS_LABEL_H_
#define UI_BASE_ZUV_MEMBER_STATUS_LABEL_H_

#include <QLabel>
#include <QString>

#include "ui/base/auto_size_with_parent_widget.h"

class QMovie;

namespace zuv {

// Any int is a value of the type: a number from outside the known ones
// (e.g. a newer peer's) is held as it is, shown without text, and never
// undefined behaviour.
enum UIMemberStatusType : int {
  kUIMemberStatusNone = 0,
  kUIMemberStatusUnhandled = 1,
  kUIMemberStatusBusy = 2,
  kUIMemberStatusNotNow = 3,
  kUIMemberStatusSystemCall = 4,
  kUIMemberStatusInviting = 5,
  kUIMemberStatusLowVersion = 6,
};

class ZuvMemberStatusLabel : public AutoSizeWithParentWidget<QLabel> {
  Q_OBJECT

 public:
  class SharedWaitingMovie;
  class SharedWaitingMovieWrapper;

  explicit ZuvMemberStatusLabel(QWidget* parent = nullptr);
  ~ZuvMemberStatusLabel() override;

  ZuvMemberStatusLabel(const ZuvMemberStatusLabel&) = delete;
  ZuvMemberStatusLabel& operator=(const ZuvMemberStatusLabel&) = delete;

  // Nothing for the current status. A value outside the known ones shows
  // the label with an empty text and logs a warning.
  void setStatus(UIMemberStatusType status);
  UIMemberStatusType status() const { return status_; }
  bool isLabelVisible() const { return status_ != kUIMemberStatusNone; }
  // The translated text of the status ("Inviting" for 5, which shows the
  // animation instead); empty for 0 and unknown values.
  QString statusText() const;
  // The shared animation, made on first need.
  QMovie* waitingMovie();

 private:
  void initLabelByStatus();
  SharedWaitingMovieWrapper* holder();

  UIMemberStatusType status_ = kUIMemberStatusNone;
  SharedWaitingMovieWrapper* holder_ = nullptr;
};

}  // namespace zuv

#endif  // UI_BASE_ZUV_MEMBER_STATUS_LABEL_H_
