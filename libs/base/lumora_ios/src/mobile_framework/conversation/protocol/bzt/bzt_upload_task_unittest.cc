#include "conversation/protocol/bzt/bzt_upload_task.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/md5.h"
#include "conversation/protocol/bzt/bzt_upload_piece_task.h"
#include "conversation/protocol/bzt/upload_stand_ins_test_util.h"
#include "gtest/gtest.h"
#include "network/curl_connection.h"
#include "network/network_context.h"
#include "protocol/httpdns/chttp_dns_resolver.h"
#include "protocol/httpdns/httpdns_standin_test_util.h"

namespace conversation {
namespace protocol {
namespace {

using network::test::PumpUntil;
using test::PatternBytes;
using test::ReadWhole;

struct BztUploadTaskOutcome {
  int results = 0;
  int32_t code = -1;
  std::string file_id;
  std::string md5;
  uint64_t last_done = 0;
};

class BztUploadTaskTest : public test::UploadStandInsTest {
 protected:
  scoped_refptr<BztUploadTask> Upload(const std::string& path, bool encrypt, BztUploadTaskOutcome* outcome) {
    scoped_refptr<BztUploadTask> task = Begin(path, encrypt, outcome);
    EXPECT_TRUE(PumpUntil([outcome] { return outcome->results > 0; }));
    EXPECT_EQ(1, outcome->results);
    return task;
  }

  // Starts an upload and returns at once.
  scoped_refptr<BztUploadTask> Begin(const std::string& path, bool encrypt, BztUploadTaskOutcome* outcome) {
    scoped_refptr<BztUploadTask> task = new BztUploadTask(
        session_, base::FilePath(path), std::string(), dispatcher_,
        base::Bind(
            [](BztUploadTaskOutcome* o, int32_t code, const std::string& id, const std::string& md5) {
              ++o->results;
              o->code = code;
              o->file_id = id;
              o->md5 = md5;
            },
            outcome),
        base::Bind([](BztUploadTaskOutcome* o, const std::string&, uint64_t done,
                      uint64_t) { o->last_done = done; },
                   outcome),
        false);
    task->set_use_store(true);
    task->set_aes_encrypt(encrypt);
    task->Start();
    return task;
  }

  // The offsets of the pieces the stand-in received, in order.
  std::vector<int64_t> Offsets(bool* all_tls) {
    std::vector<int64_t> offsets;
    *all_tls = true;
    for (const Seen& seen : Requests()) {
      if (seen.path.rfind("/bzt_handler/", 0) != 0)
        continue;
      offsets.push_back(seen.offset);
      *all_tls = *all_tls && seen.tls;
    }
    return offsets;
  }

