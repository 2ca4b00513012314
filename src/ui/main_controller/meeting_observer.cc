#include "ui/main_controller/meeting_observer.h"

namespace zuv {

MeetingObserver::MeetingObserver() : holder_(std::make_shared<Holder>(Holder{this})) {}

MeetingObserver::~MeetingObserver() {
  // A notification in progress may still hold the holder: it must not
  // reach this object any more.
  holder_->observer = nullptr;
}

MemberObserver::MemberObserver() : holder_(std::make_shared<Holder>(Holder{this})) {}

MemberObserver::~MemberObserver() {
  holder_->observer = nullptr;
}

}  // namespace zuv
