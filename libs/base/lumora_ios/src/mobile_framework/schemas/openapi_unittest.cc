// Checks the shape of the open API schema against what its users rely on:
// the imports and the types taken from each, the declaration order (it
// fixes descriptor indexes), the totals, the declared defaults, the value
// sets of its enumerations and what a closed enumeration field does with a
// number it does not know.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "openapi/model/qdx_openapi.pb.h"
#include "schemas/openapi_calendar_test_util.h"

namespace {

using namespace schema_test;  // NOLINT: test helpers and protobuf names
using google::protobuf::Reflection;

constexpr char kOpenApiFile[] = "openapi/model/qdx_openapi.proto";

const FileDescriptor* OpenApiFile() {
  return CPlx_Jvk::CheckOAuthReq::descriptor()->file();
}

// ---------------------------------------------------------------------------
// File shape

TEST(OpenApiSchemaTest, FrameAndImports) {
  const FileDescriptor* file = OpenApiFile();
  EXPECT_EQ(kOpenApiFile, file->name());
  EXPECT_EQ("CPlx_Jvk", file->package());
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
  EXPECT_EQ(0, file->service_count());
  EXPECT_EQ(0, file->extension_count());
  EXPECT_EQ(0, file->public_dependency_count());
  EXPECT_EQ(0, file->weak_dependency_count());
  EXPECT_FALSE(file->options().java_package().empty());

  const std::vector<std::string> imports = {
      "protocol/protobuf_src/cgi.proto",
      "protocol/protobuf_src/common.proto",
      "workflow/protocol/qdx_workflow.proto",
      "user_label/proto/user_label_cgi.proto",
      "openapi/model/openapi_def.proto",
      "appstore/protocol/lumoraappstore.proto",
      "protocol/protobuf_src/jvk_richmessage.proto"};
  ASSERT_EQ(static_cast<int>(imports.size()), file->dependency_count());
  for (int i = 0; i < file->dependency_count(); ++i)
    EXPECT_EQ(imports[i], file->dependency(i)->name()) << "import " << i + 1;
}

TEST(OpenApiSchemaTest, TopLevelMessagesInDeclarationOrder) {
  const std::vector<std::string> order = {"CheckOAuthReq",
                                          "CheckOAuthRsp",
                                          "WSMenuInfo",
                                          "SpecialCorpAppAttr",
                                          "ToolkitInfo",
                                          "CorpAppExtraInfo",
                                          "WSCorpAppDetail",
                                          "DocumentHandle",
                                          "WSCorpAppDetailRsp",
                                          "WSGetCorpAppDetailReq",
                                          "WSCorpAppMeta",
                                          "WSCorpAppMetaRsp",
                                          "manage_corp_app_ids",
                                          "WSGetCorpAppMetaReq",
                                          "LocationItem",
                                          "ScanCodeInfo",
                                          "SendPicsInfo",
                                          "EventClickTask",
                                          "SurveyInfo",
                                          "MsgLinkClick",
                                          "FWEnter",
                                          "ClickTaskcardBtn",
                                          "AttachmentClick",
                                          "RobotEnter",
                                          "AttachmentReply",
                                          "BlackBoardAttachmentClick",
                                          "ReportAppEventReq",
                                          "ReportAppEventRsp",
                                          "DenyJsApiInfo",
                                          "DenyJsApiInfoList",
                                          "CheckJsAPIReq",
                                          "CheckJsAPIRsp",
                                          "CheckAgentJsAPIReq",
                                          "CheckAgentJsAPIRsp",
                                          "OpenApiExtraInfo",
                                          "JsApiUploadMediaReq",
                                          "JsApiUploadMediaRsp",
                                          "JsApiDownloadMediaReq",
                                          "JsApiDownloadImageRsp",
                                          "GetSdkAuthReq",
                                          "GetSdkAuthRsp",
                                          "UserId2VidReq",
                                          "UserId2VidRsp",
                                          "Vid2UserIdReq",
                                          "Vid2UserIdPair",
                                          "PartyId2OpenPartyIdPair",
                                          "Vid2OpenIdPair",
                                          "Vid2XidPair",
                                          "Vid2UserIdRsp",
                                          "SingleParentItem",
                                          "ParentItemList",
                                          "SingleParentInfoItem",
                                          "ParentItemInfoList",
                                          "ParentItemInfoListV2",
                                          "SendAppMsgReq",
                                          "LinkMsg",
                                          "BztFileMsg",
                                          "BztVideoMsg",
                                          "BztDocMsg",
                                          "RichTextMsgAttach",
                                          "RichTextMsgAttachList",
                                          "SendAppMsgRsp",
                                          "SendAppMsgResponse",
                                          "TagInfo",
                                          "GetCorpTagInfoReq",
                                          "GetCorpTagInfoRsp",
                                          "GetCorpTagInfoResponse",
                                          "SendAppMsg",
                                          "CorpAppAttrInfo",
                                          "WSNewCorpAppDetail",
                                          "AppAuthPermission",
                                          "AppMessage",
                                          "OperCorpAppReq",
                                          "OperCorpAppRsp",
                                          "OperCorpAppResponse",
                                          "RangeVidItem",
                                          "RangePartyidItem",
                                          "RangeTagidItem",
                                          "AppVisibleRangeData",
                                          "OperCorpAppVisibleRangeReq",
                                          "OperCorpAppVisibleRangeRsp",
                                          "OperAppWebMsgReq",
                                          "OperAppWebMsgRsp",
                                          "QueryCorpUserLogRep",
                                          "CorpUserLog",
                                          "QueryCorpUserLogRsp",
                                          "LanguageInfo",
                                          "WSCorpAppGroupInfo",
                                          "WSNewCorpAppGroupInfo",
                                          "WSCorpAppGroupInfoList",
                                          "WSNewCorpAppGroupInfoList",
                                          "WSGetCorpAppGroupReq",
                                          "WSGetCorpAppGroupRsp",
                                          "WSSetCorpAppGroupReq",
                                          "WSSetCorpAppGroupRsp",
                                          "MdCheckEmployeeReq",
                                          "MdCheckEmployeeResp",
                                          "GetUrlActionCodeReq",
                                          "GetUrlActionCodeResp",
                                          "GrantOauthCodeReq",
                                          "GrantOauthCodeRsp",
                                          "CheckJsAPIFreqReq",
                                          "CheckJsAPIFreqRsp",
                                          "ReserveServiceReq",
                                          "ReserveServiceRsp",
                                          "GetReserveServiceReq",
                                          "ReserveServiceInfo",
                                          "CancelReserveServiceReq",
                                          "CancelReserveServiceRsp",
                                          "FinishReserveServiceReq",
                                          "FinishReserveServiceRsp",
                                          "GetPhoneInfoReq",
                                          "GetPhoneInfoRsp",
                                          "GetServiceCodeReq",
                                          "GetServiceCodeRsp",
                                          "OperateRoomRobotReq",
                                          "OperateRoomRobotRsp",
                                          "CheckRobotPrivilegeReq",
                                          "CheckRobotPrivilegeResp",
                                          "GetRobotItem",
                                          "GetRobotListReq",
                                          "GetRobotListRsp",
                                          "CacheBotIdList",
                                          "SharedRobotItem",
                                          "GetSharedRobotListReq",
                                          "GetSharedRobotListRsp",
                                          "BlackboardRobotOperationLocaleItem",
                                          "SearchRobotReq",
                                          "SearchRobotRsp",
                                          "GetZFPSessionInfoReq",
                                          "GetZFPSessionInfoRsp",
                                          "GrantInnerSdkUserCodeReq",
                                          "GrantInnerSdkUserCodeRsp",
                                          "GetZFPBindCorpReq",
                                          "GetZFPBindCorpRsp",
                                          "QdxGetCircleAppMetaReq",
                                          "QdxGetCircleAppMetaRsp",
                                          "WSAppInfo",
                                          "WSGetCircleAppReq",
                                          "WSGetCircleAppRsp",
                                          "CircleVisibleMetaData",
                                          "CircleVisibleMetaDataList",
                                          "OperCircleAppVisibleRangeReq",
                                          "OperCircleAppVisibleRangeRsp",
                                          "AppIdList",
                                          "OssLogReq",
                                          "ThirdAppOssLogReq",
                                          "ThirdAppCountOssLogReq",
                                          "CallJSAPIWithOutRightOssLogReq",
                                          "CoreDBActionCostOssLogReq",
                                          "GetMiniAppCodeReq",
                                          "GetMiniAppCodeRsp",
                                          "ChatIdToRoomIdReq",
                                          "ChatIdToRoomIdRsp",
                                          "RoomIdToChatIdReq",
                                          "RoomIdToChatIdRsp",
                                          "ZfpPluginOpenData",
                                          "ZfpPluginGetOpenDataReq",
                                          "ZfpPluginGetOpenDataRsp",
                                          "GetMiniAppAttrReq",
                                          "GetMiniAppAttrRsp",
                                          "ReportRedPointClickReq",
                                          "ReportRedPointClickRsp",
                                          "ApplyCodeForCreateChatReq",
                                          "ApplyCodeForCreateChatRsp",
                                          "GetUserCorpAppCustomInfoReq",
                                          "GetUserCorpAppCustomInfoRsp",
                                          "UserCorpAppCustomInfo",
                                          "UserCorpAppCustomKeyWordStyle",
                                          "UserCorpAppCustomImageStyle",
                                          "UserCorpAppCustomListStyle",
                                          "UserCorpAppCustomWebviewStyle",
                                          "UserCorpAppCustomKeyWordStyleItem",
                                          "UserCorpAppCustomImageItem",
                                          "UserCorpAppCustomListStyleItem",
                                          "GetPrivateAppReq",
                                          "GetPrivateAppRsp",
                                          "ReportOpenSdkShareReq",
                                          "ReportOpenSdkShareRsp",
                                          "OpenUserIdItem",
                                          "BatchOpenUserIdConvertReq",
                                          "BatchOpenUserIdConvertRsp",
                                          "AppTemplateMsgKeyWord",
                                          "AppTemplateMsg",
                                          "LaunchApplicationReq",
                                          "LaunchApplicationRsp",
                                          "JumpToAppStoreReq",
                                          "JumpToAppStoreRsp",
                                          "HcvaBasicInfo",
                                          "SearchHcvaReq",
                                          "SearchHcvaResp",
                                          "GetWorkbenchHcvaListReq",
                                          "GetWorkbenchHcvaListResp",
                                          "ModWorkbenchHcvaReq",
                                          "ModWorkbenchHcvaRsp",
                                          "GetHcvaSearchHomeReq",
                                          "GetHcvaSearchHomeRsp"};
  const FileDescriptor* file = OpenApiFile();
  ASSERT_EQ(197u, order.size());
  ASSERT_EQ(197, file->message_type_count());
  for (int i = 0; i < file->message_type_count(); ++i)
    EXPECT_EQ(order[i], file->message_type(i)->name()) << "position " << i + 1;

  // The first part ends with message 81; with its nested messages it holds 87.
  int first_part = 0;
  for (int i = 0; i < 81; ++i) {
    std::vector<const Descriptor*> nested;
    CollectMessages(file->message_type(i), &nested);
    first_part += static_cast<int>(nested.size());
  }
  EXPECT_EQ(87, first_part);
}

TEST(OpenApiSchemaTest, TopLevelEnumsInDeclarationOrder) {
  const std::vector<std::string> order = {"RoleApiAccessFlag",
                                          "AppAuthFlag",
                                          "ThirdAppFlag",
                                          "CorpAppStat",
                                          "RobotScene",
                                          "AppShareAuthority",
                                          "WebMsgEncryptStatus",
                                          "AuditServiceType",
                                          "AuditVoipType",
                                          "MEMBER_USE_STATUS",
                                          "CorpAppGroupFlagBit",
                                          "GetUrlActionCodeType",
                                          "GetUrlActionCode",
                                          "CheckJsAPIFreqSvrErrorCode",
                                          "ReserveServiceStatus",
                                          "ZFPErrorCode",
                                          "MiniAppCodeType",
                                          "ZfpPluginOpenDataType",
                                          "ZfpPluginOpenDataKind",
                                          "COAPAPP_CUSTOM_STYLE_TYPE"};
  const FileDescriptor* file = OpenApiFile();
  ASSERT_EQ(static_cast<int>(order.size()), file->enum_type_count());
  for (int i = 0; i < file->enum_type_count(); ++i)
    EXPECT_EQ(order[i], file->enum_type(i)->name()) << "position " << i + 1;
}

TEST(OpenApiSchemaTest, NestedTypesInDeclarationOrder) {
  struct Nested {
    std::vector<std::string> messages;
    std::vector<std::string> enums;
  };
  const std::map<std::string, Nested> expected = {
      {"CheckOAuthRsp", {{}, {"FilterType"}}},
      {"WSMenuInfo", {{"Button"}, {"ButtonType"}}},
      {"SpecialCorpAppAttr", {{}, {"DiskDispType"}}},
      {"WSCorpAppDetail", {{}, {"CorpAppType", "CorpAppFlagBit"}}},
      {"ScanCodeInfo", {{}, {"ScanType"}}},
      {"SurveyInfo", {{"SelectItem"}, {}}},
      {"AttachmentClick", {{"Action"}, {}}},
      {"BlackBoardAttachmentClick", {{"Action"}, {}}},
      {"ReportAppEventReq", {{}, {"AppEventType"}}},
      {"GetSdkAuthRsp", {{}, {"ErrType"}}},
      {"Vid2UserIdReq", {{"CorpIdVidItem"}, {}}},
      {"SendAppMsgReq", {{}, {"MsgType"}}},
      {"SendAppMsg", {{"Contact"}, {"ContactType"}}},
      {"WSNewCorpAppDetail", {{}, {"CorpAppType", "CorpAppFlagBit"}}},
      {"ReserveServiceInfo",
       {{"ServiceField", "ServiceContent"}, {"ServiceFieldType"}}},
      {"GetRobotListReq", {{}, {"RobotType"}}},
      {"BlackboardRobotOperationLocaleItem",
       {{"LocaleItemAction", "LocaleItemKV"}, {}}},
      {"ModWorkbenchHcvaReq", {{}, {"ModType"}}},
      {"GetHcvaSearchHomeReq", {{}, {"RequiredType"}}}};

  const FileDescriptor* file = OpenApiFile();
  std::map<std::string, Nested> actual;
  for (const Descriptor* message : AllMessages(file)) {
    Nested nested;
    for (int i = 0; i < message->nested_type_count(); ++i) {
      const Descriptor* inner = message->nested_type(i);
      nested.messages.push_back(inner->name());
      // Nothing nests two levels deep.
      EXPECT_EQ(0, inner->nested_type_count()) << inner->full_name();
      EXPECT_EQ(0, inner->enum_type_count()) << inner->full_name();
    }
    for (int i = 0; i < message->enum_type_count(); ++i)
      nested.enums.push_back(message->enum_type(i)->name());
    if (!nested.messages.empty() || !nested.enums.empty())
      actual[message->name()] = nested;
  }
  ASSERT_EQ(expected.size(), actual.size());
  for (const auto& entry : expected) {
    ASSERT_EQ(1u, actual.count(entry.first)) << entry.first;
    EXPECT_EQ(entry.second.messages, actual[entry.first].messages)
        << entry.first;
    EXPECT_EQ(entry.second.enums, actual[entry.first].enums) << entry.first;
  }
}

TEST(OpenApiSchemaTest, Totals) {
  const FileDescriptor* file = OpenApiFile();
  const std::vector<const Descriptor*> messages = AllMessages(file);
  EXPECT_EQ(207u, messages.size());
  EXPECT_EQ(36u, AllEnums(file).size());

  const std::vector<const FieldDescriptor*> fields = AllFields(file);
  EXPECT_EQ(713u, fields.size());
  int optional = 0, repeated = 0, required = 0;
  std::set<std::string> types;
  for (const FieldDescriptor* field : fields) {
    switch (field->label()) {
      case FieldDescriptor::LABEL_OPTIONAL:
        ++optional;
        break;
      case FieldDescriptor::LABEL_REPEATED:
        ++repeated;
        break;
      case FieldDescriptor::LABEL_REQUIRED:
        ++required;
        break;
    }
    EXPECT_FALSE(field->is_packed()) << field->full_name();
    EXPECT_FALSE(field->is_map()) << field->full_name();
    EXPECT_FALSE(field->options().deprecated()) << field->full_name();
    types.insert(field->type_name());
  }
  EXPECT_EQ(608, optional);
  EXPECT_EQ(105, repeated);
  EXPECT_EQ(0, required);
  EXPECT_EQ(
      (std::set<std::string>{"bool", "bytes", "double", "enum", "int32",
                             "int64", "message", "string", "uint32", "uint64"}),
      types);

  int fieldless = 0;
  for (const Descriptor* message : messages) {
    EXPECT_EQ(0, message->oneof_decl_count()) << message->full_name();
    EXPECT_EQ(0, message->extension_range_count()) << message->full_name();
    EXPECT_EQ(0, message->reserved_range_count()) << message->full_name();
    if (message->field_count() == 0)
      ++fieldless;
  }
  // The empty requests and replies of both parts.
  EXPECT_EQ(17, fieldless);
}

TEST(OpenApiSchemaTest, FieldsDeclaredInNumberOrder) {
  for (const Descriptor* message : AllMessages(OpenApiFile())) {
    for (int i = 1; i < message->field_count(); ++i) {
      EXPECT_LT(message->field(i - 1)->number(), message->field(i)->number())
          << message->field(i)->full_name();
    }
  }
}

// Where the file takes a type from one of its imports.
TEST(OpenApiSchemaTest, ImportedFieldTypes) {
  const std::map<std::string, std::string> expected = {
      {"CorpAppAttrInfo.type", "CPlx_Jvk.AttrInfoType"},
      {"CorpAppAttrInfo.applet_info", "CPlx_Jvk.AppletInfo"},
      {"CorpAppAttrInfo.url_info", "CPlx_Jvk.UrlInfo"},
      {"WSCorpAppDetail.hcva_info", "CPlx_Jvk.CorpAppHcvaInfo"},
      {"WSCorpAppDetail.sub_corp_detail", "workflow.protocol.pb.CommAppList"},
      {"WSNewCorpAppDetail.hcva_info", "CPlx_Jvk.CorpAppHcvaInfo"},
      {"WSNewCorpAppDetail.sub_corp_detail",
       "workflow.protocol.pb.CommAppList"},
      {"SendAppMsgReq.lable_list", "CPlx_Jvk.ContactCustomerLabel"},
      {"SendAppMsg.lable_list", "CPlx_Jvk.ContactCustomerLabel"},
      {"RichTextMsgAttach.mini_app", "jvk_richmessage.OrbappMessage"},
      {"SendAppMsgResponse.result", "CPlx_Jvk.Result"},
      {"GetCorpTagInfoResponse.result", "CPlx_Jvk.Result"},
      {"OperCorpAppResponse.result", "CPlx_Jvk.Result"},
      {"WSCorpAppGroupInfo.templates", "workflow.protocol.pb.CommAppList"},
      {"WSNewCorpAppGroupInfo.templates", "workflow.protocol.pb.CommAppList"},
      {"ReserveServiceInfo.user_comment_list",
       "qdxappstore.pb.UserCommentList"},
      {"OperateRoomRobotRsp.robot_profile", "CPlx_Jvk.RobotProfile"},
      {"GetRobotItem.profile", "CPlx_Jvk.RobotProfile"},
      {"SharedRobotItem.profile", "CPlx_Jvk.RobotProfile"}};
  const std::map<std::string, std::string> files = {
      {"CPlx_Jvk.AttrInfoType", "protocol/protobuf_src/common.proto"},
      {"CPlx_Jvk.AppletInfo", "protocol/protobuf_src/common.proto"},
      {"CPlx_Jvk.UrlInfo", "protocol/protobuf_src/common.proto"},
      {"CPlx_Jvk.RobotProfile", "protocol/protobuf_src/common.proto"},
      {"CPlx_Jvk.CorpAppHcvaInfo", "openapi/model/openapi_def.proto"},
      {"workflow.protocol.pb.CommAppList",
       "workflow/protocol/qdx_workflow.proto"},
      {"CPlx_Jvk.ContactCustomerLabel",
       "user_label/proto/user_label_cgi.proto"},
      {"jvk_richmessage.OrbappMessage",
       "protocol/protobuf_src/jvk_richmessage.proto"},
      {"CPlx_Jvk.Result", "protocol/protobuf_src/cgi.proto"},
      {"qdxappstore.pb.UserCommentList",
       "appstore/protocol/lumoraappstore.proto"}};

  const FileDescriptor* file = OpenApiFile();
  std::map<std::string, std::string> actual;
  for (const FieldDescriptor* field : AllFields(file)) {
    const FileDescriptor* type_file = nullptr;
    std::string type_name;
    if (field->message_type() != nullptr) {
      type_file = field->message_type()->file();
      type_name = field->message_type()->full_name();
    } else if (field->enum_type() != nullptr) {
      type_file = field->enum_type()->file();
      type_name = field->enum_type()->full_name();
    }
    if (type_file == nullptr || type_file == file)
      continue;
    actual[field->full_name().substr(sizeof("CPlx_Jvk.") - 1)] = type_name;
    ASSERT_EQ(1u, files.count(type_name)) << type_name;
    EXPECT_EQ(files.at(type_name), type_file->name()) << type_name;
  }
  EXPECT_EQ(expected, actual);
}

// ---------------------------------------------------------------------------
// Defaults

TEST(OpenApiSchemaTest, OnlyTheseFieldsDeclareDefaults) {
  const std::map<std::string, std::string> expected = {
      {"SpecialCorpAppAttr.disk_disp_type", "DiskDispMenu"},
      {"WSGetCorpAppDetailReq.newApp", "false"},
      {"WSGetCorpAppMetaReq.newApp", "false"},
      {"WSGetCorpAppMetaReq.b_get_corp_invisible", "false"},
      {"AttachmentClick.Action.type", "0"},
      {"BlackBoardAttachmentClick.Action.type", "0"},
      {"OpenApiExtraInfo.is_first_enter_conv", "true"},
      {"SendAppMsg.encrypt", "0"},
      {"MdCheckEmployeeResp.is_md_employee", "false"},
      {"MdCheckEmployeeResp.is_md_opened", "false"},
      {"GetMiniAppCodeReq.type", "1"}};
  std::map<std::string, std::string> actual;
  for (const FieldDescriptor* field : AllFields(OpenApiFile())) {
    if (!field->has_default_value())
      continue;
    std::string value;
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_BOOL:
        value = field->default_value_bool() ? "true" : "false";
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        value = field->default_value_enum()->name();
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        value = std::to_string(field->default_value_uint32());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        value = std::to_string(field->default_value_uint64());
        break;
      default:
        value = "unexpected type";
    }
    actual[field->full_name().substr(sizeof("CPlx_Jvk.") - 1)] = value;
  }
  EXPECT_EQ(expected, actual);
}

