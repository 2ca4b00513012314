/*
 * Runs the toolbar's "more" popup: attachments, minutes, video settings and the host's controls.
 * Controller notifications lead to syncSubMenu, which fetches the meeting's record;
 * handleMeetingInfoRsp stores what it learns in a few flags and rebuilds the attachment submenu.
 * Those flags then drive updateMenu, which sets the rows and has to run before the popup opens,
 * and checkMoreButtonVisible, which shows or hides the toolbar button itself. A refresh that fails
 * or comes at a bad moment is remembered and made when the popup hides. Asynchronous answers hold
 * weak pointers, so a destroyed menu ignores them.
 */
#include "ui/toolbar/zuv_more_popup_menu.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QWidgetAction>

#include "base/bind.h"
#include "base/logging.h"
#include "bzt/bzt_file_manager.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/service/service_manager.h"
#include "common/utility/message_base64.h"
#include "protocol/protobuf_src/jvk_richmessage_base.pb.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "model/main_client_queries.h"
#include "model/pv_control.h"
#include "profile/app_common.h"
#include "profile/profile.h"
#include "profile/profile_manager.h"
#include "common/runtime/application.h"
#include "ui/base/file_icon_utils.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "ui/toolbar/zuv_video_settings_menu.h"
#include "ui/widgets/ui_tool.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

constexpr char kMenuStyleClass[] = "common-menu-style";

// Walks from the application down to the current profile's services and gives null as soon as one
// level is absent, for instance when no profile is current. Callers must check the result.
BztFileManager* CurrentBztFileManager() {
  lumora::Application* application = lumora::Application::GetInstance();
  lumora::ProfileManager* profiles = application ? application->GetProfileManager() : nullptr;
  lumora::Profile* profile = profiles ? profiles->GetCurrentProfile() : nullptr;
  lumora::ServiceManager* services = profile ? profile->GetServiceManager() : nullptr;
  return services ? services->GetBztFileManager() : nullptr;
}

