// The base of every member tile, and the objects that put a member's
// avatar, name and job title into a tile.
//
//   class MyTile : public zuv::ZuvVoipStyledItem {
//    public:
//     MyTile(QWidget* parent, zuv::ZuvVoipItemStyle style, const MemberPtr& member)
//         : ZuvVoipStyledItem(parent, style, member), updater_(member, style, false) {
//       buildForm();              // children named "avatar_widget", "name_label", ...
//       updater_.setupUi(this);   // finds them and fills them
//     }
//    private:
//     zuv::ZuvVoipMemberInfoUpdater updater_;   // declared after the base: dies first
//   };
//
// A tile registers itself with the live main controller for its member's
// events (subclasses override the MemberObserver operations they need);
// its updater registers on its own and follows the member's user
// information. Without a controller at construction neither hears
// anything. When a tile dies, the ZuvVoipItemObservers still registered
// with it hear onVoipItemDestroy() first, before its widgets go.
//
// Names and corporation names reach rich-text labels only through
// WLabel / MutiStyleWLabel, which escape every part and fill the format in
// one pass: a name holding markup or "%2" is shown as it stands.
//
// Threading: the Qt main thread only.

#ifndef UI_COMPONENT_VOIP_ITEM_H_
#define UI_COMPONENT_VOIP_ITEM_H_

#include <stdint.h>

#include <memory>

#include <QObject>
#include <QSize>
#include <QString>

#include "base/memory/weak_ptr.h"
#include "common/observer_wrapper.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/ui_member.h"
#include "ui/widgets/base_widget.h"

class AvatarWidget;
class QLabel;

namespace zuv {

class ZuvVoipStyledItem;

// How a tile list tells its tiles about itself.
class ZuvVoipItemListObserver {
 public:
  virtual ~ZuvVoipItemListObserver() = default;
  virtual void onVoipItemListLayoutModeChange(int /*mode*/) {}
  virtual void onVoipItemListSizeChange(const QSize& /*size*/) {}
};

// How a tile tells others that it goes away.
class ZuvVoipItemObserver {
 public:
  virtual ~ZuvVoipItemObserver() = default;
  virtual void onVoipItemDestroy(ZuvVoipStyledItem* /*item*/) {}
};

class ZuvVoipStyledItem : public BaseWidget,
                          public MemberObserver,
                          public ZuvVoipItemListObserver,
                          public ObserverWrapper<ZuvVoipItemObserver> {
  Q_OBJECT

 public:
  ZuvVoipStyledItem(QWidget* parent,
                    ZuvVoipItemStyle style,
                    const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvVoipStyledItem() override;

  ZuvVoipStyledItem(const ZuvVoipStyledItem&) = delete;
  ZuvVoipStyledItem& operator=(const ZuvVoipStyledItem&) = delete;

  // The tile takes the list's tile size.
  void onVoipItemListSizeChange(const QSize& size) override;

  uint64_t memberVid() const;
  bool isMySelf() const;
  ZuvVoipItemStyle itemStyle() const { return style_; }
  std::shared_ptr<meeting::MeetingMember> member() const { return member_.member(); }
  const UiMember& uiMember() const { return member_; }

 protected:
  UiMember member_;
  ZuvVoipItemStyle style_;
};

// Fills a tile's "avatar_widget", "name_label" and "job_title_label" and
// keeps them current with the member's user information.
class ZuvVoipMemberInfoUpdater : public QObject,
                                 public base::SupportsWeakPtr<ZuvVoipMemberInfoUpdater>,
                                 public MemberObserver {
  Q_OBJECT

 public:
  // |fetchSmallAvatar|: in participants style, ask the main client for the
  // small picture when the member records carry none.
  ZuvVoipMemberInfoUpdater(const std::shared_ptr<meeting::MeetingMember>& member,
                           ZuvVoipItemStyle style,
                           bool fetchSmallAvatar);
  ~ZuvVoipMemberInfoUpdater() override;

  ZuvVoipMemberInfoUpdater(const ZuvVoipMemberInfoUpdater&) = delete;
  ZuvVoipMemberInfoUpdater& operator=(const ZuvVoipMemberInfoUpdater&) = delete;

  // Finds the tile's widgets by object name and fills them; missing ones
  // are skipped.
  void setupUi(QWidget* tile);
  void enableAvatarClick(bool enable) { avatarClickEnabled_ = enable; }
  // The three updates without a log line.
  void updateUIElements(const meeting::LumoraMemberInfo& info);

  AvatarWidget* avatarWidget() const { return avatarWidget_; }
  QLabel* nameLabel() const { return nameLabel_; }
  QLabel* jobTitleLabel() const { return jobTitleLabel_; }

 public slots:
  void onAvatarWidgetClick();

 public:
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override;
  virtual void updateNameLabel();
  virtual void updateJobTitleLabel();
  virtual void updateAvatarWidget(const meeting::LumoraMemberInfo& info);

 protected:
  UiMember member_;
  bool avatarClickEnabled_ = true;
  AvatarWidget* avatarWidget_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* jobTitleLabel_ = nullptr;
  ZuvVoipItemStyle style_;
  bool fetchSmallAvatar_;
};

// The large video tile's variant: the name also goes out by signal, the
// job title reads "| title", and no small picture is ever fetched.
class ZuvVoipVideoTopMemberInfoUpdater : public ZuvVoipMemberInfoUpdater {
  Q_OBJECT

 public:
  using ZuvVoipMemberInfoUpdater::ZuvVoipMemberInfoUpdater;

  void updateNameLabel() override;
  void updateJobTitleLabel() override;
  void updateAvatarWidget(const meeting::LumoraMemberInfo& info) override;

 signals:
  // The texts are plain (not escaped); rich-text receivers escape them.
  void needUpdateNameLabel(QString name, QString corpName, bool isSameCorp, bool isHcvUser);
};

}  // namespace zuv

#endif  // UI_COMPONENT_VOIP_ITEM_H_
