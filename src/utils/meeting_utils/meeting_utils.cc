/*
 * Runs the invite, host transfer and close flows of the current meeting, from user choice to
 * service request. Invitations start from known members or ids, or from a picker opened over IPC
 * whose answer comes back to a callback as three JSON values: contacts, external and chirra users.
 * The callback turns their decimal text ids into a protobuf request and hands it to the
 * MeetingService singleton. State is looked up afresh at each step, and a missing service or
 * meeting ends a step quietly. Transfer and close run the caller's done function after the service
 * answers with error 0.
 */
#include "utils/meeting_utils/meeting_utils.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <QCoreApplication>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "login/login_util.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "model/ipc_requests.h"
#include "model/pv_control.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/widgets/ui_tool.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace {

constexpr int kStatisticsId = 79505634;
constexpr int kMaxSelectCount = 300;
constexpr uint32_t kControlClose = 6;      // E_PVCT_CLOSE_MEETING
constexpr uint32_t kControlPresenter = 9;  // E_PVCT_CHANGE_PRESENETER

// Looks texts up under the "QObject" context, so the translation files must list them there. The
// disambiguation separates uses of one source text: "Transfer host" is looked up both with "title"
// and without. With no translation Qt gives back the source text.
QString TrObject(const char* text, const char* disambiguation = nullptr) {
  return QCoreApplication::translate("QObject", text, disambiguation);
}

std::string RoomIdText(const meeting::MeetingInfo& info) {
  return std::to_string(info.room_id);
}

// A non-null result also proves that service is non-null, which is why callers test just the
// result before they call the service.
std::shared_ptr<meeting::MeetingInfo> CurrentDescription(meeting::MeetingService* service) {
  return service ? service->GetMeetingInfo() : nullptr;
}

// Only a JSON string is read. A missing key, a JSON number or an element that is no object gives
// "0", which IdFromPickerText turns into id 0.
std::string IdTextOf(const rapidjson::Value& element, const char* key) {
  return GetStringFromJsonObjectDefault(element, key, "0");
}

}  // namespace

meeting::MeetingService* GetCurrentMeetingInterface() {
  return meeting::MeetingService::GetInstance();
}

// "12ab" gives 12. A value beyond 64 bits gives the largest unsigned long long, as strtoull
// defines it, and not an error.
unsigned long long IdFromPickerText(const std::string& text) {
  // The C library's reading: leading digits only; none gives 0.
  return std::strtoull(text.c_str(), nullptr, 10);
}

void InviteUsers(const std::vector<std::shared_ptr<meeting::MeetingMember>>& members) {
  if (members.empty())
    return;
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription(service);
  if (!info)
    return;
  meeting::cgi::pb::VoipMeetingAddMemberReq request;
  request.set_add_type(VOIP_MEETING_ADD_TYPE_OTHER);
  request.set_meeting_id(info->conference.qdx_meeting_id());
  request.set_sdkdeviceid(LoginUtil::GetDeviceID(std::string()));
  bool hcv = false;
  for (const std::shared_ptr<meeting::MeetingMember>& member : members) {
    if (!member)
      continue;
    // These members go into a list of their own, by id alone; the others carry name, company and
    // picture along. The continue keeps a member from landing in both lists.
    if (member->IsHcv()) {
      request.add_hcvidlists()->set_xid(member->Vid());
      // Remembered rather than logged here, so that a request with several such members writes one
      // statistics entry.
      hcv = true;
      continue;
    }
    const meeting::LumoraMemberInfo& user = member->LumoraMemberInfo();
    meeting::model::pb::PVMergeMember* added = request.add_members();
    added->set_corpname(user.corp_name);
    added->set_headurl(user.image_path);
    added->set_username(user.name);
    added->set_vid(member->Vid());
    added->set_corpid(static_cast<uint64_t>(user.corp_id));
    added->set_pvtype(1);
  }
  if (hcv)
    QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_invite_hcvq", 0, RoomIdText(*info));
  service->MeetingAddMember(
      request, base::Bind([](long long, const std::string&,
                             const meeting::cgi::pb::VoipMeetingAddMemberRsp&) {}));
}

// Ids that are not in the meeting's member map are dropped, and an id given twice is sent twice.
// If none is found, the member overload returns on the empty list and nothing is sent.
void InviteUsers(const std::vector<unsigned long long>& ids) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription(service);
  if (!info)
    return;
  std::vector<std::shared_ptr<meeting::MeetingMember>> found;
  for (unsigned long long id : ids) {
    auto it = info->members.find(id);
    if (it != info->members.end())
      found.push_back(it->second);
  }
  InviteUsers(found);
}

