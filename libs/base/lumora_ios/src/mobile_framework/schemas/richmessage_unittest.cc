// Wire form of the rich-message schemas: the shape and order of the files,
// the exact bytes peers expect, declared defaults, the required fields of
// the content item and how their absence travels up through rich and
// forwarded messages, enumeration fields that meet unknown numbers, and
// string fields that carry bytes which are not UTF-8.
//
// Extensions are reached through the generated pool by name, never through
// their generated identifiers: no code of this binary names an extension,
// so the registrations it sees come from the schema objects alone (see
// richmessage_registry_unittest.cc).

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "protocol/protobuf_src/jvk_richmessage.pb.h"
#include "protocol/protobuf_src/jvk_richmessage_base.pb.h"
#include "schemas/golden_bytes_test_util.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

namespace rm = jvk_richmessage;

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;
using PbMessage = google::protobuf::Message;

// These paths must match, character for character, the names under which the two files are
// registered in the generated descriptor pool. A file that moves in the tree changes its
// registered name, and the null checks on File() in the tests below are what report it.
constexpr char kBaseFile[] = "protocol/protobuf_src/jvk_richmessage_base.proto";
constexpr char kRichFile[] = "protocol/protobuf_src/jvk_richmessage.proto";

using schema_test::Bytes;
using schema_test::CollectMessages;
using schema_test::File;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::NewOf;
using schema_test::ScopedProtobufLogCapture;
using schema_test::Tag;
using schema_test::Unknown;
using schema_test::Varint;

// An extension of the rich-message file, looked up by its short name.
const FieldDescriptor* Ext(const std::string& name) {
  // The extensions are declared at file level, so the package is their whole scope; one declared
  // inside a message would also need that message's name here. An unknown name gives null, which
  // each caller has to check before handing the result to reflection.
  return DescriptorPool::generated_pool()->FindExtensionByName(
      "jvk_richmessage." + name);
}

// The payload of a message extension, created if absent.
template <typename T>
T* MutableExt(PbMessage* message, const std::string& name) {
  // MutableMessage creates the payload and marks the extension present even if the caller writes
  // nothing into it, which is how the tests make empty payloads. The message must be of the type
  // the extension extends, because reflection aborts the process when a field belongs to another
  // type.
  const FieldDescriptor* ext = Ext(name);
  T* payload = ext ? google::protobuf::DynamicCastToGenerated<T>(
                         message->GetReflection()->MutableMessage(message, ext))
                   : nullptr;
  // Null here means either an unknown name or a payload whose class is not T. In the second case
  // the payload has already been created in the message, so the message has changed although the
  // cast failed.
  if (payload)
    return payload;
  // Fail the test, not the binary.
  ADD_FAILURE() << "no extension " << name << " of type " << T().GetTypeName();
  // There is one scratch object for each T, shared by the calls that fail and never freed. It
  // keeps what earlier callers wrote, so its contents mean nothing; it exists so that chained
  // setters have something to write to while the test is already marked as failed.
  static T* const scratch = new T;
  return scratch;
}

// Reads without creating. For an absent extension GetMessage returns the default instance of the
// payload type, so the caller cannot tell absent from empty by the contents and has to ask HasExt.
// The reference points into the message and lives no longer than the payload does.
template <typename T>
const T& GetExt(const PbMessage& message, const std::string& name) {
  const FieldDescriptor* ext = Ext(name);
  const T* payload =
      ext ? google::protobuf::DynamicCastToGenerated<T>(
                &message.GetReflection()->GetMessage(message, ext))
          : nullptr;
  if (payload)
    return *payload;
  // The failure is recorded without ending the test, and the default instance lets the caller's
  // remaining reads go on and give default values.
  ADD_FAILURE() << "no extension " << name << " of type " << T().GetTypeName();
  return T::default_instance();
}

// A name the pool does not know also gives false, so a false answer alone does not prove that the
// extension exists. The tests that expect false also pass the same name to GetExt or MutableExt,
// which do fail on an unknown name.
bool HasExt(const PbMessage& message, const std::string& name) {
  const FieldDescriptor* ext = Ext(name);
  return ext && message.GetReflection()->HasField(message, ext);
}

// Walks over this list reach nested types too, such as ExtraMessageLink.Item, but not extensions,
// since an extension is not among the fields of the message it extends. That is why corpid needs
// its own check in the test of explicit defaults.
std::vector<const Descriptor*> AllMessages() {
  const char* const kFiles[] = {kBaseFile, kRichFile};
  return schema_test::AllMessages(kFiles);
}

// --- File shapes -----------------------------------------------------------

TEST(RichMessageSchemasTest, FilesHaveTheirPackageImportsAndCounts) {
  const FileDescriptor* base = File(kBaseFile);
  const FileDescriptor* rich = File(kRichFile);
  // Both files are asserted before the loop, because the loop reads them at once through the
  // pointer and a null would end the whole binary instead of this test.
  ASSERT_NE(nullptr, base);
  ASSERT_NE(nullptr, rich);
  for (const FileDescriptor* file : {base, rich}) {
    SCOPED_TRACE(file->name());
    EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
    EXPECT_EQ("jvk_richmessage", file->package());
    EXPECT_EQ(0, file->service_count());
  }
  EXPECT_EQ(0, base->dependency_count());
  EXPECT_EQ(2, base->message_type_count());
  EXPECT_EQ("OpenImCdnUri", base->message_type(0)->name());
  EXPECT_EQ("LinkMessage", base->message_type(1)->name());
  EXPECT_EQ(0, base->enum_type_count());
  EXPECT_EQ(0, base->extension_count());

  ASSERT_EQ(1, rich->dependency_count());
  // Comparing pointers is enough: a pool holds one descriptor for each file, so the dependency and
  // the file found by path must be the same object.
  EXPECT_EQ(base, rich->dependency(0));
  EXPECT_EQ(126, rich->message_type_count());
  EXPECT_EQ(13, rich->enum_type_count());
  EXPECT_EQ(36, rich->extension_count());

  std::vector<const Descriptor*> all;
  // CollectMessages puts the message itself first and then its nested ones. The 126 top-level
  // messages and the 14 nested ones listed in the next test make 140.
  for (int i = 0; i < rich->message_type_count(); ++i)
    CollectMessages(rich->message_type(i), &all);
  EXPECT_EQ(140u, all.size());
  int enums = rich->enum_type_count();
  // Enumerations nested in messages are not counted by the file, so they are added type by type:
  // 13 at file level and 36 inside messages make 49.
  for (const Descriptor* type : all)
    enums += type->enum_type_count();
  EXPECT_EQ(49, enums);
}

// The position of a message is its index in the file, so a message added or removed in the middle
// shifts the anchors after it. One inserted just after FileMessage, for instance, would leave
// index 5 no longer LocationMessage. The last anchor, 125, closes the list of 126.
TEST(RichMessageSchemasTest, MessagesStandInFileOrder) {
  const FileDescriptor* file = File(kRichFile);
  ASSERT_NE(nullptr, file);
  // The first message of each group and the last of the file.
  const std::pair<int, const char*> kAnchors[] = {
      {0, "Font"},
      {3, "Markdown"},
      {4, "FileMessage"},
      {5, "LocationMessage"},
      {9, "EmotionMessage"},
      {10, "PostSharedMessage"},
      {13, "OpenImCdnImg"},
      {14, "OrbappMessage"},
      {15, "DocumentMessage"},
      {18, "RegisterServiceCorpMessage"},
      {28, "CheckinPushMessage"},
      {30, "ForwardMessage"},
      {31, "BytesMessage"},
      {35, "Message"},
      {36, "RichMessage"},
      {37, "AdminMessage"},
      {44, "KeyValuePair"},
      {50, "CommonTitleImgBtnCardMessage"},
      {51, "AppMessage"},
      {55, "HcvRefreshTokenInvalidMessage"},
      {58, "ExtraMessageLink"},
      {62, "API_TextCard"},
      {69, "MultiRoomTipsList"},
      {76, "API_SelectCard"},
      {81, "jobsummarymsg"},
      {88, "DimissionCard"},
      {96, "GeneralCard2CgiMessage"},
      {104, "DocConfirmMsg"},
      {109, "ShareApplyCard"},
      {111, "ShareApproveCard"},
      {125, "CustomerTransferToolSummaryMsg"}};
  for (const auto& anchor : kAnchors)
    EXPECT_EQ(anchor.second, file->message_type(anchor.first)->name());

  // Every nested message, depth first, in declaration order.
  const std::vector<std::string> kNested = {
      "Markdown.AttachmentAction",
      "Markdown.AttachmentAction.ClickedOnBlackBoard",
      "Markdown.AttachmentTextArea",
      "Markdown.Attachment",
      "PermissonMgrExtendInfo.PermissonOpMenu",
      "ApplyMessage.CommMessage",
      "ExtraMessageLink.Item",
      "Card.Item",
      "NewsMsg.Article",
      "API_SelectCard.Option",
      "API_SelectCard.SelectItem",
      "ShareApplyCard.MenuItem",
      "ShareApplyCard.Button",
      "ShareApplyCardExtraInfo.DetailItem"};
  std::vector<std::string> nested;
  for (int i = 0; i < file->message_type_count(); ++i) {
    std::vector<const Descriptor*> tree;
    CollectMessages(file->message_type(i), &tree);
    // Index 0 of the tree is the top-level message, so nested ones start at 1. In the substr call,
    // sizeof counts the terminating null of the literal, 16 for 15 letters, and that extra one
    // skips the dot after the package: "jvk_richmessage.Card.Item" becomes "Card.Item".
    for (size_t j = 1; j < tree.size(); ++j)
      nested.push_back(tree[j]->full_name().substr(sizeof("jvk_richmessage")));
  }
  EXPECT_EQ(kNested, nested);

  const std::vector<std::string> kEnums = {
      "ContentType",           "CodeLanguage",
      "ThirdDecryptRet",       "CheckinPushType",
      "ModifyEmailType",       "CardType",
      "Type_API_Button",       "Colour_Type",
      "AuthGuideMsgType",      "OrbappTemplateMsgUIType",
      "E_ORBAPP_QDX_PKG_TYPE", "ShareApplyCardType",
      "SUCCEED_CARD_TYPE"};
  std::vector<std::string> enums;
  for (int i = 0; i < file->enum_type_count(); ++i)
    enums.push_back(file->enum_type(i)->name());
  EXPECT_EQ(kEnums, enums);

  const std::vector<std::string> kMarkdownEnums = {
      "AttachmentActionType", "ActionStatus", "AttachmentTextAreaType",
      "AttachmentType"};
  std::vector<std::string> markdown_enums;
  // These four belong to Markdown and so are absent from the file's own enumeration list above;
  // they are read from the message's descriptor instead.
  for (int i = 0; i < rm::Markdown::descriptor()->enum_type_count(); ++i)
    markdown_enums.push_back(rm::Markdown::descriptor()->enum_type(i)->name());
  EXPECT_EQ(kMarkdownEnums, markdown_enums);
}

