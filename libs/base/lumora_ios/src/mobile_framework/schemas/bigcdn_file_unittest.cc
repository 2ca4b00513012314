// Wire form of the big-CDN, file-store CGI and transfer parameter schemas:
// the shape and order of the files, the required fields that an upload
// relies on, declared defaults that are not zero, fields that must travel
// present and empty, enumeration fields that meet unknown numbers, and the
// exact bytes a peer expects.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "conversation/protocol/bigcdn/protoc/bigcdn.pb.h"
#include "conversation/protocol/bigcdn/protoc/bigcdn_cgi.pb.h"
#include "conversation/protocol/bzt/bzt_cgi.pb.h"
#include "model/proto/qdx_file.pb.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::FileDescriptor;
using google::protobuf::UnknownFieldSet;
using schema_test::Bytes;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::Tag;
using schema_test::Varint;
using schema_test::VarintField;

constexpr char kBigCdnFile[] = "conversation/protocol/bigcdn/protoc/bigcdn.proto";
constexpr char kBigCdnCgiFile[] =
    "conversation/protocol/bigcdn/protoc/bigcdn_cgi.proto";
constexpr char kBztCgiFile[] = "conversation/protocol/bzt/bzt_cgi.proto";
constexpr char kFileFile[] = "model/proto/qdx_file.proto";

// --- File shapes -----------------------------------------------------------

TEST(TransferSchemasTest, FilesHaveTheirPackagesAndNoImports) {
  const std::map<std::string, std::string> kPackages = {
      {kBigCdnFile, "bigcdn"},
      {kBigCdnCgiFile, "bigcdn"},
      {kBztCgiFile, "CPlx_Jvk"},
      {kFileFile, "pb"}};
  for (const auto& entry : kPackages) {
    SCOPED_TRACE(entry.first);
    const FileDescriptor* file = schema_test::File(entry.first);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
    EXPECT_EQ(entry.second, file->package());
    EXPECT_EQ(0, file->dependency_count());
    EXPECT_EQ(0, file->enum_type_count());
    EXPECT_EQ(0, file->extension_count());
    EXPECT_EQ(0, file->service_count());
    for (const auto* type : schema_test::AllMessages(file)) {
      EXPECT_EQ(0, type->extension_range_count()) << type->full_name();
      EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
      for (int i = 0; i < type->field_count(); ++i)
        EXPECT_FALSE(type->field(i)->is_packed()) << type->field(i)->full_name();
    }
  }
}

TEST(TransferSchemasTest, MessagesStandInFileOrder) {
  struct Expected {
    const char* file;
    std::vector<std::string> messages;
    std::vector<std::string> nested;
    int fields;
  };
  const Expected kFiles[] = {
      {kBigCdnFile,
       {"Chirrac2cMsg", "HandshakeReqMsg", "HandshakeRspMsg", "ReqBaseBody",
        "BlockShaInfo", "UploadInitReqMsg", "UploadInitRspMsg",
        "UploadPartReqMsg", "UploadPartRspMsg", "BlockEtagInfo",
        "UploadFinishReqMsg", "UploadFinishRspMsg"},
       {"Chirrac2cMsg.Type"},
       58},
      {kBigCdnCgiFile,
       {"LumoraIpInfoItem", "LumoraIpInfoItemLog", "GetBigCToCAuthKeyReq",
        "GetBigCToCAuthKeyRsp", "ConvC2CFiId2LumoraFiIdReq",
        "ConvC2CFiId2LumoraFiIdRsp", "CDNLumoraDnsRoute", "CDNLumoraIpInfo",
        "CDNLumoraIpInfoV6"},
       {},
       45},
      {kBztCgiFile,
       {"BztCreateFileReq", "BztCreateFileRsp", "BztDownUrlReq",
        "BztDownUrlRsp", "BztCopyFileReq", "BztCopyFileResult",
        "BztCopyFileRsp"},
       {"BztCreateFileReq.Type"},
       50},
      {kFileFile,
       {"File", "BztDownloadParam", "BztDownloadParamFileIdForImage",
        "CdnDownloadParam", "BztConcurrentDownloadTask",
        "BztConcurrentDownloadCache", "BztUploadParam", "CdnUploadParam",
        "BztFileSaveData"},
       {"BztFileSaveData.FileStatus"},
       56},
  };
  for (const Expected& expected : kFiles) {
    SCOPED_TRACE(expected.file);
    const FileDescriptor* file = schema_test::File(expected.file);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(expected.messages, schema_test::TopLevelMessageNames(file));
    EXPECT_EQ(expected.nested, schema_test::NestedTypeNames(file));
    EXPECT_EQ(expected.fields, schema_test::FieldCount(file));
  }
  // Envelope fields carry the number of the step they hold.
  const auto* envelope = bigcdn::Chirrac2cMsg::descriptor();
  const std::vector<std::pair<int, std::string>> kEnvelope = {
      {1, "type"},
      {50, "handshakeReqMsg"},
      {51, "handshakeRspMsg"},
      {100, "uploadInitReqMsg"},
      {101, "uploadInitRspMsg"},
      {102, "uploadPartReqMsg"},
      {103, "uploadPartRspMsg"},
      {104, "uploadFinishReqMsg"},
      {105, "uploadFinishRspMsg"}};
  ASSERT_EQ(static_cast<int>(kEnvelope.size()), envelope->field_count());
  for (size_t i = 0; i < kEnvelope.size(); ++i) {
    EXPECT_EQ(kEnvelope[i].first, envelope->field(i)->number());
    EXPECT_EQ(kEnvelope[i].second, envelope->field(i)->name());
  }
  const auto* type_enum = bigcdn::Chirrac2cMsg::Type_descriptor();
  ASSERT_EQ(10, type_enum->value_count());
  EXPECT_EQ("CMD_HandshakeReq", type_enum->value(0)->name());
  EXPECT_EQ(50, type_enum->value(0)->number());
  EXPECT_EQ("CMD_DeleteObjectRsp", type_enum->value(9)->name());
  EXPECT_EQ(107, type_enum->value(9)->number());
}