struct DefaultCase {
  const char* message;  // full name
  const char* field;
  bool declared;   // the schema states the default
  uint64_t value;  // number, bool, or enum number
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
  *os << c.message << "." << c.field;
}

uint64_t ReadScalar(const Message& message, const FieldDescriptor* field) {
  const Reflection* reflection = message.GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
      return reflection->GetUInt32(message, field);
    case FieldDescriptor::CPPTYPE_UINT64:
      return reflection->GetUInt64(message, field);
    case FieldDescriptor::CPPTYPE_BOOL:
      return reflection->GetBool(message, field);
    case FieldDescriptor::CPPTYPE_ENUM:
      return static_cast<uint64_t>(reflection->GetEnumValue(message, field));
    default:
      ADD_FAILURE() << "unexpected type of " << field->full_name();
      return 0;
  }
}

void WriteScalar(Message* message,
                 const FieldDescriptor* field,
                 uint64_t value) {
  const Reflection* reflection = message->GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_UINT32:
      reflection->SetUInt32(message, field, static_cast<uint32_t>(value));
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      reflection->SetUInt64(message, field, value);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      reflection->SetBool(message, field, value != 0);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      reflection->SetEnumValue(message, field, static_cast<int>(value));
      break;
    default:
      ADD_FAILURE() << "unexpected type of " << field->full_name();
  }
}

class OpenApiDefaultTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(OpenApiDefaultTest, UnsetReadsDefaultSetIsWrittenClearRestores) {
  const DefaultCase& c = GetParam();
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message) << c.message;
  const FieldDescriptor* field =
      message->GetDescriptor()->FindFieldByName(c.field);
  ASSERT_NE(nullptr, field) << c.field;
  EXPECT_EQ(c.declared, field->has_default_value());

  const Reflection* reflection = message->GetReflection();
  EXPECT_EQ(c.value, ReadScalar(*message, field));
  EXPECT_FALSE(reflection->HasField(*message, field));
  EXPECT_EQ("", message->SerializeAsString());

  // Presence, not value, decides what is written.
  WriteScalar(message.get(), field, c.value);
  EXPECT_TRUE(reflection->HasField(*message, field));
  std::unique_ptr<Message> back(message->New());
  ASSERT_TRUE(back->ParseFromString(message->SerializeAsString()));
  EXPECT_TRUE(reflection->HasField(*back, field));
  EXPECT_EQ(c.value, ReadScalar(*back, field));

  // A value other than the default, then Clear: the default is back.
  WriteScalar(message.get(), field, c.value == 0 ? 1 : 0);
  message->Clear();
  EXPECT_FALSE(reflection->HasField(*message, field));
  EXPECT_EQ(c.value, ReadScalar(*message, field));
}

