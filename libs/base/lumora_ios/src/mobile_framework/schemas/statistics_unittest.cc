// The statistics schemas: the record stored in each statistics line and
// the report batch (osslogbase.proto), and the structured statistics
// records (osslog_report.proto). Expected bytes are spelled by hand; the
// last test decodes field 8 of a written line with the system's base64 and
// protoc programs.

#include <stdio.h>

#include <string>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include "protocol/protobuf_src/osslog_report.pb.h"
#include "schemas/schema_test_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace {

using namespace schema_test;  // NOLINT: byte helpers

// Pins the statistics schemas by comparing what the generated protobuf classes write with bytes
// assembled tag by tag, so a changed field number, type or default shows up as a byte difference.
// Each test builds its own messages and shares no state with the others. The usual path is to set
// fields, serialise, compare, and in places parse the bytes back. The last test goes outside the
// process: it sends an encoded record through a shell pipe and compares the text that protoc
// prints.
TEST(StatisticsRecordSchemaTest, FileFrame) {
  const google::protobuf::FileDescriptor* file = OssItem::descriptor()->file();
  EXPECT_EQ("", file->package()) << "the names are at the top level";
  EXPECT_EQ(google::protobuf::FileDescriptor::SYNTAX_PROTO2, file->syntax());
  const google::protobuf::FileDescriptor* report = CPlx_Jvk::ReportNetworkEnvReq::descriptor()->file();
  EXPECT_EQ("CPlx_Jvk", report->package());
  EXPECT_EQ(google::protobuf::FileDescriptor::SYNTAX_PROTO2, report->syntax());
}

TEST(StatisticsRecordSchemaTest, AKeyValueRecordKeepsItsThreeFieldsAndValDefaultsToOne) {
  OssItem item;
  OssKV* kv = item.mutable_osskv();
  kv->set_statkey(79505634);
  kv->set_itemname("meeting_see_member");
  kv->set_val(1);
  item.set_tm(1592229600);
  item.set_kidtype(LONGTYPE);
  item.set_skid("42");
  item.set_gid(7);
  item.set_corpid(8);
  // Protobuf writes known fields in number order, not in the order of the setters. The name
  // therefore comes first as field 1 although statkey was set first, and statkey closes the record
  // as field 3.
  const std::string kv_bytes = LengthDelimited(1, "meeting_see_member") + VarintField(2, 1) +
                               VarintField(3, 79505634);
  EXPECT_EQ(LengthDelimited(2, kv_bytes) + VarintField(4, 1592229600) + VarintField(5, 1) +
                LengthDelimited(6, "42") + VarintField(7, 7) + VarintField(8, 8),
            item.SerializeAsString());
  OssItem parsed;
  ASSERT_TRUE(parsed.ParseFromString(item.SerializeAsString()));
  EXPECT_EQ(79505634, parsed.osskv().statkey());
  EXPECT_EQ("meeting_see_member", parsed.osskv().itemname());
  EXPECT_TRUE(parsed.osskv().has_val());

  OssKV bare;
  EXPECT_FALSE(bare.has_val());
  EXPECT_EQ(1, bare.val());
  // Presence decides what is written: an unset val reads 1 and adds no bytes, while an explicit 0
  // must reach the reader, who would otherwise read 1.
  bare.set_val(0);  // set to zero is still written
  EXPECT_EQ(VarintField(2, 0), bare.SerializeAsString());
}

TEST(StatisticsRecordSchemaTest, KidTypeKeepsOnlyDeclaredValues) {
  EXPECT_TRUE(SKIDATYPE_IsValid(1));
  EXPECT_TRUE(SKIDATYPE_IsValid(2));
  EXPECT_FALSE(SKIDATYPE_IsValid(3));
  EXPECT_FALSE(SKIDATYPE_IsValid(0));
  OssItem item;
  // The field is a closed proto2 enum, so the undeclared 3 does not fail the parse. It leaves
  // kidtype unset, and the number survives rewriting.
  ASSERT_TRUE(item.ParseFromString(VarintField(5, 3)));
  EXPECT_FALSE(item.has_kidtype());
  EXPECT_EQ(VarintField(5, 3), item.SerializeAsString()) << "kept as an unknown field";
}

