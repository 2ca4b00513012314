#include "conversation/protocol/bigcdn/bigcdn_upload_task.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fstream>

#include "base/bind.h"
#include "base/md5.h"
#include "base/files/file_util.h"
#include "conversation/protocol/bzt/bzt_download_task.h"
#include "conversation/protocol/bzt/upload_stand_ins_test_util.h"
#include "gtest/gtest.h"
#include "network/curl_connection.h"
#include "network/network_context.h"
#include "protocol/protobuf_src/osslog_report.pb.h"

namespace conversation {
namespace protocol {
namespace {

using network::test::PumpUntil;
using test::PatternBytes;
using test::ReadWhole;

struct UploadOutcome {
  int results = 0;
  int32_t code = -1;
  std::string file_id;
  std::string md5;
  uint64_t last_uploaded = 0;
  uint64_t total = 0;
};

class BigCdnUploadTest : public test::UploadStandInsTest {
 protected:
  scoped_refptr<BigCdnUploadTask> Upload(const std::string& path,
                                         bool encrypt,
                                         UploadOutcome* outcome) {
    scoped_refptr<BigCdnUploadTask> task = new BigCdnUploadTask(
        session_, base::FilePath(path), std::string(), dispatcher_,
        base::Bind(
            [](UploadOutcome* o, int32_t code, const std::string& id, const std::string& md5) {
              ++o->results;
              o->code = code;
              o->file_id = id;
              o->md5 = md5;
            },
            outcome),
        base::Bind(
            [](UploadOutcome* o, const std::string&, uint64_t uploaded, uint64_t total) {
              o->last_uploaded = uploaded;
              o->total = total;
            },
            outcome));
    task->set_aes_encrypt(encrypt);
    task->Start();
    EXPECT_TRUE(PumpUntil([outcome] { return outcome->results > 0; }));
    EXPECT_EQ(1, outcome->results);
    return task;
  }

  // Downloads a service file id through "get_bzt_download_url" and the
  // plain port of the transfer stand-in.
  std::string Download(const std::string& file_id) {
    const std::string target =
        dir_.GetPath().Append("profile").Append("qdxfiledownload").Append("got").value();
    EXPECT_TRUE(base::CreateDirectory(base::FilePath(target).DirName()));
    base::DeleteFile(base::FilePath(target), false);
    int results = 0;
    int32_t code = -1;
    scoped_refptr<BztDownloadTask> task = new BztDownloadTask(
        session_, file_id, 0, std::string(), base::FilePath(target), dispatcher_,
        base::Bind(
            [](int* n, int32_t* c, int32_t result, const std::string&) {
              ++*n;
              *c = result;
            },
            &results, &code),
        BztDownloadTask::ProgressCallback());
    task->Start();
    EXPECT_TRUE(PumpUntil([&] { return results > 0; }));
    EXPECT_EQ(0, code);
    return ReadWhole(target);
  }

