// The meeting UI's two observer interfaces. Widgets never listen to the
// meeting service or to a member themselves: they register with the main
// controller, which hears everything once and fans it out.
//
//   class TitleBar : public QWidget, public zuv::MeetingObserver {
//     TitleBar(std::shared_ptr<zuv::MainController> c) : controller_(c) {
//       controller_->addMeetingObserver(this);
//     }
//     ~TitleBar() override { controller_->removeMeetingObserver(this); }
//     void OnGroupChanged() override;   // room events
//     void OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>&, bool) override;
//   };
//   controller->addMemberObserver(vid, tile);   // tile: a zuv::MemberObserver
//
// - zuv::MeetingObserver hears every room event and every member event,
//   with the member.
// - zuv::MemberObserver hears the events of the one member it registered
//   for, without the member.
// Every event has an empty default.
//
// Registries keep weak references to the observer's holder: an observer
// destroyed without unregistering is skipped, never called. Observers may
// register and unregister, themselves or others, inside a handler.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_CONTROLLER_MEETING_OBSERVER_H_
#define UI_MAIN_CONTROLLER_MEETING_OBSERVER_H_

#include <stdint.h>

#include <memory>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_listener.h"

namespace zuv {

class MeetingObserver : public meeting::MeetingListener {
 public:
  // What the registries point at: lives exactly as long as the observer.
  struct Holder {
    MeetingObserver* observer;
  };

  MeetingObserver();
  ~MeetingObserver() override;

  MeetingObserver(const MeetingObserver&) = delete;
  MeetingObserver& operator=(const MeetingObserver&) = delete;

  const std::shared_ptr<Holder>& holder() const { return holder_; }

  // Member events, after the room events of meeting::MeetingListener.
  virtual void OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                               meeting::MemberStatus /*previous*/) {}
  virtual void OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                             bool /*muted*/) {}
  virtual void OnCameraChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                               bool /*open*/) {}
  virtual void OnStageStatusChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                                    bool /*on_stage*/) {}
  virtual void OnVolumeChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                               unsigned int /*level*/) {}
  virtual void OnSystemCall(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                            bool /*started*/) {}
  // Part of the interface; the controller never raises it.
  virtual void OnScreenSharing(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                               bool /*sharing*/) {}
  virtual void OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                                         const meeting::LumoraMemberInfo& /*info*/) {}
  virtual void OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                           meeting::VideoType /*type*/) {}
  virtual void OnDrawBegin(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                           meeting::VideoType /*type*/) {}
  virtual void OnDrawEnd(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                         meeting::VideoType /*type*/) {}
  virtual void OnVideoSizeChange(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                                 int /*width*/, int /*height*/) {}

 private:
  std::shared_ptr<Holder> holder_;
};

// The events of one member: those of meeting::MemberListener.
class MemberObserver : public meeting::MemberListener {
 public:
  struct Holder {
    MemberObserver* observer;
  };

  MemberObserver();
  ~MemberObserver() override;

  MemberObserver(const MemberObserver&) = delete;
  MemberObserver& operator=(const MemberObserver&) = delete;

  const std::shared_ptr<Holder>& holder() const { return holder_; }

 private:
  std::shared_ptr<Holder> holder_;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_MEETING_OBSERVER_H_