INSTANTIATE_TEST_SUITE_P(
    OpenApi,
    OpenApiDefaultTest,
    testing::Values(
        // Enumeration fields without a declared default read the first value.
        DefaultCase{"CPlx_Jvk.CheckOAuthRsp", "filter_type", false, 1},
        DefaultCase{"CPlx_Jvk.WSMenuInfo.Button", "type", false, 1},
        DefaultCase{"CPlx_Jvk.SpecialCorpAppAttr", "disk_disp_type", true, 0},
        DefaultCase{"CPlx_Jvk.WSCorpAppDetail", "app_type", false, 0},
        DefaultCase{"CPlx_Jvk.WSCorpAppDetail", "stat", false, 0},
        DefaultCase{"CPlx_Jvk.WSCorpAppMeta", "stat", false, 0},
        DefaultCase{"CPlx_Jvk.CorpAppAttrInfo", "type", false, 0},
        DefaultCase{"CPlx_Jvk.WSGetCorpAppDetailReq", "is_get_all", false, 0},
        DefaultCase{"CPlx_Jvk.WSGetCorpAppDetailReq", "newApp", true, 0},
        DefaultCase{"CPlx_Jvk.WSGetCorpAppMetaReq", "get_invisible", false, 0},
        DefaultCase{"CPlx_Jvk.WSGetCorpAppMetaReq", "newApp", true, 0},
        DefaultCase{"CPlx_Jvk.WSGetCorpAppMetaReq", "b_get_corp_invisible",
                    true, 0},
        DefaultCase{"CPlx_Jvk.ScanCodeInfo", "type", false, 1},
        DefaultCase{"CPlx_Jvk.AttachmentClick.Action", "type", true, 0},
        DefaultCase{"CPlx_Jvk.BlackBoardAttachmentClick.Action", "type", true,
                    0},
        DefaultCase{"CPlx_Jvk.ReportAppEventReq", "type", false, 1},
        DefaultCase{"CPlx_Jvk.OpenApiExtraInfo", "is_open_loc_report", false,
                    0},
        DefaultCase{"CPlx_Jvk.OpenApiExtraInfo", "is_first_enter_conv", true,
                    1},
        DefaultCase{"CPlx_Jvk.GetSdkAuthRsp", "et", false, 0},
        DefaultCase{"CPlx_Jvk.SendAppMsg", "encrypt", true, 0},
        DefaultCase{"CPlx_Jvk.SendAppMsg.Contact", "type", false, 0},
        DefaultCase{"CPlx_Jvk.WSNewCorpAppDetail", "app_type", false, 0},
        DefaultCase{"CPlx_Jvk.WSNewCorpAppDetail", "stat", false, 0},
        DefaultCase{"CPlx_Jvk.MdCheckEmployeeResp", "is_md_employee", true, 0},
        DefaultCase{"CPlx_Jvk.MdCheckEmployeeResp", "is_md_opened", true, 0},
        DefaultCase{"CPlx_Jvk.GetMiniAppCodeReq", "type", true, 1}));