void OpenLocalFile(const QString& path) {
  // The path is made absolute first, because a file URL built from a relative path would not name
  // a definite file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace

ZuvMorePopupMenu::ZuvMorePopupMenu(const std::shared_ptr<MainController>& controller, QWidget* parent)
    : QMenu(parent), controller_(controller) {
  setObjectName(QStringLiteral("ZuvMorePopupMenu"));
  // The controller is given a bare this pointer, so the destructor has to take it back. Both
  // places test controller_ because the menu can also be built without one.
  if (controller_)
    controller_->addMeetingObserver(this);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  UiTool::addCssClass(this, kMenuStyleClass, true);
  setMouseTracking(true);
  setMinimumWidth(180);

  // The submenu is a child of the parent widget, not of this menu, so it can outlive this menu.
  attachMenu_ = new QMenu(parentWidget());
  attachMenu_->setFixedWidth(191);
  attachMenu_->setAttribute(Qt::WA_TranslucentBackground);
  attachMenu_->setWindowFlags(attachMenu_->windowFlags() | Qt::FramelessWindowHint);
  UiTool::addCssClass(attachMenu_, kMenuStyleClass, true);
  attachMenu_->setStyleSheet(QStringLiteral("QMenu::icon { left:8px; }QMenu::item { height:28px; padding-left:8px;}"));
  // Naming this as the context object makes Qt drop the connection when this menu is destroyed,
  // although attachMenu_ may live on. The offset is 0 because the attachment row is the first one.
  connect(attachMenu_, &QMenu::aboutToShow, this, [this] { placeSubMenu(attachMenu_, 0); });
  attachAction_ = new QAction(QIcon(QStringLiteral(":/icons/more_menu_attach.svg")), tr("View Meeting Attachment·"), this);
  attachAction_->setMenu(attachMenu_);
  addAction(attachAction_);

  minutesAction_ = new QAction(QIcon(QStringLiteral(":/icons/more_menu_edit.svg")), tr("Edit Meeting Minutes"), this);
  connect(minutesAction_, &QAction::triggered, this, &ZuvMorePopupMenu::onEditSummaryAction);
  addAction(minutesAction_);

  // Decided once, at construction: the video settings row and the debug rows exist only if the
  // meeting was a video meeting at that moment.
  const bool video = controller_ && controller_->meeting().isVideoMeeting();
  if (video) {
    videoSettingsMenu_ = new ZuvVideoSettingsMenu(parentWidget(), controller_);
    connect(videoSettingsMenu_, &QMenu::aboutToShow, this, [this] {
      videoSettingsMenu_->updateMenu();
      // The offset moves the submenu down past the rows above its entry. With attachments and
      // minutes shown it is 28 + 10 = 38 if there are camera items and 28 + 28 = 56 if not; with
      // neither row it is 0.
      int offset = hasAttachments_ ? 28 : 0;
      if (minutesAction_->isVisible())
        offset += videoSettingsMenu_->hasCameraItems() ? 10 : 28;
      placeSubMenu(videoSettingsMenu_, offset);
    });
    videoSettingsAction_ =
        new QAction(QIcon(QStringLiteral(":/icons/more_video_settings.svg")), tr("Video Settings"), this);
    videoSettingsAction_->setMenu(videoSettingsMenu_);
    addAction(videoSettingsAction_);
  }

  const app_common::AppCommon* app = app_common::AppCommon::GetInstance();
  if (video && app && app->IsDebugMode()) {
    virtualBackgroundItem_ = new ZuvCustomMenuItem(this);
    virtualBackgroundItem_->setText(tr("Set Video Virtual Background"));
    virtualBackgroundItem_->setIconStyleSheet(
        QStringLiteral("QLabel { background:transparent; image:url(:/icons/more_menu_beauty.svg);}"));
    // Set before the signal is connected, so giving the box its first state does not reach
    // onVirtualBackgroudAction.
    virtualBackgroundItem_->setChecked(false);
    connect(virtualBackgroundItem_, &ZuvCustomMenuItem::checkStateChanged, this,
            &ZuvMorePopupMenu::onVirtualBackgroudAction);
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(virtualBackgroundItem_);
    addAction(action);
    for (int index = 0; index < 2; ++index) {
      auto* example = new QAction(QIcon(QStringLiteral(":/icons/more_menu_beauty.svg")),
                                  tr("Virtual Background Example") + QString::number(index), this);
      // The index is captured by value, so each entry keeps its own number after the loop has
      // ended.
      connect(example, &QAction::triggered, this, [this, index] { onVirtualBackgroudExampleAction(index); });
      addAction(example);
    }
  }

  addSeparator();
  // Comes after the separator so that the host rows form the last block. It also creates the items
  // that applyBlockChecks, showHostOp and updateMenu dereference without a test.
  createHostOpAction();
  adjustSize();
}

ZuvMorePopupMenu::~ZuvMorePopupMenu() {
  if (controller_)
    controller_->removeMeetingObserver(this);
}

// Rows with a check box are custom widgets wrapped in a QWidgetAction, which takes ownership of
// the widget set on it. The action is kept as a member as well, since hiding a row goes through
// the action.
void ZuvMorePopupMenu::createHostOpAction() {
  hostLabel_ = new QLabel(tr("Host Operations"), this);
  hostLabel_->setStyleSheet(
      QStringLiteral("QLabel { font:10px; color:rgba(255,255,255,0.5); padding-left:13px; padding-bottom:2px; }"));
  hostLabelAction_ = new QWidgetAction(this);
  hostLabelAction_->setDefaultWidget(hostLabel_);
  addAction(hostLabelAction_);

  micBlockItem_ = new ZuvCustomMenuItem(this);
  micBlockItem_->setObjectName(QStringLiteral("more_block_microphone"));
  micBlockItem_->setText(tr("Block from enabling microphone."));
  micBlockItem_->setIconStyleSheet(
      QStringLiteral("QLabel { background:transparent; image:url(:/icons/more_menu_micro.svg); }"));
  connect(micBlockItem_, &ZuvCustomMenuItem::checkStateChanged, this, &ZuvMorePopupMenu::onForbidMicroAction);
  micBlockAction_ = new QWidgetAction(this);
  micBlockAction_->setDefaultWidget(micBlockItem_);
  addAction(micBlockAction_);

  cameraBlockItem_ = new ZuvCustomMenuItem(this);
  cameraBlockItem_->setObjectName(QStringLiteral("more_block_camera"));
  cameraBlockItem_->setText(tr("Block from Enabling Camera"));
  cameraBlockItem_->setIconStyleSheet(
      QStringLiteral("QLabel { background:transparent; image:url(:/icons/more_menu_camera.svg); }"));
  connect(cameraBlockItem_, &ZuvCustomMenuItem::checkStateChanged, this, &ZuvMorePopupMenu::onForbidCameraAction);
  cameraBlockAction_ = new QWidgetAction(this);
  cameraBlockAction_->setDefaultWidget(cameraBlockItem_);
  addAction(cameraBlockAction_);

  transferAction_ =
      new QAction(QIcon(QStringLiteral(":/icons/more_menu_transfer.svg")), tr("Transfer host"), this);
  connect(transferAction_, &QAction::triggered, this, &ZuvMorePopupMenu::onTransferAction);
  addAction(transferAction_);
  // The check handlers are already connected here, so the first state must be set through
  // applyBlockChecks, which mutes the boxes while it does so.
  applyBlockChecks();
}

void ZuvMorePopupMenu::applyBlockChecks() {
  if (!controller_)
    return;
  const UiMeeting meeting = controller_->meeting();
  // Without the muting, setChecked would reach onForbidMicroAction or onForbidCameraAction and
  // send a control request to the meeting merely for displaying its state.
  micBlockItem_->blockCheckboxSignals(true);
  cameraBlockItem_->blockCheckboxSignals(true);
  // The sense is inverted: the box says "block", so a meeting where members can open audio gives
  // an unchecked box.
  micBlockItem_->setChecked(!meeting.CanOpenAudio());
  cameraBlockItem_->setChecked(!meeting.CanOpenCamera());
  micBlockItem_->blockCheckboxSignals(false);
  cameraBlockItem_->blockCheckboxSignals(false);
}

void ZuvMorePopupMenu::showHostOp(bool show) {
  setWidgetActionVisible(hostLabelAction_, show);
  setWidgetActionVisible(micBlockAction_, show);
  setWidgetActionVisible(cameraBlockAction_, show);
  transferAction_->setVisible(show);
}

// Brings the rows in line with the stored flags and the user's role. It does nothing while the
// popup is open, so rows do not move under the pointer; call it before showing the menu.
void ZuvMorePopupMenu::updateMenu() {
  if (isVisible())
    return;
  attachAction_->setVisible(hasAttachments_);
  if (notStarted_) {
    minutesAction_->setVisible(false);
    showHostOp(false);
  } else {
    // Also sets the minutes row, from a callback that asks whether the feature is enabled. That
    // row therefore may change after updateMenu has returned.
    checkMoreButtonVisible();
    const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
    const bool host = meeting.isMePresenter();
    showHostOp(host);
    // Must follow showHostOp, which has just switched the camera row along with the others. A host
    // in an audio meeting ends up with the microphone row but without the camera row.
    setWidgetActionVisible(cameraBlockAction_, host && meeting.isVideoMeeting());
  }
  adjustSize();
}

// Decides whether the toolbar's more button is worth showing. The answer about minutes comes
// through a callback, so the menu, controller and toolbar are all looked up again inside it rather
// than captured.
void ZuvMorePopupMenu::checkMoreButtonVisible() {
  if (!controller_ || !controller_->getToolBarWidget())
    return;
  base::WeakPtr<ZuvMorePopupMenu> weak = AsWeakPtr();
  GetPlennoEnabled([weak](bool enabled) {
    ZuvMorePopupMenu* menu = weak.get();
    if (!menu || !menu->controller_)
      return;
    menu->minutesAction_->setVisible(enabled);
    ZuvToolBarWidget* toolBar = menu->controller_->getToolBarWidget();
    QWidget* more = toolBar ? toolBar->findButton(QStringLiteral("more_button")) : nullptr;
    if (!more)
      return;
    const UiMeeting meeting = menu->controller_->meeting();
    // Content comes first: attachments, a video meeting, or minutes that are both enabled and
    // present. Failing that, being presenter of a started meeting is enough. An audio meeting with
    // no attachments or minutes thus shows the button to its presenter and hides it from everybody
    // else.
    bool visible = menu->hasAttachments_ || meeting.isVideoMeeting() || (enabled && menu->hasSummary_);
    if (!visible)
      visible = !menu->notStarted_ && meeting.isMePresenter();
    more->setVisible(visible);
    LOG(WARNING) << "ZuvMorePopupMenu checkMoreButtonVisible more_button->visible:" << visible;
  });
}

void ZuvMorePopupMenu::syncSubMenu() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service || !controller_)
    return;
  service->GetMeetingInfoById(
      controller_->meeting().qdxMeetingId(),
      base::Bind(
          [](base::WeakPtr<ZuvMorePopupMenu> menu, long long error, const std::string& text,
             const meeting::cgi::pb::GetMeetingInfoByIdRsp& rsp) {
            // The weak pointer is an ordinary argument of a lambda here, not the receiver of a
            // bound method, so base::Bind does not cancel the call by itself and the test is
            // needed.
            if (menu)
              menu->handleMeetingInfoRsp(error, text, rsp);
          },
          AsWeakPtr()));
}