  // The one whole file the stand-in stored.
  std::string Stored() {
    base::FileEnumerator files(base::FilePath(root_).Append("uploads"), false,
                               base::FileEnumerator::FILES);
    std::string bytes;
    int count = 0;
    for (base::FilePath path = files.Next(); !path.empty(); path = files.Next()) {
      bytes = ReadWhole(path.value());
      ++count;
    }
    EXPECT_EQ(1, count);
    return bytes;
  }
};

constexpr int64_t kPiece = 131072;

// The server decides every offset after the first: it asks for the first
// piece again, then skips one, then wants the skipped one. The reply's
// use_https is false, and the pieces still go over TLS.
TEST_F(BztUploadTaskTest, ServerResendsAndSkips) {
  const std::string bytes = PatternBytes(3 * kPiece + 100, 3);
  const std::string path = Local("doc.txt", bytes);
  Control(R"({"piece_replies": [{"complete": 0, "next": 0}, {"complete": 0, "next": 262144}]})");
  BztUploadTaskOutcome outcome;
  scoped_refptr<BztUploadTask> task = Upload(path, false, &outcome);
  ASSERT_EQ(0, outcome.code);
  EXPECT_EQ(0u, outcome.file_id.find("mail-"));
  EXPECT_EQ(base::MD5String(bytes), outcome.md5);
  bool all_tls = false;
  const std::vector<int64_t> expected = {0, 0, 2 * kPiece, kPiece, 2 * kPiece, 3 * kPiece};
  EXPECT_EQ(expected, Offsets(&all_tls));
  EXPECT_TRUE(all_tls) << "pieces stay on HTTPS";
  EXPECT_EQ(2u, task->statistics().offset_moved);
  EXPECT_EQ(4u, task->statistics().piece_count);
  EXPECT_EQ(0, task->statistics().already_stored);
  EXPECT_TRUE(task->statistics().key_text.empty()) << "the upload key stays out of statistics";
  EXPECT_EQ(static_cast<uint64_t>(bytes.size()), outcome.last_done);
  EXPECT_TRUE(Stored() == bytes);
}

// A server that keeps asking for one offset, or for one beyond the file,
// ends the upload with an error instead of keeping the client busy.
TEST_F(BztUploadTaskTest, BadOffsetsEndTheUpload) {
  const std::string bytes = PatternBytes(2 * kPiece + 1, 4);
  const std::string path = Local("loop.bin", bytes);
  struct Case {
    const char* what;
    const char* control;
    uint64_t max_pieces;
  };
  const std::vector<Case> cases = {
      {"repeats offset 0", R"({"reset": true, "piece_repeat": 0})",
       2 * 3 + BztUploadTask::kExtraPieces},
      {"asks beyond the end",
       R"({"reset": true, "piece_replies": [{"complete": 0, "next": 262146}]})", 1},
      {"asks for the end exactly, then says complete",
       R"({"reset": true, "piece_replies": [{"complete": 0, "next": 262145}, {"complete": 1, "next": 0}]})",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(c.control);
    BztUploadTaskOutcome outcome;
    scoped_refptr<BztUploadTask> task = Upload(path, false, &outcome);
    if (c.max_pieces == 2) {
      EXPECT_EQ(0, outcome.code) << "an offset equal to the size sends an empty piece";
      bool all_tls = false;
      const std::vector<int64_t> expected = {0, 2 * kPiece + 1};
      EXPECT_EQ(expected, Offsets(&all_tls));
    } else {
      EXPECT_EQ(1, outcome.code);
      EXPECT_EQ(c.max_pieces, task->pieces_sent());
    }
  }
}

// The piece's own reply checks, on the road an upload takes: a reply that
// does not carry the server's verdict ends the upload, its statistics
// saying which check failed; a verdict counts whatever the HTTP status.
TEST_F(BztUploadTaskTest, PieceRepliesAreCheckedAsTheyArrive) {
  const std::string path = Local("one_piece.txt", PatternBytes(1000, 8));
  const std::string good_head = "abcd9876" "00000000" "00000000" "00000009";
  const std::string verdict = "02" "00000000" "00000000";  // flag 2: complete
  struct Case {
    const char* what;
    std::string raw;  // hex
    int status;
    int32_t code;
    int32_t piece_result;
  };
  const std::vector<Case> cases = {
      {"shorter than a head", good_head.substr(0, 30), 200, 1, 1000},
      {"another magic", "abcd9877" + good_head.substr(8) + verdict, 200, 1, 1001},
      {"the request's command echoed", "abcd9876" "000003ef" "00000000" "00000009" + verdict, 200,
       1, 1001},
      {"one byte less than the head announces", good_head + verdict.substr(0, 16), 200, 1, 1002},
      {"a package of 8 bytes", "abcd9876" "00000000" "00000000" "00000008" + verdict.substr(0, 16),
       200, 1, 1003},
      {"exactly head and package, flag 2", good_head + verdict, 200, 0, 1},
      {"a verdict under status 500", good_head + verdict + "ffff", 500, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(R"({"reset": true, "piece_replies": [{"raw": ")" + c.raw + R"(", "status": )" +
            std::to_string(c.status) + "}]}");
    BztUploadTaskOutcome outcome;
    scoped_refptr<BztUploadTask> task = Upload(path, false, &outcome);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_EQ(c.piece_result, task->statistics().piece_result);
    EXPECT_EQ(c.status, task->statistics().http_status);
    EXPECT_EQ(0, task->statistics().already_stored);
    EXPECT_EQ(1u, task->pieces_sent());
  }
}

TEST_F(BztUploadTaskTest, CreateFileRefusalsAndStoredFiles) {
  const std::string path = Local("refused.txt", PatternBytes(1000, 5));
  struct Case {
    int errcode;
    int32_t code;
  };
  for (const Case& c : std::vector<Case>{{-4200001, 401}, {-4200010, 402}, {-4200011, 403}, {-7, 1}}) {
    SCOPED_TRACE(c.errcode);
    ASSERT_TRUE(server_.AddFaults(
        "bzt_create_file",
        R"([{"result": {"errCode": )" + std::to_string(c.errcode) + R"(, "message": "no"}}])"));
    BztUploadTaskOutcome outcome;
    Upload(path, false, &outcome);
    EXPECT_EQ(c.code, outcome.code);
  }
  ASSERT_TRUE(server_.ControlHandler("bzt_create_file", R"({"file_exists": true})"));
  BztUploadTaskOutcome stored;
  scoped_refptr<BztUploadTask> task = Upload(path, false, &stored);
  EXPECT_EQ(0, stored.code);
  EXPECT_EQ(1, task->statistics().already_stored);
  bool all_tls = false;
  EXPECT_TRUE(Offsets(&all_tls).empty());
}

// An enciphered upload sends the cipher text (its MD5 and size); pictures
// and files without an extension go as they are.
TEST_F(BztUploadTaskTest, EncipheringFollowsTheExtension) {
  struct Case {
    const char* name;
    bool enciphered;
  };
  uint32_t seed = 40;
  for (const Case& c : std::vector<Case>{{"a.txt", true}, {"b.PNG", false}, {"c.pcx", false},
                                         {"noext", false}}) {
    SCOPED_TRACE(c.name);
    Control(R"({"reset": true})");
    base::DeleteFile(base::FilePath(root_).Append("uploads"), true);
    const std::string bytes = PatternBytes(200000, ++seed);
    BztUploadTaskOutcome outcome;
    scoped_refptr<BztUploadTask> task = Upload(Local(c.name, bytes), true, &outcome);
    ASSERT_EQ(0, outcome.code);
    EXPECT_EQ(c.enciphered, task->aes_encrypt());
    const std::string stored = Stored();
    if (c.enciphered) {
      EXPECT_EQ((bytes.size() / 16 + 1) * 16, stored.size());
      EXPECT_EQ(base::MD5String(stored), outcome.md5);
    } else {
      EXPECT_TRUE(stored == bytes);
    }
  }
}

// The stop lands while the stand-in holds the answer of the piece in
// flight. The upload ends inside the stop: its caller hears one failure
// before any transfer has its turn again, and once the upload and the
// dispatcher of its CGI are let go, no request, connection or kept
// dispatcher of theirs is left, though the stand-in still holds the piece.
TEST_F(BztUploadTaskTest, AStopEndsTheUploadInsideTheStop) {
  const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
  const int64_t live_connections = network::CurlConnection::LiveCountForTesting();
  Control(R"({"hold_parts": true})");
  BztUploadTaskOutcome outcome;
  scoped_refptr<BztUploadTask> task =
      Begin(Local("held.bin", PatternBytes(3 * kPiece, 21)), false, &outcome);
  ASSERT_TRUE(PumpUntil([&] {
    for (const Seen& seen : Requests()) {
      if (seen.path.rfind("/bzt_handler/", 0) == 0 && seen.status == 0)
        return true;
    }
    return outcome.results > 0;
  }));
  ASSERT_EQ(0, outcome.results) << "the upload ended before it could be stopped";

  task->Cancel();
  // The stop and what it posts; no transfer's turn comes meanwhile.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, outcome.results) << "the stop did not end the upload";
  EXPECT_EQ(1, outcome.code);
  EXPECT_EQ(1u, task->pieces_sent());

  task = nullptr;
  dispatcher_ = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    return ProtocolTask::LiveCountForTesting() == live_tasks &&
           network::CurlConnection::LiveCountForTesting() == live_connections &&
           network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0;
  })) << "tasks " << ProtocolTask::LiveCountForTesting() - live_tasks << ", connections "
      << network::CurlConnection::LiveCountForTesting() - live_connections << ", kept dispatchers "
      << network::HttpCgiTaskDispatcher::HeldByRequestsForTesting();
  EXPECT_EQ(1, outcome.results);
  Control(R"({"release": true})");
}

// The process's resolver is the HTTP DNS stand-in's, on an IPv6-only
// machine without a NAT64 gateway (so IPv4 answers stay as they are).
class BztUploadPieceIpv6Test : public test::UploadStandInsTest {
 protected:
  void SetUp() override {
    UploadStandInsTest::SetUp();
    if (HasFatalFailure())
      return;
    stack_ = std::make_unique<network::test::FakeLocalIPStack>(ELocalIPStack_IPv6, false);
    ASSERT_TRUE(dns_.Start(&authority_)) << "the HTTP DNS stand-in did not start: " << dns_.error();
    auto settings = std::make_shared<network::HttpDnsSettings>(*dns_.Settings());
    settings->mail_host.clear();
    settings->call_short_link_host.clear();
    settings->call_long_link_host.clear();
    network::InstallHttpDnsSettings(settings);
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
    // Held, as the program holds it: the answers stay in this one.
    resolver_ = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  }
  void TearDown() override {
    resolver_ = nullptr;
    base::RunLoop().RunUntilIdle();
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
    network::InstallHttpDnsSettings(nullptr);
    stack_.reset();
    UploadStandInsTest::TearDown();
  }

