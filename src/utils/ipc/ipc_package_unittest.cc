/*
 * Drives IPCPackage with framed bytes, with a recording delegate in place of the program's threads
 * and notification bus. The fixture's tests mostly register a request, feed bytes made by
 * EncodePackage through Receive, and then look at the callbacks that ran, the notifications
 * recorded and the log lines. Receive flushes the delegate's threads before it returns, so results
 * can be checked on the next line without waiting. The last test leaves the fixture out and
 * compares heap use before and after many round trips.
 */
#include "utils/ipc/ipc_package.h"

#include <malloc.h>

#include <atomic>

#include "base/bind.h"
#include "gtest/gtest.h"
#include "utils/ipc/package_frame.h"
#include "utils/ipc/test/ipc_test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMORA_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMORA_SANITIZER_HEAP 1
#endif
#endif
#if defined(LUMORA_SANITIZER_HEAP)
// From the sanitizer runtime, which replaces malloc; not every compiler
// ships its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

// Bytes the heap has handed out and not had back.
size_t HeapBytesInUse() {
#if defined(LUMORA_SANITIZER_HEAP)
  // Once the sanitizer's allocator replaces malloc, mallinfo2 no longer sees the allocations, so
  // the count has to come from the runtime itself.
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // uordblks counts the blocks in use inside the arenas and hblkhd the large ones that malloc maps
  // on their own; without the second, a big buffer would go uncounted.
  return info.uordblks + info.hblkhd;
#endif
}

using ipc::test::TestIPCDelegate;

class IPCPackageTest : public testing::Test {
 protected:
  // Hands |bytes| to the package on the file thread and lets the UI thread
  // run what that posted.
  void Receive(const std::string& bytes) {
    // Unretained is enough here: the flush below runs the task before this method returns, and
    // package_ outlives both. The bytes are bound as a copy.
    delegate_.file_thread().PostTask(base::Bind(
        [](IPCPackage* package, const std::string& data) { package->HandleReceivedData(data); },
        base::Unretained(&package_), bytes));
    delegate_.FlushThreads();
  }
  void ReceiveBody(const std::string& body) { Receive(ipc::EncodePackage(body)); }

  // A pending request whose replies are counted in |replies|.
  int32_t Request(const std::string& command, std::vector<std::string>* replies) {
    // The callback only records the command of the reply, so a test can check how many replies
    // came and in which order from one vector.
    auto request = package_.CreateNewRequestJSONCommand(
        command, package_.CreateNewRequestJSONData(),
        base::Bind(
            [](std::vector<std::string>* out, TestIPCDelegate* delegate,
               std::shared_ptr<rapidjson::Document> reply) {
              EXPECT_TRUE(delegate->ui_thread().RunsTasksOnCurrentThread());
              std::string command;
              GetStringFromJsonObject(*reply, "command", command);
              out->push_back(command);
            },
            base::Unretained(replies), base::Unretained(&delegate_)));
    // The id is read back from the built request, where it is a decimal string: "10001" gives
    // 10001.
    const rapidjson::Value& data = request->value()["data"];
    return std::stoi(data["ac_id"].GetString());
  }

  ipc::test::LogRecorder log_;
  TestIPCDelegate delegate_;
  // Declared after delegate_, whose address it takes, so it is built later and destroyed first.
  IPCPackage package_{&delegate_};
};

TEST_F(IPCPackageTest, RequestsCarryIdsFrom10001AndAnEmptyMessage) {
  auto data = package_.CreateNewRequestJSONData();
  data->AddMember("vid", "42");
  auto contacts = package_.CreateNewRequestJSONArray();
  contacts->AddMember(std::string("7"));
  data->AddMember("contacts", std::shared_ptr<lumora::json::JsonValue>(contacts));
  auto first = package_.CreateNewRequestJSONCommand("lumora_viewProfile", data, IPCReplyCallback());
  // The caller's members keep their order, and the package adds ac_id and message behind them. The
  // id is written as a string, not as a number.
  EXPECT_EQ(
      "{\"command\":\"lumora_viewProfile\",\"data\":{\"vid\":\"42\",\"contacts\":[\"7\"],"
      "\"ac_id\":\"10001\",\"message\":\"\"}}",
      package_.Serialize(first));
  auto second = package_.CreateNewRequestJSONCommand(
      "lumora_isActive", package_.CreateNewRequestJSONData(), IPCReplyCallback());
  EXPECT_EQ("{\"command\":\"lumora_isActive\",\"data\":{\"ac_id\":\"10002\",\"message\":\"\"}}",
            package_.Serialize(second));
  // Requests with a null callback are counted as pending too.
  EXPECT_EQ(2u, package_.pending_request_count_for_testing());
  // Four length bytes and one zero byte, the same header that EncodePackage writes.
  EXPECT_EQ(5u, IPCPackage::GetPackageHeaderSize());
}