void ZuvMorePopupMenu::handleMeetingInfoRsp(long long error, const std::string& /*text*/,
                                            const meeting::cgi::pb::GetMeetingInfoByIdRsp& rsp) {
  LOG(WARNING) << "ZuvMorePopupMenu::handleMeetingInfoRsp errCode:" << error;
  if (error != 0) {
    // A failed fetch leaves the flags and the submenu as they were and asks hideEvent to try
    // again.
    refreshOnHide_ = true;
    return;
  }
  const meeting::model::pb::MeetingAppoint& appoint = rsp.appoint();
  // Both status values 0 and 5 count as not started, which hides the minutes row and the host
  // block in updateMenu.
  notStarted_ = appoint.status() == 0 || appoint.status() == 5;
  hasSummary_ = appoint.has_meeting_summary();
  // The old entries were created by the submenu itself, so clear() deletes them together with the
  // attachment copies their handlers hold.
  attachMenu_->clear();
  const int count = appoint.meeting_attach().items_size();
  LOG(WARNING) << "ZuvMorePopupMenu::handleMeetingInfoRsp attach_size:" << count << " is_not_started:" << notStarted_
               << " has_meeting_summary:" << hasSummary_;
  if (count == 0) {
    hasAttachments_ = false;
    // Called after hasAttachments_ is set, here and below, because its callback reads that flag.
    // The attachment row itself follows at the next updateMenu.
    checkMoreButtonVisible();
    return;
  }
  hasAttachments_ = true;
  attachAction_->setText(tr("View Meeting Attachment·%1").arg(count));
  checkMoreButtonVisible();
  for (const auto& attach : appoint.meeting_attach().items())
    addAttachAction(attach);
  attachMenu_->adjustSize();
}

