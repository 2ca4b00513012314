// The meeting UI's requests to the main client, sent from real widgets
// (offscreen) over the real IPC link to the stand-in main client, which
// records each package and answers like the main client's pickers. Thread 0
// is the Qt main thread, as in the program.

#include "model/ipc_requests.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/simple_service_base/simple_service_base.h"
#include "model/test/main_client_link_test_util.h"
#include "utils/ipc/ipc_commands.h"

namespace zuv {
namespace {

namespace pb = meeting::cgi::pb;

// What the stand-in's contact picker offers; its handler drops what the
// request disables or hides and cuts the list to the allowed count.
const char kPickerScenario[] = R"({
  "extends": "default",
  "replies": {
    "lumora_selectContacts": {"handler": "select_contacts", "data": {
      "isOkClick": true,
      "selectedContacts": [{"id": "8444249301320682", "name": "Colleague One"},
                           {"id": "8444249301320683", "name": "Colleague Two"},
                           {"id": "8444249301320684", "name": "Colleague Three"}],
      "selectedExternalContacts": [{"id": "9288674231451655", "name": "Partner Guest"}]
    }},
    "lumora_selectConversations": {"data": {
      "selectedUserIds": ["8444249301320682", "abc"], "selectedRoomIds": ["7700001"]}}
  }
})";

// Keeps the meeting CGI tasks instead of sending them.
class CapturingService final : public service::SimpleServiceBase,
                               public meeting::MeetingCgiRequests::Delegate {
 public:
  // Passes itself for both arguments: the tasks of the request object end in RunCGITask below, and
  // its delegate calls in the overrides that follow.
  explicit CapturingService(service::ServiceContext* context)
      : SimpleServiceBase(context), requests(this, this) {}
  meeting::VoipInterface* CurrentVoipInterface() override { return nullptr; }
  void AddMembersToRoom(const std::vector<meeting::model::pb::PVMergeMember>&) override {}
  void ReportControl(const pb::PVControlReq&) override {}

  meeting::MeetingCgiRequests requests;
  // Holds a reference to each task, so a test can read its request after the call that made it has
  // returned.
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks;

 protected:
  void RunCGITask(service::MeetingCgiTask* task) override { tasks.push_back(task); }
};

// The member names of an object, in order.
using model_test::Names;

// Gives an empty list for anything that is not an array, so an empty result alone does not tell a
// JSON null from an empty array; Picked::chirra_is_null is there for that. Each contact must have
// a text "id".
std::vector<std::string> Ids(const rapidjson::Value& contacts) {
  std::vector<std::string> ids;
  if (!contacts.IsArray())
    return ids;
  for (const rapidjson::Value& contact : contacts.GetArray())
    ids.push_back(contact["id"].GetString());
  return ids;
}

class IPCRequestsTest : public model_test::MainClientLinkTest {
 protected:
  std::string Scenario() const override { return kPickerScenario; }

  // The base part is set up first and torn down last, so the widget and the service live within
  // it. The geometry is the source of the positions expected below: the centre is (420, 440) and
  // the bottom left corner (100, 680).
  void SetUp() override {
    MainClientLinkTest::SetUp();
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(100, 200, 640, 480);
  }

  void TearDown() override {
    service_.reset();
    owner_.reset();
    MainClientLinkTest::TearDown();
  }

  // The fixture owns the service; the pointer is good until TearDown or the next call.
  CapturingService* MakeService() {
    service_ = std::make_unique<CapturingService>(&context_);
    return service_.get();
  }

  std::unique_ptr<QWidget> owner_;
  std::unique_ptr<CapturingService> service_;
};

// What the callback saw, copied out of the reply, as the reply's values are not to be used after
// the callback.
struct Picked {
  int calls = 0;
  std::vector<std::string> contacts;
  std::vector<std::string> external;
  bool chirra_is_null = false;
};

// The callback keeps the bare pointer, so |picked| must outlive the reply: a test that uses it
// waits for the reply before it ends.
SelectUsersOptions RecordingOptions(Picked* picked) {
  SelectUsersOptions options;
  options.callback = [picked](const SelectUsersOptions&, const rapidjson::Value& contacts,
                              const rapidjson::Value& external, const rapidjson::Value& chirra) {
    ++picked->calls;
    picked->contacts = Ids(contacts);
    picked->external = Ids(external);
    picked->chirra_is_null = chirra.IsNull();
  };
  return options;
}

