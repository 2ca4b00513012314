// A settings item parses its value as the extension of its number even in
// code that never names the common schema: the registrations come from the
// schema objects themselves. This file deliberately includes no generated
// header and reaches the types only through the generated pool.

#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

// cmd 1001, then extension 1001 (tag 8010, length 2) holding value true.
const std::string kShowMessageItem("\x08\xE9\x07\xCA\x3E\x02\x08\x01", 8);

class GlobalItemRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    item_type_ = DescriptorPool::generated_pool()->FindMessageTypeByName(
        "CPlx_Jvk.GlobalItem");
    ASSERT_NE(nullptr, item_type_);
  }

  std::unique_ptr<Message> NewItem() const {
    const Message* prototype =
        MessageFactory::generated_factory()->GetPrototype(item_type_);
    return std::unique_ptr<Message>(prototype->New());
  }

  const Descriptor* item_type_ = nullptr;
};

TEST_F(GlobalItemRegistryTest, SettingParsesAsItsExtension) {
  std::unique_ptr<Message> item = NewItem();
  ASSERT_TRUE(item->ParseFromString(kShowMessageItem));
  const Reflection* reflection = item->GetReflection();

  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(*item, &fields);
  ASSERT_EQ(2u, fields.size());
  EXPECT_EQ("CPlx_Jvk.GlobalItem.cmd", fields[0]->full_name());
  EXPECT_EQ(1001u, reflection->GetUInt32(*item, fields[0]));
  ASSERT_TRUE(fields[1]->is_extension());
  EXPECT_EQ("CPlx_Jvk.CMD_BOOL_SHOW_MESSAGE", fields[1]->full_name());

  const Message& value = reflection->GetMessage(*item, fields[1]);
  EXPECT_EQ("CPlx_Jvk.GlobalBool", value.GetDescriptor()->full_name());
  const FieldDescriptor* flag = value.GetDescriptor()->FindFieldByName("value");
  ASSERT_NE(nullptr, flag);
  EXPECT_TRUE(value.GetReflection()->GetBool(value, flag));

  EXPECT_EQ(0, reflection->GetUnknownFields(*item).field_count());
  EXPECT_EQ(kShowMessageItem, item->SerializeAsString());
}

// Numbers without a registered extension, low numbers outside the range and
// a registered number with the wrong wire type all stay unknown, in the
// order read, after cmd and the extensions.
TEST_F(GlobalItemRegistryTest, OtherNumbersStayUnknownAndAreWrittenBack) {
  const std::string unregistered("\xE2\x5D\x01\x41", 4);      // 1500, "A"
  const std::string low("\x10\x07", 2);                       // 2, varint 7
  const std::string wrong_type("\xC8\x3E\x05", 3);            // 1001 as varint
  const std::string below_range("\xB8\x3E\x01", 3);           // 999, varint 1
  const std::string show_message("\xCA\x3E\x02\x08\x00", 5);  // 1001, false
  const std::string cmd("\x08\xE9\x07", 3);

  std::unique_ptr<Message> item = NewItem();
  ASSERT_TRUE(item->ParseFromString(unregistered + low + show_message +
                                    wrong_type + below_range + cmd));
  const UnknownFieldSet& unknown =
      item->GetReflection()->GetUnknownFields(*item);
  ASSERT_EQ(4, unknown.field_count());
  EXPECT_EQ(1500, unknown.field(0).number());
  EXPECT_EQ("A", unknown.field(0).length_delimited());
  EXPECT_EQ(2, unknown.field(1).number());
  EXPECT_EQ(1001, unknown.field(2).number());
  EXPECT_EQ(999, unknown.field(3).number());

  std::vector<const FieldDescriptor*> fields;
  item->GetReflection()->ListFields(*item, &fields);
  ASSERT_EQ(2u, fields.size());
  EXPECT_EQ(1001, fields[1]->number());

  EXPECT_EQ(cmd + show_message + unregistered + low + wrong_type + below_range,
            item->SerializeAsString());
}

}  // namespace