  std::vector<int> PartsSent() {
    std::vector<int> parts;
    for (const Seen& seen : Requests()) {
      if (seen.path == "/uploadpart")
        parts.push_back(seen.part);
    }
    return parts;
  }
};

// Whole files through the stand-ins and back: the CDN copy is the file
// (or its cipher text), the service's download gives the file again, and
// the stored upload id is gone after the conversion.
TEST_F(BigCdnUploadTest, UploadAndDownloadByteForByte) {
  struct Case {
    const char* name;
    size_t size;
    bool encrypt;
    bool enciphered;  // what the upload should do
  };
  const std::vector<Case> cases = {
      {"big.bin", 20 * 1048576 + 7, false, false},
      {"notes.txt", 1500000, true, true},
      {"photo.PNG", 70000, true, false},
      {"noext", 1000, true, false},
      {"empty.txt", 0, true, false},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = PatternBytes(c.size, ++seed);
    const std::string path = Local(c.name, bytes);
    UploadOutcome outcome;
    scoped_refptr<BigCdnUploadTask> task = Upload(path, c.encrypt, &outcome);
    ASSERT_EQ(0, outcome.code) << "upload error " << task->upload_error();
    ASSERT_EQ(0u, outcome.file_id.find("qdx-cdn-"));
    EXPECT_EQ(c.enciphered, !task->aes_key_text().empty());
    const std::string cdn_copy = ReadWhole(root_ + "/" + outcome.file_id.substr(4));
    EXPECT_EQ(base::MD5String(cdn_copy), outcome.md5) << "the MD5 of the bytes uploaded";
    if (c.enciphered) {
      EXPECT_EQ((c.size / 16 + 1) * 16, cdn_copy.size());
      EXPECT_FALSE(cdn_copy == bytes);
      EXPECT_FALSE(base::PathExists(task->encrypted_copy())) << "the copy is removed";
    } else {
      EXPECT_TRUE(cdn_copy == bytes);
    }
    const std::string got = Download(outcome.file_id);
    EXPECT_EQ(bytes.size(), got.size());
    EXPECT_TRUE(got == bytes) << "the downloaded file differs";
    EXPECT_EQ("", NetworkContextImpl::GetInstance()->GetValue(
                      BigCdnUploadTask::UploadIdKey(std::string())))
        << "no id stored under an empty digest";
  }
}

// A part refused once leaves the upload id stored; the next upload of the
// same bytes sends it, gets the parts held and sends only the rest; after
// the conversion the id is gone, and a third upload finds the file whole.
TEST_F(BigCdnUploadTest, UploadIdResumesAndIsDeletedAfterFinish) {
  const std::string bytes = PatternBytes(3 * 1048576 + 5, 77);
  const std::string path = Local("resume.bin", bytes);
  Control(R"({"route_faults": {"127.0.0.2": {"uploadpart": {"retcode": 7, "part": 2}},
                               "127.0.0.3": {"uploadpart": {"retcode": 7, "part": 2}}}})");
  UploadOutcome first;
  scoped_refptr<BigCdnUploadTask> failed = Upload(path, false, &first);
  EXPECT_EQ(1, first.code);
  EXPECT_EQ(7, failed->upload_error());
  EXPECT_EQ(7, failed->statistics()->svrerr());
  std::string sha1;
  {
    std::ifstream in(path, std::ios::binary);
    lumora::bigcdn_protocol::BigCdnBlockTables tables;
    ASSERT_TRUE(lumora::bigcdn_protocol::ComputeBlockSha(in, bytes.size(), &tables));
    sha1 = tables.file_sha1;
  }
  const std::string key = BigCdnUploadTask::UploadIdKey(sha1);
  const std::string stored = NetworkContextImpl::GetInstance()->GetValue(key);
  EXPECT_FALSE(stored.empty()) << "the upload id is kept for a later upload";
  // Part 1 went out beside part 2; wait until the stand-in has it.
  ASSERT_TRUE(PumpUntil([&] {
    for (const Seen& seen : Requests()) {
      if (seen.path == "/uploadpart" && seen.part == 1 && seen.status == 200)
        return true;
    }
    return false;
  }));
  Control(R"({"reset": true})");
  UploadOutcome second;
  Upload(path, false, &second);
  ASSERT_EQ(0, second.code);
  std::set<int> held;
  std::set<int> resent;
  for (const Seen& seen : Requests()) {
    if (seen.path == "/uploadinit")
      held.insert(seen.held.begin(), seen.held.end());
    if (seen.path == "/uploadpart")
      resent.insert(seen.part);
  }
  EXPECT_EQ(1u, held.count(1)) << "part 1 was kept";
  EXPECT_EQ(0u, held.count(2)) << "the refused part was not";
  for (int part : {1, 2, 3})
    EXPECT_NE(held.count(part), resent.count(part)) << "part " << part << " sent once in all";
  EXPECT_EQ("", NetworkContextImpl::GetInstance()->GetValue(key)) << "deleted after the finish";
  EXPECT_TRUE(ReadWhole(root_ + "/" + second.file_id.substr(4)) == bytes);