  // Sends one piece that is the whole file to |address|; its result.
  int32_t SendPiece(const std::string& address) {
    auto piece = std::make_shared<lumora::bzt_protocol::BztUploadRequestPackage>();
    piece->upload_key = "v6-" + address;
    piece->file_sha1 = std::string(20, '\x11');
    piece->data = "the whole file";
    piece->file_size = piece->data.size();
    piece->upload_ip = address;
    piece->use_https = true;
    int32_t result = -1;
    scoped_refptr<BztUploadPieceTask> task = new BztUploadPieceTask(
        piece, new network::HttpCgiTaskDispatcher(false, "bzt_upload_piece_task", false, 1),
        base::Bind([](int32_t* out, int32_t code, int64_t) { *out = code; }, &result),
        BztUploadPieceTask::ProgressCallback());
    task->Start();
    EXPECT_TRUE(PumpUntil([&] { return result != -1; }));
    return result;
  }

  int QueriesFor(const std::string& name) {
    int count = 0;
    for (const HttpDnsStandIn::Request& request : dns_.Queries())
      count += request.name == name;
    return count;
  }

  content::NotificationServiceImpl bus_;
  std::unique_ptr<network::test::FakeLocalIPStack> stack_;
  HttpDnsStandIn dns_;
  scoped_refptr<HttpDnsResolver> resolver_;
};

// A host name is resolved through HTTP DNS before the first piece goes,
// and the piece reaches the answer; an address literal goes at once.
TEST_F(BztUploadPieceIpv6Test, AHostNameIsResolvedBeforeThePieceGoes) {
  const std::string port = std::to_string(tls_port_);
  dns_.SetAnswer(network::test::kTestHostName, {"127.0.0.1"}, {}, 600);
  EXPECT_EQ(1, SendPiece("127.0.0.1:" + port)) << "an address literal";
  EXPECT_EQ(0, QueriesFor("127.0.0.1"));
  EXPECT_EQ(0, QueriesFor(network::test::kTestHostName));

  EXPECT_EQ(1, SendPiece(std::string(network::test::kTestHostName) + ":" + port))
      << "the first piece to a name reaches the address HTTP DNS gave";
  EXPECT_GE(QueriesFor(network::test::kTestHostName), 1);
  int pieces = 0;
  for (const Seen& seen : Requests())
    pieces += seen.path.rfind("/bzt_handler/", 0) == 0 && seen.address == "127.0.0.1";
  EXPECT_EQ(2, pieces);
}

}  // namespace
}  // namespace protocol
}  // namespace conversation