TEST_F(IPCPackageTest, RepliesMatchByAcIdOnceAndInStreamOrder) {
  std::vector<std::string> replies;
  const int32_t a = Request("lumora_a", &replies);
  const int32_t b = Request("lumora_b", &replies);
  ASSERT_EQ(10001, a);
  ASSERT_EQ(10002, b);

  // Each body names lumora_a, so the id alone decides. The text must be a whole decimal number in
  // range: "10001x" and "1e4" fail, and so does a value too big for 64 bits, while "0010001" is
  // read as 10001. An unquoted 10001 fails because it is not a string. The matching case has to
  // stay last, since it uses up the request.
  struct Case {
    const char* ac_id;
    bool matches;
  } cases[] = {
      {"\"-1\"", false}, {"\"10001x\"", false}, {"\"\"", false},       {"10001", false},
      {"\"1e4\"", false}, {"\"99999999999999999999\"", false},         {"\"0010001\"", true},
  };
  for (const Case& c : cases) {
    // Without this, the driven command line of an earlier case would still be found and hide a
    // match.
    log_.Clear();
    ReceiveBody(std::string("{\"command\":\"lumora_a\",\"data\":{\"ac_id\":") + c.ac_id + "}}");
    // A reply that finds no request is logged as a driven command, so a missing line means that
    // the id matched.
    EXPECT_EQ(c.matches, !log_.Contains("driven command==lumora_a")) << c.ac_id;
  }
  EXPECT_EQ(std::vector<std::string>({"lumora_a"}), replies);

  // A second reply to an answered id is a driven command; both packages of
  // one chunk are handled in order.
  log_.Clear();
  // The case "0010001" has already answered 10001, so the first package finds no request, while
  // 10002 is still pending and gets the second one.
  Receive(ipc::EncodePackage("{\"command\":\"lumora_a\",\"data\":{\"ac_id\":\"10001\"}}") +
          ipc::EncodePackage("{\"command\":\"lumora_b\",\"data\":{\"ac_id\":\"10002\"}}"));
  EXPECT_TRUE(log_.Contains("[IPC] IPCPackage::ParseResponseJSONPackage driven command==lumora_a"));
  EXPECT_EQ(std::vector<std::string>({"lumora_a", "lumora_b"}), replies);
  EXPECT_EQ(0u, package_.pending_request_count_for_testing());
}

