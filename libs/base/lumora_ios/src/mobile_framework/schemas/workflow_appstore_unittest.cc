// Checks the workflow and app-store schemas against the facts the services
// rely on: the shape of each file (message, enumeration and field counts,
// declaration order, type histogram), the declared defaults, the difference
// between closed enumeration fields and plain integer fields, the validity
// tables of the enumerations, and the wire form of selected fields.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "appstore/protocol/lumoraappstore.pb.h"
#include "schemas/schema_shape_test_util.h"
#include "workflow/protocol/qdx_workflow.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

using schema_test::AllFields;
using schema_test::AllMessages;
using schema_test::NewMessage;

// Checks two generated protobuf schemas at two levels: descriptors are walked to pin names,
// counts, order and defaults, and messages are created by name and driven through reflection to
// pin their behaviour and bytes. The path constants lead to the file descriptors through FindFile,
// and the shape tests start from there. The table tests instead carry full message names, which
// NewMessage turns into empty messages. Hex and Unhex translate between the tables and wire bytes,
// and ShortName makes test names from the table rows. The tests share constant tables but no
// mutable state, so they can run in any order.
constexpr char kWorkflowFile[] = "workflow/protocol/qdx_workflow.proto";
constexpr char kAppStoreFile[] = "appstore/protocol/lumoraappstore.proto";

// Looks the file up in the pool of compiled-in schemas by the path it was registered under, so the
// constants above must match that path exactly. An unknown path gives null, which is why each
// caller asserts on the result before using it.
const FileDescriptor* FindFile(const char* name) {
  // Naming a generated type first makes sure the file is linked and built.
  workflow::protocol::pb::CommAppList::descriptor();
  // The returned descriptor is not used; the call itself is what matters, once for each of the two
  // schema files.
  qdxappstore::pb::UserCommentList::descriptor();
  return DescriptorPool::generated_pool()->FindFileByName(name);
}

// Adds the enums declared inside messages to those at the top level. In the workflow file that is
// 10 at the top plus SpResult, BatchAgreeOp, TaskStatus and BatchTaskSrc, which gives 14. SpResult
// sits in a nested message, so the count relies on AllMessages returning nested messages too.
int CountEnums(const FileDescriptor* file) {
  int count = file->enum_type_count();
  for (const Descriptor* message : AllMessages(file))
    count += message->enum_type_count();
  return count;
}

// Writes lower-case digits with no separators. The expected strings in the tables are compared as
// text, so they must be spelled the same way: 10ac02 matches, while 10AC02 or 10 ac 02 would not.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Taking each byte as unsigned keeps the shift in range: 0xff gives 15 and 15. As a negative
  // signed char it would index before the start of the digit table.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Reads two digits per byte, so 1003 becomes the bytes 0x10 and 0x03. Empty text gives an empty