// Adds one submenu entry. A kPlennoType attachment carries its title inside a serialized link
// message and must be parsed first; if that fails no entry is made. The others use their file
// name, which also selects the icon.
void ZuvMorePopupMenu::addAttachAction(const meeting::model::pb::RichTextMsgAttach& attach) {
  QString text;
  QString icon;
  if (attach.type() == kPlennoType) {
    jvk_richmessage::LinkMessage link;
    if (!link.ParseFromString(attach.docmsg().docmsg())) {
      LOG(WARNING) << "ZuvMorePopupMenu: a document attachment does not parse, no entry";
      return;
    }
    text = QString::fromStdString(link.title());
    icon = FileIconUtils::GetPlennoFileIconPath();
  } else {
    text = QString::fromStdString(attach.bztfile().file_name());
    icon = FileIconUtils::GetCustomFileIconPath(text);
  }
  // The submenu's fixed width of 191 leaves 161 pixels for the text. Cutting in the middle keeps
  // the end of the name, and with it the file extension, readable.
  const QString elided = QFontMetrics(attachMenu_->font()).elidedText(text, Qt::ElideMiddle, attachMenu_->width() - 30);
  QAction* action = attachMenu_->addAction(QIcon(icon), elided);
  // QAction texts take "&" as a shortcut mark; names are shown as they are.
  action->setText(QString(elided).replace(QLatin1Char('&'), QStringLiteral("&&")));
  // The attachment is a reference into the server's answer, which is gone by the time the user
  // clicks. The handler therefore keeps its own copy.
  const meeting::model::pb::RichTextMsgAttach copy = attach;
  connect(action, &QAction::triggered, this, [this, copy] { openAttachment(copy); });
}