TEST_F(IPCRequestsTest, ContactPickerSendsEveryOptionAndHandsBackThePicks) {
  Picked picked;
  SelectUsersOptions options = RecordingOptions(&picked);
  options.showExternalUsers = true;
  options.allowMultiSelect = true;
  options.isForTransferMeetingMaster = false;
  options.meetingControl = true;
  options.showGroupChatFolder = true;
  options.maxSelectCount = 2;
  // Chosen to tell numeric order from text order: sorted as texts, the largest 64-bit value would
  // come first because of its leading 1, while by number it comes last. That value also does not
  // fit a signed 64-bit integer.
  options.disabledUserIds = {8444249301320683u, 9, 18446744073709551615u};
  // Not in ascending order on purpose: a sorted list would start with 5.
  options.additionalUserIds = {77, 5, 8444249301320681u};
  // The quotes have to survive the escaping on the way out and the parsing on the other side.
  options.windowTitle = "Invite \"members\"";
  options.emptySelectionTips = "Pick someone";

  SelectUsersByIPC(owner_.get(), options);
  // Checked before any waiting: the owner is disabled by the call itself, not by something that
  // happens later.
  EXPECT_FALSE(owner_->isEnabled());
  auto record = Sent("lumora_selectContacts");
  ASSERT_TRUE(record);
  const rapidjson::Value& data = (*record)["data"];
  // Compares names and order together. The last two, "ac_id" and "message", do not come from
  // GetSelectUserByIPCRequest but are added when the request is sent.
  EXPECT_EQ((std::vector<std::string>{
                "showExternalUsers", "showChirraUsers", "showConversationUsers", "showCircleUsers",
                "allowMultiSelect", "hideOrganization", "isForTransferMeetingMaster",
                "no_encrypt_response", "maxSelectCount", "windowTitle", "emptySelectionTips",
                "meetingControl", "forMeeting", "ownerWindow", "conversationId",
                "showGroupChatFolder", "disabledUserIds", "additionalUserIds", "positionX",
                "positionY", "ac_id", "message"}),
            Names(data));
  EXPECT_TRUE(data["showExternalUsers"].GetBool());
  EXPECT_FALSE(data["showChirraUsers"].GetBool());
  EXPECT_TRUE(data["allowMultiSelect"].GetBool());
  EXPECT_TRUE(data["no_encrypt_response"].GetBool());
  EXPECT_EQ(2, data["maxSelectCount"].GetInt());
  EXPECT_STREQ("Invite \"members\"", data["windowTitle"].GetString());
  EXPECT_STREQ("Pick someone", data["emptySelectionTips"].GetString());
  EXPECT_TRUE(data["meetingControl"].GetBool());
  EXPECT_TRUE(data["forMeeting"].GetBool());
  EXPECT_TRUE(data["ownerWindow"].IsInt());
  // The same cut to 32 bits as in the request, so the two agree even where a window id is wider.
  EXPECT_EQ(static_cast<int32_t>(owner_->winId()), data["ownerWindow"].GetInt());
  EXPECT_STREQ("", data["conversationId"].GetString());  // no meeting service
  // Ascending by number, as decimal texts; the additional ones as given.
  std::vector<std::string> disabled;
  for (const auto& id : data["disabledUserIds"].GetArray())
    disabled.push_back(id.GetString());
  EXPECT_EQ((std::vector<std::string>{"9", "8444249301320683", "18446744073709551615"}), disabled);
  std::vector<std::string> additional;
  for (const auto& id : data["additionalUserIds"].GetArray())
    additional.push_back(id.GetString());
  EXPECT_EQ((std::vector<std::string>{"77", "5", "8444249301320681"}), additional);
  // 100 + 640 / 2 and 200 + 480 / 2.
  EXPECT_EQ(420, data["positionX"].GetInt());
  EXPECT_EQ(440, data["positionY"].GetInt());

  // One wait covers the picks too: the reply function enables the owner and runs the callback in
  // the same call, so once the wait is over the callback has been run.
  ASSERT_TRUE(WaitFor([&] { return owner_->isEnabled(); }));
  EXPECT_TRUE(log_.Contains("[IPC] SelectUsersByIPC. setWidgetEnable:false"));
  EXPECT_TRUE(log_.Contains("[IPC] SelectUsersByIPC. setWidgetEnable:true"));
  // The picker left out the disabled colleague and kept two picks.
  ASSERT_EQ(1, picked.calls);
  EXPECT_EQ((std::vector<std::string>{"8444249301320682", "8444249301320684"}), picked.contacts);
  EXPECT_TRUE(picked.external.empty());
  // The scenario has no "selectedChirraContacts", and a missing list reaches the callback as a
  // JSON null.
  EXPECT_TRUE(picked.chirra_is_null);
}