// Only the content item has required fields; nothing anywhere is packed or
// in a oneof, and only the five extendable messages take extensions.
TEST(RichMessageSchemasTest, RequiredFieldsAndExtensionRanges) {
  // Sets are used because membership matters here and order does not. Required fields go in under
  // their full names, extendable messages under their short ones, and the expected sets below
  // follow the same split.
  std::set<std::string> required;
  std::set<std::string> extendable;
  for (const Descriptor* type : AllMessages()) {
    EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // With no packed fields, repeated integers are written with one tag per element. Making one
      // packed in the schema would change the bytes sent, as the golden rows with vids and
      // chosenids show.
      EXPECT_FALSE(field->is_packed()) << field->full_name();
      if (field->is_required())
        required.insert(field->full_name());
    }
    if (type->extension_range_count() == 0)
      continue;
    extendable.insert(type->name());
    // A second range would go unchecked by the lines below, which look at range 0 alone, so the
    // count is asserted first.
    ASSERT_EQ(1, type->extension_range_count()) << type->full_name();
    // The end is 2^29, one past 536870911, the highest field number the format allows, so each
    // range is open to the top.
    EXPECT_EQ(536870912, type->extension_range(0)->end);  // exclusive
  }
  // The extra parentheses around the braced set are needed: the preprocessor does not group by
  // braces, so without them the comma inside would split the macro's arguments.
  EXPECT_EQ((std::set<std::string>{"jvk_richmessage.Message.content_type",
                                   "jvk_richmessage.Message.data"}),
            required);
  EXPECT_EQ(
      (std::set<std::string>{"LinkMessage", "ForwardMessage", "AdminMessage",
                             "AppCardMessage", "API_TextCard"}),
      extendable);
  // The start of a range decides which numbers stay free for ordinary fields. Raising it above a
  // number already in use, for example past 101 on LinkMessage, would make the extension with that
  // number invalid.
  EXPECT_EQ(100, rm::LinkMessage::descriptor()->extension_range(0)->start);
  EXPECT_EQ(100, rm::ForwardMessage::descriptor()->extension_range(0)->start);
  EXPECT_EQ(1000, rm::AdminMessage::descriptor()->extension_range(0)->start);
  EXPECT_EQ(1000, rm::AppCardMessage::descriptor()->extension_range(0)->start);
  EXPECT_EQ(100, rm::API_TextCard::descriptor()->extension_range(0)->start);
}

TEST(RichMessageSchemasTest, ExtensionsInDeclarationOrder) {
  // One row per extension, in the order of the file. A new extension needs a row at the matching
  // position, since the comparison goes by index.
  struct Expected {
    const char* extendee;
    int number;
    const char* name;
    const char* payload;  // message type, or "" for a scalar
  };
  const Expected kExtensions[] = {
      {"LinkMessage", 101, "POST_SHARED_MESSAGE", "PostSharedMessage"},
      {"LinkMessage", 102, "CARD_SHARED_MESSAGE", "BusinessCardShareMessage"},
      {"LinkMessage", 105, "APPROVAL_SHARED_MESSAGE", "ApprovalShareMessage"},
      {"LinkMessage", 107, "ORBAPP_MESSAGE", "OrbappMessage"},
      {"LinkMessage", 108, "DOCUMENT_MESSAGE", "DocumentMessage"},
      {"LinkMessage", 109, "CORVANE_DOCUMENT_MESSAGE",
       "CorvaneDocumentMessage"},
      {"LinkMessage", 110, "MAIL_CORVANE_DOCUMENT_MESSAGE",
       "CorvaneDocumentMessage"},
      {"LinkMessage", 111, "NEW_CORVANE_DOCUMENT_MESSAGE_OLD",
       "CorvaneDocumentMessage"},
      {"LinkMessage", 112, "NEW_CORVANE_DOCUMENT_MESSAGE",
       "CorvaneDocumentMessage"},
      {"LinkMessage", 114, "SERVICECORP_MESSAGE", "RegisterServiceCorpMessage"},
      {"LinkMessage", 115, "RESERVESERVICE_MESSAGE",
       "ReserveServiceRecommendMessage"},
      {"LinkMessage", 116, "SUBSCRIBELIVE_MESSAGE", "SubscribeLiveMessage"},
      {"LinkMessage", 117, "BLACKBOARD_MESSAGE", "BlackboardShareMessage"},
      {"LinkMessage", 118, "MEETINGROOM_MANAGER_MESSAGE",
       "MeetingRoomManagerMessage"},
      {"LinkMessage", 119, "SCHOOL_ROOM_NOTIFY_MESSAGE",
       "SchoolRoomNotifyMessage"},
      {"LinkMessage", 120, "PRINTER_MANAGER_MESSAGE", "PrinterManagerMessage"},
      {"ForwardMessage", 101, "RICH_MESSAGE", "RichMessage"},
      {"ForwardMessage", 102, "VIDEO_MESSAGE", "VideoMessage"},
      {"ForwardMessage", 103, "FILE_MESSAGE", "FileMessage"},
      {"ForwardMessage", 104, "LOCATION_MESSAGE", "LocationMessage"},
      {"ForwardMessage", 105, "LINK_MESSAGE", "LinkMessage"},
      {"ForwardMessage", 106, "EMOTION_MESSAGE", "EmotionMessage"},
      {"ForwardMessage", 107, "FORWARD_MESSAGES", "ForwardMessages"},
      {"ForwardMessage", 108, "BYTE_MESSAGES", "BytesMessage"},
      {"AdminMessage", 1001, "INVITE_MESSAGE", "InviteMessage"},
      {"AdminMessage", 1003, "APP_MESSAGE", "AppMessage"},
      {"AdminMessage", 1005, "INVITE_MEMBER_ENTER_MESSAGE",
       "InviteMemberEnterMessage"},
      {"AdminMessage", 1013, "APPTEVENT_MESSAGE", "ApptEventMessage"},
      {"AdminMessage", 1016, "ITILHB_INVITE_MESSAGE", "ItilHBInviteMessage"},
      {"AdminMessage", 1017, "APPMARKET_INFO_MESSAGE", "AppMarketInfoMessage"},
      {"AdminMessage", 1019, "COMMON_XOMCARD_MESSAGE",
       "CommonTitleImgBtnCardMessage"},
      {"AdminMessage", 1020, "GENERAL_CARD_CGI_MESSAGE",
       "GeneralCard2CgiMessage"},
      {"AdminMessage", 1022, "Wrong_Into_Corp_Msg", "WrongIntoCorpMsg"},
      {"AdminMessage", 1023, "ITIL_HB_ALLPUSH_MESSAGE",
       "ItilHbAndAllPushMessage"},
      {"API_TextCard", 101, "corpid", ""},
      {"API_TextCard", 102, "app", "ShowAppSettingMessage"},
  };
  const FileDescriptor* file = File(kRichFile);
  ASSERT_NE(nullptr, file);
  // The loop below indexes the table with the file's count, so the two must agree before it
  // starts; a larger file would otherwise read past the end of the table.
  ASSERT_EQ(static_cast<int>(std::size(kExtensions)), file->extension_count());
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    const Expected& expected = kExtensions[i];
    SCOPED_TRACE(expected.name);
    // The table holds C strings and the descriptor returns std::string, so these comparisons go by
    // content and not by address.
    EXPECT_EQ(expected.name, ext->name());
    EXPECT_EQ(expected.number, ext->number());
    EXPECT_EQ(expected.extendee, ext->containing_type()->name());
    EXPECT_EQ("jvk_richmessage", ext->containing_type()->file()->package());
    EXPECT_EQ(FieldDescriptor::LABEL_OPTIONAL, ext->label());
    // An empty payload string has the null character first and takes the scalar branch; corpid is
    // the single row that does. For the others the type is asserted before message_type() is used,
    // since that is null for a field that is not a message.
    if (*expected.payload) {
      ASSERT_EQ(FieldDescriptor::TYPE_MESSAGE, ext->type());
      EXPECT_EQ(expected.payload, ext->message_type()->name());
    } else {
      EXPECT_EQ(FieldDescriptor::TYPE_UINT64, ext->type());
    }
  }
  // Each AdminMessage extension has the number of the notice kind it is for.
  const EnumDescriptor* admin_type = rm::AdminMessage_AdminType_descriptor();
  // The link between a notice kind and its payload is by number alone, so nothing in the schema
  // enforces it. INVITE_MEMBER_ENTER_MESSAGE, for example, is extension 1005, and the enumeration
  // must have a value 1005 as well. Values that have no extension are allowed.
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    if (ext->containing_type() == rm::AdminMessage::descriptor()) {
      EXPECT_NE(nullptr, admin_type->FindValueByNumber(ext->number()))
          << ext->name();
    }
  }
}