// Hands the serialized document to the main client, which shows it. The reply is ignored, so a
// failure there is not noticed here.
void ZuvMorePopupMenu::sendSummary(const std::string& serialized) {
  auto data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  data->AddMember("summary_serialized", serialized);
  data->AddMember("no_encrypt_response", true);
  IPCCommands::GetInstance()->ShowMeetingSummary(data, base::Bind([](std::shared_ptr<rapidjson::Document>) {}));
}

// Documents go to the main client; files are opened locally, from an earlier download if one is
// known and otherwise after a new one. The map of earlier downloads belongs to this menu and is
// lost with it.
void ZuvMorePopupMenu::openAttachment(const meeting::model::pb::RichTextMsgAttach& attach) {
  if (attach.type() == kPlennoType) {
    sendSummary(SerializeMessageToBase64(attach));
    return;
  }
  const std::string fileId = attach.bztfile().file_id();
  auto found = downloadedFiles_.find(fileId);
  // The user may have moved or deleted the file since, so a remembered path counts only if it
  // still exists. Otherwise the code falls through and downloads again, and the new path replaces
  // the old entry.
  if (found != downloadedFiles_.end() && QFileInfo::exists(found->second.absoluteFilePath())) {
    OpenLocalFile(found->second.absoluteFilePath());
    return;
  }
  BztFileManager* files = CurrentBztFileManager();
  if (!files) {
    LOG(ERROR) << "ZuvMorePopupMenu: no file manager, the attachment is not downloaded";
    return;
  }
  pb::BztDownloadParam param;
  param.set_file_id(fileId);
  param.set_file_size(attach.bztfile().size());
  param.set_file_md5(attach.bztfile().md5());
  // Opening happens in onAttachmentDownloaded. The attachment is bound by value because the
  // caller's object need not last until the download ends. Progress reports are discarded.
  files->DownloadByBztParam(
      param,
      base::Bind(
          [](base::WeakPtr<ZuvMorePopupMenu> menu, meeting::model::pb::RichTextMsgAttach copy, int64_t code,
             const std::string& /*fileId*/, const std::string& path) {
            if (menu)
              menu->onAttachmentDownloaded(copy, code, path);
          },
          AsWeakPtr(), attach),
      base::Bind([](const std::string&, uint64_t, uint64_t) {}));
}

