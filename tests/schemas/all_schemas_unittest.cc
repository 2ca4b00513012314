// Loads every schema file of the tree from the generated descriptor pool.
// A file that declares a name another file of its package declares too, or
// imports something missing, fails to load here. Every extension number of
// an extendee must be declared once and be the one the registry finds.
// This binary names no generated class, so it also shows that every
// extension reaches the parser's registry from the schema objects alone.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;

// The included file supplies the array's entries. The pool finds a file by its full name, so each
// entry must match the path under which the schema was compiled, folders included.
const char* const kSchemaFiles[] = {
#include "schema_files.inc"
};

// Collects the extensions declared inside a message's scope, whichever message they extend, and
// then goes down into the nested types, so that depth does not hide any.
void CollectExtensions(const Descriptor* message,
                       std::vector<const FieldDescriptor*>* out) {
  for (int i = 0; i < message->extension_count(); ++i)
    out->push_back(message->extension(i));
  for (int i = 0; i < message->nested_type_count(); ++i)
    CollectExtensions(message->nested_type(i), out);
}

// Extensions at file level come first, then those inside messages. A file with two at the top and
// one in a nested message gives three.
std::vector<const FieldDescriptor*> ExtensionsOf(const FileDescriptor* file) {
  std::vector<const FieldDescriptor*> out;
  for (int i = 0; i < file->extension_count(); ++i)
    out.push_back(file->extension(i));
  for (int i = 0; i < file->message_type_count(); ++i)
    CollectExtensions(file->message_type(i), &out);
  return out;
}

// The parameter is the name of one schema file, so each TEST_P below runs once per file and a
// failure points to that file.
class AllSchemasTest : public testing::TestWithParam<std::string> {};

// The generated pool builds a file's descriptors on first lookup, so the lookup itself is the load
// being tested.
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
    // Compares descriptor addresses, not names: if another extension held the same number of the
    // same extendee, the pool could return just one of them and the other would fail here.
    EXPECT_EQ(ext, pool->FindExtensionByNumber(ext->containing_type(),
                                               ext->number()))
        << ext->full_name();
  }
}

// Gives |ext| a value in |message| through reflection.
void SetSomeValue(Message* message, const FieldDescriptor* ext) {
  // Reflection insists on the Add calls for repeated fields and the Set calls for singular ones,
  // and aborts on a mix-up, so every case chooses by rep.
  const Reflection* r = message->GetReflection();
  const bool rep = ext->is_repeated();
  switch (ext->cpp_type()) {
    // An empty submessage is enough, since its presence is written with length 0.
    case FieldDescriptor::CPPTYPE_MESSAGE:
      rep ? (void)r->AddMessage(message, ext)
          : (void)r->MutableMessage(message, ext);
      break;
    case FieldDescriptor::CPPTYPE_INT32:
      rep ? r->AddInt32(message, ext, 1) : r->SetInt32(message, ext, 1);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      rep ? r->AddInt64(message, ext, 1) : r->SetInt64(message, ext, 1);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      rep ? r->AddUInt32(message, ext, 1) : r->SetUInt32(message, ext, 1);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      rep ? r->AddUInt64(message, ext, 1) : r->SetUInt64(message, ext, 1);
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      rep ? r->AddDouble(message, ext, 1) : r->SetDouble(message, ext, 1);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      rep ? r->AddFloat(message, ext, 1) : r->SetFloat(message, ext, 1);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      rep ? r->AddBool(message, ext, true) : r->SetBool(message, ext, true);
      break;
    case FieldDescriptor::CPPTYPE_ENUM: {
      // An enum has at least one value, so index 0 exists. Taking a declared value matters,
      // because the parser may put an undeclared number among the unknown fields and fail the test
      // below.
      const auto* value = ext->enum_type()->value(0);
      rep ? r->AddEnum(message, ext, value) : r->SetEnum(message, ext, value);
      break;
    }
    // Covers bytes fields too, which share this C++ type.
    case FieldDescriptor::CPPTYPE_STRING:
      rep ? r->AddString(message, ext, "x") : r->SetString(message, ext, "x");
      break;
  }
}

// The generated parser of the extendee must take each extension as itself:
// a registration lost at link time would leave it among the unknown fields.
TEST_P(AllSchemasTest, ExtensionsParseAsThemselves) {
  const FileDescriptor* file =
      DescriptorPool::generated_pool()->FindFileByName(GetParam());
  ASSERT_NE(nullptr, file);
  for (const FieldDescriptor* ext : ExtensionsOf(file)) {
    // The factory owns the prototype; the messages made from it with New() belong to the test.
    const Message* prototype =
        MessageFactory::generated_factory()->GetPrototype(
            ext->containing_type());
    ASSERT_NE(nullptr, prototype) << ext->full_name();
    std::unique_ptr<Message> written(prototype->New());
    SetSomeValue(written.get(), ext);
    std::unique_ptr<Message> read(prototype->New());
    ASSERT_TRUE(read->ParseFromString(written->SerializeAsString()));
    const Reflection* r = read->GetReflection();
    // HasField is for singular fields only, so a repeated extension is checked by its size: the
    // one element that SetSomeValue added.
    EXPECT_TRUE(ext->is_repeated() ? r->FieldSize(*read, ext) == 1
                                   : r->HasField(*read, ext))
        << ext->full_name() << " was not taken as an extension";
    // An extension unknown to the parser would be counted here as 1.
    EXPECT_EQ(0, r->GetUnknownFields(*read).field_count()) << ext->full_name();
  }
}

std::vector<std::string> AllFiles() {
  return std::vector<std::string>(std::begin(kSchemaFiles),
                                  std::end(kSchemaFiles));
}

// Test names may hold only letters, digits and underscores, so "extras/carrier_ext.proto" becomes
// "extras_carrier_ext_proto". The cast is needed because isalnum is undefined for negative char
// values.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param)
    name += (isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, AllSchemasTest, testing::ValuesIn(AllFiles()),
                         TestName);

// Runs once over all files, as a clash can lie between two of them. The key pairs extendee and
// number, so two different messages may both have an extension 101.
TEST(AllSchemasTest, ExtensionNumbersAreUniquePerExtendee) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  std::map<std::pair<std::string, int>, std::string> seen;
  for (const std::string& name : AllFiles()) {
    const FileDescriptor* file = pool->FindFileByName(name);
    ASSERT_NE(nullptr, file) << name;
    for (const FieldDescriptor* ext : ExtensionsOf(file)) {
      auto key = std::make_pair(ext->containing_type()->full_name(),
                                ext->number());
      // emplace leaves an existing entry alone and returns it, which lets the failure text name
      // both the newcomer and the extension that took the number first.
      auto inserted = seen.emplace(key, ext->full_name());
      EXPECT_TRUE(inserted.second)
          << ext->full_name() << " reuses number " << ext->number() << " of "
          << key.first << " already taken by " << inserted.first->second;
    }
  }
}

}  // namespace