// string, and text that does not start with a hex digit makes std::stoi throw.
std::string Unhex(const std::string& hex) {
  std::string out;
  // Comparing i + 1 with the size keeps the loop from running on empty text and from reading half
  // a pair; subtracting from an unsigned zero size would wrap round instead.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// "pkg.Outer" -> "Outer", for test names.
std::string ShortName(const std::string& full_name) {
  // A name without a dot comes back whole, because npos + 1 wraps to 0. Otherwise the text after
  // the last dot is kept, so a nested message would lose its outer name as well as its package.
  return full_name.substr(full_name.rfind('.') + 1);
}

// True when some message type reaches `target` through its message fields.
bool Reaches(const Descriptor* from, const Descriptor* target,
             std::set<const Descriptor*>* seen) {
  // Depth-first search over field types. The starting message is not put into the seen set; it is
  // compared as the target instead, so calling this with from equal to target asks whether a
  // message can contain itself, directly or through others.
  for (int i = 0; i < from->field_count(); ++i) {
    // The descriptor gives a null message type for scalar, string and enum fields, which cannot
    // lead any further.
    const Descriptor* type = from->field(i)->message_type();
    if (type == nullptr) continue;
    if (type == target) return true;
    // Inserting before descending makes each type get explored once. Without it, two types that
    // refer to each other but not to the target would recurse without end. The insert result is
    // false for a type already visited, which skips the second descent.
    if (seen->insert(type).second && Reaches(type, target, seen)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// File shape

TEST(WorkflowSchemaTest, FileShape) {
  const FileDescriptor* file = FindFile(kWorkflowFile);
  // A fatal check, because every line after it dereferences the descriptor.
  ASSERT_NE(nullptr, file);
  EXPECT_EQ("workflow.protocol.pb", file->package());
  EXPECT_EQ(0, file->dependency_count());
  EXPECT_EQ(0, file->service_count());
  EXPECT_EQ(0, file->extension_count());
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
  EXPECT_EQ(29, file->message_type_count());
  // The two messages beyond the 29 at the top level are the nested CheckSpNoInfo and
  // BatchAgreeResult, both checked by name further down.
  EXPECT_EQ(31u, AllMessages(file).size());
  EXPECT_EQ(10, file->enum_type_count());
  EXPECT_EQ(14, CountEnums(file));

  // Message order is part of what is pinned: moving a declaration changes its descriptor index
  // even when no wire byte changes. A message added to the schema needs an entry here at the
  // matching position.
  const std::vector<std::string> order = {
      "CliApplyListReq", "CliApplyListResp", "LeaveInfo", "ExpensesInfo",
      "ScLeaveInfo", "ScExpensesInfo", "GetApprovalSessionReq",
      "GetApprovalSessionResp", "PostApprovalImageReq",
      "PostApprovalImageResp", "WorkSpaceInfo", "CommAppList",
      "CommAppListReq", "CommAppListRsp", "GetFilterCommAppListReq",
      "GetFilterCommAppListResp", "CSAppDemoTiYanReq", "SCAppDemoTiYanResp",
      "GetAttachmentKeyReq", "AttachmentKey", "GetAttachmentKeyResp",
      "GetApprovalTodoInfoReq", "GetApprovalTodoInfoResp",
      "GetApprovalAllAgreeInfoReq", "GetApprovalAllAgreeInfoResp",
      "ApprovalAllAgreeTaskMgrReq", "ApprovalAllAgreeTaskMgrResp",
      "ApprovalChangeNotify", "ApprovalAgreeDataCache"};
  // This is fatal so that the loop below does not index past the end of the expected list when the
  // counts differ.
  ASSERT_EQ(static_cast<int>(order.size()), file->message_type_count());
  for (int i = 0; i < file->message_type_count(); ++i)
    EXPECT_EQ(order[i], file->message_type(i)->name()) << "position " << i;

  const std::vector<std::string> enum_order = {
      "CliApplyListType", "LEAVEINNERTYPE", "EXPENSESINNERTYPE", "E_STATUS",
      "E_QdxErrApprovalCode", "PostImageBizType", "CommAppTemplateListType",
      "AppDemoTiYanCmdFlag", "AppDemoTiYanCmd", "AttachmentBizType"};
  for (int i = 0; i < file->enum_type_count(); ++i)
    EXPECT_EQ(enum_order[i], file->enum_type(i)->name()) << "position " << i;

  // Nested declarations in the order the descriptor lists them.
  const Descriptor* todo = file->FindMessageTypeByName("GetApprovalTodoInfoResp");
  // The nested count is asserted before position 0 is read, since asking a descriptor for an index
  // it does not have is an error. The same pattern guards each nested lookup below.
  ASSERT_EQ(1, todo->nested_type_count());
  EXPECT_EQ("CheckSpNoInfo", todo->nested_type(0)->name());
  ASSERT_EQ(1, todo->nested_type(0)->enum_type_count());
  EXPECT_EQ("SpResult", todo->nested_type(0)->enum_type(0)->name());
  const Descriptor* mgr_req =
      file->FindMessageTypeByName("ApprovalAllAgreeTaskMgrReq");
  ASSERT_EQ(1, mgr_req->enum_type_count());
  EXPECT_EQ("BatchAgreeOp", mgr_req->enum_type(0)->name());
  const Descriptor* mgr_rsp =
      file->FindMessageTypeByName("ApprovalAllAgreeTaskMgrResp");
  ASSERT_EQ(1, mgr_rsp->nested_type_count());
  EXPECT_EQ("BatchAgreeResult", mgr_rsp->nested_type(0)->name());
  ASSERT_EQ(2, mgr_rsp->enum_type_count());
  EXPECT_EQ("TaskStatus", mgr_rsp->enum_type(0)->name());
  EXPECT_EQ("BatchTaskSrc", mgr_rsp->enum_type(1)->name());
}

TEST(WorkflowSchemaTest, OnlyTwoEnumsTypeFields) {
  const FileDescriptor* file = FindFile(kWorkflowFile);
  ASSERT_NE(nullptr, file);
  // Keyed by the full field name, so a mismatch prints which field gained or lost an enum type.
  // Two enums cover three fields, because CliApplyListType is used by both a request and its
  // response.
  std::map<std::string, std::string> enum_fields;
  for (const FieldDescriptor* field : AllFields(file)) {
    // No field may be required: a required field would make parsing fail whenever a sender leaves
    // it out.
    EXPECT_NE(FieldDescriptor::LABEL_REQUIRED, field->label())
        << field->full_name();
    if (field->type() == FieldDescriptor::TYPE_ENUM)
      enum_fields[field->full_name()] = field->enum_type()->name();
  }
  // GetFilterCommAppListReq.type is absent on purpose: it is a plain integer, unlike the field of
  // the same name in CommAppListReq. The closed-field table below shows how differently the two
  // treat an undeclared number.
  const std::map<std::string, std::string> expected = {
      {"workflow.protocol.pb.CliApplyListReq.cli_apply_type",
       "CliApplyListType"},
      {"workflow.protocol.pb.CliApplyListResp.cli_apply_type",
       "CliApplyListType"},
      {"workflow.protocol.pb.CommAppListReq.type", "CommAppTemplateListType"}};
  EXPECT_EQ(expected, enum_fields);
}

TEST(AppStoreSchemaTest, FileShape) {
  const FileDescriptor* file = FindFile(kAppStoreFile);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ("qdxappstore.pb", file->package());
  EXPECT_EQ(0, file->dependency_count());
  EXPECT_EQ(0, file->service_count());
  EXPECT_EQ(0, file->extension_count());
  EXPECT_EQ("AppStoreProtocol", file->options().java_outer_classname());
  // Only the presence of a Java package is checked; its value is left open.
  EXPECT_FALSE(file->options().java_package().empty());

  EXPECT_EQ(195, file->message_type_count());
  // The nine beyond the top level are the nested messages listed further down: one in AppBucket,
  // three in GetThirdAppOrderExtraInfoResp and five in AppPaidVerifyRecord.
  EXPECT_EQ(204u, AllMessages(file).size());
  EXPECT_EQ(51, file->enum_type_count());
  EXPECT_EQ(53, CountEnums(file));

  // Messages without fields are valid and are counted across nested ones too. Adding a first field
  // to one of them lowers this number even though the message count stays the same.
  int fieldless = 0;
  for (const Descriptor* message : AllMessages(file)) {
    EXPECT_EQ(0, message->oneof_decl_count()) << message->full_name();
    EXPECT_EQ(0, message->extension_range_count()) << message->full_name();
    if (message->field_count() == 0) ++fieldless;
  }
  EXPECT_EQ(15, fieldless);

  // Where each group of messages starts in the file, by 1-based position.
  const std::vector<std::pair<int, std::string>> landmarks = {
      {1, "GetRecommendAppListReq"}, {15, "GetRecommendAppReq"},
      {26, "InstallAppItem"},        {35, "TryRuleInfo"},
      {50, "CalThirdAppOrderPriceReq"}, {59, "OrderDiscountInfo"},
      {65, "PaidAppInfo"},           {69, "GetThirdAppOrderExtraInfoReq"},
      {73, "SimpleAppPaidVerifyRecord"}, {79, "CorpZYInvoiceInfo"},
      {82, "ApplyRefundThirdAppOrderReq"}, {87, "GetLatestInvoiceReq"},
      {89, "OpenHwModel"},           {99, "GetOpenHwDeviceDetailReq"},
      {114, "ZorpineDeviceItem"},    {117, "GetOpenHwDeviceListByZorpineRsp"},
      {128, "PrinterErrorCode"},     {131, "GetPrinterSettingReq"},
      {141, "PrinterJob"},           {142, "PrinterSettingList"},
      {146, "PrinterJobList"},       {150, "AddOrderInfoForPromotionCase"},
      {158, "TopBannerInfo"},        {169, "GetPromotionCasePaidInfoReq"},
      {176, "GetSimpleServiceCorpInfoReq"}, {186, "RecommendHardware"},
      {195, "GetPrinterAppInfoResp"}};
  // Positions in the table start at 1 while descriptor indexes start at 0, so entry 15 reads
  // message_type(14). An insertion or removal shifts every later landmark, and the first one that
  // fails shows roughly where the change was made.
  for (const auto& landmark : landmarks) {
    EXPECT_EQ(landmark.second,
              file->message_type(landmark.first - 1)->name())
        << "position " << landmark.first;
  }
  // Three samples stand in for the whole enum order: the first, one in the middle and the last of
  // the 51.
  EXPECT_EQ("RecommendAppScene", file->enum_type(0)->name());
  EXPECT_EQ("SuiteOpTable", file->enum_type(18)->name());
  EXPECT_EQ("ServiceCorpTypeFlag", file->enum_type(50)->name());

  // Nested messages in declaration order, and the two nested enumerations.
  const std::map<std::string, std::vector<std::string>> nested = {
      {"AppBucket", {"SimpleApp"}},
      {"GetThirdAppOrderExtraInfoResp",
       {"InstallAppInfo", "RefundRejectedInfo", "OperCorpInfo"}},
      {"AppPaidVerifyRecord",
       {"PicFile", "ContractData", "InvoiceData", "ApplyInfo",
        "VerifyResult"}}};
  // The loop goes by outer message name, so the map's alphabetical order does not matter. The
  // order inside each vector does, because it is compared with the declaration order.
  for (const auto& entry : nested) {
    const Descriptor* outer = file->FindMessageTypeByName(entry.first);
    ASSERT_NE(nullptr, outer) << entry.first;
    ASSERT_EQ(static_cast<int>(entry.second.size()),
              outer->nested_type_count());
    for (int i = 0; i < outer->nested_type_count(); ++i)
      EXPECT_EQ(entry.second[i], outer->nested_type(i)->name());
  }
  EXPECT_EQ("StepPriceRuleType", file->FindMessageTypeByName("StepPriceRuleItem")
                                     ->enum_type(0)
                                     ->name());
  EXPECT_EQ("SettingType",
            file->FindMessageTypeByName("PrinterSetting")->enum_type(0)->name());
}

TEST(AppStoreSchemaTest, FieldTotalsAndTypeHistogram) {
  const FileDescriptor* file = FindFile(kAppStoreFile);
  ASSERT_NE(nullptr, file);
  const std::vector<const FieldDescriptor*> fields = AllFields(file);
  // The same total has to come out twice more below: 769 optional plus 83 repeated is 852, and so
  // is the sum of the histogram. A new field therefore means updating this number, one label count
  // and one type count.
  EXPECT_EQ(852u, fields.size());

  int optional = 0, repeated = 0, required = 0, packed = 0, defaults = 0;
  std::map<std::string, int> histogram;
  for (const FieldDescriptor* field : fields) {
    switch (field->label()) {
      case FieldDescriptor::LABEL_OPTIONAL: ++optional; break;
      case FieldDescriptor::LABEL_REPEATED: ++repeated; break;
      case FieldDescriptor::LABEL_REQUIRED: ++required; break;
    }
    // With no packed field, every element of a repeated number is written with its own tag, which
    // is what the wire table expects for lists such as pid_item.
    if (field->is_packed()) ++packed;
    // Counts defaults stated in the schema, even when they equal the implicit one, such as an
    // explicit 0. Fields that merely fall back on zero or on the first enum value are not counted.
    if (field->has_default_value()) ++defaults;
    // Enum fields get the label used in the expected map, because the descriptor's own name for
    // that type is enum.
    const std::string type = field->type() == FieldDescriptor::TYPE_MESSAGE
                                 ? "message"
                                 : field->type() == FieldDescriptor::TYPE_ENUM
                                       ? "enumeration"
                                       : field->type_name();
    ++histogram[type];
  }
  EXPECT_EQ(769, optional);
  EXPECT_EQ(83, repeated);
  EXPECT_EQ(0, required);
  EXPECT_EQ(0, packed);
  // These are the same twenty that kDefaultCases lists as declared for the app store, so a new
  // default should be added in both places.
  EXPECT_EQ(20, defaults);

  const std::map<std::string, int> expected = {
      {"uint32", 224}, {"string", 216}, {"message", 166}, {"bytes", 82},
      {"uint64", 79},  {"bool", 49},    {"int32", 32},    {"enumeration", 2},
      {"int64", 1},    {"double", 1}};
  // Comparing whole maps also catches a type that was not there before, which a check for each
  // expected key would miss.
  EXPECT_EQ(expected, histogram);
}

TEST(AppStoreSchemaTest, DeclarationOrderAndNoSelfContainment) {
  const FileDescriptor* file = FindFile(kAppStoreFile);
  ASSERT_NE(nullptr, file);
  std::vector<std::string> out_of_order;
  for (const Descriptor* message : AllMessages(file)) {
    // Starts at 1 because each field is compared with the one declared before it. For numbers 10,
    // 9, 11 this reports just the 9, since 11 is larger than its neighbour.
    for (int i = 1; i < message->field_count(); ++i) {
      if (message->field(i)->number() < message->field(i - 1)->number())
        out_of_order.push_back(message->field(i)->full_name());
    }
    // A fresh set for each message is needed: types left over from an earlier search would be
    // skipped and could hide a path back to this message.
    std::set<const Descriptor*> seen;
    EXPECT_FALSE(Reaches(message, message, &seen)) << message->full_name();
  }
  // Only SimplePriceInfo declares a number (10) ahead of a smaller one (9).
  EXPECT_EQ(std::vector<std::string>{"qdxappstore.pb.SimplePriceInfo.open_case_id"},
            out_of_order);
}

TEST(AppStoreSchemaTest, OnlyOperTableFieldsHaveEnumType) {
  const FileDescriptor* file = FindFile(kAppStoreFile);
  ASSERT_NE(nullptr, file);
  // The vector keeps the order in which AllFields returns the fields, so the expected list below
  // has to follow that order, unlike the map used for the workflow file.
  std::vector<std::string> enum_fields;
  for (const FieldDescriptor* field : AllFields(file)) {
    if (field->type() != FieldDescriptor::TYPE_ENUM) continue;
    enum_fields.push_back(field->full_name());
    EXPECT_EQ("SuiteOpTable", field->enum_type()->name());
    // Zero is also what the field would read if it had no default but listed the zero value first,
    // so the test checks that the default is really stated.
    EXPECT_TRUE(field->has_default_value());
    EXPECT_EQ("eSuiteOpTableNormal", field->default_value_enum()->name());
  }
  EXPECT_EQ((std::vector<std::string>{
                "qdxappstore.pb.StandardPriceInfo.oper_table",
                "qdxappstore.pb.ThirdAppOrder.oper_table"}),
            enum_fields);
}

// ---------------------------------------------------------------------------
// Declared defaults

struct DefaultCase {
  // The package is part of the name, because the message is created from this text; the test name
  // later drops it again.
  const char* message;  // full name
  const char* field;
  // False still requires a readable value: an enum then gives its first listed value and an
  // integer gives 0.
  bool declared;        // the schema states the default explicitly
  // Also the value the test writes back later, to show that a field explicitly set to its own
  // default counts as present.
  uint64_t value;       // for integers and bools; enum number for enums
};

// GoogleTest finds this overload through the namespace of the argument type, so it must stay
// beside the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) {
  *os << c.message << "." << c.field;
}

// An empty fixture is enough: it ties the table row type to the test body, and each row gets a
// fresh instance.
class DeclaredDefaultTest : public testing::TestWithParam<DefaultCase> {};

// Goes through three states of one field: untouched, set to its own default, and cleared. The
// first and last must read the same value and report the field as absent. The middle one reads the
// same too but must be present and produce bytes, as period 365 does with 28ed02.
TEST_P(DeclaredDefaultTest, UnsetFieldReadsDefaultAndIsNotWritten) {
  const DefaultCase& c = GetParam();
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message) << c.message;
  const FieldDescriptor* field =
      message->GetDescriptor()->FindFieldByName(c.field);
  ASSERT_NE(nullptr, field) << c.field;
  // This asks what the schema states, not what the field reads. CliApplyListReq.cli_apply_type has
  // no stated default, yet it reads 1.
  EXPECT_EQ(c.declared, field->has_default_value());

  const Reflection* reflection = message->GetReflection();
  // Reflection getters have to match the C++ type of the field; calling the wrong one is a fatal
  // error in protobuf. The switch picks the getter and widens each result so that one expected
  // number serves all three kinds.
  auto read = [&]() -> uint64_t {
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_UINT32:
        return reflection->GetUInt32(*message, field);
      case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->GetBool(*message, field);
      case FieldDescriptor::CPPTYPE_ENUM:
        return static_cast<uint64_t>(reflection->GetEnumValue(*message, field));
      default:
        // A row naming a field of another type, such as a string, is reported as a failure here,
        // and the setter switch below then leaves the message alone.
        ADD_FAILURE() << "unexpected type of " << field->full_name();
        return 0;
    }
  };
  EXPECT_EQ(c.value, read());
  EXPECT_FALSE(reflection->HasField(*message, field));
  // An unset field adds no bytes, so the receiver falls back on the default in its own copy of the
  // schema.
  EXPECT_EQ("", message->SerializeAsString());

  // Presence, not value, decides what is written; Clear restores the default.
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
      // Writing the default value back is deliberate. Any other value would not show that
      // presence, and not a difference from the default, triggers the output.
      reflection->SetUInt32(message.get(), field, static_cast<uint32_t>(c.value));
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      reflection->SetBool(message.get(), field, c.value != 0);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      reflection->SetEnumValue(message.get(), field, static_cast<int>(c.value));
      break;
    default:
      break;
  }
  EXPECT_TRUE(reflection->HasField(*message, field));
  EXPECT_NE("", message->SerializeAsString());
  message->Clear();
  EXPECT_FALSE(reflection->HasField(*message, field));
  EXPECT_EQ(c.value, read());
}