// static
QString ZuvMorePopupMenu::attachmentSavePath(const QString& downloadedPath, const QString& fileName) {
  // The folder comes from the downloaded file, and only the name part of fileName is used. The
  // file can then be renamed in place, without moving between folders.
  const QFileInfo named(fileName);
  QString base = QFileInfo(downloadedPath).absolutePath() + QLatin1Char('/') + named.baseName();
  const QString extension = QLatin1Char('.') + named.suffix();
  // Adds "(1)" until the name is free: with notes.pdf and notes(1).pdf present, the result is
  // notes(1)(1).pdf. QFile::rename does not overwrite an existing file, so a taken name would make
  // the rename fail.
  while (QFileInfo::exists(base + extension))
    base += QStringLiteral("(1)");
  return base + extension;
}

void ZuvMorePopupMenu::onAttachmentDownloaded(const meeting::model::pb::RichTextMsgAttach& attach, int64_t code,
                                              const std::string& path) {
  // A success code with an empty path is treated as a failure too, since there would be nothing to
  // open.
  if (code != 0 || path.empty()) {
    LOG(WARNING) << "ZuvMorePopupMenu: the attachment's download ended with " << code;
    return;
  }
  const QString downloaded = QString::fromStdString(path);
  const QString target = attachmentSavePath(downloaded, QString::fromStdString(attach.bztfile().file_name()));
  // A failed move leaves the downloaded file where it is: open that one.
  QString opened = target;
  if (QFile::rename(downloaded, target)) {
    // Only a renamed file is remembered. When the rename fails the file is opened under its
    // download name but not recorded, so the next click downloads it again.
    downloadedFiles_[attach.bztfile().file_id()] = QFileInfo(target);
  } else {
    LOG(WARNING) << "ZuvMorePopupMenu: the attachment could not be renamed, opening the downloaded file";
    opened = downloaded;
  }
  OpenLocalFile(opened);
  QdxOssUtil::LogOfflineKV(kStatisticsKey, "meeting_ing_attach_view", 0);
}

// Opens the minutes from the meeting info already held in memory if it contains them, and asks the
// server only if it does not. The first case saves a round trip.
void ZuvMorePopupMenu::onEditSummaryAction(bool) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (!info || !info->conference.has_meeting_info())
    return;
  meeting::model::pb::MeetingAppoint appoint;
  appoint.ParseFromString(info->conference.meeting_info());
  const bool hasAttach = appoint.meeting_summary().has_attach();
  const std::string serialized = SerializeMessageToBase64(appoint.meeting_summary().attach());
  // The minutes are the meeting's content: only their presence and length are logged.
  LOG(WARNING) << "[IPC] lumora_showMeetingSummary has_attach:" << hasAttach
               << " summary_serialized length:" << serialized.size();
  // An attachment that serializes to nothing is treated like an absent one and leads to the fetch
  // below.
  if (hasAttach && !serialized.empty()) {
    sendSummary(serialized);
    return;
  }
  if (!controller_)
    return;
  service->GetMeetingInfoById(
      controller_->meeting().qdxMeetingId(),
      base::Bind(
          [](base::WeakPtr<ZuvMorePopupMenu> menu, long long error, const std::string& text,
             const meeting::cgi::pb::GetMeetingInfoByIdRsp& rsp) {
            if (!menu)
              return;
            // On failure the click has no visible effect; the reason goes only to the log.
            if (error != 0) {
              LOG(WARNING) << "ZuvMorePopupMenu::onEditSummaryAction GetMeetingInfoById failed errcode:" << error
                           << " errmsg:" << text;
              return;
            }
            const auto& summary = rsp.appoint().meeting_summary();
            const std::string serialized = SerializeMessageToBase64(summary.attach());
            LOG(WARNING) << "ZuvMorePopupMenu::onEditSummaryAction GetMeetingInfoById has_attach:"
                         << summary.has_attach() << " summary_serialized length:" << serialized.size();
            // Sent whether or not the answer had an attachment: has_attach is only logged at this
            // point.
            menu->sendSummary(serialized);
          },
          AsWeakPtr()));
}

