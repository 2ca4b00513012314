#include "Vigilo/Vigilo/Util/vigilo_base_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/base64.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/json/json_writer.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"

namespace {

constexpr char kArchiver[] = "VigiloKeyedArchive";
constexpr char kListClass[] = "VigiloArchiveList";
constexpr size_t kMaxArchiveSize = 1 << 20;

std::unique_ptr<base::DictionaryValue> EncodeRecord(VigiloBaseModel* record);
bool DecodeRecord(const base::DictionaryValue& archive, VigiloBaseModel* record);

class Encoder final : public VigiloCoder {
 public:
  explicit Encoder(base::DictionaryValue* objects) : objects_(objects) {}
  void codeBool(const char* key, bool* value) override {
    Put(key, "bool", std::make_unique<base::Value>(*value));
  }
  void codeUInt64(const char* key, uint64_t* value) override {
    Put(key, "uint64", std::make_unique<base::Value>(base::Uint64ToString(*value)));
  }
  void codeText(const char* key, std::string* value) override {
    if (!value->empty())
      Put(key, "text", std::make_unique<base::Value>(*value));
  }
  void codeBytes(const char* key, std::string* value) override {
    std::string encoded;
    base::Base64Encode(*value, &encoded);
    Put(key, "bytes", std::make_unique<base::Value>(encoded));
  }
  void codeRecordMap(const char* key,
                     RecordMap* value,
                     const std::function<std::shared_ptr<VigiloBaseModel>()>&) override {
    auto records = std::make_unique<base::DictionaryValue>();
    for (const auto& entry : *value) {
      if (entry.second)
        records->SetWithoutPathExpansion(entry.first, EncodeRecord(entry.second.get()));
    }
    Put(key, "records", std::move(records));
  }

 private:
  void Put(const char* key, const char* kind, std::unique_ptr<base::Value> value) {
    if (!key || !*key)
      return;
    auto entry = std::make_unique<base::DictionaryValue>();
    entry->SetString("kind", kind);
    entry->Set("value", std::move(value));
    objects_->SetWithoutPathExpansion(key, std::move(entry));
  }
  base::DictionaryValue* objects_;
};

class Decoder final : public VigiloCoder {
 public:
  explicit Decoder(const base::DictionaryValue* objects) : objects_(objects) {}
  void codeBool(const char* key, bool* value) override {
    if (const base::DictionaryValue* entry = Entry(key, "bool"))
      entry->GetBoolean("value", value);
  }
  void codeUInt64(const char* key, uint64_t* value) override {
    std::string text;
    uint64_t number = 0;
    if (const base::DictionaryValue* entry = Entry(key, "uint64")) {
      if (entry->GetString("value", &text) && base::StringToUint64(text, &number))
        *value = number;
    }
  }
  void codeText(const char* key, std::string* value) override {
    if (const base::DictionaryValue* entry = Entry(key, "text"))
      entry->GetString("value", value);
  }
  void codeBytes(const char* key, std::string* value) override {
    std::string text, decoded;
    if (const base::DictionaryValue* entry = Entry(key, "bytes")) {
      // As many bytes as the structure holds, however long the buffer.
      if (entry->GetString("value", &text) && base::Base64Decode(text, &decoded))
        value->replace(0, std::min(value->size(), decoded.size()), decoded, 0,
                       std::min(value->size(), decoded.size()));
    }
  }
  void codeRecordMap(const char* key,
                     RecordMap* value,
                     const std::function<std::shared_ptr<VigiloBaseModel>()>& make) override {
    const base::DictionaryValue* entry = Entry(key, "records");
    const base::DictionaryValue* records = nullptr;
    if (!entry || !entry->GetDictionary("value", &records))
      return;
    value->clear();
    for (base::DictionaryValue::Iterator it(*records); !it.IsAtEnd(); it.Advance()) {
      const base::DictionaryValue* archive = nullptr;
      std::shared_ptr<VigiloBaseModel> record = make();
      if (record && it.value().GetAsDictionary(&archive) && DecodeRecord(*archive, record.get()))
        (*value)[it.key()] = std::move(record);
    }
  }

 private:
  const base::DictionaryValue* Entry(const char* key, const char* kind) const {
    const base::Value* found = nullptr;
    const base::DictionaryValue* entry = nullptr;
    std::string stored_kind;
    if (!key || !*key || !objects_->GetWithoutPathExpansion(key, &found) ||
        !found->GetAsDictionary(&entry) || !entry->GetString("kind", &stored_kind) ||
        stored_kind != kind) {
      return nullptr;
    }
    return entry;
  }
  const base::DictionaryValue* objects_;
};

}  // namespace