TEST_F(IPCPackageTest, HostileJsonIsRefusedWithAReasonAndTheStreamGoesOn) {
  std::vector<std::string> replies;
  Request("lumora_a", &replies);
  struct Case {
    std::string body;
    const char* reason;
  };
  // The brackets go far past the limit of 200, once as the whole body and once inside a command
  // that starts well. 94061e306 is about 9.4e310, above the largest double of about 1.8e308, and
  // -2e308 passes the same bound on the negative side.
  const Case cases[] = {
      {std::string(100000, '['), "nested deeper than 200"},
      {"{\"command\":\"lumora_a\",\"data\":" + std::string(100000, '['), "nested deeper than 200"},
      {"{\"command\":\"lumora_a\",\"data\":{\"ac_id\":\"10001\",\"n\":94061e306}}",
       "number out of range"},
      {"{\"command\":\"lumora_a\",\"data\":{\"ac_id\":\"10001\",\"n\":-2e308}}",
       "number out of range"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    ReceiveBody(c.body);
    EXPECT_TRUE(log_.Contains(std::string("JSON text refused: ") + c.reason, logging::LOG_ERROR))
        << c.body.substr(0, 80);
  }
  EXPECT_TRUE(replies.empty());
  // The two bodies with numbers carry the pending id 10001. That the request is still there shows
  // that a refused text is dropped whole, before its id is used.
  EXPECT_EQ(1u, package_.pending_request_count_for_testing());

  // The next package is read as usual, its small numbers too.
  ReceiveBody("{\"command\":\"lumora_a\",\"data\":{\"ac_id\":\"10001\",\"n\":0e-35}}");
  // 0e-35 is a plain zero despite its exponent, and the reply reaches the request that the refused
  // bodies left pending.
  EXPECT_EQ(std::vector<std::string>({"lumora_a"}), replies);
}

TEST_F(IPCPackageTest, NullCallbackRepliesOnlyClearTheRequest) {
  package_.CreateNewRequestJSONCommand("lumora_x", package_.CreateNewRequestJSONData(),
                                       IPCReplyCallback());
  ReceiveBody("{\"command\":\"lumora_x\",\"data\":{\"ac_id\":\"10001\"}}");
  EXPECT_EQ(0u, package_.pending_request_count_for_testing());
  // No such line means that the reply did find its request, although there was nothing to call.
  EXPECT_FALSE(log_.Contains("driven command"));
}

TEST_F(IPCPackageTest, BadBodiesAreDroppedQuietly) {
  std::vector<std::string> replies;
  Request("lumora_a", &replies);
  // The empty text becomes a bare header with length 0. The bodies without a string command carry
  // the pending id, and so does the string given as data, so a reader that took the id without
  // checking the rest would answer the request.
  const char* bodies[] = {
      "",
      "not json",
      "[1]",
      "{\"data\":{\"ac_id\":\"10001\"}}",
      "{\"command\":5,\"data\":{\"ac_id\":\"10001\"}}",
      "{\"command\":\"lumora_a\",\"data\":\"10001\"}",
      "{\"command\":\"lumora_didLogout\"}",
  };
  for (const char* body : bodies)
    ReceiveBody(body);
  EXPECT_TRUE(replies.empty());
  EXPECT_TRUE(delegate_.notifications().empty());
  EXPECT_FALSE(log_.Contains("driven command"));
  EXPECT_EQ(1u, package_.pending_request_count_for_testing());
  EXPECT_TRUE(log_.Contains("[IPC] HandleReceivedData:0"));
}

TEST_F(IPCPackageTest, PushedCommandsBecomeNotificationsOnTheUIThread) {
  // The name goes on after lumora_didLogout and still counts as a logout, because such names are
  // compared by their beginning. The id 0 belongs to no request.
  ReceiveBody("{\"command\":\"lumora_didLogoutNow\",\"data\":{\"ac_id\":\"0\"}}");
  ReceiveBody(
      "{\"command\":\"lumora_didRefreshAvatar\",\"data\":{\"data\":{\"vid\":\"8444249301320682\","
      "\"imagePath\":\"/a.png\",\"smallImagePath\":\"/s.png\"}}}");
  ReceiveBody(
      "{\"command\":\"lumora_didRefreshAvatar\",\"data\":{\"data\":{\"vid\":8444249301320682,"
      "\"imagePath\":7}}}");
  ReceiveBody("{\"command\":\"lumora_didRefreshAvatar\",\"data\":{}}");
  ReceiveBody(
      "{\"command\":\"lumora_zuv_invoke\",\"data\":{\"data\":{\"command\":\"mute\",\"args\":"
      "{\"vid\":\"1\",\"on\":true,\"k\":\"first\",\"k\":\"last\",\"k\":2}}}}");
  // Without args an invoke gives no notification, unlike an avatar push, which gives one even when
  // its data is empty.
  ReceiveBody("{\"command\":\"lumora_zuv_invoke\",\"data\":{\"data\":{\"command\":\"mute\"}}}");
  ReceiveBody("{\"command\":\"lumora_didLogin\",\"data\":{}}");
  ReceiveBody("{\"command\":\"lumora_other\",\"data\":{}}");

  auto seen = delegate_.notifications();
  // One logout, three avatar updates and one invoke. The invoke without args, lumora_didLogin and
  // the unknown command add nothing.
  ASSERT_EQ(5u, seen.size());
  for (const auto& notification : seen) {
    EXPECT_TRUE(notification.on_ui_thread);
    // The source is the address of the package, which lets an observer tell one package from
    // another.
    EXPECT_EQ(&package_, notification.source);
  }
  EXPECT_EQ(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, seen[0].type);
  EXPECT_EQ(NOTIFICATION_USERINFO_UPDATED, seen[1].type);
  // The value needs more than 32 bits, so it also shows that the id is not cut short on the way.
  EXPECT_EQ(8444249301320682ull, seen[1].avatar.vid);
  EXPECT_EQ("/a.png", seen[1].avatar.imagePath);
  EXPECT_EQ("/s.png", seen[1].avatar.smallImagePath);
  // A vid given as a number, and paths of other types, read as empty.
  EXPECT_EQ(0ull, seen[2].avatar.vid);
  EXPECT_EQ("", seen[2].avatar.imagePath);
  EXPECT_EQ(NOTIFICATION_USERINFO_UPDATED, seen[3].type);
  EXPECT_EQ(0ull, seen[3].avatar.vid);
  EXPECT_EQ(NOTIFICATION_MAIN_CLIENT_INVOKE, seen[4].type);
  EXPECT_EQ("mute", seen[4].invoke.command);
  // Values that are not strings read as empty, as true does for "on". For a repeated key the last
  // string wins: "last" replaces "first", and the number 2 behind it does not replace "last".
  const std::map<std::string, std::string> args = {{"vid", "1"}, {"on", ""}, {"k", "last"}};
  EXPECT_EQ(args, seen[4].invoke.args);
  EXPECT_TRUE(log_.Contains("driven command==lumora_didLogin"));
}

TEST_F(IPCPackageTest, DrivenCommandNames) {
  // A name passes when it begins with a known command, so lumora_didLogoutX does and
  // lumora_didLogi, one letter short, does not. lumora_zuv_invoke is refused here even though the
  // package turns it into a notification.
  EXPECT_TRUE(package_.IsValidDrivenCommand("lumora_didLogin"));
  EXPECT_TRUE(package_.IsValidDrivenCommand("lumora_didLogoutX"));
  EXPECT_TRUE(package_.IsValidDrivenCommand("lumora_didRefreshAvatar"));
  EXPECT_FALSE(package_.IsValidDrivenCommand("lumora_zuv_invoke"));
  EXPECT_FALSE(package_.IsValidDrivenCommand("lumora_didLogi"));
}

TEST_F(IPCPackageTest, EmptyChunkChangesNothingAndPartsWait) {
  std::vector<std::string> replies;
  Request("lumora_a", &replies);
  const std::string bytes =
      ipc::EncodePackage("{\"command\":\"lumora_a\",\"data\":{\"ac_id\":\"10001\"}}");
  // Stops one byte short of a full header, so not even the length may be acted on yet.
  Receive(bytes.substr(0, 4));
  Receive(std::string());
  // The header's zero byte and the first nine bytes of the body. The fifth byte of this chunk is
  // 'o' and not zero, so StartsWithPackage does not take it for a new package.
  Receive(bytes.substr(4, 10));
  EXPECT_TRUE(replies.empty());
  EXPECT_TRUE(log_.Contains("GetOneReceivePackage NO more package"));
  Receive(bytes.substr(14));
  EXPECT_EQ(1u, replies.size());
}

TEST(IPCPackageMemoryTest, StaysFlatOverManyRequests) {
  // The level is global to the process, so it is put back before the checks below, where a failure
  // could otherwise leave it changed for later tests.
  const logging::LogSeverity previous_level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_ERROR);  // keep log lines out of the count
  TestIPCDelegate delegate;
  IPCPackage package(&delegate);
  // One request and its reply, as a caller and the main client make them.
  auto round_trip = [&package](int i) {
    auto data = package.CreateNewRequestJSONData();
    data->AddMember("vid", "8444249301320682");
    auto contacts = package.CreateNewRequestJSONArray();
    contacts->AddMember(std::string("8444249301320683"));
    data->AddMember("contacts", std::shared_ptr<lumora::json::JsonValue>(contacts));
    auto request = package.CreateNewRequestJSONCommand("lumora_getContactsInfo", data,
                                                       IPCReplyCallback());
    // The size of this text goes into the reply's number n, so the serialized request is really
    // used, and n changes from round to round.
    const std::string body = package.Serialize(request);
    const std::string ac_id = (*request).value()["data"]["ac_id"].GetString();
    package.HandleReceivedData(ipc::EncodePackage(
        "{\"command\":\"lumora_getContactsInfo\",\"data\":{\"ac_id\":\"" + ac_id +
        "\",\"n\":" + std::to_string(i + static_cast<int>(body.size())) + "}}"));
  };
  // Warm-up rounds: containers and the allocator's own caches reach their working size before the
  // first reading, so that growth is not taken for a leak.
  for (int i = 0; i < 1000; ++i)
    round_trip(i);
  const size_t before = HeapBytesInUse();
  constexpr int kRequests = 20000;
  for (int i = 0; i < kRequests; ++i)
    round_trip(i);
  const size_t after = HeapBytesInUse();
  logging::SetMinLogLevel(previous_level);
  // Checked first in meaning: requests left pending would hold memory of their own and explain a
  // growth.
  EXPECT_EQ(0u, package.pending_request_count_for_testing());
  // A pool kept for the whole run grows by about a kilobyte a request.
  EXPECT_LT(after, before + 256 * 1024) << "grew by " << (after - before) << " bytes over "
                                        << kRequests << " requests";
}

}  // namespace
