/*
 * Pins the piece upload format byte by byte and checks the code around it: hex decoding, the
 * upload configuration, statistics lines, the host header option and the download path test.
 * Binary results are compared as hex text, and rules with many edge cases run as tables in a loop.
 * The expected strings are written out by hand instead of being computed, so a change in field
 * order, width or divisor shows up as a failure.
 */
#include "conversation/protocol/bzt/bzt_packages.h"

#include <string>
#include <vector>

#include "conversation/protocol/bzt/bzt_cgi.pb.h"
#include "conversation/protocol/bzt/bzt_download_statistics.h"
#include "conversation/protocol/bzt/bzt_download_task.h"
#include "conversation/protocol/bzt/bzt_download_url_task.h"
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "gtest/gtest.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace {

using namespace lumora::bzt_protocol;

// Raw bytes hold zeros and unprintable values; hex keeps a failed comparison readable.
std::string Hex(const std::string& bytes) {
  return HexEncodeLowerBytes(bytes);
}

TEST(BztPackagesTest, PieceRequestBytes) {
  BztUploadRequestPackage piece;
  piece.upload_key = "K1";
  piece.file_sha1 = std::string(20, '\x5a');
  piece.file_size = 0x100000005ull;  // above 2^32: shows the 2^32 - 1 divisor
  piece.offset = 0x10;
  piece.data = "xyz";
  piece.upload_ip = "10.0.0.1";  // steers the connection, not on the wire
  const std::string wire = BuildPieceRequest(piece);
  // 0002 and 0014 are the lengths 2 and 20. The size is 1 * 0xFFFFFFFF + 6, so its low part is
  // 00000006 and its high part, after the data length 00000003, is 00000001. The offset 0x10 fits
  // in the low part and leaves 0 for the high one.
  const std::string body = "0002" + Hex("K1") + "0014" + Hex(std::string(20, '\x5a')) +
                           "00000006" + "00000010" + "00000003" + "00000001" + "00000000" +
                           Hex("xyz");
  // 3ef is command 1007. The body length 0x31 is 49: two length prefixes of 2, the key's 2, the
  // hash's 20, five words of 4 and 3 bytes of data.
  EXPECT_EQ("abcd9876000003ef00000000" + std::string("00000031") + body, Hex(wire));
  EXPECT_EQ(body, Hex(BztUploadRequestPackage::Serialize(
                      std::make_shared<BztUploadRequestPackage>(piece))));
}

TEST(BztPackagesTest, PieceReplies) {
  const std::string head = BztPackageHead::Make(0, 9);
  // Make() carries the command it is given; a reply's is 0.
  ASSERT_EQ("abcd98760000000000000000" + std::string("00000009"), Hex(head));
  std::shared_ptr<BztUploadResponsePackage> reply;
  // Flag 0, A = 0, B = 1: the offset wraps to 0xFFFFFFFF; bytes after the
  // ninth are ignored.
  ASSERT_TRUE(
      BztUploadResponsePackage::Parse(std::string("\0\0\0\0\0\0\0\0\1", 9) + "tail", &reply));
  EXPECT_EQ(0, reply->complete);
  EXPECT_EQ(0xFFFFFFFFull, reply->next_offset);
  // The flag 7 is reduced to 1, and the words 0x100 and 0x10 differ by 0xF0. The explicit length 9
  // is needed because the literal contains zeros, at which a plain conversion would stop.
  ASSERT_TRUE(BztUploadResponsePackage::Parse(std::string("\7\0\0\1\0\0\0\0\x10", 9), &reply));
  EXPECT_EQ(1, reply->complete);
  EXPECT_EQ(0xF0u, reply->next_offset);

  EXPECT_FALSE(BztUploadResponsePackage::Parse(std::string(8, '\0'), &reply));
  BztPackageHead unpacked;
  ASSERT_TRUE(BztPackageHead::Unpack(head, &unpacked));
  EXPECT_EQ(9u, unpacked.body_length);
  // An echo of the request's command does not unpack.
  EXPECT_FALSE(BztPackageHead::Unpack(BztPackageHead::Make(1007, 9), &unpacked));
  // Unpack wants the head alone, so even one byte of the body after it is refused.
  EXPECT_FALSE(BztPackageHead::Unpack(head + "x", &unpacked));
  EXPECT_EQ(0, BztPackageHead::Check(head.data(), head.size()));
  // The length is tested before the magic: a good head announced as 15 bytes gives -1, while 16
  // wrong bytes below give -2.
  EXPECT_EQ(-1, BztPackageHead::Check(head.data(), 15));
  EXPECT_EQ(-2, BztPackageHead::Check("0123456789abcdef", 16));
}

