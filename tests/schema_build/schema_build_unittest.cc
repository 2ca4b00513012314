// The extensions of a schema file that no code in the binary names must
// still be registered: parsing sees them as extensions, not unknown fields.

#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <gtest/gtest.h>

#include "carrier.pb.h"

namespace schema_build_test {
int CarrierFieldCount();
}  // namespace schema_build_test

namespace {

using google::protobuf::FieldDescriptor;

// Field 101 (length-delimited) holding a Payload with text "hi", then field
// 102 (varint) 7, then field 150 (varint) 1, which no file declares.
const std::string kWire("\xAA\x06\x04\x0A\x02hi\xB0\x06\x07\xB0\x09\x01", 13);

TEST(SchemaBuildTest, ExtensionOfUnnamedFileIsRegistered) {
  ASSERT_EQ(1, schema_build_test::CarrierFieldCount());
  schema_build_test::Carrier carrier;
  ASSERT_TRUE(carrier.ParseFromString(kWire));

  std::vector<const FieldDescriptor*> fields;
  carrier.GetReflection()->ListFields(carrier, &fields);
  ASSERT_EQ(2u, fields.size());
  EXPECT_TRUE(fields[0]->is_extension());
  EXPECT_EQ("schema_build_test.payload", fields[0]->full_name());
  EXPECT_EQ(101, fields[0]->number());
  EXPECT_EQ("schema_build_test.counter", fields[1]->full_name());
  EXPECT_EQ(7u, carrier.GetReflection()->GetUInt64(carrier, fields[1]));

  // Only the undeclared number stays unknown, and it is written back.
  const auto& unknown = carrier.GetReflection()->GetUnknownFields(carrier);
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(150, unknown.field(0).number());
  EXPECT_EQ(kWire, carrier.SerializeAsString());
}

TEST(SchemaBuildTest, ExtensionFileIsInGeneratedPool) {
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  const auto* file = pool->FindFileByName("extras/carrier_ext.proto");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(2, file->extension_count());
  EXPECT_NE(nullptr, pool->FindExtensionByNumber(
                         schema_build_test::Carrier::descriptor(), 102));
}

}  // namespace