// ---------------------------------------------------------------------------
// Enumerations

struct EnumCase {
  const char* name;  // full name
  bool (*is_valid)(int);
  std::vector<int> values;   // every declared number, in declaration order
  std::vector<int> invalid;  // numbers in the gaps and just outside
};

void PrintTo(const EnumCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<int> Bits(std::initializer_list<int> bits) {
  std::vector<int> out;
  for (int bit : bits)
    out.push_back(1 << bit);
  return out;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i)
    out.push_back(i);
  return out;
}

class OpenApiEnumTest : public testing::TestWithParam<EnumCase> {};

TEST_P(OpenApiEnumTest, ValidityAcceptsExactlyTheDeclaredNumbers) {
  const EnumCase& c = GetParam();
  const EnumDescriptor* type =
      DescriptorPool::generated_pool()->FindEnumTypeByName(c.name);
  ASSERT_NE(nullptr, type) << c.name;
  ASSERT_EQ(static_cast<int>(c.values.size()), type->value_count());
  for (int i = 0; i < type->value_count(); ++i) {
    EXPECT_EQ(c.values[i], type->value(i)->number()) << type->value(i)->name();
    EXPECT_TRUE(c.is_valid(c.values[i])) << c.values[i];
  }
  for (int number : c.invalid) {
    EXPECT_FALSE(c.is_valid(number)) << number;
    EXPECT_EQ(nullptr, type->FindValueByNumber(number)) << number;
  }
  // No enumeration of the file declares a negative number.
  EXPECT_FALSE(c.is_valid(-1));
  EXPECT_FALSE(c.is_valid(INT32_MIN));
}