TEST(TransferSchemasTest, RequiredFields) {
  EXPECT_EQ((std::set<std::string>{
                "bigcdn.HandshakeReqMsg.seq",
                "bigcdn.HandshakeRspMsg.seq",
                "bigcdn.HandshakeRspMsg.retcode",
                "bigcdn.ReqBaseBody.seq",
                "bigcdn.ReqBaseBody.authkey",
                "bigcdn.ReqBaseBody.chirranum",
                "bigcdn.ReqBaseBody.filetype",
                "bigcdn.ReqBaseBody.filekey",
                "bigcdn.ReqBaseBody.appid",
                "bigcdn.BlockShaInfo.partnumber",
                "bigcdn.BlockShaInfo.offset",
                "bigcdn.BlockShaInfo.blocksize",
                "bigcdn.BlockShaInfo.sumsha",
                "bigcdn.UploadInitReqMsg.reqBaseBody",
                "bigcdn.UploadInitReqMsg.sha",
                "bigcdn.UploadInitReqMsg.blocksum",
                "bigcdn.UploadInitReqMsg.filesize",
                "bigcdn.UploadInitRspMsg.seq",
                "bigcdn.UploadInitRspMsg.retcode",
                "bigcdn.UploadPartReqMsg.reqBaseBody",
                "bigcdn.UploadPartReqMsg.filesize",
                "bigcdn.UploadPartReqMsg.rangestart",
                "bigcdn.UploadPartReqMsg.rangeend",
                "bigcdn.UploadPartReqMsg.partnumber",
                "bigcdn.UploadPartReqMsg.uploadid",
                "bigcdn.UploadPartReqMsg.presumsha",
                "bigcdn.UploadPartReqMsg.sumsha",
                "bigcdn.UploadPartRspMsg.seq",
                "bigcdn.UploadPartRspMsg.retcode",
                "bigcdn.BlockEtagInfo.partnumber",
                "bigcdn.BlockEtagInfo.etag",
                "bigcdn.UploadFinishReqMsg.reqBaseBody",
                "bigcdn.UploadFinishReqMsg.sha",
                "bigcdn.UploadFinishReqMsg.uploadid",
                "bigcdn.UploadFinishRspMsg.seq",
                "bigcdn.UploadFinishRspMsg.retcode"}),
            schema_test::RequiredFields(schema_test::File(kBigCdnFile)));
  EXPECT_EQ((std::set<std::string>{"bigcdn.CDNLumoraDnsRoute.Ver",
                                   "bigcdn.CDNLumoraDnsRoute.Uin",
                                   "bigcdn.CDNLumoraIpInfo.FrontID",
                                   "bigcdn.CDNLumoraIpInfo.BackID",
                                   "bigcdn.CDNLumoraIpInfoV6.FrontID",
                                   "bigcdn.CDNLumoraIpInfoV6.BackID"}),
            schema_test::RequiredFields(schema_test::File(kBigCdnCgiFile)));
  EXPECT_TRUE(schema_test::RequiredFields(schema_test::File(kBztCgiFile)).empty());
  EXPECT_EQ((std::set<std::string>{"pb.File.file_id", "pb.File.file_name",
                                   "pb.File.size", "pb.File.received_time",
                                   "pb.File.message_client_id",
                                   "pb.File.sender_id"}),
            schema_test::RequiredFields(schema_test::File(kFileFile)));
}