TEST_F(IPCRequestsTest, ContactPickerWithoutListsOrOwner) {
  Picked picked;
  SelectUsersByIPC(nullptr, RecordingOptions(&picked));
  auto record = Sent("lumora_selectContacts");
  ASSERT_TRUE(record);
  const rapidjson::Value& data = (*record)["data"];
  // The members are missing altogether, not sent as empty arrays.
  EXPECT_FALSE(data.HasMember("disabledUserIds"));
  EXPECT_FALSE(data.HasMember("additionalUserIds"));
  EXPECT_FALSE(data.HasMember("positionX"));
  // A null owner still gives the member, with 0 as its value; it is the position that is left out.
  EXPECT_EQ(0, data["ownerWindow"].GetInt());
  // There is no owner whose state could be watched, so the wait is on the callback.
  ASSERT_TRUE(WaitFor([&] { return picked.calls == 1; }));
  // A single-choice picker with no cap gives one contact; hidden external
  // contacts come back empty.
  EXPECT_EQ((std::vector<std::string>{"8444249301320682"}), picked.contacts);
  EXPECT_TRUE(picked.external.empty());
}

TEST_F(IPCRequestsTest, ContactPickerNamesTheCurrentMeetingsConversation) {
  businiss::BusinissServiceImpl* registry = businiss::BusinissServiceImpl::GetInstance();
  // Gives the registry a context, after which MeetingService::GetInstance() has a service to
  // return.
  registry->Reset(&context_);
  std::shared_ptr<meeting::MeetingInfo> info = meeting::MeetingService::GetInstance()->GetMeetingInfo();
  ASSERT_TRUE(info);
  // Written through the shared pointer, so the request builder finds the id in the same object.
  info->conversation_id = "R:10995116285961";
  auto data = GetSelectUserByIPCRequest(owner_.get(), SelectUsersOptions());
  EXPECT_STREQ("R:10995116285961", data->value()["conversationId"].GetString());
  // The service is gone again while |info| is still held here. The second request has an empty id,
  // which shows that the id is looked up for each request and not remembered.
  registry->Reset(nullptr);
  data = GetSelectUserByIPCRequest(owner_.get(), SelectUsersOptions());
  EXPECT_STREQ("", data->value()["conversationId"].GetString());
}