TEST(StatisticsRecordSchemaTest, TheBatchAndItsIdentity) {
  OssItems batch;
  batch.mutable_info()->set_product("19");
  batch.mutable_info()->set_vid(42);
  batch.mutable_info()->set_platform("6");
  batch.add_items()->set_tm(1);
  batch.add_items()->set_tm(2);
  // The product and platform are strings even though they hold digits, hence length-delimited,
  // while vid is a varint. Each added item becomes its own field 2 entry, in the order added.
  EXPECT_EQ(LengthDelimited(1, LengthDelimited(1, "19") + VarintField(4, 42) + LengthDelimited(6, "6")) +
                LengthDelimited(2, VarintField(4, 1)) + LengthDelimited(2, VarintField(4, 2)),
            batch.SerializeAsString());
  const google::protobuf::Descriptor* info = OssBaseInfo::descriptor();
  EXPECT_EQ(15, info->field_count());
  EXPECT_EQ("corpid", info->FindFieldByNumber(15)->name());
  EXPECT_EQ(google::protobuf::FieldDescriptor::LABEL_REPEATED,
            OssItems::descriptor()->FindFieldByName("old_items")->label());
}

TEST(StatisticsReportSchemaTest, NamesAsSpelledAndTheEdgeCases) {
  EXPECT_NE(nullptr, CPlx_Jvk::OssLogBztConcurrentDownload::descriptor()->FindFieldByName("concorrent"));
  EXPECT_TRUE(CPlx_Jvk::ReportNetworkEnvReq::ReportTimeType_IsValid(2));
  EXPECT_EQ("ReportTimeTypeActiveAccountNoCropList",
            CPlx_Jvk::ReportNetworkEnvReq_ReportTimeType_Name(
                CPlx_Jvk::ReportNetworkEnvReq::ReportTimeTypeActiveAccountNoCropList));
  EXPECT_EQ(3, CPlx_Jvk::ReportNetworkEnvReq::ReportTimeTypeAppEnterForground);
  CPlx_Jvk::ReportNetworkEnvRsp empty;
  // Zero bytes parse successfully because the message has no required field; a missing required
  // field would make the parse return false.
  EXPECT_TRUE(empty.ParseFromString(""));
  EXPECT_TRUE(CPlx_Jvk::VCardContactFailReason_IsValid(-1));
  EXPECT_EQ(CPlx_Jvk::Unknown, -1);
  EXPECT_EQ(8, CPlx_Jvk::DecidePolicyST);
  // Fields 16 and 17 take two-byte tags.
  CPlx_Jvk::BigcdnUploadOssLogReq upload;
  upload.set_speed(5);
  upload.set_filekey("k");
  // Field 16 as a varint has tag 16 * 8 + 0 = 128, written 80 01. Field 17 is length-delimited: 17
  // * 8 + 2 = 138, written 8A 01, then length 1 and the letter k.
  EXPECT_EQ(Bytes("80 01 05 8A 01 01 6B"), upload.SerializeAsString());
}

// Field 8 of a statistics line, decoded by the system's own programs.
TEST(StatisticsRecordSchemaTest, FieldEightDecodesWithBase64AndProtoc) {
#if defined(LUMORA_PROTOC) && defined(LUMORA_OSSLOGBASE_DIR)
  OssItem item;
  item.mutable_osskv()->set_statkey(79505634);
  item.mutable_osskv()->set_itemname("meeting_see_member");
  item.mutable_osskv()->set_val(1);
  item.set_kidtype(STRTYPE);
  item.set_skid("room-7");
  const std::string bytes = item.SerializeAsString();
  const std::string field8 =
      osslog::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Both macros must expand to string literals, since they are joined to their neighbours at
  // compile time. Error output is discarded, so a protoc failure is seen through the exit status.
  const std::string command = "printf '%s' '" + field8 + "' | base64 -d | " LUMORA_PROTOC
                              " -I" LUMORA_OSSLOGBASE_DIR " --decode=OssItem osslogbase.proto 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char chunk[256];
  // A line longer than 255 characters arrives in several pieces, and appending them restores it.
  while (fgets(chunk, sizeof(chunk), pipe))
    out += chunk;
  // The shell reports the status of the last program in the pipe, protoc; the text comparison
  // below covers the decoded content.
  const int status = pclose(pipe);
  ASSERT_EQ(0, status) << "base64 -d | protoc --decode failed: " << out;
  EXPECT_EQ(
      "osskv {\n  itemname: \"meeting_see_member\"\n  val: 1\n  statkey: 79505634\n}\n"
      "kidtype: STRTYPE\nskid: \"room-7\"\n",
      out);
#else
  // A build without the two macros fails here instead of silently passing.
  FAIL() << "built without the protoc path";
#endif
}

}  // namespace