  Control(R"({"reset": true})");
  UploadOutcome third;
  scoped_refptr<BigCdnUploadTask> hit = Upload(path, false, &third);
  EXPECT_EQ(0, third.code);
  EXPECT_EQ(second.file_id, third.file_id);
  EXPECT_TRUE(PartsSent().empty());
  EXPECT_EQ(2, hit->statistics()->hit_type());
  EXPECT_EQ(0, hit->statistics()->step());
}

// The first two parts go out together; the second is refused while the
// stand-in holds the first. The upload fails with the refusal and takes
// the part still in flight with it: by the time its caller hears, only the
// upload itself is alive, and once it and the dispatcher of its CGIs are
// let go, no request, connection or kept dispatcher is left, though the
// stand-in still holds the first part.
TEST_F(BigCdnUploadTest, APartFailingBesideOneInFlightLeavesNothingAlive) {
  const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
  const int64_t live_connections = network::CurlConnection::LiveCountForTesting();
  auto counts = [&] {
    return "tasks " + std::to_string(ProtocolTask::LiveCountForTesting() - live_tasks) +
           ", connections " +
           std::to_string(network::CurlConnection::LiveCountForTesting() - live_connections) +
           ", kept dispatchers " +
           std::to_string(network::HttpCgiTaskDispatcher::HeldByRequestsForTesting());
  };
  // Refused on every address, the host name's included: a route that
  // times out on a busy machine does not change the outcome.
  Control(R"({"hold_part": 1, "route_faults": {
                "127.0.0.1": {"uploadpart": {"retcode": 7, "part": 2}},
                "127.0.0.2": {"uploadpart": {"retcode": 7, "part": 2}},
                "127.0.0.3": {"uploadpart": {"retcode": 7, "part": 2}}}})");
  const std::string path = Local("beside.bin", PatternBytes(3 * 1048576 + 5, 31));
  UploadOutcome outcome;
  scoped_refptr<BigCdnUploadTask> task = Upload(path, false, &outcome);
  EXPECT_EQ(1, outcome.code);
  EXPECT_EQ(7, task->upload_error());
  const std::vector<int> parts = PartsSent();
  EXPECT_EQ(1, std::count(parts.begin(), parts.end(), 2)) << "part 2 was sent once";
  for (const Seen& seen : Requests()) {
    EXPECT_FALSE(seen.path == "/uploadpart" && seen.part == 1 && seen.status != 0)
        << "part 1 was answered";
    EXPECT_NE("/uploadfinish", seen.path);
  }

  // At once: the stand-in holds part 1 far longer than the transfer's own
  // time-out, which would end it in the end anyway.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(live_tasks + 1, ProtocolTask::LiveCountForTesting())
      << "beside the upload: " << counts();
  EXPECT_EQ(0u, network::HttpCgiTaskDispatcher::HeldByRequestsForTesting());
  task = nullptr;
  dispatcher_ = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    return ProtocolTask::LiveCountForTesting() == live_tasks &&
           network::CurlConnection::LiveCountForTesting() == live_connections &&
           network::HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0;
  })) << counts();
  EXPECT_EQ(1, outcome.results);
  Control(R"({"release": true})");
}

// Faults of single routes: the upload moves on to the routes that answer,
// falls back to the host name, or fails with 10008 once none is left.
TEST_F(BigCdnUploadTest, PerRouteFailures) {
  struct Case {
    const char* what;
    const char* faults;
    const char* route;  // empty: the fixture's two front routes
    int32_t code;
    int32_t error;
    const char* ip;  // the route the upload ended on; "*" either
  };
  const std::vector<Case> cases = {
      {"handshake refused on .2", R"({"127.0.0.2": {"handshake": {"retcode": 1}}})", "", 0, 0,
       "127.0.0.3"},
      {"handshake of another seq on .3, .2 dropped",
       R"({"127.0.0.2": {"handshake": {"drop": true}}, "127.0.0.3": {"handshake": {"seq": 99}}})",
       "", 0, 0, ""},
      {"init 500 on .2", R"({"127.0.0.2": {"uploadinit": {"status": 500}}})", "", 0, 0,
       "127.0.0.3"},
      {"init 500 on both",
       R"({"127.0.0.2": {"uploadinit": {"status": 500}}, "127.0.0.3": {"uploadinit": {"status": 500}}})",
       "", 1, 10008, "*"},
      {"garbage handshakes, then a garbage init by host name",
       R"({"127.0.0.2": {"handshake": {"garbage": true}}, "127.0.0.3": {"handshake": {"garbage": true}},
           "127.0.0.1": {"uploadinit": {"garbage": true}}})",
       "", 1, 10009, ""},
      {"part retcode 7", R"({"127.0.0.2": {"uploadpart": {"retcode": 7}}, "127.0.0.3": {"uploadpart": {"retcode": 7}}})",
       "", 1, 7, "*"},
      {"only IPv6 routes on this host", "{}", R"({"front_v6": ["::1"], "domain": "localhost"})", 1,
       10008, "*"},
      {"no route at all", "{}", R"({"domain": "localhost"})", 1, 10008, "*"},
  };
  const std::string path = Local("routes.bin", PatternBytes(2 * 1048576 + 3, 5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control(std::string(R"({"reset": true, "forget": true, "route_faults": )") + c.faults + "}");
    if (*c.route) {
      ASSERT_TRUE(server_.ControlHandler("CMD_GET_BIGCDN_AUTHKEY",
                                         std::string(R"({"route": )") + c.route + "}"));
    }
    UploadOutcome outcome;
    scoped_refptr<BigCdnUploadTask> task = Upload(path, false, &outcome);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_EQ(c.error, task->upload_error());
    if (std::string(c.ip) != "*") {
      EXPECT_EQ(c.ip, task->selected_ip());
    }
    if (*c.route) {
      ASSERT_TRUE(server_.ControlHandler(
          "CMD_GET_BIGCDN_AUTHKEY",
          R"({"route": {"front": ["127.0.0.2", "127.0.0.3"], "domain": "localhost"}})"));
    }
  }
}