// The fields that state their default in the schema; every other field
// reads the zero value or its enumeration's first value.
TEST(RichMessageSchemasTest, ExplicitDefaultsAreExactlyTheDeclaredOnes) {
  // Being listed here is about the default being written in the schema, not about its value: a
  // stated default of zero or false counts as explicit too. MultiTextPairCard.hide_btn is listed
  // although it reads false.
  const std::set<std::string> kExplicit = {
      "FileMessage.decrypt_ret",
      "VideoMessage.decrypt_ret",
      "EmotionMessage.src",
      "BusinessCardShareMessage.from",
      "CorvaneDocumentMessage.provider_type",
      "CorvaneDocumentMessage.is_new_msg",
      "MediaInfo.store_type",
      "CommonTitleImgBtnCardMessage.interact_type",
      "CommonTitleImgBtnCardMessage.action_type_doc_disk",
      "ApplyMessage.is_real_comm",
      "ExtraMessageLink.Item.order_scene",
      "API_TextCard.action_type",
      "API_TextCard.hide_btn",
      "API_SelectCard.SelectItem.mode",
      "OrbappTemplateMsgKVItem.uitype",
      "MultiTextPairCard.hide_btn",
  };
  std::set<std::string> explicit_defaults;
  for (const Descriptor* type : AllMessages()) {
    for (int i = 0; i < type->field_count(); ++i) {
      if (type->field(i)->has_default_value())
        explicit_defaults.insert(
            type->field(i)->full_name().substr(sizeof("jvk_richmessage")));
    }
  }
  EXPECT_EQ(kExplicit, explicit_defaults);
  // Asserted before use because Ext returns null for an unknown name. The default of corpid is
  // zero yet stated, so has_default_value() must be true and not merely the value right.
  ASSERT_NE(nullptr, Ext("corpid"));
  EXPECT_TRUE(Ext("corpid")->has_default_value());
  EXPECT_EQ(0u, Ext("corpid")->default_value_uint64());
  // These two enumeration fields state no default and read the first value of their enumeration.
  // Stating that same value in the schema would leave the readings alone but would change the set
  // above, hence the direct check.
  EXPECT_FALSE(rm::TextNotifyMessage::descriptor()
                   ->FindFieldByName("type")
                   ->has_default_value());
  EXPECT_FALSE(rm::API_SelectCard::descriptor()
                   ->FindFieldByName("cardstatus")
                   ->has_default_value());
}

// Names that the services spell their own way.
TEST(RichMessageSchemasTest, ServiceSpellingsAreKept) {
  // Generated identifiers are built from the names in the schema, so correcting a spelling there
  // stops this test from compiling. The numbers fix the other half, what goes on the wire: a field
  // may not be renumbered along with a rename.
  EXPECT_EQ(10, rm::Markdown_AttachmentAction::kClickedOnBlackobardFieldNumber);
  EXPECT_EQ(16, rm::CorvaneDocumentMessage::kPermissonMgrExtendinfoFieldNumber);
  EXPECT_EQ(10, rm::AdminMessage::kButtionTitleFieldNumber);
  EXPECT_EQ(1018, rm::AdminMessage::MEMBER_RECORD_ANALISYS);
  EXPECT_EQ(1006, rm::AdminMessage::PSTN_BLANCE_LACK_TYPE);
  EXPECT_EQ(6, rm::SucceedCardMsg::kCatrdTypeFieldNumber);
  EXPECT_EQ(5, rm::ShareApproveCard::kCreaterVidFieldNumber);
  EXPECT_EQ(4, rm::CustomVipWelcomeMessage::kCustomAvaterUrlFieldNumber);
  EXPECT_EQ(3, rm::JobSummaryComicInfo::kAvtarUrlFieldNumber);
  EXPECT_EQ(1, rm::AttachMent::kDataFieldNumber);
  EXPECT_EQ(0, rm::CustomerTransferStatisticMsg::Personal_Data);
  EXPECT_EQ(1, rm::CustomerTransferStatisticMsg::Corp_Data);
  EXPECT_EQ(12, rm::MODIFY_EMAL_TYPE_LOGOFF_QDX_EMAIL);
  EXPECT_EQ(12, rm::CommonTitleImgBtnCardMessage::APP_JUMP_HCV_TIMEINE);
  // This name is checked through the pool, so a respelling shows at run time here and not at
  // compile time as for the lines above.
  ASSERT_NE(nullptr, Ext("Wrong_Into_Corp_Msg"));
  EXPECT_EQ(1022, Ext("Wrong_Into_Corp_Msg")->number());
}

// --- Exact bytes -----------------------------------------------------------

using schema_test::Build;
using schema_test::Golden;

// The fixture holds no state; it exists to carry one Golden row as the parameter, so that each row
// runs and reports as a test of its own.
class RichMessageGoldenBytesTest : public testing::TestWithParam<Golden> {};

TEST_P(RichMessageGoldenBytesTest, SerialisesAndReadsBackExactly) {
  // Extensions among the bytes are taken as themselves: nothing unknown.
  schema_test::ExpectGoldenBytes(GetParam());
  // The message is built a second time from the row, so its size is computed on a fresh object
  // that has not been serialised or parsed. The size must equal the count of bytes in the row's
  // hex text.
  std::unique_ptr<PbMessage> message = GetParam().build();
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(Bytes(GetParam().hex).size(), message->ByteSizeLong());
}