INSTANTIATE_TEST_SUITE_P(
    TopLevel,
    OpenApiEnumTest,
    testing::Values(EnumCase{"CPlx_Jvk.RoleApiAccessFlag",
                             &CPlx_Jvk::RoleApiAccessFlag_IsValid,
                             {1},
                             {0, 2}},
                    EnumCase{"CPlx_Jvk.AppAuthFlag",
                             &CPlx_Jvk::AppAuthFlag_IsValid,
                             {1, 2, 4},
                             {0, 3, 5, 6, 7, 8}},
                    EnumCase{"CPlx_Jvk.ThirdAppFlag",
                             &CPlx_Jvk::ThirdAppFlag_IsValid,
                             {1, 2, 4, 8},
                             {0, 3, 5, 6, 7, 9, 15, 16}},
                    EnumCase{"CPlx_Jvk.CorpAppStat",
                             &CPlx_Jvk::CorpAppStat_IsValid,
                             {0, 1, 2, 3},
                             {4}},
                    EnumCase{"CPlx_Jvk.RobotScene",
                             &CPlx_Jvk::RobotScene_IsValid,
                             {0, 1},
                             {2}},
                    EnumCase{"CPlx_Jvk.AppShareAuthority",
                             &CPlx_Jvk::AppShareAuthority_IsValid,
                             {0, 1, 2},
                             {3}},
                    EnumCase{"CPlx_Jvk.WebMsgEncryptStatus",
                             &CPlx_Jvk::WebMsgEncryptStatus_IsValid,
                             {0, 1, 2, 3},
                             {4}},
                    EnumCase{"CPlx_Jvk.AuditServiceType",
                             &CPlx_Jvk::AuditServiceType_IsValid,
                             {1, 2},
                             {0, 3}},
                    EnumCase{"CPlx_Jvk.AuditVoipType",
                             &CPlx_Jvk::AuditVoipType_IsValid,
                             {0, 1, 2, 3},
                             {4}},
                    EnumCase{"CPlx_Jvk.MEMBER_USE_STATUS",
                             &CPlx_Jvk::MEMBER_USE_STATUS_IsValid,
                             {1, 2, 3},
                             {0, 4}},
                    EnumCase{"CPlx_Jvk.CorpAppGroupFlagBit",
                             &CPlx_Jvk::CorpAppGroupFlagBit_IsValid,
                             {1, 2, 4},
                             {0, 3, 8}},
                    EnumCase{"CPlx_Jvk.GetUrlActionCodeType",
                             &CPlx_Jvk::GetUrlActionCodeType_IsValid,
                             {0, 1, 2, 3},
                             {4}},
                    EnumCase{"CPlx_Jvk.GetUrlActionCode",
                             &CPlx_Jvk::GetUrlActionCode_IsValid,
                             Range(0, 10),
                             {11}},
                    EnumCase{"CPlx_Jvk.CheckJsAPIFreqSvrErrorCode",
                             &CPlx_Jvk::CheckJsAPIFreqSvrErrorCode_IsValid,
                             {45009},
                             {0, 45008, 45010}},
                    EnumCase{"CPlx_Jvk.ReserveServiceStatus",
                             &CPlx_Jvk::ReserveServiceStatus_IsValid,
                             Range(0, 4),
                             {5}},
                    EnumCase{"CPlx_Jvk.ZFPErrorCode",
                             &CPlx_Jvk::ZFPErrorCode_IsValid,
                             {42013, 92000, 92001},
                             {0, 42012, 42014, 91999, 92002}},
                    EnumCase{"CPlx_Jvk.MiniAppCodeType",
                             &CPlx_Jvk::MiniAppCodeType_IsValid,
                             {1, 2},
                             {0, 3}},
                    EnumCase{"CPlx_Jvk.ZfpPluginOpenDataType",
                             &CPlx_Jvk::ZfpPluginOpenDataType_IsValid,
                             {1, 2, 3, 11},
                             {0, 4, 5, 6, 7, 8, 9, 10, 12}},
                    EnumCase{"CPlx_Jvk.ZfpPluginOpenDataKind",
                             &CPlx_Jvk::ZfpPluginOpenDataKind_IsValid,
                             {1, 2},
                             {0, 3}},
                    EnumCase{"CPlx_Jvk.COAPAPP_CUSTOM_STYLE_TYPE",
                             &CPlx_Jvk::COAPAPP_CUSTOM_STYLE_TYPE_IsValid,
                             Range(0, 4),
                             {5}}));