TEST(TransferSchemasTest, DeclaredDefaults) {
  using Defaults = std::map<std::string, std::string>;
  EXPECT_EQ(Defaults{},
            schema_test::DeclaredDefaults(schema_test::File(kBigCdnFile)));
  EXPECT_EQ((Defaults{{"bigcdn.LumoraIpInfoItem.is_ipv4", "1"},
                      {"bigcdn.LumoraIpInfoItem.status", "1"}}),
            schema_test::DeclaredDefaults(schema_test::File(kBigCdnCgiFile)));
  EXPECT_EQ(Defaults{},
            schema_test::DeclaredDefaults(schema_test::File(kBztCgiFile)));
  // Stated zeros: the descriptor records them although no value changes.
  EXPECT_EQ(
      (Defaults{{"pb.BztDownloadParam.bzt_concurrent_download", "0"},
                {"pb.BztConcurrentDownloadTask.task_downloadedsize", "0"},
                {"pb.BztConcurrentDownloadCache.file_total_downloadedsize", "0"}}),
      schema_test::DeclaredDefaults(schema_test::File(kFileFile)));
}

// --- Big-CDN upload protocol -------------------------------------------------

TEST(BigCdnSchemaTest, EnvelopeTypeDefaultsToTheHandshakeRequest) {
  bigcdn::Chirrac2cMsg envelope;
  EXPECT_EQ(bigcdn::Chirrac2cMsg::CMD_HandshakeReq, envelope.type());
  EXPECT_FALSE(envelope.has_type());
  envelope.set_type(bigcdn::Chirrac2cMsg::CMD_UploadInitRsp);
  envelope.Clear();
  EXPECT_EQ(50, envelope.type());
  EXPECT_FALSE(envelope.has_type());

  // Received without a type: reads 50, which answers no request.
  ASSERT_TRUE(envelope.ParseFromString(
      LengthDelimited(51, VarintField(1, 3) + VarintField(2, 0))));
  EXPECT_FALSE(envelope.has_type());
  EXPECT_EQ(50, envelope.type());
  EXPECT_EQ(3u, envelope.handshakerspmsg().seq());
}

TEST(BigCdnSchemaTest, EnvelopeTypeKeepsDeclaredNumbersOnly) {
  // 106 and 107 have no sub-message but are declared values.
  for (int declared : {106, 107}) {
    bigcdn::Chirrac2cMsg envelope;
    ASSERT_TRUE(envelope.ParseFromString(VarintField(1, declared)));
    EXPECT_TRUE(envelope.has_type());
    EXPECT_EQ(declared, envelope.type());
  }
  // 52 is not declared: kept as unknown field 1, the type stays 50.
  for (uint64_t undeclared : {0ull, 52ull, 108ull}) {
    SCOPED_TRACE(undeclared);
    bigcdn::Chirrac2cMsg envelope;
    const std::string handshake = LengthDelimited(50, VarintField(1, 1));
    ASSERT_TRUE(
        envelope.ParseFromString(VarintField(1, undeclared) + handshake));
    EXPECT_FALSE(envelope.has_type());
    EXPECT_EQ(50, envelope.type());
    const UnknownFieldSet& unknown =
        envelope.GetReflection()->GetUnknownFields(envelope);
    ASSERT_EQ(1, unknown.field_count());
    EXPECT_EQ(1, unknown.field(0).number());
    EXPECT_EQ(undeclared, unknown.field(0).varint());
    // Written back after the known fields.
    EXPECT_EQ(Hex(handshake + VarintField(1, undeclared)),
              Hex(envelope.SerializeAsString()));
  }
}