// In each row the setters run in whatever order suits the case, while the bytes come out by field
// number. A tag is the field number times 8 plus the wire type, so 12 is field 2 with a length
// (2*8 + 2), and numbers from 16 up need two tag bytes.
const Golden kGolden[] = {
    {"ItemTextAndData", Build<rm::Message>([](auto* m) {
       // The zero of CONTENT_TEXT is still written, as 08 00, because these fields track presence:
       // what was set goes out, whatever its value. Data follows as tag 12, length 2 and the two
       // letters.
       m->set_content_type(rm::CONTENT_TEXT);
       m->set_data("hi");
     }),
     "08 00 12 02 68 69"},
    {"ItemRecommendAppEmptyData", Build<rm::Message>([](auto* m) {
       // CONTENT_RECOMMENDAPP is 72, hex 48. Setting data to an empty string counts as setting it,
       // so 12 00 is written and the required field is met.
       m->set_content_type(rm::CONTENT_RECOMMENDAPP);
       m->set_data("");
     }),
     "08 48 12 00"},
    {"RichMessageItemsInOrder", Build<rm::RichMessage>([](auto* m) {
       // Each item is five bytes (08 05 12 01 61 for the first) behind tag 0A and length 05. List
       // order is kept on the wire, so the item added first comes first even though its content
       // type is the larger number.
       rm::Message* at = m->add_messages();
       at->set_content_type(rm::CONTENT_AT);
       at->set_data("a");
       rm::Message* text = m->add_messages();
       text->set_content_type(rm::CONTENT_TEXT);
       text->set_data("b");
     }),
     "0A 05 08 05 12 01 61 0A 05 08 00 12 01 62"},
    {"EmptyRichMessage", Build<rm::RichMessage>([](auto*) {}), ""},
    {"NegativeTextTimeStamp",
     Build<rm::TextMessage>([](auto* m) { m->set_extra_time_stamp(-1); }),
     "10 FF FF FF FF FF FF FF FF FF 01"},
    {"FileDecryptNotYetIsTwelveBytes",
     Build<rm::FileMessage>([](auto* m) { m->set_decrypt_ret(rm::NotYet); }),
     "C8 0C FF FF FF FF FF FF FF FF FF 01"},
    {"FileDecryptFailed",
     Build<rm::FileMessage>([](auto* m) { m->set_decrypt_ret(rm::Failed); }),
     "C8 0C 01"},
    {"FileTwoByteTagsAndMidImage", Build<rm::FileMessage>([](auto* m) {
       // Set as fields 32, 16 and 15, written as 15, 16 and 32. Tag 82 01 is 2 + 1*128 = 130 =
       // 16*8 + 2, and 82 02 is 2 + 2*128 = 258 = 32*8 + 2. The flags value has just the top bit
       // set and takes five varint bytes.
       m->mutable_chirra_mid_image()->set_width(2);
       m->set_encrypt_key("k");
       m->set_flags(0x80000000u);  // bits outside the flag enumeration
     }),
     "78 80 80 80 80 08 82 01 01 6B 82 02 02 10 02"},
    {"VideoDecryptOkAndRawUrl", Build<rm::VideoMessage>([](auto* m) {
       // OK is zero and is still written once set. C8 0C is 72 + 12*128 = 1608 = 201*8, so
       // decrypt_ret is field 201, and raw_url follows as field 202.
       m->set_decrypt_ret(rm::OK);
       m->set_raw_url("u");
     }),
     "C8 0C 00 D2 0C 01 75"},
    {"EmotionSrcNoRandomWritten", Build<rm::EmotionMessage>([](auto* m) {
       // This value is also the declared default of src. A field that was set is written even if
       // it equals its default, so the reader can tell a choice from an absence.
       m->set_src(rm::EmotionMessage::EMOTION_NoRandom);
     }),
     "70 02"},
    {"EmotionSearchTwoByteTags", Build<rm::EmotionMessage>([](auto* m) {
       // Set first but written second: the document id is field 100 (tag A2 06) and the index is
       // field 103 (tag B8 06).
       m->set_hcv_search_index(1);
       m->set_hcv_search_doc_id("d");
     }),
     "A2 06 01 64 B8 06 01"},
    {"LocationDoublesAreFixed64", Build<rm::LocationMessage>([](auto* m) {
       // Doubles take wire type 1 and eight bytes, lowest byte first: 1.0 is 3FF0000000000000 and
       // so ends in F0 3F, and 0.5 ends in E0 3F. Longitude is field 1 and zoom field 5, which
       // reverses the order of the setters.
       m->set_zoom(0.5);
       m->set_longitude(1.0);
     }),
     "09 00 00 00 00 00 00 F0 3F 29 00 00 00 00 00 00 E0 3F"},
    {"BusinessCardFromDefaultWritten",
     Build<rm::BusinessCardShareMessage>([](auto* m) {
       // One is what this field reads when absent, and it is written all the same because it was
       // set; the angle of 0.0 likewise goes out as eight zero bytes.
       m->set_from(1);
       m->set_image_angle(0.0);
     }),
     "19 00 00 00 00 00 00 00 00 20 01"},
    {"OrbappThumbTwoByteTag", Build<rm::OrbappMessage>([](auto* m) {
       // Each level adds a tag and a length. The size is 28 01, two bytes; wrapped in img_uri it
       // is 0A 02 28 01, four bytes; and the outer tag BA 01 is 58 + 128 = 186 = 23*8 + 2, field
       // 23.
       m->mutable_chirrathumb()->mutable_img_uri()->set_size(1);
     }),
     "BA 01 04 0A 02 28 01"},
    {"CorvaneZerosWrittenAndEmptyPermissionInfo",
     Build<rm::CorvaneDocumentMessage>([](auto* m) {
       m->set_provider_type(0);
       m->set_is_new_msg(0);
       // Calling the mutable accessor is enough to make the sub-message present; with nothing in
       // it, field 16 is written as tag 82 01 and length 00.
       m->mutable_permisson_mgr_extendinfo();
     }),
     "38 00 40 00 82 01 00"},
    {"CorvaneNegativeProvider", Build<rm::CorvaneDocumentMessage>([](auto* m) {
       // A negative int32 is extended to 64 bits before it is encoded, so it takes ten varint
       // bytes and not five. A reader that takes the value as 64 bits then sees the same number.
       m->set_provider_type(-1);
     }),
     "38 FF FF FF FF FF FF FF FF FF 01"},
    {"DocumentListsKeepEmptyElements", Build<rm::DocumentMessage>([](auto* m) {
       // Empty elements of a list are kept: the second picurl goes out as 1A 00. The type 65537 is
       // 65536 + 1, in groups of seven bits 1, 0 and 4, which gives 81 80 04.
       m->add_picurl("p");
       m->add_picurl("");
       m->add_content("");
       m->set_type(65537);
     }),
     "10 81 80 04 1A 01 70 1A 00 2A 00"},
    {"MediaStoreTypeZeroWritten",
     Build<rm::MediaInfo>([](auto* m) { m->set_store_type(0); }), "38 00"},
    {"SchoolNoticeEmptyMediaList",
     Build<rm::SchoolRoomNotifyMessage>(
         [](auto* m) { m->mutable_notify()->mutable_media_info_list(); }),
     "0A 02 42 00"},
    {"CheckinRealTimeTwoByteTag", Build<rm::CheckinPushMessage>([](auto* m) {
       m->set_real_checkin_time(5);
     }),
     "98 01 05"},
    {"ForwardNegativeContentType",
     Build<rm::ForwardMessage>([](auto* m) { m->set_contenttype(-1); }),
     "28 FF FF FF FF FF FF FF FF FF 01"},
    {"ForwardRichContentAfterFields", Build<rm::ForwardMessage>([](auto* m) {
       rm::Message* item =
           MutableExt<rm::RichMessage>(m, "RICH_MESSAGE")->add_messages();
       item->set_content_type(rm::CONTENT_TEXT);
       item->set_data("a");
       // Set last and written first: uin is field 1, and extension 101 sorts among the ordinary
       // fields by its number. Its tag AA 06 is 42 + 6*128 = 810 = 101*8 + 2.
       m->set_uin(1);
     }),
     "08 01 AA 06 07 0A 05 08 00 12 01 61"},
    {"ForwardedListInForwardedMessage", Build<rm::ForwardMessage>([](auto* m) {
       // FORWARD_MESSAGES is extension 107 (tag DA 06). Its seven bytes are the nested forwarded
       // message, 0A 02 08 02, followed by the title, 12 01 74.
       auto* list = MutableExt<rm::ForwardMessages>(m, "FORWARD_MESSAGES");
       list->add_messages()->set_uin(2);
       list->set_message_title("t");
     }),
     "DA 06 07 0A 02 08 02 12 01 74"},
    {"LinkWithDocumentCard", Build<rm::LinkMessage>([](auto* m) {
       MutableExt<rm::CorvaneDocumentMessage>(m, "CORVANE_DOCUMENT_MESSAGE")
           ->set_doc_type(3);
       m->set_title("t");
     }),
     "1A 01 74 EA 06 02 28 03"},
    {"LinkEmptyPayloadIsPresent", Build<rm::LinkMessage>([](auto* m) {
       // Nothing is set on the payload. Having asked for it is what makes extension 115 present,
       // with length 00, so a reader can recognise the kind of card from an empty body.
       MutableExt<rm::ReserveServiceRecommendMessage>(m,
                                                      "RESERVESERVICE_MESSAGE");
     }),
     "9A 07 00"},
    {"LinkCdnSizeLargest", Build<rm::LinkMessage>([](auto* m) {
       // The largest 32-bit number needs five varint bytes, four of FF and one of 0F for the
       // remaining four bits. With its tag that makes the six bytes of the image record.
       m->mutable_open_image_uri()->set_size(4294967295u);
     }),
     "3A 06 28 FF FF FF FF 0F"},
    {"AdminKindAndInviteTogether", Build<rm::AdminMessage>([](auto* m) {
       // The kind says 1005 (ED 07 is 109 + 7*128) while the payload is extension 1001. Kind and
       // payload are separate fields and the schema does not tie them together, so both are
       // written as given.
       MutableExt<rm::InviteMessage>(m, "INVITE_MESSAGE")->set_record("r");
       m->set_content_type(rm::AdminMessage::INVITE_MEMBER_ENTER_TYPE);
     }),
     "08 ED 07 CA 3E 03 0A 01 72"},
    {"AdminAllPushNegativeFlag", Build<rm::AdminMessage>([](auto* m) {
       // The payload is 11 bytes: one for the tag 30 and ten for the sign-extended -1. The
       // extension tag FA 3F is 122 + 63*128 = 8186 = 1023*8 + 2.
       MutableExt<rm::ItilHbAndAllPushMessage>(m, "ITIL_HB_ALLPUSH_MESSAGE")
           ->set_is_checkbox_check(-1);
     }),
     "FA 3F 0B 30 FF FF FF FF FF FF FF FF FF 01"},
    {"TextCardIdsCorpAndApp", Build<rm::API_TextCard>([](auto* m) {
       MutableExt<rm::ShowAppSettingMessage>(m, "app")->set_appid(7);
       // The single scalar extension cannot go through MutableExt, which handles message payloads,
       // so it is set by reflection. If the name were unknown the setter is skipped and the row
       // fails on its missing bytes A8 06 05.
       if (const FieldDescriptor* corpid = Ext("corpid"))
         m->GetReflection()->SetUInt64(m, corpid, 5);
       m->add_vids(1);
       m->add_vids(2);
     }),
     "28 01 28 02 A8 06 05 B2 06 02 08 07"},
    {"ApplyTwoByteTags", Build<rm::ApplyMessage>([](auto* m) {
       // The fields are set in falling order and written in rising order: 16 with ten bytes for
       // -1, 17 with the text, and 20 as an empty record.
       m->mutable_task_card();
       m->set_row1text("a");
       m->set_card_version(-1);
     }),
     "80 01 FF FF FF FF FF FF FF FF FF 01 8A 01 01 61 A2 01 00"},
    {"GeneralCardAlphaIsFixed32",
     Build<rm::GeneralCard2CgiMessage>([](auto* m) { m->set_alpha_suc(1.0f); }),
     "55 00 00 80 3F"},
    {"ShareApplyListsInFieldOrder", Build<rm::ShareApplyCard>([](auto* m) {
       // The card type is set first and goes out last as field 15, while the text set last goes
       // out first as field 5. The empty menu entry between them keeps its place as 32 00.
       m->set_card_type(1);
       m->set_approve_tips("t");
       m->add_menu();
       m->set_approve_text("a");
     }),
     "2A 01 61 32 00 3A 01 74 78 01"},
    {"UrgentEmptyAttachment", Build<rm::UrgentMsg>([](auto* m) {
       // Written as title, file and button text, fields 1, 3 and 4. The attachment has no content,
       // yet it counts as one element of the list and appears as 1A 00.
       m->set_btn_text("b");
       m->add_files();
       m->set_title("t");
     }),
     "0A 01 74 1A 00 22 01 62"},
    {"TemplateRowDefaultWritten",
     Build<rm::OrbappTemplateMsgKVItem>(
         [](auto* m) { m->set_uitype(rm::UNSPECIFIED); }),
     "18 00"},
    {"SelectItemModeAndChosenUnpacked",
     Build<rm::API_SelectCard_SelectItem>([](auto* m) {
       // Each id has its own tag 20, which is the unpacked form; packed, the two would read 22 02
       // 01 02. The mode is zero and comes first as field 3.
       m->add_chosenids(1);
       m->add_chosenids(2);
       m->set_mode(rm::API_SelectCard::E_SINGLE_SELECT);
     }),
     "18 00 20 01 20 02"},
    {"TextNotifyFillName", Build<rm::TextNotifyMessage>([](auto* m) {
       m->set_type(rm::TextNotifyMessage::NOTIFYTYPE_FILL_CONV_NAME);
     }),
     "08 01"},
    {"TextPairsHideButtonFalseWritten",
     Build<rm::MultiTextPairCard>([](auto* m) {
       // False is both zero and the declared default, and 30 00 still goes out because the field
       // was set. The list, field 2, comes before it.
       m->set_hide_btn(false);
       m->add_text_list()->set_title("a");
     }),
     "12 03 0A 01 61 30 00"},
    {"ClockStampHighBit", Build<rm::ClockMessage>([](auto* m) {
       // The field is unsigned, so a value with the high bit set stays at five bytes. A signed
       // field holding the same 32 bits would take ten.
       m->set_clock_time_stamp(4294967295u);
     }),
     "08 FF FF FF FF 0F"},
};