// Rows marked false often sit near a field of the same name that does have a default:
// StandardPriceInfo.period reads 0 while CalThirdAppOrderPriceReq.period reads 365, and
// InvoiceFilter.status reads 0 while Invoice.status reads 1. They catch a default added to the
// wrong message.
const DefaultCase kDefaultCases[] = {
    // Workflow: an explicit enum default, an explicit integer default and an
    // enum field that falls back on its first value.
    {"workflow.protocol.pb.CommAppListReq", "type", true, 1},
    {"workflow.protocol.pb.GetFilterCommAppListReq", "type", true, 1},
    {"workflow.protocol.pb.CliApplyListReq", "cli_apply_type", false, 1},
    {"workflow.protocol.pb.CliApplyListResp", "cli_apply_type", false, 1},
    // App store, first share.
    {"qdxappstore.pb.CalThirdAppOrderPriceReq", "period", true, 365},
    {"qdxappstore.pb.StandardPriceInfo", "oper_table", true, 0},
    {"qdxappstore.pb.StandardPriceInfo", "period", false, 0},
    {"qdxappstore.pb.ThirdAppOrder", "order_status", true, 0},
    {"qdxappstore.pb.ThirdAppOrder", "order_from", true, 0},
    {"qdxappstore.pb.ThirdAppOrder", "order_attr", true, 0},
    {"qdxappstore.pb.ThirdAppOrder", "oper_table", true, 0},
    {"qdxappstore.pb.ConcessionsDiscountInfo", "has_concessions_discount", true, 0},
    {"qdxappstore.pb.ServiceDiscountInfo", "has_service_discount", true, 0},
    {"qdxappstore.pb.PresentDiscountInfo", "has_present_discount", true, 0},
    // App store, second share.
    {"qdxappstore.pb.AddThirdAppOrderReq", "period", true, 365},
    {"qdxappstore.pb.AddThirdAppOrderResp", "period", true, 365},
    {"qdxappstore.pb.GetThirdAppOrderListReq", "order_scene", true, 0},
    {"qdxappstore.pb.PaidAppInfo", "oper_table", true, 0},
    {"qdxappstore.pb.Invoice", "status", true, 1},
    {"qdxappstore.pb.InvoiceFilter", "status", false, 0},
    {"qdxappstore.pb.SimpleAppPaidVerifyRecord", "record_status", true, 0},
    {"qdxappstore.pb.AppPaidVerifyRecord", "record_status", true, 0},
    {"qdxappstore.pb.GetUserOpenHwDeviceListReq", "type", true, 7},
    {"qdxappstore.pb.OpenHwDevice", "scene", true, 1},
    {"qdxappstore.pb.GetOpenHwDeviceDetailReq", "scene", false, 0},
    {"qdxappstore.pb.AddBatchOrderByPromotionCaseReq", "period", true, 365},
    {"qdxappstore.pb.CalOrderPriceOfPromotionCaseReq", "period", true, 365},
};