void ZuvMorePopupMenu::onTransferAction(bool) {
  base::WeakPtr<ZuvMorePopupMenu> weak = AsWeakPtr();
  // Run by DoTransfer when it sees fit, possibly after this menu is gone, hence the weak pointer
  // before the signal is emitted.
  auto done = [weak] {
    if (weak)
      emit weak->presenterTransfered(tr("Participant"));
  };
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  // The user is asked to confirm only if requests to speak are waiting, because handing over the
  // host role cancels them. With an empty list, or without a service, the transfer starts
  // directly.
  if (service && !service->GetPVControlApplyMsgList().empty()) {
    UiUtils::Box box;
    box.parent = controller_ ? controller_->getMainWidget() : nullptr;
    box.body = tr("Request for speaking not processed. The request will be automatically invalidated after the host "
                  "role is transferred.");
    box.ok = tr("Continue Transfer");
    box.cancel = tr("Cancel");
    box.icon = 1;
    // Only result 1 continues. The weak pointer is tested after the box returns, because the menu
    // may have been destroyed while the box was open and the next call uses this.
    if (UiUtils::RunMessageBox(box) != 1 || !weak)
      return;
  }
  DoTransfer(this, done);
}

// Index 0 selects the first background and any other value the second; the constructor creates
// entries for 0 and 1.
void ZuvMorePopupMenu::onVirtualBackgroudExampleAction(int index) {
  if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
    service->EnableVirtualBackground(true, index == 0 ? ".\\orange_bg" : ".\\ins_bj");
}

void ZuvMorePopupMenu::onVirtualBackgroudAction(int state) {
  if (meeting::MeetingService* service = meeting::MeetingService::GetInstance())
    service->EnableVirtualBackground(state == Qt::Checked, "");
}

// Runs when the user changes the check box; applyBlockChecks mutes the signal, so showing the
// state does not come through here.
void ZuvMorePopupMenu::onForbidMicroAction(int state) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  const bool forbid = state == Qt::Checked;
  PvControlInfo info;
  info.control_type = forbid ? kForceAllMute : kForceAllMuteCancel;
  // The requested state is bound along with the weak pointer, so the toast describes this request
  // even if the box has been changed again before the answer.
  service->MeetingControl(*GetPvControlReq(info),
                          base::Bind(
                              [](base::WeakPtr<ZuvMorePopupMenu> menu, bool blocked, long long error,
                                 const std::string&, const meeting::cgi::pb::PVControlResp&) {
                                if (menu)
                                  menu->handleForbidRsp(false, blocked, error);
                              },
                              AsWeakPtr(), forbid));
}

void ZuvMorePopupMenu::onForbidCameraAction(int state) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  const bool forbid = state == Qt::Checked;
  PvControlInfo info;
  info.control_type = forbid ? kForceAllCameraMute : kForceAllCameraMuteCancel;
  // Same path as for the microphone; the first argument of handleForbidRsp, true here, is what
  // tells the two kinds apart.
  service->MeetingControl(*GetPvControlReq(info),
                          base::Bind(
                              [](base::WeakPtr<ZuvMorePopupMenu> menu, bool blocked, long long error,
                                 const std::string&, const meeting::cgi::pb::PVControlResp&) {
                                if (menu)
                                  menu->handleForbidRsp(true, blocked, error);
                              },
                              AsWeakPtr(), forbid));
}

// Shared end of both block requests. After an error nothing is announced and the box keeps the
// state the click gave it until the next showEvent reads the meeting's state again.
void ZuvMorePopupMenu::handleForbidRsp(bool camera, bool forbid, long long error) {
  if (error != 0)
    return;
  QString text;
  if (!camera)
    text = forbid ? tr("You have blocked members from enabling microphone") : tr("Allowed to enable mic");
  else
    text = forbid ? tr("Block from enabling camera.") : tr("Allowed to enable camera");
  ToastWidget2::showTip(text, ToastWidget2::ICON_COMPLETE, ToastWidget2::POSITION_CENTER, false, 20, nullptr);
  // Blocking leaves the waiting requests in place; only lifting a block clears them. For example
  // camera false and forbid false shows "Allowed to enable mic" and then clears type 1, while the
  // camera uses type 2.
  if (forbid)
    return;
  // Pending requests of the allowed kind are moot now.
  if (meeting::MeetingService* service = GetCurrentMeetingInterface())
    service->ClearPVControlApplyMsgListByType(camera ? 2 : 1);
}