void InviteUsers(QWidget* widget) {
  SelectUsersOptions options;
  options.showExternalUsers = true;
  options.showChirraUsers = true;
  options.showConversationUsers = true;
  options.showCircleUsers = true;
  options.allowMultiSelect = true;
  options.hideOrganization = false;
  options.isForTransferMeetingMaster = false;
  options.meetingControl = true;
  options.maxSelectCount = kMaxSelectCount;
  // OnSelectUserResult reads disabledUserIds back from the options it is given, so the ids
  // collected below both grey out users in the picker and filter its answer.
  options.callback = &OnSelectUserResult;
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription(GetCurrentMeetingInterface());
  // Without a meeting the picker still opens, with no disabled users; the result callback then
  // finds no meeting and stops.
  if (info) {
    for (const auto& entry : info->members) {
      const std::shared_ptr<meeting::MeetingMember>& member = entry.second;
      // Members who left after being removed may be invited again.
      if (member && member->Status() == meeting::MemberStatus::kLeft && member->IsRemoved())
        continue;
      options.disabledUserIds.insert(entry.first);
    }
    options.showGroupChatFolder = !info->conversation_id.empty();
  }
  SelectUsersByIPC(widget, options);
}

void OnSelectUserResult(const SelectUsersOptions& options,
                        const rapidjson::Value& contacts,
                        const rapidjson::Value& external,
                        const rapidjson::Value& chirra) {
  // IsArray comes first because Empty asserts on a value that is no array.
  const bool hasChirra = chirra.IsArray() && !chirra.Empty();
  if (hasChirra) {
    LOG(INFO) << "Chirra user not empty ";
    ToastWidget2::showTip(TrObject("Invitation sent"), ToastWidget2::ICON_COMPLETE,
                          ToastWidget2::POSITION_CENTER, false, 20, nullptr);
    if (MainController* controller = MainController::instance()) {
      if (MainWindowDelegate* window = controller->windowDelegate())
        window->updateInviteShareButtons(false);
    }
  }
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription(service);
  if (!info)
    return;
  if (hasChirra)
    QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_invite_hcvl", 0, RoomIdText(*info));
  const std::set<unsigned long long> excluded(options.disabledUserIds.begin(),
                                              options.disabledUserIds.end());
  std::shared_ptr<meeting::cgi::pb::VoipMeetingAddMemberReq> request = CreateAddMemberRequest(
      info->conference.qdx_meeting_id(), excluded, contacts, external, chirra);
  service->MeetingAddMember(*request, base::Bind(&OnAddMemberResponse));
}

// Contacts and external users share the member list, in that order, while chirra users go into the
// separate hcvidlists. With 5 excluded, contacts 5 and 7 and external 9 give the members 7 and 9.
// An argument that is no array adds nothing, and a request is returned even when both lists are
// empty.
std::shared_ptr<meeting::cgi::pb::VoipMeetingAddMemberReq> CreateAddMemberRequest(
    uint64_t meetingId,
    const std::set<unsigned long long>& excluded,
    const rapidjson::Value& contacts,
    const rapidjson::Value& external,
    const rapidjson::Value& chirra) {
  auto request = std::make_shared<meeting::cgi::pb::VoipMeetingAddMemberReq>();
  AddUsersToRequestMembers(*request, excluded, contacts);
  AddUsersToRequestMembers(*request, excluded, external);
  AddChirraUsersToRequestMembers(*request, excluded, chirra);
  request->set_add_type(VOIP_MEETING_ADD_TYPE_OTHER);
  request->set_meeting_id(meetingId);
  return request;
}

void AddUsersToRequestMembers(meeting::cgi::pb::VoipMeetingAddMemberReq& request,
                              const std::set<unsigned long long>& excluded,
                              const rapidjson::Value& users) {
  if (!users.IsArray())
    return;
  for (const rapidjson::Value& user : users.GetArray()) {
    const unsigned long long id = IdFromPickerText(IdTextOf(user, "id"));
    // Tested before add_members, because that call already appends an entry to the request.
    // Repeated ids within the answer are not merged.
    if (excluded.count(id))
      continue;
    meeting::model::pb::PVMergeMember* member = request.add_members();
    member->set_vid(id);
    member->set_username(GetStringFromJsonObjectDefault(user, "name", std::string()));
    member->set_corpname(GetStringFromJsonObjectDefault(user, "corpName", std::string()));
    member->set_corpid(static_cast<uint64_t>(GetInt64FromJsonObjectDefault(user, "circleId", 0)));
    member->set_headurl(GetStringFromJsonObjectDefault(user, "imageUrl", std::string()));
  }
}

void AddChirraUsersToRequestMembers(meeting::cgi::pb::VoipMeetingAddMemberReq& request,
                                    const std::set<unsigned long long>& excluded,
                                    const rapidjson::Value& users) {
  if (!users.IsArray())
    return;
  for (const rapidjson::Value& user : users.GetArray()) {
    const unsigned long long id = IdFromPickerText(IdTextOf(user, "id"));
    if (excluded.count(id))
      continue;
    meeting::model::pb::HcvId* hcv = request.add_hcvidlists();
    hcv->set_xid(id);
    hcv->set_gid(IdFromPickerText(IdTextOf(user, "gid")));
  }
}

