// Descriptor walks shared by the schema tests: every message of a file
// depth first, its required fields and declared defaults by full name, a
// file's package, imports and counts checked against a table row, fresh
// messages of a type, and a protobuf log capture for checks that nothing
// is logged.
//
//   for (const Descriptor* type : AllMessages(kFiles))
//     ExpectAllAtDefaults(*NewOf(type));
//
// Test-only, header-only.

#ifndef SCHEMAS_SCHEMA_SHAPE_TEST_UTIL_H_
#define SCHEMAS_SCHEMA_SHAPE_TEST_UTIL_H_

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

namespace schema_test {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::UnknownFieldSet;

inline const FileDescriptor* File(const std::string& name) {
  return google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
      name);
}

inline void CollectMessages(const Descriptor* type,
                            std::vector<const Descriptor*>* out) {
  out->push_back(type);
  for (int i = 0; i < type->nested_type_count(); ++i)
    CollectMessages(type->nested_type(i), out);
}

// Every message of |file|, nested ones after their parent, in file order.
inline std::vector<const Descriptor*> AllMessages(const FileDescriptor* file) {
  std::vector<const Descriptor*> out;
  for (int i = 0; file && i < file->message_type_count(); ++i)
    CollectMessages(file->message_type(i), &out);
  return out;
}

// Every message of the named files, file after file.
template <size_t N>
std::vector<const Descriptor*> AllMessages(const char* const (&files)[N]) {
  std::vector<const Descriptor*> out;
  for (const char* name : files) {
    for (const Descriptor* type : AllMessages(File(name)))
      out.push_back(type);
  }
  return out;
}

// Top-level enums of |file|, then those of every message.
inline std::vector<const EnumDescriptor*> AllEnums(const FileDescriptor* file) {
  std::vector<const EnumDescriptor*> out;
  for (int i = 0; file && i < file->enum_type_count(); ++i)
    out.push_back(file->enum_type(i));
  for (const Descriptor* message : AllMessages(file)) {
    for (int i = 0; i < message->enum_type_count(); ++i)
      out.push_back(message->enum_type(i));
  }
  return out;
}

inline std::vector<const FieldDescriptor*> AllFields(const FileDescriptor* file) {
  std::vector<const FieldDescriptor*> out;
  for (const Descriptor* message : AllMessages(file)) {
    for (int i = 0; i < message->field_count(); ++i)
      out.push_back(message->field(i));
  }
  return out;
}