INSTANTIATE_TEST_SUITE_P(
    Nested,
    OpenApiEnumTest,
    testing::Values(
        EnumCase{"CPlx_Jvk.CheckOAuthRsp.FilterType",
                 &CPlx_Jvk::CheckOAuthRsp_FilterType_IsValid,
                 Range(1, 6),
                 {0, 7}},
        EnumCase{"CPlx_Jvk.WSMenuInfo.ButtonType",
                 &CPlx_Jvk::WSMenuInfo_ButtonType_IsValid,
                 {1, 2, 3, 4, 5, 6, 7, 8, 11, 100},
                 {0, 9, 10, 12, 50, 99, 101}},
        EnumCase{"CPlx_Jvk.SpecialCorpAppAttr.DiskDispType",
                 &CPlx_Jvk::SpecialCorpAppAttr_DiskDispType_IsValid,
                 {0, 1},
                 {2}},
        EnumCase{"CPlx_Jvk.WSCorpAppDetail.CorpAppType",
                 &CPlx_Jvk::WSCorpAppDetail_CorpAppType_IsValid,
                 {0, 1, 2},
                 {3}},
        EnumCase{"CPlx_Jvk.WSCorpAppDetail.CorpAppFlagBit",
                 &CPlx_Jvk::WSCorpAppDetail_CorpAppFlagBit_IsValid,
                 Bits({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                       12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 26}),
                 {0, 3, 1 << 22, 1 << 23, 1 << 24, 1 << 25, 1 << 27}},
        EnumCase{"CPlx_Jvk.ScanCodeInfo.ScanType",
                 &CPlx_Jvk::ScanCodeInfo_ScanType_IsValid,
                 {1, 2, 3},
                 {0, 4}},
        EnumCase{"CPlx_Jvk.ReportAppEventReq.AppEventType",
                 &CPlx_Jvk::ReportAppEventReq_AppEventType_IsValid,
                 {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                  12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23},
                 {0, 19, 24}},
        EnumCase{"CPlx_Jvk.GetSdkAuthRsp.ErrType",
                 &CPlx_Jvk::GetSdkAuthRsp_ErrType_IsValid,
                 Range(0, 6),
                 {7}},
        EnumCase{"CPlx_Jvk.SendAppMsgReq.MsgType",
                 &CPlx_Jvk::SendAppMsgReq_MsgType_IsValid,
                 {2, 7, 29, 30, 35, 36},
                 {0, 1, 3, 6, 8, 28, 31, 34, 37}},
        EnumCase{"CPlx_Jvk.SendAppMsg.ContactType",
                 &CPlx_Jvk::SendAppMsg_ContactType_IsValid,
                 {0, 1, 2},
                 {3}},
        EnumCase{"CPlx_Jvk.WSNewCorpAppDetail.CorpAppType",
                 &CPlx_Jvk::WSNewCorpAppDetail_CorpAppType_IsValid,
                 {0, 1, 2, 3},
                 {4}},
        // Unlike the older record's, bit 20 has no name here.
        EnumCase{"CPlx_Jvk.WSNewCorpAppDetail.CorpAppFlagBit",
                 &CPlx_Jvk::WSNewCorpAppDetail_CorpAppFlagBit_IsValid,
                 Bits({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                       11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 26}),
                 {0, 1 << 20, 1 << 22, 1 << 23, 1 << 24, 1 << 25}},
        EnumCase{"CPlx_Jvk.ReserveServiceInfo.ServiceFieldType",
                 &CPlx_Jvk::ReserveServiceInfo_ServiceFieldType_IsValid,
                 {1, 2},
                 {0, 3}},
        EnumCase{"CPlx_Jvk.GetRobotListReq.RobotType",
                 &CPlx_Jvk::GetRobotListReq_RobotType_IsValid,
                 {1, 2, 3},
                 {0, 4}},
        EnumCase{"CPlx_Jvk.ModWorkbenchHcvaReq.ModType",
                 &CPlx_Jvk::ModWorkbenchHcvaReq_ModType_IsValid,
                 {1, 2},
                 {0, 3}},
        EnumCase{"CPlx_Jvk.GetHcvaSearchHomeReq.RequiredType",
                 &CPlx_Jvk::GetHcvaSearchHomeReq_RequiredType_IsValid,
                 {1, 2},
                 {0, 3}}));

TEST(OpenApiSchemaTest, EnumNamesKeepTheirSpelling) {
  EXPECT_EQ("eeRobotSceneRoom",
            CPlx_Jvk::RobotScene_Name(CPlx_Jvk::eeRobotSceneRoom));
  EXPECT_EQ("eLink3RDFlag", CPlx_Jvk::WSCorpAppDetail_CorpAppFlagBit_Name(
                                CPlx_Jvk::WSCorpAppDetail::eLink3RDFlag));
  EXPECT_EQ(1048576, CPlx_Jvk::WSCorpAppDetail::e3rdIndependentApp);
  EXPECT_EQ(3, CPlx_Jvk::WSNewCorpAppDetail::eAppHcva);
  EXPECT_EQ(11, CPlx_Jvk::ZfpPluginOpenDataType_DepartmentName);
  EXPECT_EQ(36, CPlx_Jvk::SendAppMsgReq::TYPE_MINIAPP);
  EXPECT_EQ(2, CPlx_Jvk::SendAppMsg::Tag);
}

// A closed enumeration field keeps only declared numbers: another number
// leaves the field as it was and comes back out as an unknown varint of the
// same field number, after the declared fields.
struct ClosedEnumCase {
  const char* message;  // full name
  int field;
  int valid;    // a declared number other than the default
  int64_t bad;  // an undeclared one
};

void PrintTo(const ClosedEnumCase& c, std::ostream* os) {
  *os << c.message << " field " << c.field << " <- " << c.bad;
}

std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
  return out;
}

std::string VarintField(int number, int64_t value) {
  return Varint(static_cast<uint64_t>(number) << 3) +
         Varint(static_cast<uint64_t>(value));
}

class OpenApiClosedEnumTest : public testing::TestWithParam<ClosedEnumCase> {};

TEST_P(OpenApiClosedEnumTest, UndeclaredNumberGoesToUnknownFields) {
  const ClosedEnumCase& c = GetParam();
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message) << c.message;
  const FieldDescriptor* field =
      message->GetDescriptor()->FindFieldByNumber(c.field);
  ASSERT_NE(nullptr, field);
  ASSERT_EQ(FieldDescriptor::TYPE_ENUM, field->type());
  const Reflection* reflection = message->GetReflection();
  const int first_value = field->enum_type()->value(0)->number();

  // Alone: the field stays absent and reads the first value.
  const std::string bad = VarintField(c.field, c.bad);
  ASSERT_TRUE(message->ParseFromString(bad));
  EXPECT_FALSE(reflection->HasField(*message, field));
  EXPECT_EQ(first_value, reflection->GetEnumValue(*message, field));
  const UnknownFieldSet& unknown = reflection->GetUnknownFields(*message);
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(c.field, unknown.field(0).number());
  EXPECT_EQ(static_cast<uint64_t>(c.bad), unknown.field(0).varint());
  EXPECT_EQ(Hex(bad), Hex(message->SerializeAsString()));

  // After a declared number: that number stays, present.
  const std::string good = VarintField(c.field, c.valid);
  ASSERT_TRUE(message->ParseFromString(good + bad));
  EXPECT_TRUE(reflection->HasField(*message, field));
  EXPECT_EQ(c.valid, reflection->GetEnumValue(*message, field));
  EXPECT_EQ(Hex(good + bad), Hex(message->SerializeAsString()));
}

