// Loads every schema file of the tree from the generated descriptor pool.
// A file that declares a name another file of its package declares too, or
// imports something missing, fails to load here. Every extension number of
// an extendee must be declared once and be the one the registry finds.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

const char* const kSchemaFiles[] = {
#include "schema_files.inc"
};

void CollectExtensions(const Descriptor* message,
                       std::vector<const FieldDescriptor*>* out) {
  for (int i = 0; i < message->extension_count(); ++i)
    out->push_back(message->extension(i));
  for (int i = 0; i < message->nested_type_count(); ++i)
    CollectExtensions(message->nested_type(i), out);
}

std::vector<const FieldDescriptor*> ExtensionsOf(const FileDescriptor* file) {
  std::vector<const FieldDescriptor*> out;
  for (int i = 0; i < file->extension_count(); ++i)
    out.push_back(file->extension(i));
  for (int i = 0; i < file->message_type_count(); ++i)
    CollectExtensions(file->message_type(i), &out);
  return out;
}

class AllSchemasTest : public testing::TestWithParam<std::string> {};

TEST_P(AllSchemasTest, LoadsFromGeneratedPool) {
  const FileDescriptor* file =
      DescriptorPool::generated_pool()->FindFileByName(GetParam());
  ASSERT_NE(nullptr, file) << GetParam() << " is not in the generated pool";
  for (int i = 0; i < file->dependency_count(); ++i)
    EXPECT_NE(nullptr, file->dependency(i));
}

TEST_P(AllSchemasTest, ExtensionsAreRegistered) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  const FileDescriptor* file = pool->FindFileByName(GetParam());
  ASSERT_NE(nullptr, file);
  for (const FieldDescriptor* ext : ExtensionsOf(file)) {
    EXPECT_EQ(ext, pool->FindExtensionByNumber(ext->containing_type(),
                                               ext->number()))
        << ext->full_name();
  }
}

std::vector<std::string> AllFiles() {
  return std::vector<std::string>(std::begin(kSchemaFiles),
                                  std::end(kSchemaFiles));
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param)
    name += (isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, AllSchemasTest, testing::ValuesIn(AllFiles()),
                         TestName);

TEST(AllSchemasTest, ExtensionNumbersAreUniquePerExtendee) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  std::map<std::pair<std::string, int>, std::string> seen;
  for (const std::string& name : AllFiles()) {
    const FileDescriptor* file = pool->FindFileByName(name);
    ASSERT_NE(nullptr, file) << name;
    for (const FieldDescriptor* ext : ExtensionsOf(file)) {
      auto key = std::make_pair(ext->containing_type()->full_name(),
                                ext->number());
      auto inserted = seen.emplace(key, ext->full_name());
      EXPECT_TRUE(inserted.second)
          << ext->full_name() << " reuses number " << ext->number() << " of "
          << key.first << " already taken by " << inserted.first->second;
    }
  }
}

}  // namespace