TEST(BztPackagesTest, HexDecodingAndUploadConfig) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // "abc" ends in a single digit, which becomes 0C; "zz" still yields one zero byte; "4z" yields
  // 04 and not 40. The explicit length keeps the leading zero byte of the second case.
  const std::vector<Case> cases = {
      {"", ""}, {"00ff7A", std::string("\x00\xff\x7a", 3)}, {"abc", "\xab\x0c"},
      {"zz", std::string(1, '\0')}, {"4z", "\x04"}};
  for (const Case& c : cases)
    EXPECT_EQ(Hex(c.bytes), Hex(HexDecodePairs(c.text))) << c.text;

  CPlx_Jvk::BztCreateFileRsp rsp;
  rsp.set_ip("10.1.1.1");
  rsp.set_key("a1b2");
  rsp.set_fid("ff");
  rsp.set_use_https(true);
  rsp.set_https_force_ip("10.2.2.2");
  // Differs from the -3 passed to Parse, which shows that result_code comes from the argument and
  // not from the reply.
  rsp.set_error_code(7);
  std::shared_ptr<BztGetUploadConfigResponsePackage> config;
  ASSERT_TRUE(BztGetUploadConfigResponsePackage::Parse(rsp.SerializeAsString(), -3, "m", &config));
  EXPECT_EQ(-3, config->result_code);
  EXPECT_EQ("\xa1\xb2", config->key);
  EXPECT_EQ("\xff", config->fid);
  EXPECT_TRUE(config->use_https);
  EXPECT_EQ("10.2.2.2", config->https_force_ip);
  // Both bytes have the varint continuation bit set, so the message ends inside a field tag and
  // protobuf refuses it.
  EXPECT_FALSE(BztGetUploadConfigResponsePackage::Parse("\xff\xff", 0, "", &config));

  CPlx_Jvk::BztDownUrlReq request;
  ASSERT_TRUE(request.ParseFromString(MakeDownUrlRequest("a.pdf", "mail-1")));
  EXPECT_EQ("a.pdf", request.filename());
  EXPECT_EQ("mail-1", request.mailid());
  // The request leaves this optional field unset instead of sending false.
  EXPECT_FALSE(request.has_use_https());
}

TEST(BztHelpersTest, StatisticsTextsLoseTheirCommas) {
  // Each comma becomes its own underscore; a run of them is not collapsed.
  EXPECT_EQ("a_b__c", EscapeStatText("a,b,,c"));
}

TEST(BztHelpersTest, EncryptInfoLineWritesNegativeCodesUnsigned) {
  BztEncryptInfoRecord record;
  record.uin = 42;
  record.platform = "Linux,x";
  record.os_version = "6.1.0";
  record.app_version = "1.0";
  record.file_id = "f,1";
  record.file_size = 100;
  record.error_code = -21014;
  record.duration = 7;
  record.kind = 2;
  // The error code is printed as 2^64 - 21014. The commas inside the platform and file id turn
  // into underscores, which keeps the line at nine fields.
  EXPECT_EQ("42,Linux_x,6.1.0,1.0,f_1,100,7,18446744073709530602,2", BztEncryptInfoLine(record));
}