void OnAddMemberResponse(long long /*error*/,
                         const std::string& /*message*/,
                         const meeting::cgi::pb::VoipMeetingAddMemberRsp& /*response*/) {}

// Lists who can take over as host: members in the room, without the present host. With 9 and 4 in
// the room and 7 presenting, the result is 4, 9. Sorting makes the order independent of the member
// map.
std::vector<unsigned long long> GetAvaliablePresentIds() {
  std::vector<unsigned long long> ids;
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription(GetCurrentMeetingInterface());
  if (!info)
    return ids;
  const uint64_t presenter = info->conference.presenter_vid();
  for (const auto& entry : info->members) {
    if (entry.second && entry.second->Status() == meeting::MemberStatus::kInRoom &&
        entry.first != presenter) {
      ids.push_back(entry.first);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The order matters: DoTransferPresent uses the first id, so a chosen contact goes before an
// external user, and that one before a chirra user.
std::vector<unsigned long long> GetIpcSelectUserIds(const rapidjson::Value& contacts,
                                                    const rapidjson::Value& external,
                                                    const rapidjson::Value& chirra) {
  std::vector<unsigned long long> ids;
  // Holds pointers because a rapidjson::Value cannot be copied into the list.
  for (const rapidjson::Value* users : {&contacts, &external, &chirra}) {
    if (!users->IsArray())
      continue;
    for (const rapidjson::Value& user : users->GetArray())
      ids.push_back(IdFromPickerText(IdTextOf(user, "id")));
  }
  return ids;
}

void DoTransfer(QWidget* widget, const std::function<void()>& done) {
  const std::vector<unsigned long long> ids = GetAvaliablePresentIds();
  // The flow ends here with a tip; no picker opens and done is not called.
  if (ids.empty()) {
    ToastWidget2::showTip(TrObject("No available member"), ToastWidget2::ICON_INFO,
                          ToastWidget2::POSITION_CENTER, false, 20, nullptr);
    return;
  }
  SelectUsersOptions options;
  options.showCircleUsers = true;
  options.hideOrganization = true;
  options.isForTransferMeetingMaster = true;
  options.maxSelectCount = kMaxSelectCount;
  options.additionalUserIds.assign(ids.begin(), ids.end());
  options.windowTitle = TrObject("Transfer host", "title").toStdString();
  options.emptySelectionTips = TrObject("Transfer host").toStdString();
  // Captures by value, so the callback keeps its own copy of done and does not refer to locals of
  // this call.
  options.callback = [widget, done](const SelectUsersOptions& chosen, const rapidjson::Value& contacts,
                                    const rapidjson::Value& external, const rapidjson::Value& chirra) {
    DoTransferPresent(widget, done, chosen, contacts, external, chirra);
  };
  SelectUsersByIPC(uihelper::getTopWindow(widget), options);
}

void DoTransferPresent(QWidget* /*widget*/,
                       const std::function<void()>& done,
                       const SelectUsersOptions& /*options*/,
                       const rapidjson::Value& contacts,
                       const rapidjson::Value& external,
                       const rapidjson::Value& chirra) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  const std::vector<unsigned long long> ids = GetIpcSelectUserIds(contacts, external, chirra);
  if (ids.empty())
    return;
  PvControlInfo info;
  info.control_type = kControlPresenter;
  info.vids.push_back(ids.front());
  std::shared_ptr<meeting::cgi::pb::PVControlReq> request = GetPvControlReq(info);
  if (!request)
    return;
  // base::Bind takes lambdas without captures, so done is bound as the leading argument and the
  // service supplies the other three. On an error neither the apply list is cleared nor done
  // called.
  service->MeetingControl(
      *request, base::Bind(
                    [](const std::function<void()>& done, long long error, const std::string&,
                       const meeting::cgi::pb::PVControlResp&) {
                      if (error != 0)
                        return;
                      // Looked up again when the answer arrives instead of keeping the pointer
                      // used for sending, since there may be no service by then.
                      if (meeting::MeetingService* current = GetCurrentMeetingInterface())
                        current->ClearPVControlApplyMsgList();
                      // Calling an empty std::function throws, so callers may pass one when they
                      // need no notice.
                      if (done)
                        done();
                    },
                    done));
}

// The request names no users, just the control type. Without a service or a request the function
// returns and done is not called, so a caller cannot count on done as a sign that the attempt is
// over.
void CloseMeeting(QWidget* /*widget*/, const std::function<void()>& done) {
  PvControlInfo info;
  info.control_type = kControlClose;
  std::shared_ptr<meeting::cgi::pb::PVControlReq> request = GetPvControlReq(info);
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service || !request)
    return;
  service->MeetingControl(
      *request, base::Bind(
                    [](const std::function<void()>& done, long long error, const std::string& text,
                       const meeting::cgi::pb::PVControlResp&) {
                      LOG(ERROR) << "MeetingControl CloseMeeting, errCode: " << error
                                 << ", errMsg: " << text;
                      if (error == 0 && done)
                        done();
                    },
                    done));
}

}  // namespace zuv