INSTANTIATE_TEST_SUITE_P(
    OpenApi,
    OpenApiClosedEnumTest,
    testing::Values(ClosedEnumCase{"CPlx_Jvk.CheckOAuthRsp", 2, 6, 7},
                    ClosedEnumCase{"CPlx_Jvk.CheckOAuthRsp", 2, 2, 0},
                    ClosedEnumCase{"CPlx_Jvk.CheckOAuthRsp", 2, 3, -1},
                    ClosedEnumCase{"CPlx_Jvk.WSMenuInfo.Button", 1, 100, 9},
                    ClosedEnumCase{"CPlx_Jvk.WSMenuInfo.Button", 1, 11, 12},
                    ClosedEnumCase{"CPlx_Jvk.SpecialCorpAppAttr", 1, 1, 2},
                    ClosedEnumCase{"CPlx_Jvk.WSCorpAppDetail", 4, 2, 3},
                    ClosedEnumCase{"CPlx_Jvk.WSCorpAppDetail", 37, 3, 4},
                    ClosedEnumCase{"CPlx_Jvk.WSCorpAppMeta", 4, 1, -2},
                    ClosedEnumCase{"CPlx_Jvk.CorpAppAttrInfo", 1, 2, 3},
                    ClosedEnumCase{"CPlx_Jvk.ScanCodeInfo", 1, 3, 0},
                    ClosedEnumCase{"CPlx_Jvk.ScanCodeInfo", 1, 2, 4},
                    ClosedEnumCase{"CPlx_Jvk.ReportAppEventReq", 3, 18, 19},
                    ClosedEnumCase{"CPlx_Jvk.ReportAppEventReq", 3, 23, 24},
                    ClosedEnumCase{"CPlx_Jvk.GetSdkAuthRsp", 1, 2, 9},
                    ClosedEnumCase{"CPlx_Jvk.SendAppMsg.Contact", 1, 2, 5},
                    ClosedEnumCase{"CPlx_Jvk.WSNewCorpAppDetail", 4, 3, 4},
                    ClosedEnumCase{"CPlx_Jvk.WSNewCorpAppDetail", 32, 2, -1}));

TEST(OpenApiSchemaTest, EveryEnumFieldIsCovered) {
  std::set<std::string> fields;
  for (const FieldDescriptor* field : AllFields(OpenApiFile())) {
    if (field->type() == FieldDescriptor::TYPE_ENUM)
      fields.insert(field->full_name().substr(sizeof("CPlx_Jvk.") - 1));
  }
  EXPECT_EQ(
      (std::set<std::string>{
          "CheckOAuthRsp.filter_type", "WSMenuInfo.Button.type",
          "SpecialCorpAppAttr.disk_disp_type", "WSCorpAppDetail.app_type",
          "WSCorpAppDetail.stat", "WSCorpAppMeta.stat", "ScanCodeInfo.type",
          "ReportAppEventReq.type", "GetSdkAuthRsp.et",
          "SendAppMsg.Contact.type", "CorpAppAttrInfo.type",
          "WSNewCorpAppDetail.app_type", "WSNewCorpAppDetail.stat"}),
      fields);
}

TEST(OpenApiSchemaTest, IntegerFieldsNamingEnumValuesKeepAnyNumber) {
  // RichTextMsgAttach.type carries MsgType numbers but is a plain uint32.
  CPlx_Jvk::RichTextMsgAttach attach;
  ASSERT_TRUE(attach.ParseFromString(Unhex("0863")));
  EXPECT_TRUE(attach.has_type());
  EXPECT_EQ(99u, attach.type());
  EXPECT_EQ("0863", Hex(attach.SerializeAsString()));

  CPlx_Jvk::ModWorkbenchHcvaReq mod;
  ASSERT_TRUE(mod.ParseFromString(Unhex("0863")));
  EXPECT_EQ(99u, mod.type());
  CPlx_Jvk::ReserveServiceInfo_ServiceField service_field;
  service_field.set_type(-7);
  ASSERT_TRUE(service_field.ParseFromString(service_field.SerializeAsString()));
  EXPECT_EQ(-7, service_field.type());
}

// The field named continue gets the compiler's renamed accessors; the
// schema name and number stay.
TEST(OpenApiSchemaTest, KeywordFieldKeepsSchemaNameOnTheWire) {
  CPlx_Jvk::SearchHcvaResp search;
  EXPECT_FALSE(search.has_continue_());
  search.set_continue_(false);
  EXPECT_TRUE(search.has_continue_());
  EXPECT_EQ("1000", Hex(search.SerializeAsString()));

  CPlx_Jvk::GetHcvaSearchHomeRsp home;
  ASSERT_TRUE(home.ParseFromString(Unhex("1002")));
  EXPECT_TRUE(home.continue_());
  EXPECT_EQ("1001", Hex(home.SerializeAsString()));

  const FieldDescriptor* field =
      CPlx_Jvk::SearchHcvaResp::descriptor()->FindFieldByNumber(2);
  ASSERT_NE(nullptr, field);
  EXPECT_EQ("continue", field->name());
  EXPECT_EQ("continue", CPlx_Jvk::GetHcvaSearchHomeRsp::descriptor()
                            ->FindFieldByNumber(2)
                            ->name());
}

}  // namespace