// Without this line the rows above would not run, since a parameterised test needs an
// instantiation. googletest builds each test's name from what GoldenName returns, so the names
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Schemas,
                         RichMessageGoldenBytesTest,
                         testing::ValuesIn(kGolden),
                         schema_test::GoldenName);

// --- Declared defaults -----------------------------------------------------

TEST(RichMessageSchemasTest, EmotionDefaultsReadWhenAbsentAndAreNotWritten) {
  rm::EmotionMessage emotion;
  // Reading a default does not set the field, which is why the presence checks and the empty
  // output below must still hold after these three getters have run.
  EXPECT_EQ(rm::EmotionMessage::EMOTION_NoRandom, emotion.src());
  EXPECT_EQ(rm::EmotionMessage::EMOTION_STATIC, emotion.type());
  EXPECT_EQ(rm::EmotionMessage::EMOTION_PRE_INSTALL, emotion.source_type());
  EXPECT_FALSE(emotion.has_src());
  EXPECT_FALSE(emotion.has_type());
  EXPECT_FALSE(emotion.has_source_type());
  EXPECT_EQ("", emotion.SerializeAsString());
  EXPECT_EQ(0u, emotion.ByteSizeLong());

  // Clearing returns to the declared values, not to zero.
  emotion.set_src(rm::EmotionMessage::EMOTION_Random);
  emotion.set_type(rm::EmotionMessage::EMOTION_DYNAMIC);
  emotion.set_source_type(rm::EmotionMessage::EMOTION_HCV_SEARCH);
  emotion.Clear();
  EXPECT_EQ(rm::EmotionMessage::EMOTION_NoRandom, emotion.src());
  EXPECT_EQ(rm::EmotionMessage::EMOTION_STATIC, emotion.type());
  EXPECT_EQ(rm::EmotionMessage::EMOTION_PRE_INSTALL, emotion.source_type());
  EXPECT_EQ("", emotion.SerializeAsString());
}

TEST(RichMessageSchemasTest, OtherNonZeroDefaults) {
  rm::FileMessage file;
  // OK is 0 and NotYet is -1, so a Clear that merely zeroed the field would leave it reading as a
  // successful result. The check after it rules that out.
  file.set_decrypt_ret(rm::OK);
  file.Clear();
  EXPECT_EQ(rm::NotYet, file.decrypt_ret());
  EXPECT_FALSE(file.has_decrypt_ret());
  EXPECT_EQ(rm::NotYet, rm::VideoMessage().decrypt_ret());
  EXPECT_FALSE(rm::VideoMessage().has_decrypt_ret());
  EXPECT_EQ(1u, rm::BusinessCardShareMessage().from());
  EXPECT_FALSE(rm::BusinessCardShareMessage().has_from());

  // This field states no default, so it reads the first value listed in its enumeration.
  // Reordering the enumeration in the schema would change what an absent field means without
  // changing a byte on the wire. The fields checked below down to the zero-based group depend on
  // the same rule.
  rm::AppMessage app;
  app.set_application(rm::AppMessage::APP_PSTN);
  app.Clear();
  EXPECT_EQ(rm::AppMessage::APP_CORP_MAIL, app.application());
  EXPECT_EQ(rm::AppCardMessage::FellowBBS_InviteAnswer,
            rm::AppCardMessage().cardtype());
  EXPECT_EQ(rm::CARD_TYPE_HONGBAO_EMOTION, rm::Card().type());
  EXPECT_EQ(rm::Type_API_Button_CB, rm::API_TaskCard_Button().type());
  EXPECT_EQ(rm::Colour_Type_Normal,
            rm::API_TaskCard_Button().buttonname_colour());
  EXPECT_EQ(rm::CustomerSettingNotifyMsg::WelcomeUpdate,
            rm::CustomerSettingNotifyMsg().notify_type());
  EXPECT_EQ(rm::HCVGameEmotionItem::HCV_EMOJIGame_JSB,
            rm::HCVGameEmotionItem().type());
  EXPECT_EQ(rm::HCVGameEmotionItem::HCV_EMOJIGame_CONTENT_J,
            rm::HCVGameEmotionItem().content());

  // Enumerations that begin at zero.
  EXPECT_EQ(rm::CONTENT_TEXT, rm::Message().content_type());
  EXPECT_EQ(rm::AdminMessage::UNKNOW_TYPE, rm::AdminMessage().content_type());
  EXPECT_EQ(rm::MODIFY_EMAIL_TYPE_UNKNOWN, rm::ModifyEmailMessage().type());
  EXPECT_EQ(rm::TextNotifyMessage::NOTIFYTYPE_NONE,
            rm::TextNotifyMessage().type());
  EXPECT_EQ(rm::API_SelectCard::E_CARD_UNSELECTED,
            rm::API_SelectCard().cardstatus());
  EXPECT_EQ(rm::ExtraMessageLink_Item::LINK_TYPE_DEFAULT,
            rm::ExtraMessageLink_Item().link_type());

  rm::MultiTextPairCard pairs;
  pairs.set_hide_btn(true);
  pairs.Clear();
  EXPECT_FALSE(pairs.hide_btn());
  EXPECT_FALSE(pairs.has_hide_btn());
}

TEST(RichMessageSchemasTest, AbsentSubMessagesAndExtensionsReadAsDefaults) {
  rm::LinkMessage link;
  // A getter of an absent sub-message returns the shared default instance and creates nothing,
  // which the presence check confirms after the reads.
  EXPECT_EQ(0u, link.open_image_uri().size());
  EXPECT_EQ("", link.open_image_uri().url());
  EXPECT_FALSE(link.has_open_image_uri());

  rm::OrbappInfo info;
  // The type contains itself, and the default instance answers for its own absent sub-record, so a
  // chain of getters can go to any depth without allocating. The empty output afterwards shows
  // that the reads left no trace.
  EXPECT_EQ("", info.sub_pkg_info().sub_pkg_info().appid());
  EXPECT_FALSE(info.has_sub_pkg_info());
  EXPECT_EQ("", info.SerializeAsString());

  rm::API_TextCard card;
  // Reflection cannot take a null field, so the lookup is asserted before the two calls that use
  // it.
  ASSERT_NE(nullptr, Ext("corpid"));
  EXPECT_FALSE(card.GetReflection()->HasField(card, Ext("corpid")));
  EXPECT_EQ(0u, card.GetReflection()->GetUInt64(card, Ext("corpid")));
  // Addresses are compared, not contents: a freshly made empty payload would compare equal by
  // content but would mean that reading had created something.
  EXPECT_EQ(&rm::ShowAppSettingMessage::default_instance(),
            &GetExt<rm::ShowAppSettingMessage>(card, "app"));
  rm::ForwardMessage forward;
  EXPECT_EQ(&rm::RichMessage::default_instance(),
            &GetExt<rm::RichMessage>(forward, "RICH_MESSAGE"));
  EXPECT_FALSE(HasExt(forward, "RICH_MESSAGE"));
  EXPECT_EQ("", forward.SerializeAsString());
}

// --- Required fields -------------------------------------------------------

TEST(RichMessageSchemasTest, ItemWithoutDataFailsFullParseKeepsPartial) {
  // Content type 3 and no data. The same bytes are parsed twice below, once with the check of
  // required fields and once without.
  const std::string kTypeOnly = Bytes("08 03");
  rm::Message item;
  {
    // The runtime names the type and the missing field.
    ScopedProtobufLogCapture logs;
    // The bytes themselves are well formed. ParseFromString reads them and then refuses because a
    // required field is missing, writing one error to the protobuf log, which the capture holds
    // for the checks that follow.
    EXPECT_FALSE(item.ParseFromString(kTypeOnly));
    ASSERT_EQ(1u, logs.captured().size());
    EXPECT_NE(std::string::npos,
              logs.captured()[0].find("\"jvk_richmessage.Message\" because it is "
                                   "missing required fields: data"))
        << logs.captured()[0];
  }
  ASSERT_TRUE(item.ParsePartialFromString(kTypeOnly));
  EXPECT_FALSE(item.IsInitialized());
  EXPECT_EQ(rm::CONTENT_EMOTION, item.content_type());
  EXPECT_EQ("data", item.InitializationErrorString());
  // Writing is not refused: the present field alone goes out.
  EXPECT_EQ("08 03", Hex(item.SerializePartialAsString()));

  // The mirror case: data alone is present, and the error string names the other required field.
  rm::Message data_only;
  ASSERT_TRUE(data_only.ParsePartialFromString(Bytes("12 01 61")));
  EXPECT_EQ("content_type", data_only.InitializationErrorString());

  // The container fails with its item and keeps it on a partial parse.
  const std::string kContainer = Bytes("0A 02 08 03 0A 05 08 00 12 01 61");
  rm::RichMessage rich;
  {
    ScopedProtobufLogCapture logs;
    EXPECT_FALSE(rich.ParseFromString(kContainer));
  }
  ASSERT_TRUE(rich.ParsePartialFromString(kContainer));
  EXPECT_FALSE(rich.IsInitialized());
  ASSERT_EQ(2, rich.messages_size());
  EXPECT_EQ(rm::CONTENT_EMOTION, rich.messages(0).content_type());
  EXPECT_EQ("a", rich.messages(1).data());
  // The path gives the index of the failing element, counted from 0, so one bad item can be found
  // in a long list. The second item is complete and is not mentioned.
  EXPECT_EQ("messages[0].data", rich.InitializationErrorString());
  EXPECT_EQ(Hex(kContainer), Hex(rich.SerializePartialAsString()));

  // Required means present, not filled: an empty string is enough to make the item, and with it
  // the container, complete.
  rich.mutable_messages(0)->set_data("");
  EXPECT_TRUE(rich.IsInitialized());
}