INSTANTIATE_TEST_SUITE_P(
    Schemas, DeclaredDefaultTest, testing::ValuesIn(kDefaultCases),
    [](const testing::TestParamInfo<DefaultCase>& info) {
      // Test names may hold only letters, digits and underscores, so the dots of the full name
      // have to go. Names must also be unique, which holds while each message and field pair
      // appears once in the table, as in CalThirdAppOrderPriceReq_period.
      return ShortName(info.param.message) + "_" + info.param.field;
    });

TEST(DeclaredDefaults, PeriodSurvivesMergeOfUnsetSource) {
  qdxappstore::pb::CalThirdAppOrderPriceReq target;
  target.set_period(30);
  qdxappstore::pb::CalThirdAppOrderPriceReq source;
  source.set_user_count(5);
  // Merging copies the fields that are present in the source. The source would read 365 for
  // period, but it was not set there, so the 30 in the target stays and just user_count is taken
  // over.
  target.MergeFrom(source);
  EXPECT_EQ(30u, target.period());
  EXPECT_EQ(5u, target.user_count());

  // The default instance reads 365 too.
  EXPECT_EQ(365u,
            qdxappstore::pb::CalThirdAppOrderPriceReq::default_instance().period());
  EXPECT_EQ(1u, qdxappstore::pb::Invoice::default_instance().status());
}

TEST(DeclaredDefaults, EmbeddedInvoiceWithoutStatusReadsOne) {
  qdxappstore::pb::GetThirdAppOrderExtraInfoResp rsp;
  // Setting one field of the invoice makes the submessage present while leaving its status unset,
  // so the bytes carry an invoice with no status in it.
  rsp.mutable_invoice()->set_open_orderid("o1");
  qdxappstore::pb::GetThirdAppOrderExtraInfoResp parsed;
  ASSERT_TRUE(parsed.ParseFromString(rsp.SerializeAsString()));
  EXPECT_TRUE(parsed.has_invoice());
  EXPECT_FALSE(parsed.invoice().has_status());
  // The 1 is supplied on the reading side. The has_status check above is the way to tell it from a
  // status of 1 that was actually sent.
  EXPECT_EQ(1u, parsed.invoice().status());
}

// ---------------------------------------------------------------------------
// Closed enumeration fields against plain integer fields

struct ClosedFieldCase {
  const char* message;
  const char* wire_hex;       // input
  const char* field;
  // False means that the field stays absent after the parse, so read_back is then the default and
  // not the number on the wire.
  bool stored;                // the value lands in the field
  uint64_t read_back;         // what the field reads after the parse
  // This may be true together with stored: when 1 and then 2 arrive for
  // StandardPriceInfo.oper_table, the 1 is kept in the field and the undeclared 2 is put aside.
  bool set_aside;             // a number went to the unknown fields
  // This can differ from the input, because unknown fields follow the known ones: 10030805 comes
  // back as 08051003.
  const char* rewritten_hex;  // serialising the parsed message again
};

void PrintTo(const ClosedFieldCase& c, std::ostream* os) {
  *os << c.message << "." << c.field << " from " << c.wire_hex;
}

class ClosedEnumTest : public testing::TestWithParam<ClosedFieldCase> {};

