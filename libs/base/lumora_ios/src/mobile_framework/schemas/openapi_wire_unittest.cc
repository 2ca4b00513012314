// Wire form of the open API schema: the byte strings that the records must
// give and accept, unknown and mistyped fields kept and written back, the
// unpacked form of repeated integers, merging of repeated occurrences, and
// what the two application detail records make of each other's bytes.

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "openapi/model/qdx_openapi.pb.h"
#include "schemas/openapi_calendar_test_util.h"

namespace {

using namespace schema_test;  // NOLINT: test helpers and protobuf names
using google::protobuf::Reflection;

// ---------------------------------------------------------------------------
// Messages written from their fields

class OpenApiGoldenTest : public testing::TestWithParam<GoldenCase> {};

// Each row gives a message's full name, its fields in protobuf text form and the expected bytes in
// hex. Spaces in the hex only group the bytes. The checking is left to ExpectGolden, so a new
// record needs a row and no new test body.
TEST_P(OpenApiGoldenTest, WritesAndReadsTheseBytes) {
  ExpectGolden(GetParam());
}

// To read a row, split each tag into number * 8 + wire type: e8 01 is the varint 232 = 29 * 8 + 0,
// so wasdkpermit is number 29 with a varint value, and 2a is 5 * 8 + 2, a length-delimited
// sub_button. Bytes come in order of field number, not in the order of the text, which is why type
// (08) leads the Button row. A doubled backslash reaches the text parser as an octal escape, so
// \\377 stands for the single byte ff. A 32-bit -1 is widened to 64 bits first and so takes ten
// bytes.
INSTANTIATE_TEST_SUITE_P(
    FirstPart,
    OpenApiGoldenTest,
    testing::Values(
        // Repeated integers are unpacked; presence, not value, decides.
        GoldenCase{"CPlx_Jvk.WSCorpAppDetail", "wasdkpermit: 1 wasdkpermit: 2",
                   "e80101 e80102"},
        GoldenCase{"CPlx_Jvk.WSCorpAppDetail", "url_pc: \"\\377\"",
                   "ca01 01ff"},
        GoldenCase{"CPlx_Jvk.WSGetCorpAppMetaReq", "newApp: false", "1000"},
        GoldenCase{"CPlx_Jvk.CorpAppAttrInfo",
                   "type: ATTRINFO_URL applet_info {} url_info {}",
                   "0801 1200 1a00"},
        GoldenCase{"CPlx_Jvk.SpecialCorpAppAttr", "isDiskEncrypt: -1",
                   "18 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.CorpAppExtraInfo", "group_show_type: -1",
                   "48 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.WSMenuInfo.Button",
                   "pagepath: \"p\" sub_button { type: eButtonView } "
                   "sub_button {} type: eButtonService name: \"n\"",
                   "0864 12016e 2a020802 2a00 4a0170"},
        // Two-byte tags from field 16 on.
        GoldenCase{"CPlx_Jvk.ReportAppEventReq", "robot_enter {}", "820100"},
        GoldenCase{"CPlx_Jvk.ReportAppEventReq",
                   "robot_scene: 1 attach_reply {} blackboard_attach_click {}",
                   "880101 920100 9a0100"},
        GoldenCase{"CPlx_Jvk.ReportAppEventReq",
                   "location { lat: 1 } codeinfo {}",
                   "2209 09000000000000f03f 2a00"},
        GoldenCase{"CPlx_Jvk.SurveyInfo.SelectItem",
                   "chosenids: 1 chosenids: 2", "1001 1002"},
        GoldenCase{"CPlx_Jvk.OpenApiExtraInfo", "is_first_enter_conv: false",
                   "1000"},
        GoldenCase{"CPlx_Jvk.CheckJsAPIRsp", "deny_jsapilist {}", "1a00"},
        GoldenCase{"CPlx_Jvk.CheckJsAPIReq", "jsapilist: \"\" jsapilist: \"\"",
                   "3200 3200"},
        GoldenCase{"CPlx_Jvk.JsApiDownloadImageRsp",
                   "media_size: 9 media_data: \"ab\"", "0809 12026162"},
        GoldenCase{"CPlx_Jvk.GetSdkAuthReq",
                   "packagename: \"\\377\\376\" bundleid: \"\\377\"",
                   "1a01ff 2202fffe"},
        GoldenCase{"CPlx_Jvk.GetSdkAuthRsp",
                   "name: \"\\377\" sdkfunc: \"\" sdkfunc: \"\"",
                   "1200 1200 2201ff"},
        GoldenCase{"CPlx_Jvk.UserId2VidReq", "appid: \"\"", "2200"},
        GoldenCase{"CPlx_Jvk.UserId2VidReq", "bind_corpid: 0", "2800"},
        GoldenCase{"CPlx_Jvk.Vid2UserIdPair", "userid: \"a\" vid: 1",
                   "0801 120161"},
        GoldenCase{"CPlx_Jvk.Vid2XidPair", "xid: 18446744073709551615",
                   "10 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.SingleParentItem", "name: \"\\377\"", "1a01ff"},
        GoldenCase{"CPlx_Jvk.SingleParentInfoItem", "name: \"\\377\"",
                   "1a01ff"},
        GoldenCase{"CPlx_Jvk.SendAppMsgReq",
                   "app_id: 1 send_vids: 5 send_vids: 6", "0801 1005 1006"},
        GoldenCase{"CPlx_Jvk.SendAppMsgReq", "all_select_parent: 1", "800101"},
        GoldenCase{"CPlx_Jvk.SendAppMsgReq", "msg_datas {}", "9a0100"},
        GoldenCase{"CPlx_Jvk.SendAppMsgReq", "parents {}", "8a0100"},
        GoldenCase{"CPlx_Jvk.SendAppMsg", "b_need_contact_teacher: 1",
                   "980101"},
        GoldenCase{"CPlx_Jvk.SendAppMsg", "msg_datas {}", "8a0100"},
        GoldenCase{"CPlx_Jvk.SendAppMsg", "encrypt: 0", "5000"},
        GoldenCase{"CPlx_Jvk.SendAppMsg.Contact", "type: Department id: 7",
                   "0801 1007"},
        GoldenCase{"CPlx_Jvk.RichTextMsgAttach", "type: 7 bztfile {}",
                   "0807 2a00"},
        GoldenCase{"CPlx_Jvk.RichTextMsgAttach", "mini_app {} link {}",
                   "2200 4200"},
        GoldenCase{"CPlx_Jvk.SendAppMsgResponse", "data {}", "1200"},
        GoldenCase{"CPlx_Jvk.TagInfo", "tagid: 18446744073709551615",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.WSNewCorpAppDetail", "stat: eDel", "800201"},
        GoldenCase{"CPlx_Jvk.WSNewCorpAppDetail", "my_use_zfp: true", "880301"},
        GoldenCase{"CPlx_Jvk.WSNewCorpAppDetail", "app_type: eAppHcva", "2003"},
        GoldenCase{"CPlx_Jvk.WSNewCorpAppDetail",
                   "visible_circle_id: 3 connected_circle_id: 2 wasdkpermit: 1",
                   "d80101 d80202 e80203"},
        GoldenCase{"CPlx_Jvk.WSNewCorpAppDetail", "sub_id: -1",
                   "a002 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.OperCorpAppResponse", "data {}", "1200"},
        GoldenCase{"CPlx_Jvk.AppAuthPermission",
                   "app_auth: false device_auth: false device_add: false",
                   "0800 1000 1800"},
        GoldenCase{"CPlx_Jvk.OperCorpAppVisibleRangeReq",
                   "app_open_id: 4294967296", "10 8080808010"}));

// The prefix must differ from FirstPart, because both tables feed the same fixture and the prefix
// becomes part of the test name. Two values worth tracing: 300 is written ac 02, the low seven
// bits 2c with the continuation bit set and then 300 >> 7 = 2. The smallest 32-bit integer is
// widened to ffffffff80000000, giving four bytes 80 for the 28 zero bits, f8 for the next seven,
// four bytes ff and a final 01.
INSTANTIATE_TEST_SUITE_P(
    SecondPart,
    OpenApiGoldenTest,
    testing::Values(
        GoldenCase{"CPlx_Jvk.CorpAppHcvaInfo", "version: 3", "2803"},
        GoldenCase{"CPlx_Jvk.CorpAppHcvaInfo", "b_chat_shortcut: false",
                   "3000"},
        GoldenCase{"CPlx_Jvk.CorpAppHcvaInfo",
                   "shortcut_items { create_time: 1 } shortcut_items {}",
                   "3a021801 3a00"},
        GoldenCase{"CPlx_Jvk.CorpAppHcvaInfo.ChatShortcutItem",
                   "title: \"\\377\" path: \"\\300\"", "0a01ff 1201c0"},
        GoldenCase{"CPlx_Jvk.OperAppWebMsgReq", "msgid: 300 oper_type: 1",
                   "0801 10ac02"},
        GoldenCase{"CPlx_Jvk.WSSetCorpAppGroupReq", "reset: true", "1001"},
        GoldenCase{"CPlx_Jvk.WSSetCorpAppGroupReq", "reset: false", "1000"},
        GoldenCase{"CPlx_Jvk.WSSetCorpAppGroupReq", "grouplist {} reset: false",
                   "0a00 1000"},
        GoldenCase{"CPlx_Jvk.WSGetCorpAppGroupRsp",
                   "grouplist { groups { groupid: 5 } }", "0a04 0a02 0805"},
        GoldenCase{"CPlx_Jvk.CorpUserLog", "departs: \"\" departs: \"A\"",
                   "3200 320141"},
        GoldenCase{"CPlx_Jvk.WSCorpAppGroupInfo",
                   "groupid: 18446744073709551615", "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.WSNewCorpAppGroupInfo", "name: \"\\377\\376\"",
                   "1202fffe"},
        GoldenCase{"CPlx_Jvk.MdCheckEmployeeResp", "retcode: -1",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.GetUrlActionCodeReq", "code_type: -2147483648",
                   "10 80808080f8ffffffff01"},
        GoldenCase{"CPlx_Jvk.MdCheckEmployeeReq", "reserve: 0", "0800"},
        GoldenCase{"CPlx_Jvk.MdCheckEmployeeResp", "is_md_employee: true",
                   "1001"},
        GoldenCase{"CPlx_Jvk.MdCheckEmployeeResp", "is_md_opened: true",
                   "1801"},
        GoldenCase{"CPlx_Jvk.MdCheckEmployeeResp",
                   "is_md_opened: false is_md_employee: false", "1000 1800"},
        GoldenCase{"CPlx_Jvk.GrantOauthCodeReq",
                   "url: \"C\" redirect_domain: \"B\" appid: \"A\"",
                   "0a0141 120142 1a0143"},
        GoldenCase{"CPlx_Jvk.CheckJsAPIFreqReq", "miniprogram_appid: \"\"",
                   "2200"},
        GoldenCase{"CPlx_Jvk.ReserveServiceRsp", "errcode: 0", "0800"},
        GoldenCase{"CPlx_Jvk.CancelReserveServiceRsp", "errcode: -1",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ReserveServiceInfo.ServiceField", "type: -1",
                   "18 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ReserveServiceInfo", "free_service {}", "3200"},
        GoldenCase{"CPlx_Jvk.ReserveServiceInfo",
                   "user_comment_list { total: 2 }", "4202 1002"},
        GoldenCase{"CPlx_Jvk.ReserveServiceInfo",
                   "status: 1 field_item {} field_item { title: \"t\" } "
                   "status_str: \"s\"",
                   "0a0173 1200 12030a0174 1801"},
        GoldenCase{"CPlx_Jvk.ReserveServiceInfo.ServiceContent",
                   "service_content: \"\" service_content: \"\" charge: 0",
                   "0a00 0a00 1000"},
        GoldenCase{"CPlx_Jvk.CacheBotIdList", "bot_id: 1 bot_id: 300",
                   "0801 08ac02"},
        GoldenCase{"CPlx_Jvk.CacheBotIdList", "bot_id: 18446744073709551615",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.GetRobotItem", "profile {}", "0a00"},
        GoldenCase{"CPlx_Jvk.OperateRoomRobotReq", "b_can_shared: false",
                   "3000"},
        GoldenCase{"CPlx_Jvk.GetSharedRobotListRsp", "list {} list {}",
                   "0a00 0a00"},
        GoldenCase{"CPlx_Jvk.BlackboardRobotOperationLocaleItem",
                   "list { key: \"k\" actions { name: \"n\" } actions {} } "
                   "list { key: \"k\" }",
                   "0a0a 0a016b 12030a016e 1200 0a03 0a016b"},
        GoldenCase{"CPlx_Jvk.GetZFPSessionInfoRsp", "errcode: -1",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.GetZFPSessionInfoReq", "is_experience: false",
                   "1800"},
        GoldenCase{"CPlx_Jvk.QdxGetCircleAppMetaReq", "get_invisible: false",
                   "1000"},
        GoldenCase{"CPlx_Jvk.AppIdList", "app_id_list: 5 app_id_list: 300",
                   "0805 08ac02"},
        GoldenCase{"CPlx_Jvk.CircleVisibleMetaData", "visible_info {}", "1200"},
        GoldenCase{"CPlx_Jvk.OperCircleAppVisibleRangeReq",
                   "app_id: 5 circle_info {} oper_type: 1 app_corp_id: 4 "
                   "app_open_id: 2 circle_info { circle_id: 3 }",
                   "0801 1002 1a00 1a020803 2004 2805"},
        GoldenCase{"CPlx_Jvk.GetMiniAppCodeReq", "type: 1", "1001"},
        GoldenCase{"CPlx_Jvk.OssLogReq", "appid: -1",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ZfpPluginOpenData", "datakind: -1",
                   "60 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ZfpPluginOpenData",
                   "id: \"a\" type: \"b\" data: \"\\001\" datakind: 2",
                   "0a0161 120162 5a0101 6002"},
        GoldenCase{"CPlx_Jvk.ThirdAppCountOssLogReq",
                   "cnt: 3 corpappid: 2 corpid: 1", "0801 1002 1803"},
        GoldenCase{"CPlx_Jvk.CallJSAPIWithOutRightOssLogReq",
                   "interface_1: \"i\"", "1a0169"},
        GoldenCase{"CPlx_Jvk.ZfpPluginGetOpenDataReq",
                   "items {} corpid: 1 agentid: 2 data: \"d\"",
                   "5a00 6001 6802 720164"},
        GoldenCase{"CPlx_Jvk.GetUserCorpAppCustomInfoReq",
                   "app_open_ids: 1 app_open_ids: 300 is_fake: true",
                   "0801 08ac02 980601"},
        GoldenCase{"CPlx_Jvk.OpenUserIdItem", "vid: 1 open_userid: \"a\"",
                   "0801 120161"},
        GoldenCase{"CPlx_Jvk.BatchOpenUserIdConvertRsp",
                   "item { vid: 1 open_userid: \"a\" }", "0a05 0801120161"},
        GoldenCase{"CPlx_Jvk.UserCorpAppCustomInfo", "user_web_view {}",
                   "3200"},
        GoldenCase{"CPlx_Jvk.GetUserCorpAppCustomInfoRsp",
                   "user_corpapp_custom_infos {} "
                   "user_corpapp_custom_infos { version: 1 }",
                   "0a00 0a023801"},
        GoldenCase{"CPlx_Jvk.SearchHcvaResp",
                   "continue: true offset_buf: \"a\"", "1001 1a0161"},
        GoldenCase{"CPlx_Jvk.GetHcvaSearchHomeRsp", "continue: false", "1000"},
        GoldenCase{"CPlx_Jvk.LaunchApplicationRsp", "errcode: 0", "0800"},
        GoldenCase{"CPlx_Jvk.JumpToAppStoreRsp", "errcode: -1",
                   "08 ffffffffffffffffff01"},
        GoldenCase{"CPlx_Jvk.ModWorkbenchHcvaReq", "type: 2 appid: \"a\"",
                   "0802 120161"},
        GoldenCase{"CPlx_Jvk.HcvaBasicInfo", "labels: \"\" labels: \"x\"",
                   "3200 320178"},
        GoldenCase{"CPlx_Jvk.AppTemplateMsg",
                   "keywords {} keywords { key: \"k\" }", "2200 22030a016b"}));

// Walks the types that AllMessages finds in the schema file, taking CheckOAuthReq only as a way to
// reach that file's descriptor. The checks also fail for a message with a required field: an empty
// parse would then return false and IsInitialized would be false.
TEST(OpenApiWireTest, EveryMessageStartsEmpty) {
  const FileDescriptor* file = CPlx_Jvk::CheckOAuthReq::descriptor()->file();
  for (const Descriptor* type : AllMessages(file)) {
    std::unique_ptr<Message> message = NewMessage(type->full_name());
    // Stops the whole test when no object can be made for a type, since the lines below
    // dereference it. The EXPECT checks that follow let the loop go on, so one run can report
    // several types by name.
    ASSERT_NE(nullptr, message) << type->full_name();
    EXPECT_EQ("", message->SerializeAsString()) << type->full_name();
    EXPECT_TRUE(message->ParseFromString("")) << type->full_name();
    EXPECT_TRUE(message->IsInitialized()) << type->full_name();
    std::vector<const FieldDescriptor*> set;
    // ListFields reports a singular field only when it is present and a repeated one only when it
    // has elements. A declared default value therefore does not show up here.
    message->GetReflection()->ListFields(*message, &set);
    EXPECT_TRUE(set.empty()) << type->full_name();
  }
}

// ---------------------------------------------------------------------------
// Bytes read and written back

class OpenApiRewriteTest : public testing::TestWithParam<RewriteCase> {};

// A row holds the message name, the bytes read, the declared fields expected from them in text
// form, and the bytes written back. Input and output are separate columns because a parse followed
// by a write may reorder, unpack or normalise.
TEST_P(OpenApiRewriteTest, ReadsAndWritesBack) {
  ExpectRewrite(GetParam());
}

// In the first row 10 07 is field 2 with an undeclared enumeration value, so it is kept as an
// unknown field and follows redirecturl on output. In ea01 02 0102 the tag is number 29 with wire
// type 2, a packed run of two bytes holding 1 and 2, which is written back as two tagged values.
// Packed and unpacked pieces of one list may alternate and keep their order of arrival. For
// Contact, 0802 0805 leaves type at Tag: the undeclared 5 is set aside and does not disturb the
// earlier value.
INSTANTIATE_TEST_SUITE_P(
    FirstPart,
    OpenApiRewriteTest,
    testing::Values(
        // Undeclared numbers and undeclared enumeration values come back
        // after the declared fields.
        RewriteCase{"CPlx_Jvk.CheckOAuthRsp", "1007 0a0178",
                    "redirecturl: \"x\"", "0a0178 1007"},
        RewriteCase{"CPlx_Jvk.CheckOAuthReq", "2001 0a0175", "url: \"u\"",
                    "0a0175 2001"},
        RewriteCase{"CPlx_Jvk.WSMenuInfo", "0a02 0809", "button {}",
                    "0a02 0809"},
        RewriteCase{"CPlx_Jvk.WSCorpAppDetail", "2801 0801", "corp_id: 1",
                    "0801 2801"},
        RewriteCase{"CPlx_Jvk.WSCorpAppDetail", "ea01 02 0102",
                    "wasdkpermit: 1 wasdkpermit: 2", "e80101 e80102"},
        RewriteCase{"CPlx_Jvk.WSGetCorpAppDetailReq", "1001 12020203 1004",
                    "app_id_list: 1 app_id_list: 2 app_id_list: 3 "
                    "app_id_list: 4",
                    "1001 1002 1003 1004"},
        RewriteCase{"CPlx_Jvk.ReportAppEventReq", "7801 0801", "appid: 1",
                    "0801 7801"},
        RewriteCase{"CPlx_Jvk.AttachmentClick", "2001 2a00", "", "2001 2a00"},
        RewriteCase{"CPlx_Jvk.AttachmentReply", "2001 2a00", "", "2001 2a00"},
        RewriteCase{"CPlx_Jvk.SurveyInfo.SelectItem", "1001 12020203 1004",
                    "chosenids: 1 chosenids: 2 chosenids: 3 chosenids: 4",
                    "1001 1002 1003 1004"},
        RewriteCase{"CPlx_Jvk.ReportAppEventRsp", "0801 120161", "",
                    "0801 120161"},
        RewriteCase{"CPlx_Jvk.OpenApiExtraInfo", "0805",
                    "is_open_loc_report: true", "0801"},
        RewriteCase{"CPlx_Jvk.GetSdkAuthRsp", "08 ffffffffffffffffff01", "",
                    "08 ffffffffffffffffff01"},
        // A declared number with another wire type is kept aside.
        RewriteCase{"CPlx_Jvk.CheckAgentJsAPIReq", "120141", "", "120141"},
        RewriteCase{"CPlx_Jvk.JsApiUploadMediaReq", "0864 120161",
                    "media_size: 100 media_data: \"a\"", "0864 120161"},
        RewriteCase{"CPlx_Jvk.Vid2UserIdReq", "0801 0a020203 0804",
                    "vid_list: 1 vid_list: 2 vid_list: 3 vid_list: 4",
                    "0801 0802 0803 0804"},
        RewriteCase{"CPlx_Jvk.Vid2UserIdReq", "4001", "", "4001"},
        RewriteCase{"CPlx_Jvk.Vid2UserIdRsp", "2200 1a00",
                    "openid_list {} xid_list_for_qdxopenid {}", "1a00 2200"},
        RewriteCase{"CPlx_Jvk.ParentItemInfoListV2", "0801 0a020203 0801",
                    "partyid: 1 partyid: 2 partyid: 3 partyid: 1",
                    "0801 0802 0803 0801"},
        RewriteCase{"CPlx_Jvk.ParentItemInfoList", "1001", "", "1001"},
        RewriteCase{"CPlx_Jvk.ParentItemInfoList", "0a03 1a0141",
                    "list { name: \"A\" }", "0a03 1a0141"},
        RewriteCase{"CPlx_Jvk.SendAppMsgReq", "0801 12020506",
                    "app_id: 1 send_vids: 5 send_vids: 6", "0801 1005 1006"},
        RewriteCase{"CPlx_Jvk.SendAppMsgReq", "1005 12020605 1005",
                    "send_vids: 5 send_vids: 6 send_vids: 5 send_vids: 5",
                    "1005 1006 1005 1005"},
        RewriteCase{"CPlx_Jvk.SendAppMsgReq", "3001", "", "3001"},
        RewriteCase{"CPlx_Jvk.SendAppMsg", "2801", "", "2801"},
        RewriteCase{"CPlx_Jvk.SendAppMsg.Contact", "0803", "", "0803"},
        RewriteCase{"CPlx_Jvk.SendAppMsg.Contact", "0802 0805", "type: Tag",
                    "0802 0805"},
        RewriteCase{"CPlx_Jvk.SendAppMsgRsp", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.GetCorpTagInfoReq", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.GetCorpTagInfoRsp", "0a020801 0a020801",
                    "tag_infos { tagid: 1 } tag_infos { tagid: 1 }",
                    "0a020801 0a020801"},
        RewriteCase{"CPlx_Jvk.WSNewCorpAppDetail", "d80101 da01020203 d80104",
                    "wasdkpermit: 1 wasdkpermit: 2 wasdkpermit: 3 "
                    "wasdkpermit: 4",
                    "d80101 d80102 d80103 d80104"},
        RewriteCase{"CPlx_Jvk.WSNewCorpAppDetail", "c20200 900301 2801", "",
                    "c20200 900301 2801"},
        RewriteCase{"CPlx_Jvk.OperCorpAppRsp", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.OperCorpAppResponse", "1200", "data {}", "1200"},
        RewriteCase{"CPlx_Jvk.AppVisibleRangeData",
                    "0a020801 1a020801 0a020802",
                    "visible_vid_items { vid: 1 } visible_vid_items { vid: 2 } "
                    "visible_tagid_items { tagid: 1 }",
                    "0a020801 0a020802 1a020801"}));

// These rows add narrowing: 81 80 80 80 10 is 4294967297, of which a 32-bit version keeps 1, and
// ff ff ff ff 0f read as a signed 32-bit retcode is -1, written back in ten bytes. Any non-zero
// varint makes a bool true and is written as 01. Where free_service occurs twice, the two contents
// append, charge takes the later value 3, and the merged length is 3 + 3 + 2 = 8. Nested unknown
// fields stay inside their own message, as in 3a02 2001.
INSTANTIATE_TEST_SUITE_P(
    SecondPart,
    OpenApiRewriteTest,
    testing::Values(
        RewriteCase{"CPlx_Jvk.CorpAppHcvaInfo", "28 8180808010", "version: 1",
                    "2801"},
        RewriteCase{"CPlx_Jvk.CorpAppHcvaInfo", "3005", "b_chat_shortcut: true",
                    "3001"},
        RewriteCase{"CPlx_Jvk.CorpAppHcvaInfo", "3a02 2001 4001",
                    "shortcut_items {}", "3a02 2001 4001"},
        RewriteCase{"CPlx_Jvk.WSSetCorpAppGroupReq", "1002", "reset: true",
                    "1001"},
        RewriteCase{"CPlx_Jvk.OperAppWebMsgRsp", "0801 120141", "",
                    "0801 120141"},
        RewriteCase{"CPlx_Jvk.WSGetCorpAppGroupReq", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.WSSetCorpAppGroupRsp", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.QueryCorpUserLogRsp", "1200", "", "1200"},
        // Two occurrences of one message field merge.
        RewriteCase{"CPlx_Jvk.WSGetCorpAppGroupRsp",
                    "0a040a020801 0a040a020802",
                    "grouplist { groups { groupid: 1 } groups { groupid: 2 } }",
                    "0a08 0a020801 0a020802"},
        RewriteCase{"CPlx_Jvk.MdCheckEmployeeResp", "08 ffffffff0f",
                    "retcode: -1", "08 ffffffffffffffffff01"},
        RewriteCase{"CPlx_Jvk.MdCheckEmployeeResp", "0a00", "", "0a00"},
        RewriteCase{"CPlx_Jvk.CheckJsAPIFreqRsp", "0801 1a0161", "",
                    "0801 1a0161"},
        RewriteCase{"CPlx_Jvk.GetReserveServiceReq", "0801 120161", "",
                    "0801 120161"},
        RewriteCase{"CPlx_Jvk.CancelReserveServiceReq", "0801 120161", "",
                    "0801 120161"},
        RewriteCase{"CPlx_Jvk.FinishReserveServiceReq", "0801 120161", "",
                    "0801 120161"},
        RewriteCase{"CPlx_Jvk.GetPhoneInfoReq", "0801 120161", "",
                    "0801 120161"},
        RewriteCase{"CPlx_Jvk.GetServiceCodeReq", "0801 120161", "",
                    "0801 120161"},
        RewriteCase{"CPlx_Jvk.ReserveServiceInfo",
                    "3205 0a01611002 3205 0a01621003",
                    "free_service { service_content: \"a\" "
                    "service_content: \"b\" charge: 3 }",
                    "3208 0a0161 0a0162 1003"},
        RewriteCase{"CPlx_Jvk.ReserveServiceInfo", "4802",
                    "b_can_comment: true", "4801"},
        RewriteCase{"CPlx_Jvk.ReserveServiceReq", "0a00 0801",
                    "reserve_time: 1", "0801 0a00"},
        RewriteCase{"CPlx_Jvk.CacheBotIdList", "0a03 01ac02",
                    "bot_id: 1 bot_id: 300", "0801 08ac02"},
        RewriteCase{"CPlx_Jvk.CacheBotIdList", "0801 0a020203 0804 0a0105",
                    "bot_id: 1 bot_id: 2 bot_id: 3 bot_id: 4 bot_id: 5",
                    "0801 0802 0803 0804 0805"},
        RewriteCase{"CPlx_Jvk.SharedRobotItem", "1805", "top: true", "1801"},
        RewriteCase{"CPlx_Jvk.GetSharedRobotListReq", "0a00", "", "0a00"},
        RewriteCase{"CPlx_Jvk.GetRobotItem", "0a020801 0a021001",
                    "profile { robot_id: 1 createtime: 1 }", "0a04 0801 1001"},
        RewriteCase{"CPlx_Jvk.OperateRoomRobotRsp", "0a020801 0a020802",
                    "robot_profile { robot_id: 2 }", "0a020802"},
        RewriteCase{"CPlx_Jvk.GetZFPSessionInfoReq", "1802",
                    "is_experience: true", "1801"},
        RewriteCase{"CPlx_Jvk.QdxGetCircleAppMetaReq", "1002",
                    "get_invisible: true", "1001"},
        RewriteCase{"CPlx_Jvk.QdxGetCircleAppMetaReq", "0a00", "", "0a00"},
        RewriteCase{"CPlx_Jvk.GrantInnerSdkUserCodeReq", "1005 220178",
                    "visitor_token: \"x\"", "220178 1005"},
        RewriteCase{"CPlx_Jvk.AppIdList", "0a03 05ac02",
                    "app_id_list: 5 app_id_list: 300", "0805 08ac02"},
        RewriteCase{"CPlx_Jvk.AppIdList", "0805 0a020506 0805 12020102",
                    "app_id_list: 5 app_id_list: 5 app_id_list: 6 "
                    "app_id_list: 5 business_id_list: 1 business_id_list: 2",
                    "0805 0805 0806 0805 1001 1002"},
        RewriteCase{"CPlx_Jvk.CircleVisibleMetaData",
                    "1204 0a020801 1204 0a020802",
                    "visible_info { visible_vid_items { vid: 1 } "
                    "visible_vid_items { vid: 2 } }",
                    "1208 0a020801 0a020802"},
        RewriteCase{"CPlx_Jvk.GetMiniAppCodeReq", "1000", "type: 0", "1000"},
        RewriteCase{"CPlx_Jvk.ZfpPluginGetOpenDataReq", "0a00", "", "0a00"},
        RewriteCase{"CPlx_Jvk.ReportRedPointClickRsp", "0801 120161 0802", "",
                    "0801 120161 0802"},
        RewriteCase{"CPlx_Jvk.GetUserCorpAppCustomInfoReq",
                    "0a020102 0803 980602",
                    "app_open_ids: 1 app_open_ids: 2 app_open_ids: 3 "
                    "is_fake: true",
                    "0801 0802 0803 980601"},
        RewriteCase{"CPlx_Jvk.ReportOpenSdkShareRsp", "0801 1a00", "",
                    "0801 1a00"},
        RewriteCase{"CPlx_Jvk.GetPrivateAppRsp", "1802", "need_update: true",
                    "1801"},
        RewriteCase{"CPlx_Jvk.SearchHcvaResp", "1002", "continue: true",
                    "1001"},
        RewriteCase{"CPlx_Jvk.GetWorkbenchHcvaListReq", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.ModWorkbenchHcvaRsp", "0801", "", "0801"},
        RewriteCase{"CPlx_Jvk.ModWorkbenchHcvaReq", "0863", "type: 99", "0863"},
        RewriteCase{"CPlx_Jvk.LaunchApplicationRsp", "1a0161 0801",
                    "errcode: 1 app_name: \"a\"", "0801 1a0161"},
        RewriteCase{"CPlx_Jvk.SearchHcvaReq", "0801", "", "0801"}));

struct BrokenCase {
  const char* message;  // full name
  const char* in;       // hex
  // Used only to describe the row in test output; the parse does not depend on it.
  const char* why;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as BrokenCase. Without it a failing row would be printed as the raw bytes of three
// pointers.
void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.why;
}

class OpenApiBrokenInputTest : public testing::TestWithParam<BrokenCase> {};

// Only the result of the parse is checked. A failed parse may already have filled some fields, so
// nothing is asserted about the contents of the message.
TEST_P(OpenApiBrokenInputTest, ParseFails) {
  std::unique_ptr<Message> message = NewMessage(GetParam().message);
  // A misspelt message name ends the test here, before the null pointer would be dereferenced.
  ASSERT_NE(nullptr, message);
  EXPECT_FALSE(message->ParseFromString(Unhex(GetParam().in)));
}

// Tag 08 promises a varint for field 1, so it cannot end the input, and a varint may not run past
// ten bytes. In 0801 0000 the first field is sound, yet the zero tag after it still fails the
// whole parse. 0e and 0c are both field 1, with wire types 6 and 4. 0a05 0a02 announces five bytes
// and supplies two, whereas 0a01 0a has a correct outer length around an inner message that is a
// tag without its length.
INSTANTIATE_TEST_SUITE_P(
    OpenApi,
    OpenApiBrokenInputTest,
    testing::Values(
        BrokenCase{"CPlx_Jvk.OperAppWebMsgReq", "08", "truncated varint"},
        BrokenCase{"CPlx_Jvk.OperAppWebMsgReq", "08 ffffffffffffffffffff01",
                   "varint of eleven bytes"},
        BrokenCase{"CPlx_Jvk.OperAppWebMsgReq", "0801 0000", "tag 0"},
        BrokenCase{"CPlx_Jvk.OperAppWebMsgReq", "0e00", "wire type 6"},
        BrokenCase{"CPlx_Jvk.OperAppWebMsgReq", "0c", "end group unopened"},
        BrokenCase{"CPlx_Jvk.WSGetCorpAppGroupRsp", "0a05 0a02",
                   "length past the input"},
        BrokenCase{"CPlx_Jvk.WSGetCorpAppGroupRsp", "0a01 0a",
                   "nested message cut short"},
        BrokenCase{"CPlx_Jvk.ReportAppEventReq", "8201", "two-byte tag cut"}));

// ---------------------------------------------------------------------------
// The two application detail records side by side. Each row gives a field
// and, for a record holding only that field, where its bytes land when read
// as the other record: a field name, or "" for the unknown fields. Bytes
// always write back unchanged.

struct SideBySide {
  // One name serves both directions even when the two records number it differently: wasdkpermit
  // is 29 in the older record and 27 in the newer. The expected landing thus depends on which
  // record supplied the bytes.
  const char* field;
  // Three kinds of value are told apart: a name, "" for bytes that stay unknown, and nullptr when
  // the older record has no such field. The older wasdkpermit, number 29, lands on grouporder,
  // because that is what the newer record calls 29.
  const char* old_as_new;  // WSCorpAppDetail bytes read as WSNewCorpAppDetail
  // The reverse direction, so nullptr here means that the newer record lacks the field. The newer
  // wasdkpermit, number 27, lands on groupid. The two columns need not mirror each other: the
  // older app_extra_info_string lands on visible_circle_id, but the varints of visible_circle_id
  // cannot land on a text field and stay unknown.
  const char* new_as_old;  // WSNewCorpAppDetail bytes read as WSCorpAppDetail
};

// Prints just the field name, which is enough to find the row in the table. ExpectLanding adds the
// direction through its trace.
void PrintTo(const SideBySide& c, std::ostream* os) {
  *os << c.field;
}

// One occurrence of |field| with a small value that every wire type reading
// it accepts: varint 1, the bytes 08 01 (a valid message in every type).
void SetSample(Message* message, const FieldDescriptor* field) {
  const Reflection* r = message->GetReflection();
  // The same two bytes serve several readings: as a message they are field 1 with the varint 1,
  // and as a packed run they are the two integers 8 and 1. Both bytes are below 0x80, so a packed
  // run cannot end in the middle of a varint.
  const std::string payload("\x08\x01", 2);
  // Of the integer and text types, only 64-bit unsigned integers are allowed to be repeated here.
  // The singular setters of Reflection treat a repeated field as a fatal usage error, so a
  // repeated field of another type needs an Add branch of its own before it can be sampled.
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      r->SetInt32(message, field, 1);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      r->SetUInt32(message, field, 1);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      if (field->is_repeated())
        r->AddUInt64(message, field, 1);
      else
        r->SetUInt64(message, field, 1);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      r->SetBool(message, field, true);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      // Takes a plain number, and 1 has to be a declared value: for a closed enumeration an
      // undeclared number goes to the unknown fields and leaves the field unset. The same holds on
      // the reading side, where the row for businessid expects its 1 to be accepted by stat.
      r->SetEnumValue(message, field, 1);
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      r->SetString(message, field, payload);
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      // Either call returns a pointer into the message, which keeps ownership, so there is nothing
      // to free here.
      Message* sub = field->is_repeated() ? r->AddMessage(message, field)
                                          : r->MutableMessage(message, field);
      // A failed ASSERT returns from this helper only, and the caller carries on. ASSERT also
      // needs the enclosing function to return void, which is why the message is an out-parameter
      // and no result is returned.
      ASSERT_TRUE(sub->ParseFromString(payload));
      break;
    }
    default:
      // Reached for a type without a sample, such as a floating-point field. The message then
      // stays empty, so the counts checked in ExpectLanding fail as well.
      ADD_FAILURE() << "unexpected type of " << field->full_name();
  }
}

// Fills one field of |from|, reads the bytes as |to| and expects exactly one result: a known field
// under the same number or a single unknown field. The number is the link between the records,
// because names do not appear in the bytes. |landing| must be a real string, with "" for unknown,
// so the caller has to deal with nullptr first.
void ExpectLanding(const Descriptor* from,
                   const Descriptor* to,
                   const std::string& field_name,
                   const std::string& landing) {
  // Each table row can run this function twice, once in each direction, and the trace tells which
  // of the two a failure belongs to.
  SCOPED_TRACE(from->name() + "." + field_name + " read as " + to->name());
  std::unique_ptr<Message> source = NewMessage(from->full_name());
  const FieldDescriptor* field = from->FindFieldByName(field_name);
  // A name in the table that |from| does not declare stops here instead of reaching SetSample as a
  // null descriptor.
  ASSERT_NE(nullptr, field);
  SetSample(source.get(), field);
  const std::string bytes = source->SerializeAsString();

  std::unique_ptr<Message> target = NewMessage(to->full_name());
  // This can fail even for well-formed input, because text that meets a list of integers is
  // decoded as varints. The sample payload is chosen so that such a run is complete.
  ASSERT_TRUE(target->ParseFromString(bytes));
  std::vector<const FieldDescriptor*> set;
  target->GetReflection()->ListFields(*target, &set);
  const UnknownFieldSet& unknown =
      target->GetReflection()->GetUnknownFields(*target);
  // Two situations end up here: |to| does not declare the number, or declares it with a wire type
  // that does not match. The newer visible_circle_id is of the second kind, since the older record
  // has text at number 45.
  if (landing.empty()) {
    EXPECT_TRUE(set.empty());
    // The count must hold before field(0) is read on the next line, hence an ASSERT.
    ASSERT_EQ(1, unknown.field_count());
    EXPECT_EQ(field->number(), unknown.field(0).number());
  } else {
    ASSERT_EQ(1u, set.size());
    // The name may differ from that of the field that was written, which is the point of the
    // table, while the number checked next must be the same.
    EXPECT_EQ(landing, set[0]->name());
    EXPECT_EQ(field->number(), set[0]->number());
    // Looks at the outermost record only. When a sub-record lands on a different message type,
    // bytes that type does not know are kept in the sub-record's own unknown fields and do not
    // count here.
    EXPECT_EQ(0, unknown.field_count());
  }
  // Length-delimited bytes that land on a list of integers are read as a
  // packed run and written back unpacked; everything else comes back as
  // it came.
  const FieldDescriptor* landed = to->FindFieldByNumber(field->number());
  // For app_extra_info_string the bytes are ea02 02 0801. The newer record reads the IDs 8 and 1
  // and writes e80208 e80201, so comparing with the input would fail. The exemption is kept to
  // text fields: a list of integers is already written unpacked and does come back byte for byte.
  const bool repacked = landed != nullptr && landed->is_repeated() &&
                        landed->is_packable() &&
                        field->cpp_type() == FieldDescriptor::CPPTYPE_STRING;
  if (!repacked) {
    // Compared as hex so that a mismatch prints readable digits instead of raw control bytes.
    EXPECT_EQ(Hex(bytes), Hex(target->SerializeAsString()));
  }
}

class CorpAppDetailSideBySideTest : public testing::TestWithParam<SideBySide> {
};

// Runs one row in both directions. A nullptr column is itself a claim about the schema and is
// checked, so a field later added to the record that lacked it makes the row fail.
TEST_P(CorpAppDetailSideBySideTest, BytesOfOneReadAsTheOther) {
  const SideBySide& c = GetParam();
  const Descriptor* old_type = CPlx_Jvk::WSCorpAppDetail::descriptor();
  const Descriptor* new_type = CPlx_Jvk::WSNewCorpAppDetail::descriptor();
  // nullptr has to be sorted out before the call, because ExpectLanding takes std::string and
  // building one from a null pointer is undefined. An empty string goes through, as it means that
  // the bytes stay unknown.
  if (c.old_as_new != nullptr) {
    ExpectLanding(old_type, new_type, c.field, c.old_as_new);
  } else {
    EXPECT_EQ(nullptr, old_type->FindFieldByName(c.field));
  }
  if (c.new_as_old != nullptr) {
    ExpectLanding(new_type, old_type, c.field, c.new_as_old);
  } else {
    // The newer record must really lack the name; otherwise the row would skip this direction
    // without a word.
    EXPECT_EQ(nullptr, new_type->FindFieldByName(c.field));
  }
}

// nullptr: the record lacks the field.
const SideBySide kSideBySide[] = {
    // Same number, name, label and type in both.
    SideBySide{"corp_id", "corp_id", "corp_id"},
    SideBySide{"app_id", "app_id", "app_id"},
    SideBySide{"app_open_id", "app_open_id", "app_open_id"},
    SideBySide{"name", "name", "name"}, SideBySide{"imgid", "imgid", "imgid"},
    SideBySide{"desc", "desc", "desc"},
    SideBySide{"menu_info", "menu_info", "menu_info"},
    SideBySide{"home_info", "home_info", "home_info"},
    SideBySide{"last_mod_time", "last_mod_time", "last_mod_time"},
    SideBySide{"report_loc_flag", "report_loc_flag", "report_loc_flag"},
    SideBySide{"app_open", "app_open", "app_open"},
    SideBySide{"is_report_open", "is_report_open", "is_report_open"},
    SideBySide{"order", "order", "order"},
    SideBySide{"is_from_vuq_api", "is_from_vuq_api", "is_from_vuq_api"},
    SideBySide{"app_flag", "app_flag", "app_flag"},
    SideBySide{"scheme", "scheme", "scheme"},
    SideBySide{"b_app_can_sendmsg", "b_app_can_sendmsg", "b_app_can_sendmsg"},
    SideBySide{"extra_info", "extra_info", "extra_info"},
    SideBySide{"control_open_state", "control_open_state",
               "control_open_state"},
    SideBySide{"app_3rd_open_flag", "app_3rd_open_flag", "app_3rd_open_flag"},
    SideBySide{"crminfo", "crminfo", "crminfo"},
    SideBySide{"connected_circle_id", "connected_circle_id",
               "connected_circle_id"},
    // Number 4 in both, each with its own enumeration.
    SideBySide{"app_type", "app_type", "app_type"},
    // Renumbered or only in one of the two.
    SideBySide{"id", nullptr, ""},
    SideBySide{"app_developer", "", "editor_name"},
    SideBySide{"editor_name", "app_developer", ""},
    SideBySide{"ever_opened", "", nullptr},
    SideBySide{"url_pc", "url_mobile", nullptr},
    SideBySide{"url_mobile", "", "url_pc"},
    SideBySide{"groupid", "wasdkpermit", ""},
    SideBySide{"wasdkpermit", "grouporder", "groupid"},
    SideBySide{"show_state", "", nullptr}, SideBySide{"groupname", "", ""},
    SideBySide{"grouporder", "config_order", "wasdkpermit"},
    SideBySide{"open_state", "", ""},
    SideBySide{"config_order", "", "grouporder"},
    SideBySide{"businessid", "stat", nullptr},
    SideBySide{"stat", "sub_order", "businessid"},
    SideBySide{"special_attr", "sub_corp_detail", ""},
    SideBySide{"hcva_info", "", ""},
    SideBySide{"sub_corp_detail", "privilege_url", "special_attr"},
    SideBySide{"sub_id", nullptr, ""}, SideBySide{"sub_order", nullptr, "stat"},
    SideBySide{"privilege_url", "document_handle", "sub_corp_detail"},
    SideBySide{"document_handle", "", "privilege_url"},
    SideBySide{"is_circle_app", nullptr, "auth_flag"},
    SideBySide{"visible_circle_id", nullptr, ""},
    SideBySide{"auth_flag", "is_circle_app", ""},
    SideBySide{"app_extra_info_string", "visible_circle_id", "case_title"},
    SideBySide{"open_case_id", "", nullptr},
    SideBySide{"case_title", "app_extra_info_string", nullptr},
    SideBySide{"app_extra_info", nullptr, ""},
    SideBySide{"my_use_zfp", nullptr, ""}};

// Makes one test per row, numbered by position from 0, so corp_id is row 0. Inserting a row shifts
// the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(OpenApi,
                         CorpAppDetailSideBySideTest,
                         testing::ValuesIn(kSideBySide));

// A plain TEST takes no parameter and may share the suite name, because the parameterised tests
// run under the prefix OpenApi/. It ties the table to the schema: a field added to either record
// fails here until it has a row.
TEST(CorpAppDetailSideBySideTest, TableCoversEveryField) {
  std::set<std::string> names;
  for (const Descriptor* type : {CPlx_Jvk::WSCorpAppDetail::descriptor(),
                                 CPlx_Jvk::WSNewCorpAppDetail::descriptor()}) {
    // Collecting into a set folds a name shared by both records into one entry, which is what
    // makes the total below smaller than the sum of the two counts.
    for (int i = 0; i < type->field_count(); ++i)
      names.insert(type->field(i)->name());
  }
  std::set<std::string> rows;
  for (const SideBySide& row : kSideBySide)
    rows.insert(row.field);
  // Equality works both ways: it catches a field without a row and a row whose name is in neither
  // record. Both sides are sets, so the number of times a name is listed plays no part.
  EXPECT_EQ(names, rows);
  // 46 fields in the older record, 47 in the newer, 40 names in both.
  EXPECT_EQ(46, CPlx_Jvk::WSCorpAppDetail::descriptor()->field_count());
  EXPECT_EQ(47, CPlx_Jvk::WSNewCorpAppDetail::descriptor()->field_count());
  // The union is 46 + 47 - 40 = 53. The table agrees: seven rows have nullptr in the older column,
  // leaving 46, and six have it in the newer column, leaving 47.
  EXPECT_EQ(53u, names.size());
}

// The older record's extra-info text (45) meets the newer record's list of
// circle IDs (45): its bytes are read as a packed run of varints, one ID per
// byte below 0x80, and a text ending in a byte from 0x80 up does not parse.
TEST(CorpAppDetailSideBySideTest, ExtraInfoTextReadsAsCircleIds) {
  // The text "{}" is written as ea02 02 7b7d. The newer record accepts wire type 2 for a repeated
  // integer and decodes the two content bytes one varint at a time, giving 123 and 125.
  CPlx_Jvk::WSCorpAppDetail older;
  older.set_app_extra_info_string("{}");
  CPlx_Jvk::WSNewCorpAppDetail newer;
  ASSERT_TRUE(newer.ParseFromString(older.SerializeAsString()));
  ASSERT_EQ(2, newer.visible_circle_id_size());
  EXPECT_EQ(static_cast<uint64_t>('{'), newer.visible_circle_id(0));
  EXPECT_EQ(static_cast<uint64_t>('}'), newer.visible_circle_id(1));
  // Each ID gets its own tag, e802, so the output is six bytes and no longer text. The older
  // record would find varints at number 45 and keep them as unknown fields, so the text is lost to
  // anyone who passes it through the newer record.
  EXPECT_EQ("e8027be8027d", Hex(newer.SerializeAsString()));

  // 0x80 has the continuation bit set and promises another byte, but the run ends there. The older
  // record stores the byte without complaint; the failure appears only when the newer one reads
  // it.
  older.set_app_extra_info_string(std::string("\x80", 1));
  EXPECT_FALSE(newer.ParseFromString(older.SerializeAsString()));
}

// ---------------------------------------------------------------------------
// Behaviour particular to single records

TEST(OpenApiWireTest, CheckOAuthReplyUnknownFilterKeepsNormal) {
  // The undeclared value 7 is moved to the unknown fields, so the getter falls back to the
  // default. A caller that looks only at filter_type cannot tell this reply from one with no
  // filter at all; has_filter_type and the unknown fields hold the difference between NORMAL being
  // sent and being assumed.
  CPlx_Jvk::CheckOAuthRsp rsp;
  ASSERT_TRUE(rsp.ParseFromString(Unhex("1007")));
  EXPECT_FALSE(rsp.has_filter_type());
  EXPECT_EQ(CPlx_Jvk::CheckOAuthRsp::NORMAL, rsp.filter_type());

  rsp.set_filter_type(CPlx_Jvk::CheckOAuthRsp::FORBID_ACCESS);
  // Clear drops presence as well as the value, so the getter is back at the default rather than at
  // the last value set.
  rsp.Clear();
  EXPECT_EQ(CPlx_Jvk::CheckOAuthRsp::NORMAL, rsp.filter_type());

  // The check hands its caller a copy of the whole reply.
  ASSERT_TRUE(rsp.ParseFromString(Unhex("0a0178 1005 1a02ff00 2001")));
  // The copy is a deep one and takes unknown fields along.
  CPlx_Jvk::CheckOAuthRsp copy(rsp);
  EXPECT_EQ(CPlx_Jvk::CheckOAuthRsp::CONTINUE_VISIT, copy.filter_type());
  // The length is given because the text contains a zero byte; a string built from the literal
  // alone would end after ff.
  EXPECT_EQ(std::string("\xff\x00", 2), copy.banner_msg());
  // Comparing the bytes covers what the two checks above do not name, such as redirecturl and the
  // trailing 2001.
  EXPECT_EQ(rsp.SerializeAsString(), copy.SerializeAsString());
}

// Merging does not match buttons by name or key: those of the source are appended after the
// existing ones, each with its whole subtree. A caller that wants to replace a menu must clear or
// copy it instead of merging.
TEST(OpenApiWireTest, MenuButtonsNestAndMergeByAppending) {
  CPlx_Jvk::WSMenuInfo target;
  target.add_button()->set_name("a");
  CPlx_Jvk::WSMenuInfo source;
  CPlx_Jvk::WSMenuInfo_Button* parent = source.add_button();
  parent->set_name("b");
  // sub_button has the same type as the button holding it, so nesting is not bounded by the
  // schema. The returned pointers belong to |source|.
  parent->add_sub_button()->add_sub_button()->set_key("deep");
  target.MergeFrom(source);
  ASSERT_EQ(2, target.button_size());
  EXPECT_EQ("a", target.button(0).name());
  EXPECT_EQ("b", target.button(1).name());
  EXPECT_EQ("deep", target.button(1).sub_button(0).sub_button(0).key());

  CPlx_Jvk::WSMenuInfo back;
  ASSERT_TRUE(back.ParseFromString(target.SerializeAsString()));
  // Protobuf messages have no operator==, so the written bytes stand in for a comparison of the
  // two trees.
  EXPECT_EQ(target.SerializeAsString(), back.SerializeAsString());
}

TEST(OpenApiWireTest, MenuNestedBeyondTheRecursionLimitFailsAsAWhole) {
  // |depth| buttons, each the only sub_button of the one around it.
  auto nested = [](int depth) {
    std::string bytes;
    // Works from the innermost button outwards, each pass putting a header in front of what is
    // already there. After one pass the bytes are 2a00, after two 2a02 2a00.
    for (int i = 0; i < depth; ++i) {
      // 2a is field 5 with wire type 2, the tag of sub_button.
      std::string wrapped = "\x2a";
      uint64_t size = bytes.size();
      // Writes the length as a varint. Lengths below 0x80 take one byte, so each of the first 64
      // levels adds two bytes and brings the total to 128. The next header then needs 2a 80 01:
      // the low seven bits are 0 with the continuation bit set, and 128 >> 7 = 1.
      while (size >= 0x80) {
        wrapped += static_cast<char>((size & 0x7f) | 0x80);
        size >>= 7;
      }
      wrapped += static_cast<char>(size);
      bytes = wrapped + bytes;
    }
    return bytes;
  };
  CPlx_Jvk::WSMenuInfo_Button button;
  // The default recursion limit of the C++ parser is 100, and the two depths sit well to either
  // side of it. The deeper input is well formed in every length, so the limit alone makes it fail,
  // and the parse returns false instead of a menu cut off at that depth.
  EXPECT_TRUE(button.ParseFromString(nested(50)));
  EXPECT_FALSE(button.ParseFromString(nested(150)));
}

// Singular sub-records are merged recursively, not replaced: app_open_id from the target and
// version from the source end up in the same corp_default_info. The toolkit stays as it was
// because the source has none.
TEST(OpenApiWireTest, ExtraInfoMergesSubRecordsFieldByField) {
  CPlx_Jvk::CorpAppExtraInfo target;
  target.mutable_corp_default_info()->set_app_open_id(1);
  target.mutable_toolkit()->set_toolkit_id(7);
  CPlx_Jvk::CorpAppExtraInfo source;
  source.mutable_corp_default_info()->set_version(9);
  source.set_group_type(2);
  target.MergeFrom(source);
  EXPECT_EQ(1u, target.corp_default_info().app_open_id());
  EXPECT_EQ(9u, target.corp_default_info().version());
  EXPECT_EQ(7u, target.toolkit().toolkit_id());
  EXPECT_EQ(2u, target.group_type());

  CPlx_Jvk::CorpAppExtraInfo empty;
  EXPECT_FALSE(empty.has_toolkit());
  // Reading through an absent sub-record gives its defaults and creates nothing. Going through
  // mutable_toolkit would instead make the field present.
  EXPECT_FALSE(empty.toolkit().has_toolkit_id());
  EXPECT_EQ(0u, empty.toolkit().toolkit_id());
}

// The request declares corp_app as the older type, so a sender that fills it with the newer
// record's bytes has them interpreted by the older numbering, without any parse error. Some values
// change their meaning, some keep it and some become unknown.
TEST(OpenApiWireTest, OperationCarriesTheOlderDetailRecord) {
  CPlx_Jvk::WSNewCorpAppDetail newer;
  newer.set_id(5);                 // 20: the older record's app_developer
  newer.set_url_mobile("m");       // 25: the older record's url_pc
  newer.set_app_3rd_open_flag(3);  // 41 in both
  CPlx_Jvk::OperCorpAppReq req;
  req.set_oper_type(1);
  ASSERT_TRUE(
      req.mutable_corp_app()->ParseFromString(newer.SerializeAsString()));
  // A second trip through the bytes shows that the unknown field inside corp_app also survives
  // when the enclosing request is written and read.
  CPlx_Jvk::OperCorpAppReq back;
  ASSERT_TRUE(back.ParseFromString(req.SerializeAsString()));
  // Number 20 arrives as a varint but the older record declares text there, so the value is not
  // forced into app_developer.
  EXPECT_FALSE(back.corp_app().has_app_developer());
  EXPECT_EQ("m", back.corp_app().url_pc());
  EXPECT_EQ(3u, back.corp_app().app_3rd_open_flag());
  // Unknown fields belong to the message in which they were met, so they are looked up on corp_app
  // and not on the request.
  const UnknownFieldSet& unknown =
      back.corp_app().GetReflection()->GetUnknownFields(back.corp_app());
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(20, unknown.field(0).number());
  // The original id can still be recovered as a number, because the unknown field keeps its wire
  // type along with the value.
  EXPECT_EQ(5u, unknown.field(0).varint());
}

// Getters of absent sub-records do not return null, so chained reads need no check. Only the has_
// methods tell an absent record from one that is present and empty.
TEST(OpenApiWireTest, AbsentSubRecordsReadAsEmptyDefaults) {
  CPlx_Jvk::CheckJsAPIRsp rsp;
  EXPECT_FALSE(rsp.has_deny_jsapilist());
  EXPECT_EQ(0, rsp.deny_jsapilist().list_size());
  EXPECT_EQ("", rsp.deny_jsapilist().default_errmsg());
  // The addresses are equal: the getter hands out the shared immutable default instance and does
  // not allocate an object for each message.
  EXPECT_EQ(&CPlx_Jvk::DenyJsApiInfoList::default_instance(),
            &rsp.deny_jsapilist());

  CPlx_Jvk::SendAppMsgResponse response;
  EXPECT_FALSE(response.has_data());
  EXPECT_FALSE(response.result().has_errcode());
  CPlx_Jvk::RichTextMsgAttach attach;
  EXPECT_FALSE(attach.has_mini_app());
  // The same rule holds for a message type that comes from another protobuf package.
  EXPECT_EQ(&jvk_richmessage::OrbappMessage::default_instance(),
            &attach.mini_app());
}

// Shows the merge rules side by side: lists append, singular scalars take the source's value if it
// is set there, and fields unset in the source leave the target alone.
TEST(OpenApiWireTest, RepeatedFieldsMergeByAppending) {
  CPlx_Jvk::GetCorpTagInfoRsp first;
  first.add_tag_infos()->set_tagid(1);
  CPlx_Jvk::GetCorpTagInfoRsp second;
  second.add_tag_infos()->set_tagid(1);
  second.add_tag_infos()->set_tagid(2);
  first.MergeFrom(second);
  // 1 + 2 = 3 entries although tagid 1 occurs twice; merging does not remove duplicates or look at
  // keys.
  ASSERT_EQ(3, first.tag_infos_size());
  EXPECT_EQ(2u, first.tag_infos(2).tagid());

  CPlx_Jvk::CorpAppHcvaInfo a;
  a.set_version(1);
  a.add_shortcut_items()->set_title("x");
  CPlx_Jvk::CorpAppHcvaInfo b;
  b.set_version(2);
  b.add_shortcut_items()->set_title("y");
  a.MergeFrom(b);
  // version is overwritten by the source's 2 while both shortcut_items remain.
  EXPECT_EQ(2u, a.version());
  ASSERT_EQ(2, a.shortcut_items_size());
  EXPECT_EQ("y", a.shortcut_items(1).title());

  CPlx_Jvk::SingleParentInfoItem item;
  item.set_parent_id(1);
  item.set_name("n");
  // With nothing but follow_vid set, the merge acts as a partial update: parent_id and name are
  // not reset to their defaults.
  CPlx_Jvk::SingleParentInfoItem only_follow;
  only_follow.set_follow_vid(4);
  item.MergeFrom(only_follow);
  EXPECT_EQ(1u, item.parent_id());
  EXPECT_EQ(4u, item.follow_vid());
  EXPECT_EQ("n", item.name());
}

TEST(OpenApiWireTest, TwinRecordsShareBytesButNotTypes) {
  CPlx_Jvk::SingleParentItem item;
  item.set_parent_id(3);
  item.set_name("p");
  CPlx_Jvk::SingleParentInfoItem info;
  info.set_parent_id(3);
  info.set_name("p");
  // The two types give parent_id and name the same numbers and wire types, and the bytes carry no
  // type name, so they cannot be told apart on the wire.
  EXPECT_EQ(item.SerializeAsString(), info.SerializeAsString());

  CPlx_Jvk::ParentItemList items;
  *items.add_list() = item;
  CPlx_Jvk::ParentItemInfoList list;
  // The same applies one level up, so a list of one type can be converted to a list of the other
  // through its bytes. A direct assignment would not compile, since the generated classes are
  // unrelated.
  ASSERT_TRUE(list.ParseFromString(items.SerializeAsString()));
  ASSERT_EQ(1, list.list_size());
  EXPECT_EQ(CPlx_Jvk::SingleParentInfoItem::descriptor(),
            list.list(0).GetDescriptor());
  EXPECT_EQ(3u, list.list(0).parent_id());
  // Two descriptors mean two distinct message types, whatever their fields look like.
  EXPECT_NE(CPlx_Jvk::RangePartyidItem::descriptor(),
            CPlx_Jvk::RangeTagidItem::descriptor());
}

TEST(OpenApiWireTest, CopyOntoItselfChangesNothing) {
  CPlx_Jvk::ReserveServiceInfo info;
  // Inside free_service, 0801 gives number 1 as a varint where service_content is text, so the
  // input also holds a nested unknown field that the copy has to keep.
  ASSERT_TRUE(info.ParseFromString(Unhex("0a0173 32020801 6001")));
  const std::string before = info.SerializeAsString();
  // CopyFrom amounts to Clear followed by MergeFrom, so it has to notice when source and target
  // are the same object; otherwise the clear would wipe the data before it is copied.
  info.CopyFrom(info);
  EXPECT_EQ(before, info.SerializeAsString());
}

// The occurrences of grouplist need not be adjacent: reset lies between them here, and the second
// still adds to the first instead of replacing it. Sending grouplist twice therefore yields one
// list with the groups in order of arrival.
TEST(OpenApiWireTest, GroupListOccurrencesMergeIntoOneList) {
  CPlx_Jvk::WSSetCorpAppGroupReq req;
  ASSERT_TRUE(req.ParseFromString(Unhex("0a040a020801 1001 0a040a020802")));
  EXPECT_TRUE(req.reset());
  ASSERT_EQ(2, req.grouplist().groups_size());
  EXPECT_EQ(2u, req.grouplist().groups(1).groupid());

  CPlx_Jvk::WSGetCorpAppGroupRsp rsp;
  // An absent list and an empty one both report zero groups, so code that treats them differently
  // must ask has_grouplist.
  EXPECT_FALSE(rsp.has_grouplist());
  EXPECT_EQ(0, rsp.grouplist().groups_size());
}

}  // namespace