bool ZuvMorePopupMenu::hasRkvStatusFlag(unsigned flag) const {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  // True if at least one bit of flag is set in the status: a status of 6 matches flag 2 but not
  // flag 1. Without a service or meeting info the answer is false.
  return info && (info->conference.rkvmeetingstatus() & flag) != 0;
}

bool ZuvMorePopupMenu::isSupportBeauty() const {
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  return service && service->IsSupportFaceBeauty();
}

// Only the first group change fetches the meeting's record. Later ones, such as a change of role,
// just recompute the button from the stored flags; changes to the record itself arrive through
// OnMeetingsChanged.
void ZuvMorePopupMenu::OnGroupChanged() {
  if (!groupSeen_) {
    groupSeen_ = true;
    LOG(WARNING) << "ZuvMorePopupMenu::OnGroupChanged::syncSubMenu";
    syncSubMenu();
    return;
  }
  checkMoreButtonVisible();
}

void ZuvMorePopupMenu::OnMeetingsChanged(const std::vector<uint64_t>& meetingIds) {
  if (meetingIds.empty() || !controller_)
    return;
  LOG(WARNING) << "ZuvMorePopupMenu::OnMeetingsChanged meetingids.size:" << meetingIds.size();
  const uint64_t own = controller_->meeting().qdxMeetingId();
  // The notification may list other meetings; without the own id in it there is nothing to fetch.
  if (std::find(meetingIds.begin(), meetingIds.end(), own) == meetingIds.end())
    return;
  // A fetch would clear and refill the submenu while the user is choosing from it. The refresh
  // waits for hideEvent of this menu instead.
  if (attachMenu_->isVisible()) {
    refreshOnHide_ = true;
    return;
  }
  LOG(WARNING) << "ZuvMorePopupMenu::OnMeetingsChanged::syncSubMenu";
  syncSubMenu();
}

void ZuvMorePopupMenu::showEvent(QShowEvent* event) {
  // The block state may have changed since the last opening, through another client or a failed
  // request, so the boxes are set again each time the popup shows.
  applyBlockChecks();
  QMenu::showEvent(event);
}

void ZuvMorePopupMenu::hideEvent(QHideEvent* event) {
  QMenu::hideEvent(event);
  if (refreshOnHide_) {
    // Cleared before the fetch, because a failed fetch sets it again. In the reverse order that
    // new mark could be wiped and the retry lost.
    refreshOnHide_ = false;
    syncSubMenu();
  }
}

void ZuvMorePopupMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    close();
  QMenu::keyPressEvent(event);
}

// Overrides the place Qt picks for a submenu. Qt emits aboutToShow before it positions the popup,
// so a move made directly would be undone; the zero timer runs it once control is back in the
// event loop. Either menu may be gone by then, so both are checked.
void ZuvMorePopupMenu::placeSubMenu(QMenu* menu, int offset) {
  base::WeakPtr<ZuvMorePopupMenu> weak = AsWeakPtr();
  QPointer<QMenu> target(menu);
  QTimer::singleShot(0, [weak, target, offset] {
    if (!weak || !target)
      return;
    const QRect frame = weak->geometry();
    // QRect::right() is left + width - 1. A popup at x 100 and 180 wide gives 279 + 2 = 281, and a
    // top of 50 with offset 38 gives y 88.
    target->move(frame.right() + 2, frame.top() + offset);
  });
}

}  // namespace zuv