// An undeclared content type leaves the item without its required field;
// the number is kept and goes out after data.
TEST(RichMessageSchemasTest, ItemWithUndeclaredContentTypeIsIncomplete) {
  // Type 12 is not declared, and the data after it is fine. The parser moves the number to the
  // unknown fields, so the required content_type counts as missing and the full parse fails.
  const std::string kWire = Bytes("08 0C 12 01 61");
  rm::Message item;
  {
    ScopedProtobufLogCapture logs;
    EXPECT_FALSE(item.ParseFromString(kWire));
  }
  ASSERT_TRUE(item.ParsePartialFromString(kWire));
  EXPECT_FALSE(item.has_content_type());
  // The default reads as plain text, so code that skips has_content_type() would take an item of
  // unknown kind for a text item.
  EXPECT_EQ(rm::CONTENT_TEXT, item.content_type());
  // Unknown fields are written after the known ones, so the four data bytes now precede 08 0C. The
  // content is all there, but the bytes are not those that came in.
  EXPECT_EQ("12 01 61 08 0C", Hex(item.SerializePartialAsString()));
  // 72 is the type that the golden row writes as 48 in hex. The declared numbers have gaps, so a
  // range check could not stand in for ContentType_IsValid.
  EXPECT_TRUE(rm::ContentType_IsValid(72));
  EXPECT_FALSE(rm::ContentType_IsValid(12));
  EXPECT_FALSE(rm::ContentType_IsValid(71));
}

// forwarded message -> FORWARD_MESSAGES -> list -> forwarded message ->
// RICH_MESSAGE -> rich message -> item without data.
TEST(RichMessageSchemasTest, IncompleteItemDeepInForwardedMessagesFails) {
  rm::ForwardMessage outer;
  outer.set_uin(1);
  // This pointer and the ones taken from it below point into outer, which owns them, so changes
  // made through them are seen by the checks on outer.
  auto* list = MutableExt<rm::ForwardMessages>(&outer, "FORWARD_MESSAGES");
  ASSERT_NE(nullptr, list);
  list->set_message_title("chat");
  list->add_messages()->set_uin(2);  // a forwarded message with no content
  rm::ForwardMessage* inner = list->add_messages();
  inner->set_uin(3);
  auto* rich = MutableExt<rm::RichMessage>(inner, "RICH_MESSAGE");
  rich->add_messages()->set_content_type(rm::CONTENT_TEXT);
  // The check of required fields goes down through lists and extension payloads alike. One missing
  // field therefore marks every container on its path incomplete, while the sibling at index 0,
  // which has no items, stays complete.
  EXPECT_FALSE(outer.IsInitialized());
  EXPECT_FALSE(list->IsInitialized());
  EXPECT_FALSE(inner->IsInitialized());
  EXPECT_TRUE(list->messages(0).IsInitialized());
  // An extension appears in the path by its full name in parentheses, an ordinary field by its
  // short name, and a list element with its index.
  EXPECT_EQ(
      "(jvk_richmessage.FORWARD_MESSAGES).messages[1]."
      "(jvk_richmessage.RICH_MESSAGE).messages[0].data",
      outer.InitializationErrorString());

  // The partial form is needed because the message is incomplete; it writes what is there without
  // checking required fields.
  const std::string wire = outer.SerializePartialAsString();
  rm::ForwardMessage full;
  rm::ForwardMessages list_only;
  {
    ScopedProtobufLogCapture logs;
    EXPECT_FALSE(full.ParseFromString(wire));
    // Parsing from the middle of the chain fails as well, so the result does not depend on where
    // the reader starts.
    EXPECT_FALSE(list_only.ParseFromString(list->SerializePartialAsString()));
  }

  rm::ForwardMessage partial;
  ASSERT_TRUE(partial.ParsePartialFromString(wire));
  EXPECT_FALSE(partial.IsInitialized());
  // Parsing the incomplete message and writing it again loses nothing, so a relay can pass it on
  // with the partial calls.
  EXPECT_EQ(Hex(wire), Hex(partial.SerializePartialAsString()));
  const auto& read_list =
      GetExt<rm::ForwardMessages>(partial, "FORWARD_MESSAGES");
  ASSERT_EQ(2, read_list.messages_size());
  const auto& read_rich =
      GetExt<rm::RichMessage>(read_list.messages(1), "RICH_MESSAGE");
  ASSERT_EQ(1, read_rich.messages_size());
  EXPECT_TRUE(read_rich.messages(0).has_content_type());
  EXPECT_FALSE(read_rich.messages(0).has_data());
  // Zero unknown fields at the top level shows that extension 107 was recognised and parsed as a
  // payload. If it were not registered, its bytes would sit here and the missing data would go
  // unnoticed.
  EXPECT_EQ(0, Unknown(partial).field_count());

  // Giving the item its data makes the whole chain whole.
  MutableExt<rm::RichMessage>(
      MutableExt<rm::ForwardMessages>(&partial, "FORWARD_MESSAGES")
          ->mutable_messages(1),
      "RICH_MESSAGE")
      ->mutable_messages(0)
      ->set_data("x");
  EXPECT_TRUE(partial.IsInitialized());
  // SerializeAsString can be used now that the chain is complete, and the object that refused the
  // earlier bytes accepts these.
  EXPECT_TRUE(full.ParseFromString(partial.SerializeAsString()));
}

// --- Enumeration fields and unknown numbers --------------------------------

struct EnumCase {
  // A default instance, used for its descriptor and to make new objects of its type. It is shared
  // by the whole process and must not be written to.
  const PbMessage* prototype;
  int number;
  // Held as 64 bits so that the cast to uint64_t before encoding extends the sign, and a negative
  // number takes ten bytes as it does from a real writer.
  int64_t value;
};

// An undeclared number does not enter an enumeration field: the field keeps
// what it held, and the number is kept as a varint of the same field number
// and written back after the known fields.
TEST(RichMessageSchemasTest, UndeclaredEnumNumberLandsInUnknownFields) {
  // Each value must stay undeclared for its row to hold, so adding an enumeration value in the
  // schema may mean changing a number here. For decrypt_ret the declared ones include -1, 0 and 1,
  // and the rows try 2, -2 and 5. Several rows use 0, which not every enumeration declares.
  const EnumCase kCases[] = {
      {&rm::Message::default_instance(), 1, 12},
      {&rm::Message::default_instance(), 1, -1},
      {&rm::FileMessage::default_instance(), 201, 2},
      {&rm::FileMessage::default_instance(), 201, -2},
      {&rm::VideoMessage::default_instance(), 201, 5},
      {&rm::HCVGameEmotionItem::default_instance(), 1, 3},
      {&rm::HCVGameEmotionItem::default_instance(), 2, 10},
      {&rm::EmotionMessage::default_instance(), 2, 0},
      {&rm::EmotionMessage::default_instance(), 11, 100},
      {&rm::EmotionMessage::default_instance(), 14, 3},
      {&rm::AdminMessage::default_instance(), 1, 1021},
      {&rm::AdminMessage::default_instance(), 1, -5},
      {&rm::AppMessage::default_instance(), 1, 0},
      {&rm::AppCardMessage::default_instance(), 1, 4},
      {&rm::ModifyEmailMessage::default_instance(), 1, 13},
      {&rm::ExtraMessageLink_Item::default_instance(), 8, 13},
      {&rm::Card::default_instance(), 2, 0},
      {&rm::API_TaskCard_Button::default_instance(), 2, 3},
      {&rm::API_TaskCard_Button::default_instance(), 6, 0},
      {&rm::API_SelectCard::default_instance(), 3, 2},
      {&rm::API_SelectCard_SelectItem::default_instance(), 3, -1},
      {&rm::OrbappTemplateMsgKVItem::default_instance(), 3, 2},
      {&rm::CustomerSettingNotifyMsg::default_instance(), 3, 18},
      {&rm::TextNotifyMessage::default_instance(), 1, 2},
  };
  for (const EnumCase& c : kCases) {
    const Descriptor* type = c.prototype->GetDescriptor();
    const FieldDescriptor* field = type->FindFieldByNumber(c.number);
    ASSERT_NE(nullptr, field) << type->full_name() << " " << c.number;
    // default_value_enum() and GetEnumValue below are valid for enumeration fields alone, so a
    // field that became an integer stops the test here with a clear message.
    ASSERT_EQ(FieldDescriptor::CPPTYPE_ENUM, field->cpp_type());
    SCOPED_TRACE(field->full_name() + " = " + std::to_string(c.value));
    // Wire type 0 is a varint. For field 201 and value -2 this gives C8 0C followed by FE, eight
    // bytes of FF and 01.
    const std::string bad =
        Tag(c.number, 0) + Varint(static_cast<uint64_t>(c.value));
    const Reflection* reflection = c.prototype->GetReflection();

    // Alone: the field stays absent and reads its default.
    std::unique_ptr<PbMessage> message(c.prototype->New());
    // The partial parse is needed because one of the types has required fields; with the full one
    // its rows would fail for a reason this test is not about.
    ASSERT_TRUE(message->ParsePartialFromString(bad));
    EXPECT_FALSE(reflection->HasField(*message, field));
    EXPECT_EQ(field->default_value_enum()->number(),
              reflection->GetEnumValue(*message, field));
    // The number is kept at its full 64 bits, so the sign survives and the value can be written
    // back exactly.
    const UnknownFieldSet& unknown = Unknown(*message);
    ASSERT_EQ(1, unknown.field_count());
    EXPECT_EQ(c.number, unknown.field(0).number());
    EXPECT_EQ(static_cast<uint64_t>(c.value), unknown.field(0).varint());
    EXPECT_EQ(Hex(bad), Hex(message->SerializePartialAsString()));

    // After a declared value: the field keeps that value.
    const int last = field->enum_type()
                         ->value(field->enum_type()->value_count() - 1)
                         ->number();
    // The last value in the order of declaration, which need not be the largest. Any declared
    // number would do, since it is there to occupy the field before the undeclared one arrives.
    const std::string good =
        Tag(c.number, 0) + Varint(static_cast<uint64_t>(int64_t{last}));
    message->Clear();
    // Normally the last occurrence of a singular field wins. An undeclared number is set aside
    // instead, so the earlier value stands and both are written, known field first, in the same
    // order as the input.
    ASSERT_TRUE(message->ParsePartialFromString(good + bad));
    EXPECT_TRUE(reflection->HasField(*message, field));
    EXPECT_EQ(last, reflection->GetEnumValue(*message, field));
    EXPECT_EQ(Hex(good + bad), Hex(message->SerializePartialAsString()));
  }
}

