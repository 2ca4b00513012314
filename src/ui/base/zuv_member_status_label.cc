/*
 * Shows a member's status over its parent as elided text or, while inviting, as one GIF shared by
 * the whole process. A changed status is stored first and then applied, which sets visibility, the
 * text or movie, and this label's claim on the animation. Each label reaches the GIF through a
 * child holder made on first need. Two counts are kept apart: holders decide how long the
 * animation exists, running labels decide whether it plays.
 */
#include "ui/base/zuv_member_status_label.h"

#include <QMovie>
#include <QPointer>

#include "base/logging.h"
#include "ui/base/zuv_css_class.h"
#include "ui/widgets/ui_tool.h"

namespace zuv {

// The one waiting animation of the process. It deletes itself when its
// last holder lets go.
class ZuvMemberStatusLabel::SharedWaitingMovie : public QObject {
 public:
  // The live animation, made when none exists.
  static SharedWaitingMovie* acquire() {
    if (!current_)
      current_ = new SharedWaitingMovie();
    current_->addRef();
    return current_;
  }

  QMovie* movie() const { return movie_; }

  void start() {
    // Only the first runner starts the movie and only the last one stops it: with three inviting
    // labels the count goes 1, 2, 3, and two of them leaving brings it to 1 with the movie still
    // playing.
    if (run_count_++ == 0)
      movie_->start();
  }
  void stop() {
    if (run_count_ > 0 && run_count_-- == 1)
      movie_->stop();
  }
  void addRef() { ++holder_count_; }
  void deRef() {
    // Deleting the object also empties the QPointer current_, so the next acquire() builds a new
    // animation instead of returning a dead one.
    if (holder_count_-- == 1)
      delete this;
  }

 private:
  SharedWaitingMovie()
      : movie_(new QMovie(QStringLiteral(":/icons/control/conference_waiting.gif"))) {}
  ~SharedWaitingMovie() override {
    movie_->stop();
    delete movie_;
  }

  static QPointer<SharedWaitingMovie> current_;

  QMovie* movie_;
  int holder_count_ = 0;
  int run_count_ = 0;
};

QPointer<ZuvMemberStatusLabel::SharedWaitingMovie>
    ZuvMemberStatusLabel::SharedWaitingMovie::current_;

// One label's hold on the shared animation; starts it at most once.
class ZuvMemberStatusLabel::SharedWaitingMovieWrapper : public QObject {
 public:
  explicit SharedWaitingMovieWrapper(QObject* parent)
      : QObject(parent), shared_(SharedWaitingMovie::acquire()) {}
  ~SharedWaitingMovieWrapper() override {
    // The run must be given back before the hold, because deRef() may delete the shared object.
    stop();
    if (shared_)
      shared_->deRef();
  }

  void start() {
    if (started_ || !shared_)
      return;
    started_ = true;
    shared_->start();
  }
  void stop() {
    if (!started_ || !shared_)
      return;
    started_ = false;
    shared_->stop();
  }
  operator QMovie*() const { return shared_ ? shared_->movie() : nullptr; }

 private:
  QPointer<SharedWaitingMovie> shared_;
  bool started_ = false;
};

ZuvMemberStatusLabel::ZuvMemberStatusLabel(QWidget* parent)
    : AutoSizeWithParentWidget<QLabel>(parent) {
  hide();
  setAlignment(Qt::AlignCenter);
  setStatusLabelCssClass(this);
}

ZuvMemberStatusLabel::~ZuvMemberStatusLabel() {
  // Detach the shared movie before the holder (a child) releases it.
  clear();
}

void ZuvMemberStatusLabel::setStatus(UIMemberStatusType status) {
  if (status == status_)
    return;
  // The warning does not end the call: 7 or -1 is still stored and applied. A repeat of the same
  // value has already returned above, so it is logged once per change.
  if (status < kUIMemberStatusNone || status > kUIMemberStatusLowVersion)
    LOG(WARNING) << "[ZuvMemberStatusLabel::setStatus] unknown status " << static_cast<int>(status)
                 << ", shown without text";
  status_ = status;
  initLabelByStatus();
}

QString ZuvMemberStatusLabel::statusText() const {
  switch (status_) {
    case kUIMemberStatusUnhandled:
      return tr("Unhandled");
    case kUIMemberStatusBusy:
      return tr("Busy");
    case kUIMemberStatusNotNow:
      return tr("Not Now");
    case kUIMemberStatusSystemCall:
      return tr("User is answering call from system");
    case kUIMemberStatusInviting:
      return tr("Inviting");
    case kUIMemberStatusLowVersion:
      return tr("Low Ver");
    default:
      return QString();
  }
}

QMovie* ZuvMemberStatusLabel::waitingMovie() {
  return *holder();
}

ZuvMemberStatusLabel::SharedWaitingMovieWrapper* ZuvMemberStatusLabel::holder() {
  if (!holder_)
    holder_ = new SharedWaitingMovieWrapper(this);
  return holder_;
}

void ZuvMemberStatusLabel::initLabelByStatus() {
  setVisible(status_ != kUIMemberStatusNone);
  if (status_ == kUIMemberStatusNone) {
    // Hidden: this label no longer keeps the animation running.
    if (holder_)
      holder_->stop();
    return;
  }
  if (status_ == kUIMemberStatusInviting) {
    // waitingMovie() creates the holder if needed, which is why holder_ can be used unchecked on
    // the next line.
    setMovie(waitingMovie());
    holder_->start();
    return;
  }
  if (holder_)
    holder_->stop();
  // Setting text also drops the movie from the QLabel, so movie() is null again after Inviting.
  setText(UiTool::getElidedText(statusText(), font(), width(), Qt::ElideRight));
}

}  // namespace zuv