// A fresh message of |type|, from the generated factory.
inline std::unique_ptr<Message> NewOf(const Descriptor* type) {
  return std::unique_ptr<Message>(
      MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// A fresh message of the type named |full_name|; null when there is none.
inline std::unique_ptr<Message> NewMessage(const std::string& full_name) {
  const Descriptor* type =
      DescriptorPool::generated_pool()->FindMessageTypeByName(full_name);
  return type ? NewOf(type) : nullptr;
}

inline const UnknownFieldSet& Unknown(const Message& message) {
  return message.GetReflection()->GetUnknownFields(message);
}

// What a schema file holds at top level, as one table row.
struct FileShape {
  const char* name;
  const char* package;
  std::vector<std::string> imports;
  int enums;
  int messages;
  int extensions;
};

// A proto2 file with the row's package, imports in order, counts and no
// service.
inline void ExpectFileShape(const FileShape& shape) {
  SCOPED_TRACE(shape.name);
  const FileDescriptor* file = File(shape.name);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
  EXPECT_EQ(shape.package, file->package());
  std::vector<std::string> imports;
  for (int i = 0; i < file->dependency_count(); ++i)
    imports.push_back(file->dependency(i)->name());
  EXPECT_EQ(shape.imports, imports);
  EXPECT_EQ(shape.enums, file->enum_type_count());
  EXPECT_EQ(shape.messages, file->message_type_count());
  EXPECT_EQ(shape.extensions, file->extension_count());
  EXPECT_EQ(0, file->service_count());
}

inline std::vector<std::string> TopLevelMessageNames(const FileDescriptor* file) {
  std::vector<std::string> names;
  for (int i = 0; file && i < file->message_type_count(); ++i)
    names.push_back(file->message_type(i)->name());
  return names;
}

inline std::vector<std::string> TopLevelEnumNames(const FileDescriptor* file) {
  std::vector<std::string> names;
  for (int i = 0; file && i < file->enum_type_count(); ++i)
    names.push_back(file->enum_type(i)->name());
  return names;
}

// Nested messages and enums of every message, as "Parent.Child", in
// declaration order (messages of a parent before its enums).
inline std::vector<std::string> NestedTypeNames(const FileDescriptor* file) {
  std::vector<std::string> names;
  const std::string prefix = file->package() + ".";
  for (const Descriptor* type : AllMessages(file)) {
    const std::string parent = type->full_name().substr(prefix.size());
    for (int i = 0; i < type->nested_type_count(); ++i)
      names.push_back(parent + "." + type->nested_type(i)->name());
    for (int i = 0; i < type->enum_type_count(); ++i)
      names.push_back(parent + "." + type->enum_type(i)->name());
  }
  return names;
}

inline std::set<std::string> RequiredFields(const FileDescriptor* file) {
  std::set<std::string> out;
  for (const Descriptor* type : AllMessages(file)) {
    for (int i = 0; i < type->field_count(); ++i) {
      if (type->field(i)->is_required())
        out.insert(type->field(i)->full_name());
    }
  }
  return out;
}

inline std::string DefaultText(const FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(field->default_value_int32());
    case FieldDescriptor::CPPTYPE_INT64:
      return std::to_string(field->default_value_int64());
    case FieldDescriptor::CPPTYPE_UINT32:
      return std::to_string(field->default_value_uint32());
    case FieldDescriptor::CPPTYPE_UINT64:
      return std::to_string(field->default_value_uint64());
    case FieldDescriptor::CPPTYPE_BOOL:
      return field->default_value_bool() ? "true" : "false";
    case FieldDescriptor::CPPTYPE_ENUM:
      return field->default_value_enum()->name();
    case FieldDescriptor::CPPTYPE_STRING:
      return "\"" + field->default_value_string() + "\"";
    default:
      return "?";
  }
}

// Fields whose schema states a default, by full name (package included),
// with the default as text.
inline std::map<std::string, std::string> DeclaredDefaults(
    const FileDescriptor* file) {
  std::map<std::string, std::string> out;
  for (const Descriptor* type : AllMessages(file)) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->has_default_value())
        out[field->full_name()] = DefaultText(field);
    }
  }
  return out;
}

inline int FieldCount(const FileDescriptor* file) {
  int count = 0;
  for (const Descriptor* type : AllMessages(file))
    count += type->field_count();
  return count;
}

// Collects every line protobuf logs while it is alive.
class ScopedProtobufLogCapture final {
 public:
  ScopedProtobufLogCapture() {
    lines() = &captured_;
    previous_ = google::protobuf::SetLogHandler(&Handle);
  }
  ~ScopedProtobufLogCapture() {
    google::protobuf::SetLogHandler(previous_);
    lines() = nullptr;
  }
  ScopedProtobufLogCapture(const ScopedProtobufLogCapture&) = delete;
  ScopedProtobufLogCapture& operator=(const ScopedProtobufLogCapture&) = delete;

  const std::vector<std::string>& captured() const { return captured_; }

 private:
  static std::vector<std::string>*& lines() {
    static std::vector<std::string>* lines = nullptr;
    return lines;
  }
  static void Handle(google::protobuf::LogLevel,
                     const char* file,
                     int line,
                     const std::string& message) {
    if (lines())
      lines()->push_back(std::string(file) + ":" + std::to_string(line) + " " +
                         message);
  }

  google::protobuf::LogHandler* previous_ = nullptr;
  std::vector<std::string> captured_;
};

}  // namespace schema_test

#endif  // SCHEMAS_SCHEMA_SHAPE_TEST_UTIL_H_