namespace {

std::unique_ptr<base::DictionaryValue> EncodeRecord(VigiloBaseModel* record) {
  auto archive = std::make_unique<base::DictionaryValue>();
  archive->SetString("$archiver", kArchiver);
  archive->SetInteger("$version", 1);
  auto classes = std::make_unique<base::ListValue>();
  for (const std::string& name : record->classChain())
    classes->AppendString(name);
  classes->AppendString("VigiloBaseModel");
  archive->Set("$classes", std::move(classes));
  auto objects = std::make_unique<base::DictionaryValue>();
  Encoder encoder(objects.get());
  record->codeFields(&encoder);
  archive->Set("$objects", std::move(objects));
  return archive;
}

bool DecodeRecord(const base::DictionaryValue& archive, VigiloBaseModel* record) {
  std::string archiver;
  const base::ListValue* classes = nullptr;
  const base::DictionaryValue* objects = nullptr;
  std::string class_name;
  const std::vector<std::string> chain = record->classChain();
  if (!archive.GetString("$archiver", &archiver) || archiver != kArchiver ||
      !archive.GetList("$classes", &classes) || !classes->GetString(0, &class_name) ||
      chain.empty() || class_name != chain.front() ||
      !archive.GetDictionary("$objects", &objects)) {
    return false;
  }
  Decoder decoder(objects);
  record->codeFields(&decoder);
  return true;
}

}  // namespace

std::string VigiloBaseModel::encodeArchive() {
  std::string text;
  base::JSONWriter::Write(*EncodeRecord(this), &text);
  return text;
}

bool VigiloBaseModel::decodeArchive(const std::string& text) {
  std::unique_ptr<base::DictionaryValue> archive =
      base::DictionaryValue::From(base::JSONReader::Read(text));
  return archive && DecodeRecord(*archive, this);
}

std::string VigiloEncodeArchiveList(const std::vector<VigiloBaseModel*>& records) {
  base::DictionaryValue archive;
  archive.SetString("$archiver", kArchiver);
  archive.SetInteger("$version", 1);
  auto classes = std::make_unique<base::ListValue>();
  classes->AppendString(kListClass);
  archive.Set("$classes", std::move(classes));
  auto objects = std::make_unique<base::ListValue>();
  for (VigiloBaseModel* record : records) {
    if (record)
      objects->Append(EncodeRecord(record));
  }
  archive.Set("$objects", std::move(objects));
  std::string text;
  base::JSONWriter::Write(archive, &text);
  return text;
}

VigiloArchiveListResult VigiloDecodeArchiveList(
    const std::string& text,
    const std::function<std::shared_ptr<VigiloBaseModel>()>& make,
    std::vector<std::shared_ptr<VigiloBaseModel>>* records,
    std::string* error) {
  records->clear();
  std::unique_ptr<base::DictionaryValue> archive =
      base::DictionaryValue::From(base::JSONReader::Read(text));
  std::string archiver;
  if (!archive || !archive->GetString("$archiver", &archiver) || archiver != kArchiver) {
    if (error)
      *error = "not a keyed archive";
    return VigiloArchiveListResult::kDamaged;
  }
  const base::ListValue* classes = nullptr;
  std::string class_name;
  const base::ListValue* objects = nullptr;
  if (!archive->GetList("$classes", &classes) || !classes->GetString(0, &class_name) ||
      class_name != kListClass || !archive->GetList("$objects", &objects)) {
    return VigiloArchiveListResult::kNotAList;
  }
  for (size_t i = 0; i < objects->GetSize(); ++i) {
    const base::DictionaryValue* record_archive = nullptr;
    std::shared_ptr<VigiloBaseModel> record = make();
    if (record && objects->GetDictionary(i, &record_archive) && DecodeRecord(*record_archive, record.get()))
      records->push_back(std::move(record));
  }
  return VigiloArchiveListResult::kList;
}

bool VigiloBaseModel::archiveToFile(const std::string& path) {
  return VigiloWriteFileAtomically(path, encodeArchive());
}

bool VigiloBaseModel::unarchiveFromFile(const std::string& path, bool* unreadable_now) {
  std::string text;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(path), kMaxArchiveSize, &text);
  const base::OwnFileAction action = base::OwnFileActionFor(status);
  bool stays = action == base::OwnFileAction::kKeepForLater;
  if (action != base::OwnFileAction::kUse) {
    if (action != base::OwnFileAction::kStartAfresh)
      LOG(ERROR) << "record " << path << " " << base::OwnFileStatusText(status);
    // Out of the way of the next save, which renames a new file into place;
    // where it cannot go, it is never saved over.
    if (action == base::OwnFileAction::kSetAside &&
        !base::ReplaceOwnFileAside(base::FilePath(path), base::FilePath(path + ".bad")))
      stays = true;
    if (unreadable_now)
      *unreadable_now = stays;
    return false;
  }
  if (unreadable_now)
    *unreadable_now = false;
  return decodeArchive(text);
}

bool VigiloWriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    done += static_cast<size_t>(wrote);
  }
  const bool ok = done == bytes.size();
  close(fd);
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