// Parses raw bytes, then looks at the result from four sides: presence, value, unknown fields and
// rewritten bytes. Together these show that an undeclared number is not lost in either kind of
// field, but lands in the field itself when that is a plain integer and beside it when it is an
// enum.
TEST_P(ClosedEnumTest, UndeclaredNumberGoesToUnknownFieldsOnlyForEnumFields) {
  const ClosedFieldCase& c = GetParam();
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message);
  // The parse has to succeed even for undeclared numbers, since a closed enum sets them aside
  // without reporting an error.
  ASSERT_TRUE(message->ParseFromString(Unhex(c.wire_hex)));
  const FieldDescriptor* field =
      message->GetDescriptor()->FindFieldByName(c.field);
  ASSERT_NE(nullptr, field);
  const Reflection* reflection = message->GetReflection();
  EXPECT_EQ(c.stored, reflection->HasField(*message, field));
  // Any field that is not an enum is read as uint32, so table rows may name just those two kinds;
  // the getter would abort on another type.
  uint64_t value = field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM
                       ? static_cast<uint64_t>(
                             reflection->GetEnumValue(*message, field))
                       : reflection->GetUInt32(*message, field);
  EXPECT_EQ(c.read_back, value);
  EXPECT_EQ(c.set_aside, !reflection->GetUnknownFields(*message).empty());
  EXPECT_EQ(c.rewritten_hex, Hex(message->SerializeAsString()));
}

// Each input is a tag followed by a value. In 1003 the tag 0x10 is 2 * 8 + 0, so field 2 as a
// varint, with value 3. In 980602 the tag bytes give 0x18 + 6 * 128 = 792 = 99 * 8, so field 99,
// with value 2. Rows come in contrasting pairs: the same kind of number sent once to an enum field
// and once to an integer field.
const ClosedFieldCase kClosedFieldCases[] = {
    // CommAppListReq.type is a closed enum with default 1; the filtered
    // request's `type` is a plain uint32 with default 1.
    {"workflow.protocol.pb.CommAppListReq", "1003", "type", false, 1, true,
     "1003"},
    {"workflow.protocol.pb.CommAppListReq", "1000", "type", false, 1, true,
     "1000"},
    // Set-aside numbers are written back after the known fields.
    {"workflow.protocol.pb.CommAppListReq", "10030805", "type", false, 1, true,
     "08051003"},
    {"workflow.protocol.pb.CommAppListReq", "1002", "type", true, 2, false,
     "1002"},
    {"workflow.protocol.pb.GetFilterCommAppListReq", "1007", "type", true, 7,
     false, "1007"},
    {"workflow.protocol.pb.GetFilterCommAppListReq", "1000", "type", true, 0,
     false, "1000"},
    {"workflow.protocol.pb.CliApplyListResp", "0803", "cli_apply_type", false,
     1, true, "0803"},
    {"workflow.protocol.pb.CliApplyListReq", "1801", "cli_apply_type", true, 1,
     false, "1801"},
    // SuiteOpTable fields against the plain oper_table of PaidAppInfo.
    {"qdxappstore.pb.StandardPriceInfo", "980602", "oper_table", false, 0,
     true, "980602"},
    {"qdxappstore.pb.StandardPriceInfo", "980601" "980602", "oper_table", true,
     1, true, "980601" "980602"},
    {"qdxappstore.pb.ThirdAppOrder", "980605", "oper_table", false, 0, true,
     "980605"},
    {"qdxappstore.pb.PaidAppInfo", "980602", "oper_table", true, 2, false,
     "980602"},
    {"qdxappstore.pb.ThirdAppOrder", "1809", "order_status", true, 9, false,
     "1809"},
};

INSTANTIATE_TEST_SUITE_P(
    Schemas, ClosedEnumTest, testing::ValuesIn(kClosedFieldCases),
    [](const testing::TestParamInfo<ClosedFieldCase>& info) {
      // The row index is added because several rows use the same message and field, and a repeated
      // test name would be refused when the suite is registered.
      return ShortName(info.param.message) + "_" + std::to_string(info.index);
    });

TEST(ClosedEnumFields, SetAsideNumberKeepsEarlierValueAndPresence) {
  workflow::protocol::pb::CommAppListReq req;
  req.set_type(workflow::protocol::pb::WORKLOG_TEMPLATE);
  // MergeFromString keeps what the message already holds, whereas ParseFromString would clear it
  // first and remove the value this test is about.
  ASSERT_TRUE(req.MergeFromString(Unhex("1005")));
  EXPECT_TRUE(req.has_type());
  EXPECT_EQ(workflow::protocol::pb::WORKLOG_TEMPLATE, req.type());
  // Both numbers go out under the same tag, the stored 2 first and the set-aside 5 after it. A
  // reader whose schema declares 5 would take the last one, so the newer value is still available
  // to it.
  EXPECT_EQ("10021005", Hex(req.SerializeAsString()));
}

// ---------------------------------------------------------------------------
// Enumeration validity tables

struct ValidityCase {
  const char* name;
  // Holds the generated validity functions, which are plain functions from int to bool, so that
  // enums of both packages fit in one table.
  std::function<bool(int)> is_valid;
  std::vector<int> valid;
  // Mostly near misses: the numbers next to a range, the gaps inside it, or a flipped sign.
  std::vector<int> invalid;
};