// Each reply must enable the owner again, also where the callback is not to be called.
TEST_F(IPCRequestsTest, ContactPickerRepliesThatEndTheFlow) {
  struct Case {
    const char* name;
    const char* reply;  // the scenario's answer
    bool called;
  };
  // The cancelled reply carries a contact to show that picks are ignored when "isOkClick" is
  // false. The two with a "body" spell out the outer "data" in order to leave out the inner one or
  // make it an array. The last has no "isOkClick", which counts as confirmed, so its callback is
  // called in spite of the wrong types.
  const Case cases[] = {
      {"cancelled", R"({"data": {"isOkClick": false, "selectedContacts": [{"id": "1"}]}})", false},
      {"no payload", R"({"body": {"command": "lumora_selectContacts",
                                  "data": {"ac_id": "$ac_id", "message": ""}}})", false},
      {"payload not an object", R"({"body": {"command": "lumora_selectContacts",
                                  "data": {"ac_id": "$ac_id", "data": [1]}}})", false},
      {"lists of other types", R"({"data": {"selectedContacts": {"id": "1"},
                                  "selectedChirraContacts": "x"}})", true},
  };
  // Counts the requests over all cases: the packages of earlier cases stay on record, so each case
  // has to ask for its own, the first, the second and so on.
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(stand_in_.ControlOk(std::string(R"({"op":"set_reply","command":"lumora_selectContacts","reply":)") +
                                    c.reply + "}"));
    // New for each case, and safe as a local because the case waits for its reply before the loop
    // goes on.
    Picked picked;
    owner_->setEnabled(true);
    log_.Clear();
    SelectUsersByIPC(owner_.get(), RecordingOptions(&picked));
    EXPECT_FALSE(owner_->isEnabled());
    ASSERT_TRUE(Sent("lumora_selectContacts", ++sent));
    ASSERT_TRUE(WaitFor([&] { return owner_->isEnabled(); }));
    // A count of 0 is final here: the callback would have run in the same call that enabled the
    // owner.
    EXPECT_EQ(c.called ? 1 : 0, picked.calls);
    if (c.called) {
      EXPECT_TRUE(picked.contacts.empty());  // not an array: a JSON null
      EXPECT_TRUE(picked.chirra_is_null);
    }
  }
}

TEST_F(IPCRequestsTest, AnOwnerGoneBeforeTheReplyIsLeftAlone) {
  // The delay lets the owner be destroyed before the reply arrives. The empty "data" is still a
  // valid payload: it counts as confirmed and gives three JSON nulls, so the callback is called.
  ASSERT_TRUE(stand_in_.ControlOk(
      R"({"op":"set_reply","command":"lumora_selectContacts","reply":{"data":{},"delay":0.3}})"));
  Picked picked;
  SelectUsersByIPC(owner_.get(), RecordingOptions(&picked));
  // From here on the bound QPointer is null, while the bound options, and with them the callback,
  // live on.
  owner_.reset();
  ASSERT_TRUE(WaitFor([&] { return picked.calls == 1; }));
  // This line is logged before the owner is looked at, so it appears without one too.
  EXPECT_TRUE(log_.Contains("[IPC] SelectUsersByIPC. setWidgetEnable:true"));
}

// Both checks come straight after the call, as full screen has to be left before the request is
// built and not when the reply arrives.
TEST_F(IPCRequestsTest, PickersLeaveFullScreenFirst) {
  owner_->showFullScreen();
  ASSERT_TRUE(owner_->isFullScreen());
  SelectUsersByIPC(owner_.get(), SelectUsersOptions());
  EXPECT_FALSE(owner_->isFullScreen());
  ASSERT_TRUE(Sent("lumora_selectContacts"));

  owner_->showFullScreen();
  // The getter gives no meeting requests, as this test needs the picker's request and not the
  // cards.
  ShareToConversations(owner_.get(), 1, [] { return nullptr; });
  EXPECT_FALSE(owner_->isFullScreen());
  ASSERT_TRUE(Sent("lumora_selectConversations"));
}