TEST(BigCdnSchemaTest, MissingRequiredFieldFailsTheEnvelope) {
  struct Case {
    const char* what;
    std::string body;
    bool initialised;
  };
  const std::string part_rsp_ok =
      VarintField(1, 7) + VarintField(2, 0) +
      LengthDelimited(3, VarintField(1, 2) + LengthDelimited(2, "etag"));
  const Case kCases[] = {
      {"complete part response", LengthDelimited(103, part_rsp_ok), true},
      {"part response without retcode",
       LengthDelimited(103, VarintField(1, 7)), false},
      {"etag info without etag",
       LengthDelimited(103, VarintField(1, 7) + VarintField(2, 0) +
                                LengthDelimited(3, VarintField(1, 2))),
       false},
      {"init response without seq (never read, still required)",
       LengthDelimited(101, VarintField(2, 0) + VarintField(3, 1) +
                                LengthDelimited(4, "fid")),
       false},
      {"handshake response without seq", LengthDelimited(51, VarintField(2, 0)),
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    bigcdn::Chirrac2cMsg envelope;
    EXPECT_EQ(c.initialised, envelope.ParseFromString(c.body));
    // A partial parse keeps what it read.
    bigcdn::Chirrac2cMsg partial;
    ASSERT_TRUE(partial.ParsePartialFromString(c.body));
    EXPECT_EQ(c.initialised, partial.IsInitialized());
    EXPECT_EQ(Hex(c.body), Hex(partial.SerializePartialAsString()));
  }
}

// The partial writers never look at required fields; the checked ones
// assert them in this runtime, so senders set every one (as the upload task
// does) or write partially.
TEST(BigCdnSchemaTest, PartialSerialisingSkipsTheRequiredFieldCheck) {
  bigcdn::UploadFinishRspMsg response;
  response.set_fileid("f");
  EXPECT_FALSE(response.IsInitialized());
  EXPECT_EQ("1A 01 66", Hex(response.SerializePartialAsString()));
}

TEST(BigCdnSchemaTest, EmptyFieldsTravelPresent) {
  bigcdn::ReqBaseBody head;
  head.set_seq(0);
  head.set_authkey(Bytes("00 FF"));
  head.set_chirranum("1688");
  head.set_filetype(35);
  head.set_filekey("k");
  head.set_clientversion(0);
  head.set_clientostype("");
  head.set_appid("a");
  head.set_corpid("");
  EXPECT_TRUE(head.IsInitialized());
  EXPECT_EQ(
      "08 00 12 02 00 FF 1A 04 31 36 38 38 20 23 2A 01 6B 30 00 3A 00 42 01 "
      "61 4A 00",
      Hex(head.SerializeAsString()));

  bigcdn::UploadPartReqMsg part;
  part.set_presumsha("");
  part.set_rangestart(0);
  part.set_rangeend(0);  // a one-byte part
  EXPECT_EQ("18 00 20 00 3A 00", Hex(part.SerializePartialAsString()));
}

TEST(BigCdnSchemaTest, ResponseUnknownFieldsRoundTrip) {
  const std::string body = VarintField(1, 1) + VarintField(2, 0) +
                           LengthDelimited(3, "id") + VarintField(9, 5);
  bigcdn::UploadFinishRspMsg response;
  ASSERT_TRUE(response.ParseFromString(body));
  EXPECT_EQ("id", response.fileid());
  EXPECT_EQ(Hex(body), Hex(response.SerializeAsString()));
}

// --- Big-CDN CGIs and route --------------------------------------------------

TEST(BigCdnCgiSchemaTest, CandidateDefaultsAreOneWhileUnset) {
  bigcdn::LumoraIpInfoItem item;
  EXPECT_EQ(1, item.is_ipv4());
  EXPECT_EQ(1, item.status());
  EXPECT_FALSE(item.has_is_ipv4());
  EXPECT_FALSE(item.has_status());
  EXPECT_EQ("", item.SerializeAsString());

  item.set_status(0);
  item.set_is_ipv4(0);
  EXPECT_EQ("08 00 28 00", Hex(item.SerializeAsString()));
  item.Clear();
  EXPECT_EQ(1, item.status());
  EXPECT_EQ(1, item.is_ipv4());
}

TEST(BigCdnCgiSchemaTest, RouteInitialisation) {
  const std::string v4_complete = VarintField(1, 1) + VarintField(3, 2);
  const std::string v4_no_back = VarintField(1, 1);
  const std::string head = VarintField(1, 1) + VarintField(2, 9);
  struct Case {
    const char* what;
    std::string body;
    bool initialised;
  };
  const Case kCases[] = {
      {"head only", head, true},
      {"head and complete IPv4 part", head + LengthDelimited(7, v4_complete),
       true},
      {"IPv4 part without BackID", head + LengthDelimited(7, v4_no_back), false},
      {"IPv6 part without BackID", head + LengthDelimited(8, v4_no_back), false},
      {"without Uin", VarintField(1, 1), false},
      {"without Ver", VarintField(2, 1), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    bigcdn::CDNLumoraDnsRoute route;
    EXPECT_EQ(c.initialised, route.ParseFromString(c.body));
  }
}

TEST(BigCdnCgiSchemaTest, AddressListsAreUnpackedAndAcceptPacked) {
  bigcdn::CDNLumoraIpInfo info;
  info.add_frontiplist(1);
  info.add_frontiplist(2);
  EXPECT_EQ("10 01 10 02", Hex(info.SerializePartialAsString()));

  bigcdn::CDNLumoraIpInfo packed;
  ASSERT_TRUE(packed.ParsePartialFromString(
      LengthDelimited(2, Bytes("01 02")) + VarintField(2, 3)));
  ASSERT_EQ(3, packed.frontiplist_size());
  EXPECT_EQ(1, packed.frontiplist(0));
  EXPECT_EQ(3, packed.frontiplist(2));
  EXPECT_EQ("10 01 10 02 10 03", Hex(packed.SerializePartialAsString()));
}

TEST(BigCdnCgiSchemaTest, HighOctetAddressIsANegativeTenByteVarint) {
  // 10.0.0.200: the last octet is the most significant byte.
  const int32_t packed = static_cast<int32_t>(0xC800000Au);
  ASSERT_LT(packed, 0);
  bigcdn::CDNLumoraIpInfo info;
  info.add_backiplist(packed);
  const std::string bytes = info.SerializePartialAsString();
  EXPECT_EQ(11u, bytes.size());
  EXPECT_EQ("20 8A 80 80 C0 FC FF FF FF FF 01", Hex(bytes));
  bigcdn::CDNLumoraIpInfo back;
  ASSERT_TRUE(back.ParsePartialFromString(bytes));
  EXPECT_EQ(packed, back.backiplist(0));
}

TEST(BigCdnCgiSchemaTest, ConversionRequestCarriesEmptyFields) {
  bigcdn::ConvC2CFiId2LumoraFiIdReq request;
  request.set_c2c_file_id("c");
  request.set_aeskey("");
  request.set_md5(Bytes("D4 1D"));
  request.set_strdirkey("");
  request.set_file_size(0);
  request.set_file_key("k");
  EXPECT_EQ("0A 01 63 12 00 1A 02 D4 1D 22 00 28 00 32 01 6B",
            Hex(request.SerializeAsString()));
}

// --- File-store CGIs ----------------------------------------------------------

TEST(BztCgiSchemaTest, CreateFileRequestFieldsInNumberOrder) {
  CPlx_Jvk::BztCreateFileReq request;
  // Set out of order on purpose.
  request.set_aeskey("");
  request.set_use_https(true);
  request.set_use_channel(true);
  request.set_file_type(CPlx_Jvk::BztCreateFileReq::TYPE_FILE);
  request.set_appid("2");
  request.set_type("direct");
  request.set_sha3("");
  request.set_size(4294967295u);
  EXPECT_EQ(
      "10 FF FF FF FF 0F 2A 00 32 06 64 69 72 65 63 74 3A 01 32 48 00 68 01 "
      "70 01 7A 00",
      Hex(request.SerializeAsString()));
}

TEST(BztCgiSchemaTest, UndeclaredFileTypeGoesToUnknownFields) {
  CPlx_Jvk::BztCreateFileReq request;
  ASSERT_TRUE(request.ParseFromString(VarintField(9, 2)));
  EXPECT_FALSE(request.has_file_type());
  EXPECT_EQ(CPlx_Jvk::BztCreateFileReq::TYPE_FILE, request.file_type());
  EXPECT_EQ("48 02", Hex(request.SerializeAsString()));
  ASSERT_TRUE(request.ParseFromString(VarintField(9, 1)));
  EXPECT_EQ(CPlx_Jvk::BztCreateFileReq::TYPE_VOICE, request.file_type());
}

TEST(BztCgiSchemaTest, WidthsAndRepeatedBytes) {
  CPlx_Jvk::BztDownUrlRsp response;
  response.set_error_code(-1);
  response.add_ip_list("");
  response.add_ip_list("a");
  response.set_size(4294967295u);
  EXPECT_EQ("18 FF FF FF FF FF FF FF FF FF 01 32 00 32 01 61 40 FF FF FF FF 0F",
            Hex(response.SerializeAsString()));

  CPlx_Jvk::BztCopyFileReq copy;
  copy.add_qdxfileids("");
  EXPECT_EQ("0A 00", Hex(copy.SerializeAsString()));
  EXPECT_EQ("", CPlx_Jvk::BztCopyFileRsp().SerializeAsString());
}

TEST(BztCgiSchemaTest, StringFieldsCarryAnyBytes) {
  const std::string not_utf8 = Bytes("FF FE 80");
  schema_test::ScopedProtobufLogCapture log;
  CPlx_Jvk::BztDownUrlRsp response;
  response.set_md5(not_utf8);
  CPlx_Jvk::BztDownUrlRsp back;
  ASSERT_TRUE(back.ParseFromString(response.SerializeAsString()));
  EXPECT_EQ(not_utf8, back.md5());
  EXPECT_TRUE(log.captured().empty());
}

TEST(BztCgiSchemaTest, BrokenEncodingFailsAndWrongWireTypeIsKept) {
  CPlx_Jvk::BztDownUrlReq request;
  EXPECT_FALSE(request.ParseFromString(Bytes("0A 05 61")));  // runs past
  EXPECT_FALSE(request.ParseFromString(Bytes("18 FF")));     // cut varint
  // mailid (bytes) sent as a varint.
  ASSERT_TRUE(request.ParseFromString(VarintField(1, 5) + VarintField(3, 1)));
  EXPECT_FALSE(request.has_mailid());
  EXPECT_TRUE(request.use_qdxbztstore());
  EXPECT_EQ("18 01 08 05", Hex(request.SerializeAsString()));
}

// --- Transfer parameter records -----------------------------------------------

TEST(FileRecordSchemaTest, FileNeedsItsSixRequiredFields) {
  auto complete = [] {
    pb::File file;
    file.set_file_id("i");
    file.set_file_name("n");
    file.set_size(1);
    file.set_received_time(2);
    file.set_message_client_id("m");
    file.set_sender_id(3);
    return file;
  };
  EXPECT_TRUE(complete().IsInitialized());  // path is optional

  pb::File path_only;
  path_only.set_path("p");
  EXPECT_FALSE(path_only.IsInitialized());

  for (const char* missing : {"file_id", "file_name", "size", "received_time",
                              "message_client_id", "sender_id"}) {
    SCOPED_TRACE(missing);
    pb::File file = complete();
    file.GetReflection()->ClearField(
        &file, pb::File::descriptor()->FindFieldByName(missing));
    EXPECT_FALSE(file.IsInitialized());
    const std::string bytes = file.SerializePartialAsString();
    pb::File back;
    EXPECT_FALSE(back.ParseFromString(bytes));
    EXPECT_TRUE(back.ParsePartialFromString(bytes));
  }
}

TEST(FileRecordSchemaTest, DefaultsAndTheEnumWithoutZero) {
  pb::BztDownloadParam download;
  EXPECT_EQ(0, download.bzt_concurrent_download());
  EXPECT_FALSE(download.has_bzt_concurrent_download());
  pb::BztConcurrentDownloadCache cache;
  EXPECT_EQ(0u, cache.file_total_downloadedsize());
  EXPECT_EQ(0u, pb::BztConcurrentDownloadTask().task_downloadedsize());

  // No value 0: a field of this enum would read Finished; status is a plain
  // int32 and reads 0.
  const auto* status_enum = pb::BztFileSaveData::FileStatus_descriptor();
  ASSERT_EQ(1, status_enum->value_count());
  EXPECT_EQ("Finished", status_enum->value(0)->name());
  EXPECT_EQ(1, status_enum->value(0)->number());
  EXPECT_EQ(0, pb::BztFileSaveData().status());
  EXPECT_EQ(google::protobuf::FieldDescriptor::TYPE_INT32,
            pb::BztFileSaveData::descriptor()->FindFieldByName("status")->type());
}

TEST(FileRecordSchemaTest, TwoRangeRecordBytes) {
  pb::BztConcurrentDownloadCache cache;
  cache.set_file_total_downloadedsize(0);
  pb::BztConcurrentDownloadTask* task = cache.add_tasks();
  task->set_task_id(1);
  task->set_range_start(2);
  task->set_range_end(3);
  task->set_range_last(4);
  task->set_task_downloadedsize(5);
  EXPECT_EQ("08 00 12 0A 08 01 10 02 18 03 20 04 28 05",
            Hex(cache.SerializeAsString()));
}

}  // namespace