TEST(EnumValidityTest, AcceptsExactlyDeclaredNumbers) {
  namespace wf = workflow::protocol::pb;
  namespace as = qdxappstore::pb;
  // Validity goes by declared numbers, not by bit patterns: ThirdAppFlag accepts 1 and 2 but not
  // their combination 3, so a field holding combined flags cannot be checked with it. Some rows
  // give just the ends of a range, such as 1 and 8 for LEAVEINNERTYPE with 0 and 9 outside. In
  // E_QdxErrApprovalCode the sign matters: 1300006 is declared as positive, and both -1300006 and
  // 1300001 are rejected.
  const ValidityCase cases[] = {
      {"CliApplyListType", wf::CliApplyListType_IsValid, {1, 2}, {0, 3}},
      {"E_QdxErrApprovalCode", wf::E_QdxErrApprovalCode_IsValid,
       {-1300001, -1300002, -1300003, -1300004, -1300005, 1300006},
       {1300001, -1300006, -1300000, 0}},
      {"CommAppTemplateListType", wf::CommAppTemplateListType_IsValid, {1, 2},
       {0, 3}},
      {"AppDemoTiYanCmdFlag", wf::AppDemoTiYanCmdFlag_IsValid, {0, 1}, {2}},
      {"AttachmentBizType", wf::AttachmentBizType_IsValid, {1}, {0, 2}},
      {"LEAVEINNERTYPE", wf::LEAVEINNERTYPE_IsValid, {1, 8}, {0, 9}},
      {"SpResult", wf::GetApprovalTodoInfoResp_CheckSpNoInfo_SpResult_IsValid,
       {0, 5}, {-1, 6}},
      {"BatchAgreeOp", wf::ApprovalAllAgreeTaskMgrReq_BatchAgreeOp_IsValid,
       {1, 2}, {0, 3}},
      {"TaskStatus", wf::ApprovalAllAgreeTaskMgrResp_TaskStatus_IsValid,
       {0, 4}, {5}},
      {"BatchTaskSrc", wf::ApprovalAllAgreeTaskMgrResp_BatchTaskSrc_IsValid,
       {1, 2}, {0, 3}},

      {"CategoryId", as::CategoryId_IsValid, {-1, -2, -3, -1000, -1001},
       {0, -4, -999, 1}},
      {"ThirdAppFlag", as::ThirdAppFlag_IsValid, {1, 2, 4, 8, 16, 32, 64, 128},
       {0, 3, 256}},
      {"AppPrivilege", as::AppPrivilege_IsValid, {0, 1, 2, 4, 8}, {3, 16}},
      {"ServiceCorpTypeFlag", as::ServiceCorpTypeFlag_IsValid,
       {0, 1, 2, 4, 8, 16}, {3, 32}},
      {"OrderAttr", as::OrderAttr_IsValid, {1, 2, 4, 8, 16, 32, 64}, {0, 3}},
      {"DeviceAbility", as::DeviceAbility_IsValid, {1, 2, 4, 8, 16, 32},
       {0, 64}},
      {"BiometricFlag", as::BiometricFlag_IsValid, {1, 16}, {0, 3}},
      {"ModelCommType", as::ModelCommType_IsValid, {1, 8, 100}, {0, 9, 99}},
      {"PaidAppStatus", as::PaidAppStatus_IsValid, {0, 5, 1, 7}, {8, -1}},
      {"StandardPriceInfoAttr", as::StandardPriceInfoAttr_IsValid, {1}, {0, 2}},
      {"ServiceCorpRegisterFrom", as::ServiceCorpRegisterFrom_IsValid, {0, 2},
       {1, 3}},
      {"AppOptionConfigValue", as::AppOptionConfigValue_IsValid, {1, 5, 7},
       {0, 6, 8}},
      {"ModuleType", as::ModuleType_IsValid, {1, 2, 4, 5}, {0, 3, 6}},
      {"SuiteOpTable", as::SuiteOpTable_IsValid, {0, 1}, {2, -1}},
      {"GetDeviceDetailScene", as::GetDeviceDetailScene_IsValid,
       {as::GetDeviceDetailScene_SV}, {0, 6}},
      {"OpenHwMatchingMode", as::OpenHwMatchingMode_IsValid,
       {as::OpenHwMatchingMode_Selvark}, {0, 5}},
      {"StepPriceRuleType", as::StepPriceRuleItem_StepPriceRuleType_IsValid,
       {1, 2}, {0, 3}},
      {"SettingType", as::PrinterSetting_SettingType_IsValid, {1, 4}, {0, 5}},
  };
  for (const ValidityCase& c : cases) {
    // The enum name and number are added to the message because one loop serves all rows, and the
    // source position alone would not tell which row failed.
    for (int v : c.valid) EXPECT_TRUE(c.is_valid(v)) << c.name << " " << v;
    for (int v : c.invalid) EXPECT_FALSE(c.is_valid(v)) << c.name << " " << v;
  }

  // PaidAppStatus declares 5 second.
  const EnumDescriptor* paid = as::PaidAppStatus_descriptor();
  // Fatal, so that value(1) below exists. The index there is the position in the declaration, not
  // the enum number: position 1 holds number 5.
  ASSERT_EQ(8, paid->value_count());
  EXPECT_EQ(5, paid->value(1)->number());
  EXPECT_EQ("PaidAppStatusTryUnlimitedTime", paid->value(1)->name());
}

// ---------------------------------------------------------------------------
// Wire form of selected fields: catches a wrong number, type or label.

struct WireCase {
  const char* message;
  // Fields may be given in any order, since the output is sorted by field number. An empty pair of
  // braces makes a submessage present without content.
  const char* text;  // text format of the content
  // Lower case without spaces, as Hex writes it; the literals are split at field boundaries just
  // for reading and are joined by the compiler.
  const char* hex;   // its serialisation
};

// Shows the text form and not the hex, since the comparison in the test prints both hex strings
// when it fails.
void PrintTo(const WireCase& c, std::ostream* os) {
  *os << c.message << " {" << c.text << "}";
}

class WireFormTest : public testing::TestWithParam<WireCase> {};

// Checks both directions on their own: text to bytes with one message, and the table's bytes to
// fields with another. Parsing the table's hex, and not the bytes just produced, means that a
// wrong encoder cannot supply the input for the reading half.
TEST_P(WireFormTest, SerialisesAndParsesBack) {
  const WireCase& c = GetParam();
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message) << c.message;
  // Field and enum names in the table are resolved against the schema here, so a renamed field
  // stops the row with its text shown, before any bytes are compared.
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.text, message.get()))
      << c.text;
  EXPECT_EQ(c.hex, Hex(message->SerializeAsString())) << c.text;

  // Creates an empty message of the same concrete type through the base class. The caller owns the
  // result, hence the unique_ptr.
  std::unique_ptr<Message> parsed(message->New());
  ASSERT_TRUE(parsed->ParseFromString(Unhex(c.hex)));
  EXPECT_EQ(message->DebugString(), parsed->DebugString());
  // Had a field number or wire type not matched the schema, the parse would still succeed and
  // leave the bytes here, so this check is needed beside the parse result.
  EXPECT_TRUE(parsed->GetReflection()->GetUnknownFields(*parsed).empty());
}

