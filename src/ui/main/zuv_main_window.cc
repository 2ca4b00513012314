#include "ui/main/zuv_main_window.h"

#include <map>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "model/current_login.h"
#include "ui/main/zuv_voip_ask_window.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_flows/create_meeting.h"
#include "utils/meeting_utils/meeting_window_flows.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace {

constexpr int kWindowWidth = 300;

QString Tr(const char* text) {
  return QCoreApplication::translate("zuv::ZuvMainWindow", text);
}

}  // namespace

ZuvMainWindow::ZuvMainWindow() : QMainWindow(nullptr) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(createLoginButton());
  layout->addWidget(createStartAudioMeetingButton());
  layout->addWidget(createStartVideoMeetingButton());
  layout->addWidget(createTestButton());
  setCentralWidget(central);
  setFixedWidth(kWindowWidth);
  updateWindowTitle();
}

ZuvMainWindow::~ZuvMainWindow() = default;

QPushButton* ZuvMainWindow::createLoginButton() {
  auto* button = new QPushButton(Tr("Login"));
  connect(button, &QPushButton::clicked, this, &ZuvMainWindow::onLogin);
  return button;
}

QPushButton* ZuvMainWindow::createStartAudioMeetingButton() {
  auto* button = new QPushButton(Tr("Start voice meeting"));
  connect(button, &QPushButton::clicked, this, &ZuvMainWindow::onStartAudioMeeting);
  return button;
}

QPushButton* ZuvMainWindow::createStartVideoMeetingButton() {
  auto* button = new QPushButton(Tr("Start video meeting"));
  connect(button, &QPushButton::clicked, this, &ZuvMainWindow::onStartVideoMeeting);
  return button;
}

QPushButton* ZuvMainWindow::createTestButton() {
  auto* button = new QPushButton(Tr("Other test button"));
  connect(button, &QPushButton::clicked, this, &ZuvMainWindow::onTestClick);
  return button;
}

void ZuvMainWindow::updateWindowTitle() {
  setWindowTitle(QStringLiteral("Lumora meeting"));
}

bool ZuvMainWindow::hasLogin() const {
  return login::GetCurrentLoginVid() != 0;
}

const std::vector<uint64_t>& ZuvMainWindow::TestMemberVids() {
  static const std::vector<uint64_t> vids = {
      8444249301320701, 8444249301320702, 8444249301320703, 8444249301320704,
      8444249301320705, 8444249301320706, 8444249301320707, 8444249301320708,
      8444249301320709, 8444249301320710, 8444249301320711, 8444249301320712,
  };
  return vids;
}

void ZuvMainWindow::startMeeting(int type) {
  if (!hasLogin()) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(),
                                Tr("You haven't logged in，please login again!"), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return;
  }
  MeetingMembers members;
  for (uint64_t vid : TestMemberVids())
    members[vid] = nullptr;
  CreateMeetingImmediately(type, members, MeetingWindowFlowHooks());
}

void ZuvMainWindow::onLogin() {
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kRwConferenceQuitKey, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
      base::Bind([](std::shared_ptr<rapidjson::Document> reply) {
        LOG(WARNING) << "lumora_rwConferenceQuitKey recvd";
        if (reply)
          ReadConferenceQuitTips(*reply);
      }));
}

void ReadConferenceQuitTips(const rapidjson::Value& reply) {
  const rapidjson::Value* outer = nullptr;
  if (!GetJsonObjectFromJsonObject(reply, "data", &outer)) {
    LOG(WARNING) << "lumora_rwConferenceQuitKey data 1 failed";
    return;
  }
  const rapidjson::Value* inner = nullptr;
  if (!GetJsonObjectFromJsonObject(*outer, "data", &inner)) {
    LOG(WARNING) << "lumora_rwConferenceQuitKey data 2 failed";
    return;
  }
  const bool read = GetBoolFromJsonObjectDefault(*inner, "HasReadConferenceQuitTips", false);
  LOG(WARNING) << "lumora_rwConferenceQuitKey HasReadConferenceQuitTips " << (read ? 1 : 0);
}

void ZuvMainWindow::onStartAudioMeeting() {
  startMeeting(kZuvVoiceMeeting);
}

void ZuvMainWindow::onStartVideoMeeting() {
  auto* widget = new QWidget();
  widget->setAttribute(Qt::WA_DeleteOnClose);
  widget->show();
}

void ZuvMainWindow::onTestClick() {
  // The debug helper this button opened ends the process on purpose; the
  // shell does not link it.
  LOG(WARNING) << "ZuvMainWindow::onTestClick";
}

void ZuvMainWindow::onLoginWindowClose() {
  updateWindowTitle();
}

void ZuvMainWindow::OnIncomingCall(const std::shared_ptr<meeting::MeetingInfo>& info,
                                   const std::string& text) {
  LOG(WARNING) << "ZuvMainWindow::OnIncomingCall " << text.size();
  // Each call its own window; it deletes itself once answered.
  auto* ask = new VoipMeetingAskWindow(text, info);
  ask->show();
}

void AdjustAskWindowPosition(QWidget* ask_window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!ask_window || !screen)
    return;
  const QRect available = screen->availableGeometry();
  (void)available;  // read, the window stays where it is
}

DaemonWindow::DaemonWindow() : QWidget(nullptr, Qt::Popup) {}

}  // namespace zuv