TEST_F(IPCRequestsTest, PositionedRequestsCarryTheirPlaces) {
  IPCCommands* commands = IPCCommands::GetInstance();
  // The profile card and the conversation picker are sent by their own functions. For the window
  // and document pickers there are just data builders, so those cases send the data through
  // CommonIPCCommand themselves.
  struct Case {
    const char* name;
    std::function<void()> send;
    const char* command;
    const char* data;  // members besides ac_id and message, compact
  };
  QWidget* owner = owner_.get();
  const Case cases[] = {
      {"profile card", [] { ShowUserProfileAtPos(nullptr, 8444249301320682u, QPoint(-20, 300)); },
       "lumora_viewProfile",
       R"({"vid":"8444249301320682","positionX":-20,"positionY":300,"flipped":"1","docId":""})"},
      {"window picker",
       [&] { commands->CommonIPCCommand("lumora_showSelectWindow", GetSelectWindowByIPCRequest(owner),
                                        IPCReplyCallback()); },
       "lumora_showSelectWindow",
       R"({"no_encrypt_response":true,"positionX":420,"positionY":440,"flipped":"1"})"},
      {"document picker",
       [&] { commands->CommonIPCCommand("lumora_selectDocuments", GetMainWindowByIPCRequest(owner),
                                        IPCReplyCallback()); },
       "lumora_selectDocuments",
       R"({"no_encrypt_response":true,"positionX":100,"positionY":680,"windowWidth":640,)"
       R"("windowHeight":480,"flipped":"1"})"},
      {"conversation picker", [&] { ShareToConversations(owner, 5, [] { return nullptr; }); },
       "lumora_selectConversations",
       R"({"no_encrypt_response":true,"convertConversationIdToRoomId":true,"positionX":420,)"
       R"("positionY":440,"flipped":"1"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    auto record = Sent(c.command);
    ASSERT_TRUE(record);
    rapidjson::Document expected;
    ASSERT_FALSE(expected.Parse(c.data).HasParseError());
    rapidjson::Value& data = (*record)["data"];
    EXPECT_STREQ("", data["message"].GetString());
    // Added on sending and not part of the literal, so both have to go before the comparison.
    data.RemoveMember("ac_id");
    data.RemoveMember("message");
    // RapidJSON's == on objects ignores the order of the members, so the order is checked by name
    // first.
    EXPECT_EQ(Names(expected), Names(data));
    EXPECT_TRUE(expected == data) << c.data;
  }

  // Without a widget only the fixed members are sent.
  EXPECT_EQ((std::vector<std::string>{"no_encrypt_response"}),
            Names(GetSelectWindowByIPCRequest(nullptr)->value()));
  EXPECT_EQ((std::vector<std::string>{"no_encrypt_response"}),
            Names(GetMainWindowByIPCRequest(nullptr)->value()));
  EXPECT_EQ((std::vector<std::string>{"no_encrypt_response", "convertConversationIdToRoomId"}),
            Names(GetSelectConversationsByIPCRequest(nullptr)->value()));
}

// The odd size shows the rounding: 31 / 2 gives 15 and 41 / 2 gives 20. The child's own offset
// (10, 20) is added to the owner's (100, 200), for a centre of (125, 240).
TEST_F(IPCRequestsTest, ACentreOfAChildWidgetIsGlobal) {
  QWidget child(owner_.get());
  child.setGeometry(10, 20, 31, 41);
  auto data = GetSelectWindowByIPCRequest(&child);
  EXPECT_EQ(100 + 10 + 15, data->value()["positionX"].GetInt());
  EXPECT_EQ(200 + 20 + 20, data->value()["positionY"].GetInt());
}

TEST_F(IPCRequestsTest, PickedConversationsGetTheMeetingCard) {
  CapturingService* service = MakeService();
  // The getter returns the capturing service's own request object, so the cards land in |tasks|.
  ShareToConversations(owner_.get(), 880123, [service] { return &service->requests; });
  ASSERT_TRUE(Sent("lumora_selectConversations"));
  // Two picked users and one picked room make three cards.
  ASSERT_TRUE(WaitFor([&] { return service->tasks.size() == 3; }));
  std::vector<std::string> sent;
  for (const auto& task : service->tasks) {
    pb::MeetingPersonalFormReSendCardReq card;
    card.CopyFrom(*task->info()->request);
    EXPECT_EQ(1, card.type());
    EXPECT_EQ(880123u, card.meeting_id());
    // Asks whether the id is set, not whether it is nonzero: the card for "abc" has an id of 0 and
    // would otherwise be taken for a room's.
    sent.push_back(card.has_id() ? "user:" + std::to_string(card.id())
                                 : "room:" + std::to_string(card.roomid()));
  }
  // "abc" has no digits: it becomes 0 and is still sent.
  EXPECT_EQ((std::vector<std::string>{"user:8444249301320682", "user:0", "room:7700001"}), sent);
  EXPECT_EQ(2, log_.Count("logofflinekv. k = 79505634, s = meeting_hlt"));

  // Without a meeting service nothing is sent, and the log says so.
  ShareToConversations(owner_.get(), 880123);
  ASSERT_TRUE(Sent("lumora_selectConversations", 2));
  ASSERT_TRUE(WaitFor([&] { return log_.Contains("[logic] no meeting service: the meeting card is not sent"); }));
  // Still the three cards from the first round.
  EXPECT_EQ(3u, service->tasks.size());
}

}  // namespace
}  // namespace zuv