TEST(RichMessageSchemasTest, EnumValueIsReadAsThirtyTwoBits) {
  // -1 in five bytes and in ten: both are NotYet.
  for (const char* hex :
       {"C8 0C FF FF FF FF 0F", "C8 0C FF FF FF FF FF FF FF FF FF 01"}) {
    // The value is cut to 32 bits before it is checked against the enumeration. FF FF FF FF 0F is
    // 2^32 - 1, whose low 32 bits are -1 when read as signed, so the short form from another
    // writer is accepted as well as the ten-byte one.
    rm::FileMessage file;
    ASSERT_TRUE(file.ParseFromString(Bytes(hex)));
    EXPECT_TRUE(file.has_decrypt_ret()) << hex;
    EXPECT_EQ(rm::NotYet, file.decrypt_ret()) << hex;
    EXPECT_EQ(0, Unknown(file).field_count());
  }
}

struct IntegerCase {
  const PbMessage* prototype;
  const char* field;
  int64_t value;
};

// Integer fields whose names pair them with an enumeration keep any number.
TEST(RichMessageSchemasTest, IntegerFieldsKeepAnyEnumerationNumber) {
  // These fields are plain integers in the schema, so a number that no enumeration has is stored,
  // not moved to the unknown fields. Turning one of them into an enumeration would make a reader
  // lose sight of newer values; the switch below would then fail for its row.
  const IntegerCase kCases[] = {
      {&rm::TextMessage::default_instance(), "code_language", 99},
      {&rm::FileMessage::default_instance(), "flags", 0x40000000},
      {&rm::BusinessCardShareMessage::default_instance(), "from", 0},
      {&rm::OrbappMessage::default_instance(), "pkginfo_type", 1},
      {&rm::CorvaneDocumentMessage::default_instance(), "provider_type", 7},
      {&rm::PermissonMgrExtendInfo::default_instance(), "state", 5},
      {&rm::MediaInfo::default_instance(), "type", 9},
      {&rm::MediaInfo::default_instance(), "store_type", 2},
      {&rm::CheckinPushMessage::default_instance(), "type", 3},
      {&rm::ForwardMessage::default_instance(), "contenttype", 73},
      {&rm::CommonTitleImgBtnCardMessage::default_instance(), "action_type",
       23},
      {&rm::PlxNotifyMessage::default_instance(), "type", 1000},
      {&rm::ApplyMessage::default_instance(), "apply_type", 3},
      {&rm::API_TextCard::default_instance(), "action_type", -7},
      {&rm::RoomTipsList::default_instance(), "subtype", 5},
      {&rm::OrbappInfo::default_instance(), "qdx_pkg_type", 1},
      {&rm::CustomerSettingNotifyMsg::default_instance(), "notify_type_new",
       18},
      {&rm::ShareApplyCard::default_instance(), "card_type", 9},
      {&rm::SucceedCardMsg::default_instance(), "catrd_type", 7},
      {&rm::CustomerTransferStatisticMsg::default_instance(), "statistic_type",
       5},
  };
  for (const IntegerCase& c : kCases) {
    const FieldDescriptor* field =
        c.prototype->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(nullptr, field) << c.field;
    SCOPED_TRACE(field->full_name());
    // The -7 of the action_type row becomes ten bytes here, the same as the writer gives, so the
    // input and the output can be compared directly.
    const std::string wire =
        Tag(field->number(), 0) + Varint(static_cast<uint64_t>(c.value));
    std::unique_ptr<PbMessage> message(c.prototype->New());
    ASSERT_TRUE(message->ParseFromString(wire));
    const Reflection* r = message->GetReflection();
    EXPECT_TRUE(r->HasField(*message, field));
    // Reflection aborts when the getter does not match the field's C++ type, so the getter has to
    // be chosen from cpp_type(). A type without a case is reported as a failure and not read.
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        EXPECT_EQ(c.value, r->GetInt32(*message, field));
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        EXPECT_EQ(c.value, r->GetUInt32(*message, field));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        EXPECT_EQ(static_cast<uint64_t>(c.value),
                  r->GetUInt64(*message, field));
        break;
      default:
        ADD_FAILURE() << "not an integer field";
    }
    EXPECT_EQ(0, Unknown(*message).field_count());
    EXPECT_EQ(Hex(wire), Hex(message->SerializeAsString()));
  }
}

// --- Unknown fields, lists, merging ----------------------------------------

TEST(RichMessageSchemasTest, UnknownFieldsGoAfterFieldsAndExtensions) {
  // Field 3 (unused) arrives first, then RICH_MESSAGE, then uin.
  const std::string kWire = Bytes("18 07 AA 06 00 08 01");
  rm::ForwardMessage forward;
  // The full parse succeeds because RICH_MESSAGE is empty, and an empty list has no item that
  // could lack its required fields.
  ASSERT_TRUE(forward.ParseFromString(kWire));
  EXPECT_TRUE(HasExt(forward, "RICH_MESSAGE"));
  EXPECT_EQ(1u, forward.uin());
  EXPECT_EQ("08 01 AA 06 00 18 07", Hex(forward.SerializeAsString()));

  // Unused numbers below the range, in the order they arrived.
  rm::ShareApplyCard card;
  // Fields 14 and 63 are not declared (70 is 14*8, and F8 03 is 120 + 3*128 = 504 = 63*8), while
  // field 15 is. The declared one moves to the front and the other two keep their order behind it.
  ASSERT_TRUE(card.ParseFromString(Bytes("70 02 78 01 F8 03 05")));
  EXPECT_EQ("78 01 70 02 F8 03 05", Hex(card.SerializeAsString()));
  EXPECT_EQ(2, Unknown(card).field_count());

  // A known number with another wire type stays unknown too.
  rm::GeneralCard2CgiMessage general;
  // Field 10 is a fixed32 with tag 55, but here it comes as a varint with tag 50. The parser does
  // not convert between the two; it treats the pair as unknown and leaves alpha_suc absent.
  ASSERT_TRUE(general.ParseFromString(Bytes("50 01 0A 01 75")));
  EXPECT_FALSE(general.has_alpha_suc());
  EXPECT_EQ("0A 01 75 50 01", Hex(general.SerializeAsString()));
}

struct PackedCase {
  const PbMessage* prototype;
  const char* field;
};

// Repeated integers are read in either encoding, mixed, in arrival order,
// and always written one tag per element.
TEST(RichMessageSchemasTest, RepeatedIntegersReadPackedWrittenUnpacked) {
  const PackedCase kCases[] = {
      {&rm::API_TextCard::default_instance(), "vids"},
      {&rm::RoomTips::default_instance(), "vid"},
      {&rm::API_SelectCard_SelectItem::default_instance(), "chosenids"},
      {&rm::RoomCreaterConfirmMsg::default_instance(), "newmembers"},
      {&rm::JobSummarySuperAdminMsg::default_instance(), "unusevids"},
      {&rm::JobSummaryLeaderMsg::default_instance(), "usevids"},
      {&rm::ItilHBDepartColCardMsg::default_instance(), "vidlist"},
      {&rm::WrongIntoCorpMsg::default_instance(), "vidlist"},
      {&rm::RoomAdminModifyMessage::default_instance(), "vids"},
      {&rm::DocConfirmMsg::default_instance(), "need_confirm_vids"},
  };
  for (const PackedCase& c : kCases) {
    const FieldDescriptor* field =
        c.prototype->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(nullptr, field) << c.field;
    SCOPED_TRACE(field->full_name());
    const int n = field->number();
    // One element alone, a packed block of two, then one alone. For field 5 that is 28 01, 2A 03
    // 02 AC 02 and 28 04, where AC 02 is 300 (44 + 2*128).
    const std::string wire = Tag(n, 0) + Varint(1) +
                             LengthDelimited(n, Varint(2) + Varint(300)) +
                             Tag(n, 0) + Varint(4);
    std::unique_ptr<PbMessage> message(c.prototype->New());
    ASSERT_TRUE(message->ParseFromString(wire));
    const Reflection* r = message->GetReflection();
    ASSERT_EQ(4, r->FieldSize(*message, field));
    // The listed fields are uint64 or uint32, and reflection has a separate getter for each width;
    // calling the wrong one aborts. A field of another type would need its own branch in the
    // lambda.
    const bool wide = field->cpp_type() == FieldDescriptor::CPPTYPE_UINT64;
    auto at = [&](int i) -> uint64_t {
      return wide ? r->GetRepeatedUInt64(*message, field, i)
                  : r->GetRepeatedUInt32(*message, field, i);
    };
    EXPECT_EQ(1u, at(0));
    EXPECT_EQ(2u, at(1));
    EXPECT_EQ(300u, at(2));
    EXPECT_EQ(4u, at(3));
    // The packed block is opened up on writing, so the output differs from the input although the
    // four values are the same and in the same order.
    EXPECT_EQ(Hex(Tag(n, 0) + Varint(1) + Tag(n, 0) + Varint(2) + Tag(n, 0) +
                  Varint(300) + Tag(n, 0) + Varint(4)),
              Hex(message->SerializeAsString()));
  }
}