TEST(BztDownloadStatisticsTest, DownloadLineAndSpeed) {
  scoped_refptr<BztDownloadStatistics> stats = new BztDownloadStatistics;
  stats->start_time = 5000;
  BztDownloadStatistics::Device device;
  device.device_model = "Model,7";
  device.manufacturer = "Maker";
  device.platform = "Mac";
  device.os_version = "10.15.7";
  device.net_type = 2;
  stats->transfer_start = 99;
  // 5000 and 9500 show up below as 5 and 9, whole seconds with the rest cut off, and their
  // difference as 4500. The transfer_start of 99 does not appear in the line.
  stats->FinishForReport(9500, 1234, device);
  // A direct download: the CGI fields stay 0 and empty.
  EXPECT_EQ("1,Model_7,Maker,Mac,10.15.7,0,5,9,4500,2,,1234,0,0,0,,,0,1,0,0,0",
            stats->DownloadLine());

  struct Case {
    uint64_t bytes;
    uint64_t ms;
    uint64_t speed;
  };
  // 4000 bytes in 2000 ms are 2000 bytes a second, or 1.95 KiB, cut down to 1. A duration of 0
  // gives 0 instead of a division by zero.
  for (const Case& c : std::vector<Case>{{4000, 2000, 1}, {0, 100, 0}, {5000, 0, 0},
                                         {1048576, 1000, 1024}})
    EXPECT_EQ(c.speed, DownloadSpeedKiB(c.bytes, c.ms)) << c.bytes << "/" << c.ms;
  // The two ids differ only between the asterisks, so that part decides the result.
  EXPECT_EQ(1, BigCdnOrBzt("abc*1*def"));
  EXPECT_EQ(0, BigCdnOrBzt("abc*2*def"));
}

TEST(BztDownloadUrlTaskTest, HostHeaderSwitch) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;
    bool wanted;
  };
  // An absent, empty or partly numeric value means off, and a nonzero number means on, even a
  // negative one. In the last case the key occurs twice and the later 1 does not override the
  // earlier 0.
  const std::vector<Case> cases = {
      {{}, false},
      {{{"curl_add_host_header", "1"}}, true},
      {{{"curl_add_host_header", "0"}}, false},
      {{{"curl_add_host_header", ""}}, false},
      {{{"curl_add_host_header", "1x"}}, false},
      {{{"curl_add_host_header", "-3"}}, true},
      {{{"other", "1"}, {"curl_add_host_header", "0"}, {"curl_add_host_header", "1"}}, false},
  };
  for (const Case& c : cases) {
    CPlx_Jvk::CorpConfig config;
    for (const auto& option : c.options) {
      auto* entry = config.add_options();
      entry->set_key(option.first);
      entry->set_value(option.second);
    }
    EXPECT_EQ(c.wanted, conversation::protocol::WantsHostHeader(&config));
  }
  EXPECT_FALSE(conversation::protocol::WantsHostHeader(nullptr));
}

TEST(BztDownloadTargetTest, TargetMustStayInsideTheDownloadRoot) {
  struct Case {
    const char* path;
    bool inside;
  };
  // Dot segments are refused even where they would resolve to a place inside the root, as "./a"
  // does. The root itself is no valid target, with or without a trailing slash, and neither is a
  // relative path.
  const std::vector<Case> cases = {
      {"/p/qdxfiledownload/a.pdf", true},
      {"/p/qdxfiledownload/sub/a.pdf", true},
      {"/p/qdxfiledownload/../etc/a", false},
      {"/p/qdxfiledownload/./a", false},
      {"/p/other/a.pdf", false},
      {"/p/qdxfiledownload", false},
      {"/p/qdxfiledownload/", false},
      {"qdxfiledownload/a", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.inside, conversation::protocol::IsInsideDownloadRoot(base::FilePath(c.path)))
        << c.path;
}

}  // namespace