// The values are picked so that a wrong type changes the bytes. A negative int32 is sign-extended
// to ten bytes, as in 08ffffffffffffffffff01 for -1, while a uint32 of 4294967295 takes five.
// 4294967296 needs a 64-bit field. An empty submessage still appears, as a tag and length 0: 6200
// is field 12, since 0x62 = 12 * 8 + 2. The single byte \377 is not valid UTF-8 and suits bytes
// fields. Money 1.5 is eight little-endian bytes after tag 79, field 15.
const WireCase kWireCases[] = {
    // Workflow.
    {"workflow.protocol.pb.CliApplyListReq",
     "cli_apply_type: CLI_APPLY_LIST_EXPENSES", "1802"},
    {"workflow.protocol.pb.CommAppListReq", "type: WORKLOG_TEMPLATE", "1002"},
    {"workflow.protocol.pb.GetFilterCommAppListReq", "type: 1", "1001"},
    {"workflow.protocol.pb.CommAppList", "work_space_info {}", "6200"},
    {"workflow.protocol.pb.CommAppList",
     "enter_path: \"p\" work_space_info { groupname: \"g\" } "
     "template_status: -1 main_id: 4294967296",
     "5a0170" "62032201" "67" "68ffffffffffffffffff01" "708080808010"},
    {"workflow.protocol.pb.ScLeaveInfo", "apply_time: -1",
     "08ffffffffffffffffff01"},
    {"workflow.protocol.pb.ScExpensesInfo",
     "ex_money: 4294967296 ex_link: \"l\" reason: \"r\" ex_type_name: \"n\"",
     "108080808010" "2a016c" "320172" "4a016e"},
    {"workflow.protocol.pb.GetApprovalSessionResp",
     "expiretime: 4294967295 timestamp: 4294967296",
     "18ffffffff0f" "208080808010"},
    {"workflow.protocol.pb.GetApprovalTodoInfoResp", "todo_cnt: 4294967295",
     "08ffffffff0f"},
    {"workflow.protocol.pb.GetApprovalAllAgreeInfoResp",
     "need_signature_id: true curr_task_id: \"\" record_todo_cnt: 3",
     "0801" "1200" "1803"},
    {"workflow.protocol.pb.ApprovalChangeNotify",
     "task_id: \"AB\" task_status: 2", "0a024142" "1002"},
    {"workflow.protocol.pb.ApprovalAllAgreeTaskMgrResp",
     "task_result { succ_sp_ids: \"s\" } task_status: 9 src: 2",
     "1203" "120173" "1809" "2002"},
    {"workflow.protocol.pb.GetAttachmentKeyReq",
     "fileids: \"x\" fileids: \"\" fileids: \"x\"", "120178" "1200" "120178"},
    // App store, first share.
    {"qdxappstore.pb.GetRecommendAppListReq", "category_id: -1",
     "18ffffffffffffffffff01"},
    {"qdxappstore.pb.AgreementEntryControl",
     "is_show_pay_agreement: true is_show_market_agreement: true "
     "is_show_privacy_agreement: true",
     "080110011801"},
    {"qdxappstore.pb.RecommendApp", "option_val: 1 option_val: 7",
     "800101800107"},
    {"qdxappstore.pb.RecommendApp", "category_id: -1 servicecorp_id: \"\"",
     "30ffffffffffffffffff01" "a20600"},
    {"qdxappstore.pb.RecommendApp", "experience_info { type: 2 }",
     "e206020802"},
    {"qdxappstore.pb.ServiceCorp", "is_cert: true", "b80601"},
    {"qdxappstore.pb.UserCommentList", "total: 0", "1000"},
    {"qdxappstore.pb.InstallAppItem", "code_type: 1", "a80601"},
    {"qdxappstore.pb.InstallAppItem", "pid_item: 1 pid_item: 300",
     "1001" "10ac02"},
    {"qdxappstore.pb.InstallAppItemReq",
     "optional_val: 3 b_recommend_by_member: true", "3803" "6001"},
    {"qdxappstore.pb.StandardPriceInfo", "is_delete: true", "a00101"},
    {"qdxappstore.pb.StandardPriceInfo", "oper_table: eSuiteOpTableTest",
     "980601"},
    {"qdxappstore.pb.StandardPriceInfo", "period_info_list {}", "920600"},
    {"qdxappstore.pb.GetStandardPriceInfoResp", "list {}", "0a00"},
    {"qdxappstore.pb.VersionBrightSpot", "bright_spot_list: \"\"", "0a00"},
    {"qdxappstore.pb.CalThirdAppOrderPriceReq", "period: 365", "28ed02"},
    {"qdxappstore.pb.CalThirdAppOrderPriceReq", "only_cal_discount: true",
     "2001"},
    {"qdxappstore.pb.SimplePriceInfo",
     "promotion_case_priceinfoid: 1 open_case_id: \"c\"", "4a0163" "5001"},
    {"qdxappstore.pb.ThirdAppOrder", "order_from: 0", "800200"},
    {"qdxappstore.pb.ThirdAppOrder", "order_discount_info {}", "920200"},
    {"qdxappstore.pb.ThirdAppOrder",
     "paid_time: 1 take_effect_time: 2 effective_status: 3 order_attr: 3 "
     "other_app_info_list {} version_present_tips: \"\"",
     "800101" "c80202" "d00203" "e80203" "820300" "c20600"},
    {"qdxappstore.pb.PresentDiscountInfo", "has_present_discount: false",
     "0800"},
    // App store, second share.
    {"qdxappstore.pb.OrderDiscountInfo",
     "service_discount_info {} concessions_discount_info {} "
     "present_discount_Info {}",
     "2200" "3200" "3a00"},
    {"qdxappstore.pb.AddThirdAppOrderReq", "period: 365", "28ed02"},
    {"qdxappstore.pb.AddThirdAppOrderResp", "pay_url: \"\" period: 365",
     "1200" "28ed02"},
    {"qdxappstore.pb.GetThirdAppOrderListResp", "order_list {}", "0a00"},
    {"qdxappstore.pb.GetThirdAppOrderListReq", "open_orderid: \"o\"", "1a016f"},
    {"qdxappstore.pb.GetThirdAppOrderExtraInfoReq", "open_orderid: \"o\"",
     "0a016f"},
    {"qdxappstore.pb.PaidAppInfo", "oper_table: 0", "980600"},
    {"qdxappstore.pb.PaidAppInfo", "try_rule_info {} cur_priceinfo_new_rule_type: 1",
     "8a0100" "980101"},
    {"qdxappstore.pb.Invoice", "tax_no: \"\\377\" status: 1 legal_representative: \"\"",
     "3201ff" "900101" "ea0200"},
    {"qdxappstore.pb.GetThirdAppOrderExtraInfoResp",
     "install_app_info { appid: 4294967296 }", "0a06" "088080808010"},
    {"qdxappstore.pb.SimpleAppPaidVerifyRecord", "record_status: 0", "0800"},
    {"qdxappstore.pb.AppPaidVerifyRecord", "record_status: 0", "4000"},
    {"qdxappstore.pb.AppPaidVerifyRecord",
     "custom_vid: 1 apply_info { contract_data { list {} list {} } } "
     "audit_time: 2",
     "1801" "4a06" "0a04" "0a000a00" "6802"},
    {"qdxappstore.pb.ApplyInvoiceReq", "money: 1.5", "79000000000000f83f"},
    {"qdxappstore.pb.ApplyInvoiceReq", "type: -1",
     "28ffffffffffffffffff01"},
    {"qdxappstore.pb.ApplyInvoiceReq",
     "zip_code: \"\" zyfp {} ext_json: \"\" biztype: 1 pay_time: 2 "
     "legal_representative: \"\"",
     "6a00" "7200" "8a0100" "900101" "a00102" "d20100"},
    {"qdxappstore.pb.ThirdAppRefundData", "service_oper_name: \"\"", "820100"},
    {"qdxappstore.pb.CalInstallAppPermitReq", "pid_item: 1 pid_item: 300",
     "1001" "10ac02"},
    {"qdxappstore.pb.CalInstallAppPermitReq", "vid_item: 1 tag_item: 2",
     "1801" "2002"},
    {"qdxappstore.pb.CalInstallAppPermitResp", "count: 0", "0800"},
    {"qdxappstore.pb.GetUserOpenHwDeviceListReq", "type: 7", "0807"},
    {"qdxappstore.pb.OpenHwDevice", "scene: 1", "a80601"},
    {"qdxappstore.pb.OpenHwDevice", "bind_business_id: 5 device_err_code: -1",
     "980105" "d806ffffffffffffffffff01"},
    {"qdxappstore.pb.OpenHwDevice", "queryItem { kqjInfo { rssi: -1 } }",
     "f2060d" "320b" "10ffffffffffffffffff01"},
    {"qdxappstore.pb.GetOpenHwDeviceDetailReq",
     "scene: 1 deviceid: 2 url_param: \"\" rotate_deviceid: 3 sign: \"\" sn: \"x\"",
     "0801" "5002" "a20100" "f00103" "fa0100" "c2020178"},
    {"qdxappstore.pb.OpenHwDeviceDetailInfo",
     "need_upgrade_firmware: true user_manual_url: \"\"", "800101" "a20100"},
    {"qdxappstore.pb.QueryDeviceMatchingModeReq", "sn: \"x\"", "0a0178"},
    {"qdxappstore.pb.ZorpineDeviceRspItem", "err_code: 4294967295",
     "10ffffffff0f"},
    {"qdxappstore.pb.BlueToothDeviceRspItem", "err_code: -1",
     "10ffffffffffffffffff01"},
    {"qdxappstore.pb.GetBindOpenHwDeviceListByAppIdRsp",
     "bind_deviceid: 1 bind_deviceid: 2", "0801" "0802"},
    {"qdxappstore.pb.LaunchHandshakeRsp", "server_nonce: 1 signature: \"s\"",
     "0801" "120173"},
    {"qdxappstore.pb.PrinterJob", "doc_name: \"abc\"", "820103616263"},
    {"qdxappstore.pb.PrinterJob", "security_option: 4294967295",
     "60ffffffff0f"},
    {"qdxappstore.pb.SubmitPrinterJobReq", "security_option: -1",
     "18ffffffffffffffffff01"},
    {"qdxappstore.pb.GetPrinterJobListReq",
     "deviceid: 1 jobid_list: \"\" jobid_list: \"j\" from_uri: \"\"",
     "0801" "1200" "12016a" "1a00"},
    {"qdxappstore.pb.PrinterSetting",
     "key: \"\" value: \"\" default_value: \"\" type: -1 option_value {} "
     "number_range {}",
     "0a00" "1200" "2200" "28ffffffffffffffffff01" "3200" "3a00"},
    {"qdxappstore.pb.PrinterPicFileList", "size: 5 item {} item {}",
     "0805" "1200" "1200"},
    {"qdxappstore.pb.AddBatchOrderByPromotionCaseReq",
     "period: 0 add_info_list {}", "1800" "2200"},
    {"qdxappstore.pb.CalOrderPriceOfPromotionCaseRsp",
     "version_discount_rule {} paid_end_time: 1", "2a00" "3801"},
    {"qdxappstore.pb.GetRecommendPromotionCaseListReq", "category_id: -1",
     "08ffffffffffffffffff01"},
    {"qdxappstore.pb.RecommendPromotionCaseList", "category_id: 4294967295",
     "08ffffffff0f"},
    {"qdxappstore.pb.GetRecommendPromotionCaseRsp", "user_comment_list {}",
     "2200"},
    {"qdxappstore.pb.RecommendPromotionCase",
     "title: \"\" domain_list: \"\" servicecorp_info {} pricetable_type: 1",
     "1200" "3200" "6200" "6801"},
    {"qdxappstore.pb.PromotionCaseModuleContent",
     "pic_url {} poster {} duration: 1", "1a00" "2a00" "3001"},
    {"qdxappstore.pb.PromotionCasePriceInfoData",
     "period_info_list {} app_price_info_list {}", "820600" "9a0600"},
    {"qdxappstore.pb.SimplePaidAppInfo",
     "app_status: 9 cur_user_count: 1 cur_promotion_case_priceinfoid: 1",
     "3809" "7001" "c80101"},
    {"qdxappstore.pb.SimpleStandardPriceInfo",
     "try_rule_info {} sell_rule {} app_name: \"\" app_logo: \"\" "
     "str_thirdapp_id: \"\"",
     "3a00" "920100" "920300" "9a0300" "a20300"},
    {"qdxappstore.pb.GetSimpleServiceCorpInfoResp",
     "is_servicecorp: true simple_servicecorp_info {} simple_corp_info {} "
     "is_visible: false click_para {}",
     "0801" "1200" "1a00" "2000" "2a00"},
    {"qdxappstore.pb.AddServiceCorpReq", "type_flag: 4294967301", "1085808080" "10"},
    {"qdxappstore.pb.UpdateCheckinOptionReq", "device_id: 0", "0800"},
    {"qdxappstore.pb.RecommendHardwareList", "category_id: -1",
     "20ffffffffffffffffff01"},
    {"qdxappstore.pb.GetRecommendHardwareListRsp", "top_banner_info { para {} }",
     "1202" "2a00"},
    {"qdxappstore.pb.GetMiracastInfoResp", "desc: \"\\377\" para {}",
     "0a01ff" "1200"},
};