TEST(RichMessageSchemasTest, MergeAppendsListsAndMergesPayloads) {
  rm::ForwardMessage target;
  auto* target_rich = MutableExt<rm::RichMessage>(&target, "RICH_MESSAGE");
  // The items get data but no content type, so both messages are incomplete. Merging does not
  // check that, but writing and parsing further down have to use the partial calls.
  target_rich->add_messages()->set_data("1");
  target.set_name("old");
  rm::ForwardMessage source;
  auto* source_rich = MutableExt<rm::RichMessage>(&source, "RICH_MESSAGE");
  source_rich->add_messages()->set_data("2");
  source.set_name("new");
  MutableExt<rm::BytesMessage>(&source, "BYTE_MESSAGES")->set_content("b");
  // Three rules act at once: lists inside the payload are joined with the source's elements last,
  // a singular string that the source has set replaces the target's, and an extension the target
  // lacks is added.
  target.MergeFrom(source);
  const auto& merged = GetExt<rm::RichMessage>(target, "RICH_MESSAGE");
  ASSERT_EQ(2, merged.messages_size());
  EXPECT_EQ("1", merged.messages(0).data());
  EXPECT_EQ("2", merged.messages(1).data());
  EXPECT_EQ("new", target.name());
  EXPECT_EQ("b", GetExt<rm::BytesMessage>(target, "BYTE_MESSAGES").content());

  // Two occurrences on the wire merge the same way.
  rm::ForwardMessage twice;
  // Each occurrence is AA 06 05 with one item inside, "1" and then "2". A second occurrence of a
  // singular message does not replace the first but merges into it, so both items remain.
  ASSERT_TRUE(twice.ParsePartialFromString(
      Bytes("AA 06 05 0A 03 12 01 31 AA 06 05 0A 03 12 01 32")));
  const auto& parsed = GetExt<rm::RichMessage>(twice, "RICH_MESSAGE");
  ASSERT_EQ(2, parsed.messages_size());
  EXPECT_EQ("2", parsed.messages(1).data());

  // A copy carries the extensions; clearing drops them with everything else.
  rm::ForwardMessage copy(target);
  EXPECT_EQ(target.SerializePartialAsString(), copy.SerializePartialAsString());
  EXPECT_EQ(2, GetExt<rm::RichMessage>(copy, "RICH_MESSAGE").messages_size());
  target.Clear();
  EXPECT_FALSE(HasExt(target, "RICH_MESSAGE"));
  EXPECT_FALSE(HasExt(target, "BYTE_MESSAGES"));
  EXPECT_EQ("", target.SerializePartialAsString());

  // A singular sub-message merges field by field.
  rm::CorvaneDocumentMessage doc;
  // State is set on one side and tips on the other, so both must survive the merge, whereas the
  // menus are in both and must add up to two. Replacing the sub-message as a whole would lose the
  // state and the first menu.
  doc.mutable_permisson_mgr_extendinfo()->set_state(1);
  doc.mutable_permisson_mgr_extendinfo()->add_op_sub_menus()->set_op_key("a");
  rm::CorvaneDocumentMessage other;
  other.mutable_permisson_mgr_extendinfo()->set_tips("t");
  other.mutable_permisson_mgr_extendinfo()->add_op_sub_menus()->set_op_key("b");
  doc.MergeFrom(other);
  const rm::PermissonMgrExtendInfo& info = doc.permisson_mgr_extendinfo();
  EXPECT_EQ(1u, info.state());
  EXPECT_EQ("t", info.tips());
  ASSERT_EQ(2, info.op_sub_menus_size());
  EXPECT_EQ("b", info.op_sub_menus(1).op_key());
}

TEST(RichMessageSchemasTest, ScalarsKeepTheirWidthAndSign) {
  // A bool given 2 reads true and goes out as 1.
  rm::AppCommentNotice notice;
  // A bool is a varint on the wire and any value but zero reads as true. The original 2 is not
  // remembered, so writing gives the normal form 1.
  ASSERT_TRUE(notice.ParseFromString(Bytes("10 02")));
  EXPECT_TRUE(notice.open());
  EXPECT_EQ("10 01", Hex(notice.SerializeAsString()));

  // A 32-bit field keeps the low 32 bits of a wider varint.
  rm::ClockMessage clock;
  ASSERT_TRUE(clock.ParseFromString(Bytes("08 81 80 80 80 10")));  // 2^32 + 1
  EXPECT_EQ(1u, clock.clock_time_stamp());

  // Signed fields: negative values take ten bytes and read back whole.
  rm::ForwardMessage forward;
  // Both fields are negative and so cost one tag byte and ten value bytes each, which is the 22
  // that ByteSizeLong must give.
  forward.set_conversation_id(-2);
  forward.set_contenttype(-3);
  rm::ForwardMessage read;
  ASSERT_TRUE(read.ParseFromString(forward.SerializeAsString()));
  EXPECT_EQ(-2, read.conversation_id());
  EXPECT_EQ(-3, read.contenttype());
  EXPECT_EQ(22u, forward.ByteSizeLong());
  rm::ClearOldMsg clear;
  clear.set_remoteid(-1);
  EXPECT_EQ("08 FF FF FF FF FF FF FF FF FF 01", Hex(clear.SerializeAsString()));
}

// A mini-program record nests itself; the parser stops at the nesting
// limit instead of recursing without end.
TEST(RichMessageSchemasTest, SelfNestedRecordStopsAtNestingLimit) {
  // Builds from the inside out: each round wraps the bytes so far as field 8, the nested record. A
  // depth of 50 gives 51 records, with the appid in the innermost one.
  auto nested = [](int depth) {
    std::string wire = Bytes("0A 01 61");  // appid "a" at the bottom
    for (int i = 0; i < depth; ++i)
      wire = LengthDelimited(8, wire);
    return wire;
  };
  rm::OrbappInfo info;
  ASSERT_TRUE(info.ParseFromString(nested(50)));
  const rm::OrbappInfo* level = &info;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(level->has_sub_pkg_info());
    level = &level->sub_pkg_info();
  }
  EXPECT_EQ("a", level->appid());
  // The parser's default limit is 100 nested messages, so 50 levels pass and 150 are refused. The
  // refusal protects the call stack, because each level is a further recursive call.
  EXPECT_FALSE(info.ParseFromString(nested(150)));

  // Here info holds whatever the refused parse left in it. The check does not depend on how much
  // that is, only that a copy writes the same bytes.
  rm::OrbappInfo copy(info);
  EXPECT_EQ(info.SerializeAsString(), copy.SerializeAsString());
}

TEST(RichMessageSchemasTest, MalformedInputFailsAndKeepsWhatWasRead) {
  // uin, then a title whose length runs past the end.
  rm::ForwardMessage forward;
  // The title announces nine bytes and one follows. Parsing stops there with false, but fields
  // already read are not rolled back, so a caller that ignores the result would see a message that
  // looks partly filled.
  EXPECT_FALSE(forward.ParsePartialFromString(Bytes("08 05 32 09 61")));
  EXPECT_EQ(5u, forward.uin());
  // A payload that is not a valid message fails the whole extendee.
  rm::LinkMessage link;
  // The payload is two bytes, 28 FF: a tag and a varint whose last byte says that more follows.
  // The payload's length is its limit, so the value cannot be completed and the error goes up to
  // the link message.
  EXPECT_FALSE(link.ParsePartialFromString(Bytes("1A 01 74 EA 06 02 28 FF")));
  EXPECT_EQ("t", link.title());
}

// --- Strings are bytes -----------------------------------------------------

// Every `string` field of these files takes bytes that are not UTF-8 without
// complaint and writes them back unchanged, like a `bytes` field.
TEST(RichMessageSchemasTest, StringFieldsCarryAnyBytesSilently) {
  // Several kinds of bad UTF-8 in one value: FF and FE occur in no valid text, C0 80 is an
  // overlong form, and E2 82 is a three-byte sequence cut short. The space between them is an
  // ordinary valid character.
  const std::string kNotUtf8("\xFF\xFE\xC0\x80 \xE2\x82", 7);
  // The capture covers the whole test, since for a proto2 string a failed UTF-8 check shows as a
  // logged error and not as a failed parse. Without it the test could pass while the library
  // complained.
  ScopedProtobufLogCapture logs;
  int checked = 0;
  for (const Descriptor* type : AllMessages()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // Tested by type() and not cpp_type(), because string and bytes fields share the same C++
      // type and would not be told apart.
      if (field->type() != FieldDescriptor::TYPE_STRING)
        continue;
      SCOPED_TRACE(field->full_name());
      const std::string wire = LengthDelimited(field->number(), kNotUtf8);
      std::unique_ptr<PbMessage> message = NewOf(type);
      ASSERT_TRUE(message->ParsePartialFromString(wire));
      const Reflection* reflection = message->GetReflection();
      // Reflection has separate getters for lists and single fields and aborts on the wrong one.
      // The wire holds one occurrence, so a list has its value at index 0.
      const std::string value =
          field->is_repeated()
              ? reflection->GetRepeatedString(*message, field, 0)
              : reflection->GetString(*message, field);
      EXPECT_EQ(kNotUtf8, value);
      EXPECT_EQ(wire, message->SerializePartialAsString());
      ++checked;
    }
  }
  // The count guards against a walk that skips types or finds nothing and so passes without
  // checking. A string field added to or removed from either file changes this number.
  EXPECT_EQ(77, checked);  // every string field; the rest are bytes
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();

  // The loop went through reflection; this repeats the check through the generated setter, a full
  // serialisation and a full parse, with the same log capture still active.
  rm::WrongIntoCorpMsg notice;
  notice.set_title(kNotUtf8);
  rm::WrongIntoCorpMsg copy;
  ASSERT_TRUE(copy.ParseFromString(notice.SerializeAsString()));
  EXPECT_EQ(kNotUtf8, copy.title());
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();
}

}  // namespace