// Routes whose peers are slow to shake hands are live routes: on a loaded
// machine the upload stays on them instead of falling back to the host
// name. Both handshakes come 7 s late, past the product's own 5 s connect
// limit, which the fixture raises to the test's wait.
TEST_F(BigCdnUploadTest, SlowTlsHandshakesKeepTheirRoutes) {
  Control(R"({"reset": true, "forget": true, "tls_delay": {"127.0.0.2": 7, "127.0.0.3": 7}})");
  UploadOutcome outcome;
  scoped_refptr<BigCdnUploadTask> task =
      Upload(Local("slow.bin", PatternBytes(70000, 3)), false, &outcome);
  EXPECT_EQ(0, outcome.code) << "upload error " << task->upload_error();
  const std::set<std::string> routes = {"127.0.0.2", "127.0.0.3"};
  EXPECT_EQ(1u, routes.count(task->selected_ip())) << task->selected_ip();
  for (const Seen& seen : Requests()) {
    if (seen.path == "/uploadinit" || seen.path == "/uploadpart") {
      EXPECT_EQ(1u, routes.count(seen.address)) << seen.path << " by host name";
    }
  }
}

TEST_F(BigCdnUploadTest, AuthKeyAndConversionFailures) {
  const std::string path = Local("cgi.bin", PatternBytes(5000, 9));
  {
    SCOPED_TRACE("no appid");
    ASSERT_TRUE(server_.ControlHandler("CMD_GET_BIGCDN_AUTHKEY", R"({"appid": ""})"));
    UploadOutcome outcome;
    EXPECT_EQ(10007, Upload(path, false, &outcome)->upload_error());
    EXPECT_EQ(1, outcome.code);
    ASSERT_TRUE(server_.ControlHandler("CMD_GET_BIGCDN_AUTHKEY", R"({"appid": "app-1"})"));
  }
  {
    SCOPED_TRACE("conversion refused");
    ASSERT_TRUE(server_.AddFaults("CMD_COVERT_CDNFILEID_2_QDXFILEID",
                                  R"([{"result": {"errCode": -5, "message": "no"}}])"));
    UploadOutcome outcome;
    Upload(path, false, &outcome);
    EXPECT_NE(0, outcome.code);
    EXPECT_TRUE(outcome.file_id.empty());
  }
  {
    SCOPED_TRACE("missing file");
    UploadOutcome outcome;
    EXPECT_EQ(BigCdnUploadTask::kErrorFileMissing,
              Upload(path + ".gone", false, &outcome)->upload_error());
  }
}

// Pictures, and files without an extension, are never enciphered.
TEST(BigCdnPictureTest, ExtensionsAreMatchedWhole) {
  for (const char* picture : {".jpg", ".JPG", ".png", ".pcx", ".ai", ".jpeg", ".tiff", ""})
    EXPECT_TRUE(IsPictureExtension(picture)) << picture;
  for (const char* other : {".", ".txt", ".pn", ".jp", ".a", ";", ".png;", ".docx", ".peg"})
    EXPECT_FALSE(IsPictureExtension(other)) << other;
}

TEST(BigCdnRandomTest, KeysAndNamesDifferEveryTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string value = RandomHex16Upper();
    ASSERT_EQ(32u, value.size());
    EXPECT_EQ(std::string::npos, value.find_first_not_of("0123456789ABCDEF"));
    EXPECT_TRUE(seen.insert(value).second);
  }
}

}  // namespace
}  // namespace protocol
}  // namespace conversation

#include "conversation/protocol/bigcdn/transfer_settings.h"

namespace conversation {
namespace protocol {
namespace {

TEST(TransferSettingsTest, PortIsOptionalAndChecked) {
  struct Case {
    const char* json;
    bool ok;
    uint16_t port;
  };
  const std::vector<Case> cases = {
      {R"({})", true, 443},
      {R"({"bigcdn_port": 8443, "transfer_server_host": "127.0.0.6:1"})", true, 8443},
      {R"({"bigcdn_port": 0})", false, 0},
      {R"({"bigcdn_port": 65536})", false, 0},
      {R"({"bigcdn_port": "443"})", false, 0},
      {R"([443])", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TransferSettings settings;
    settings.bigcdn_port = 1;
    std::string error;
    EXPECT_EQ(c.ok, ParseTransferSettings(c.json, &settings, &error));
    EXPECT_EQ(c.ok ? c.port : 1, settings.bigcdn_port);
    EXPECT_EQ(c.ok, error.empty());
  }
}

}  // namespace
}  // namespace protocol
}  // namespace conversation