INSTANTIATE_TEST_SUITE_P(
    Schemas, WireFormTest, testing::ValuesIn(kWireCases),
    [](const testing::TestParamInfo<WireCase>& info) {
      // Many messages have several rows, so the index keeps the names apart. It also means that
      // inserting a row renames the tests after it.
      return ShortName(info.param.message) + "_" + std::to_string(info.index);
    });

TEST(WireForm, FieldlessMessagesKeepWhatTheyReceive) {
  const char* const kFieldless[] = {
      "workflow.protocol.pb.SCAppDemoTiYanResp",
      "qdxappstore.pb.GetAllCommentTagReq",
      "qdxappstore.pb.CloseThirdAppOrderResp",
      "qdxappstore.pb.GetLatestInvoiceReq",
      "qdxappstore.pb.ConfirmHandshakeRsp",
      "qdxappstore.pb.GetMiracastInfoReq",
  };
  // Three fields of different shapes: field 1 as varint 1, field 2 as the two-byte string hi, and
  // field 99 as varint 5. None of them is declared in these messages, so each has to pass through
  // as unknown.
  const std::string input = Unhex("0801" "12026869" "980605");
  for (const char* name : kFieldless) {
    std::unique_ptr<Message> message = NewMessage(name);
    ASSERT_NE(nullptr, message) << name;
    // Guards the premise of the test: once a message gains a field, part of the input could be
    // understood and the case would no longer show what it claims.
    EXPECT_EQ(0, message->GetDescriptor()->field_count()) << name;
    EXPECT_EQ("", message->SerializeAsString());
    ASSERT_TRUE(message->ParseFromString(input));
    // The rewritten bytes equal the input, order included, so a message that passes through a
    // program with this schema loses nothing a newer sender put in.
    EXPECT_EQ(Hex(input), Hex(message->SerializeAsString())) << name;
  }
}

// A reader accepts both encodings of a repeated number, whichever one the schema uses for writing,
// and may meet them mixed in one message.
TEST(WireForm, RepeatedIntegersReadPackedAndUnpackedInArrivalOrder) {
  qdxappstore::pb::CalInstallAppPermitReq req;
  // Packed [1, 300], then one unpacked 7.
  ASSERT_TRUE(req.ParseFromString(Unhex("120301ac02" "1007")));
  ASSERT_EQ(3, req.pid_item_size());
  EXPECT_EQ(1u, req.pid_item(0));
  EXPECT_EQ(300u, req.pid_item(1));
  EXPECT_EQ(7u, req.pid_item(2));
  // All three elements are written back unpacked, one tag each, so the output is longer than the
  // input although the values are equal. The 300 is ac02: 0x2c + 2 * 128 = 44 + 256.
  EXPECT_EQ("1001" "10ac02" "1007", Hex(req.SerializeAsString()));

  qdxappstore::pb::RecommendApp app;
  // The same for a field with a two-byte tag: 8201 is 16 * 8 + 2 = 130, so field 16 as a packed
  // block, then length 2 and the elements 1 and 7.
  ASSERT_TRUE(app.ParseFromString(Unhex("8201020107")));
  ASSERT_EQ(2, app.option_val_size());
  EXPECT_EQ(7u, app.option_val(1));
}

TEST(WireForm, CommAppListMergesNestedWorkSpaceInfo) {
  workflow::protocol::pb::CommAppList target;
  target.mutable_work_space_info()->set_groupid(3);
  workflow::protocol::pb::CommAppList source;
  source.set_order(-2);
  source.mutable_work_space_info()->set_toolkit_id(9);
  // The submessage is present on both sides, so it is merged field by field and not replaced:
  // groupid 3 comes from the target and toolkit_id 9 from the source. Replacing it would have
  // reset groupid to 0.
  target.MergeFrom(source);
  EXPECT_EQ(-2, target.order());
  EXPECT_EQ(3u, target.work_space_info().groupid());
  EXPECT_EQ(9u, target.work_space_info().toolkit_id());
}

}  // namespace
