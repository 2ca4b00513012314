#include "base/prefs/json_pref_store.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/bind_helpers.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_piece.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "base/values.h"

namespace base {

namespace {

constexpr char kBadExtension[] = "bad";
// A failed write is tried again after 2, 4, 8, 16 and 32 s.
constexpr TimeDelta kFirstRetryDelay = TimeDelta::FromSeconds(2);
constexpr int kMaxRetries = 5;

bool IsUnwritable(const Value& value) {
  return value.is_double() && !std::isfinite(value.GetDouble());
}

// |path| names the file in the WARNING lines; null: no lines.
void DropUnwritableValues(const FilePath* path, const std::string& key, Value* value);

void DropUnwritableFromDictionary(const FilePath* path, const std::string& prefix,
                                  DictionaryValue* dict) {
  std::vector<std::string> to_remove;
  for (const auto& entry : *dict) {
    const std::string key = prefix.empty() ? entry.first : prefix + "." + entry.first;
    if (IsUnwritable(*entry.second)) {
      LOG_IF(WARNING, path) << "preference \"" << key << "\" in " << path->value() << " holds "
                            << entry.second->GetDouble()
                            << ", which JSON cannot hold; it is dropped";
      to_remove.push_back(entry.first);
    } else {
      // An object left empty goes too, as when a value is removed.
      DictionaryValue* child = nullptr;
      const bool was_full_object = entry.second->GetAsDictionary(&child) && !child->empty();
      DropUnwritableValues(path, key, entry.second.get());
      if (was_full_object && child->empty())
        to_remove.push_back(entry.first);
    }
  }
  for (const std::string& key : to_remove)
    dict->RemoveWithoutPathExpansion(key, nullptr);
}

void DropUnwritableFromList(const FilePath* path, const std::string& key, ListValue* list) {
  for (size_t index = list->GetSize(); index-- > 0;) {
    Value* element = nullptr;
    list->Get(index, &element);
    if (IsUnwritable(*element)) {
      LOG_IF(WARNING, path) << "preference \"" << key << "\" in " << path->value() << " holds "
                            << element->GetDouble() << " at index " << index
                            << ", which JSON cannot hold; it is dropped";
      list->Remove(index, nullptr);
    } else {
      DropUnwritableValues(path, key, element);
    }
  }
}

// Removes from |value| (the preference at |key|) every number JSONWriter
// refuses, naming each in a WARNING line.
void DropUnwritableValues(const FilePath* path, const std::string& key, Value* value) {
  DictionaryValue* dict = nullptr;
  ListValue* list = nullptr;
  if (value->GetAsDictionary(&dict))
    DropUnwritableFromDictionary(path, key, dict);
  else if (value->GetAsList(&list))
    DropUnwritableFromList(path, key, list);
}

void LogWriteAtTheEnd(const FilePath& path, bool written) {
  LOG_IF(ERROR, !written) << "cannot save preferences to " << path.value()
                          << " as the store closes; the latest changes are lost";
}

// Set-aside copies kept beside the file ("setting.bad", "setting-2.bad",
// ...), so that damage at every start cannot fill the disk with them: past
// them, the newest damage takes the last one's place.
constexpr int kMaxSetAsideCopies = 8;

// The size of |value| as the file would hold it, its unwritable numbers
// left out as the write leaves them; false when it has no JSON form even
// so.
bool SizeAsJson(const Value& value, size_t* size) {
  std::string json;
  if (!JSONWriter::Write(value, &json)) {
    std::unique_ptr<Value> writable = value.CreateDeepCopy();
    DropUnwritableValues(nullptr, std::string(), writable.get());
    if (!JSONWriter::Write(*writable, &json))
      return false;
  }
  *size = json.size();
  return true;
}

// The bytes of |value| in the file; an unwritable number takes none.
size_t JsonLength(const Value& value) {
  size_t size = 0;
  return SizeAsJson(value, &size) ? size : 0;
}

// The bytes of one name of an object in the file, with its quotes.
size_t NameLength(StringPiece name) {
  return JsonLength(Value(name));
}

// The bytes an object's member takes: its name, the colon, its value.
size_t MemberLength(StringPiece name, size_t value_length) {
  return NameLength(name) + 1 + value_length;
}

// How much the file grows (a negative number: shrinks) when |path| is set
// to a value of |value_length| bytes in |dict|, as DictionaryValue::Set
// does it: objects made on the way for the parts that are missing (or not
// objects), the value in place of the one there.
int64_t GrowthOfSet(const DictionaryValue& dict, StringPiece path, size_t value_length) {
  const size_t dot = path.find('.');
  const StringPiece name = dot == StringPiece::npos ? path : path.substr(0, dot);
  const Value* existing = nullptr;
  const bool there = dict.GetWithoutPathExpansion(name, &existing);
  if (dot != StringPiece::npos) {
    const StringPiece rest = path.substr(dot + 1);
    const DictionaryValue* child = nullptr;
    if (there && existing->GetAsDictionary(&child))
      return GrowthOfSet(*child, rest, value_length);
    // Made anew, one object per part: {"part":{...value...}}.
    size_t made = value_length;
    for (StringPiece left = rest;;) {
      const size_t last = left.rfind('.');
      made = 2 + MemberLength(last == StringPiece::npos ? left : left.substr(last + 1), made);
      if (last == StringPiece::npos)
        break;
      left = left.substr(0, last);
    }
    value_length = made;
  }
  if (there)
    return static_cast<int64_t>(value_length) - static_cast<int64_t>(JsonLength(*existing));
  return static_cast<int64_t>(MemberLength(name, value_length) + (dict.empty() ? 0 : 1));
}

// How much the file shrinks when DictionaryValue::RemovePath removes
// |path| from |dict|, the objects it leaves empty going with it; false
// when there is nothing to remove. |*emptied| says |dict| is left empty.
bool ShrinkOfRemoval(const DictionaryValue& dict, StringPiece path, size_t* shrink, bool* emptied) {
  const size_t dot = path.find('.');
  const StringPiece name = dot == StringPiece::npos ? path : path.substr(0, dot);
  const Value* existing = nullptr;
  if (!dict.GetWithoutPathExpansion(name, &existing))
    return false;
  const size_t separator = dict.size() > 1 ? 1 : 0;
  if (dot == StringPiece::npos) {
    *shrink = MemberLength(name, JsonLength(*existing)) + separator;
    *emptied = dict.size() == 1;
    return true;
  }
  const DictionaryValue* child = nullptr;
  bool child_emptied = false;
  if (!existing->GetAsDictionary(&child) ||
      !ShrinkOfRemoval(*child, path.substr(dot + 1), shrink, &child_emptied)) {
    return false;
  }
  *emptied = false;
  if (child_emptied) {
    // The emptied object goes too: {} and its member.
    *shrink += MemberLength(name, 2) + separator;
    *emptied = dict.size() == 1;
  }
  return true;
}

}  // namespace

JsonPrefStore::JsonPrefStore(const FilePath& pref_filename)
    : JsonPrefStore(pref_filename, nullptr) {}

JsonPrefStore::JsonPrefStore(const FilePath& pref_filename,
                             scoped_refptr<SequencedTaskRunner> file_task_runner)
    : path_(pref_filename),
      file_task_runner_(file_task_runner),
      writer_(pref_filename, std::move(file_task_runner)),
      prefs_(std::make_unique<DictionaryValue>()) {
  writer_.set_write_callback(Bind(&JsonPrefStore::OnWritten, weak_factory_.GetWeakPtr()));
}

JsonPrefStore::~JsonPrefStore() {
  // No retry can follow now: only the log hears how the last write went.
  weak_factory_.InvalidateWeakPtrs();
  retry_timer_.Stop();
  reread_timer_.Stop();
  // The last chance to keep this run's changes: the file is read once more
  // whatever the pacing says.
  if (unread_ && !changed_keys_.empty())
    ReadAgain(/*paced=*/false);
  // A write handed to the file thread asks for no reply: this thread's loop
  // may end before a reply could run, and the reply would be lost with it.
  // The writer logs a failure there itself.
  writer_.set_write_callback(ImportantFileWriter::WriteCallback());
  const bool written_elsewhere =
      file_task_runner_ && !file_task_runner_->RunsTasksOnCurrentThread();
  WritePending(written_elsewhere ? ImportantFileWriter::WriteCallback()
                                 : Bind(&LogWriteAtTheEnd, path_));
}

void JsonPrefStore::AddObserver(PrefStore::Observer* observer) {
  observers_.AddObserver(observer);
}

void JsonPrefStore::RemoveObserver(PrefStore::Observer* observer) {
  observers_.RemoveObserver(observer);
}

bool JsonPrefStore::HasObservers() const {
  // A walk skips the slots that removals during a notice have emptied.
  return observers_.begin() != observers_.end();
}

bool JsonPrefStore::IsInitializationComplete() const {
  return initialized_;
}

bool JsonPrefStore::GetValue(const std::string& key, const Value** result) const {
  const Value* value = nullptr;
  if (!prefs_->Get(key, &value))
    return false;
  if (result)
    *result = value;
  return true;
}

std::unique_ptr<DictionaryValue> JsonPrefStore::GetValues() const {
  return prefs_->CreateDeepCopy();
}

void JsonPrefStore::SetValue(const std::string& key, std::unique_ptr<Value> value,
                             uint32_t flags) {
  if (StoreIfChanged(key, std::move(value))) {
    NoteChange(key);
    NotifyValueChanged(key);
    ScheduleWrite();
  }
}

void JsonPrefStore::SetValueSilently(const std::string& key, std::unique_ptr<Value> value,
                                     uint32_t flags) {
  if (StoreIfChanged(key, std::move(value))) {
    NoteChange(key);
    ScheduleWrite();
  }
}

void JsonPrefStore::RemoveValue(const std::string& key, uint32_t flags) {
  size_t shrink = 0;
  bool emptied = false;
  if (ShrinkOfRemoval(*prefs_, key, &shrink, &emptied))
    measured_size_ = measured_size_ >= shrink + 2 ? measured_size_ - shrink : 2;
  const bool removed = prefs_->RemovePath(key, nullptr);
  if (removed)
    NotifyValueChanged(key);
  // Where the file is not read yet, it may hold the value: it goes from
  // there too.
  if (removed || unread_) {
    NoteChange(key);
    ScheduleWrite();
  }
}

bool JsonPrefStore::GetMutableValue(const std::string& key, Value** result) {
  return prefs_->Get(key, result);
}

void JsonPrefStore::ReportValueChanged(const std::string& key, uint32_t flags) {
  // Changed in place: nothing tells how much it grew but a measure.
  size_t size = 0;
  if (SizeAsJson(*prefs_, &size)) {
    measured_size_ = size;
    LOG_IF(WARNING, size > max_file_size_)
        << "preference \"" << key << "\" in " << path_.value() << " takes the file to " << size
        << " bytes, more than the " << max_file_size_
        << " its reader takes; it is kept in memory, not saved";
  }
  NoteChange(key);
  NotifyValueChanged(key);
  ScheduleWrite();
}

bool JsonPrefStore::ReadOnly() const {
  return read_only_;
}

PersistentPrefStore::PrefReadError JsonPrefStore::GetReadError() const {
  return read_error_;
}

PersistentPrefStore::PrefReadError JsonPrefStore::ReadPrefs() {
  prefs_ = std::make_unique<DictionaryValue>();
  read_only_ = false;
  unsaved_ = false;
  retries_ = 0;
  retry_timer_.Stop();
  measured_size_ = 2;  // "{}"
  over_bound_ = false;
  unread_ = false;
  changed_keys_.clear();
  reread_timer_.Stop();
  read_error_ = ReadFile();
  initialized_ = true;
  for (PrefStore::Observer& observer : observers_)
    observer.OnInitializationCompleted(true);
  return read_error_;
}

void JsonPrefStore::CommitPendingWrite(const Closure& done_callback) {
  WritePending(ImportantFileWriter::WriteCallback());
  if (done_callback.is_null())
    return;
  // The writing runner is sequenced: a no-op queued behind the write
  // replies once the write is done.
  const auto& runner = writer_.task_runner();
  if (runner && !runner->RunsTasksOnCurrentThread() &&
      ThreadTaskRunnerHandle::IsSet() &&
      runner->PostTaskAndReply(FROM_HERE, Bind([] {}), done_callback)) {
    return;
  }
  done_callback.Run();
}

void JsonPrefStore::CommitPendingWriteAndReply(const Callback<void(bool written)>& reply) {
  if (unread_ && !changed_keys_.empty())
    ReadAgain(/*paced=*/true);
  if (read_only_) {
    reply.Run(false);
    return;
  }
  if (!WritePending(reply))
    reply.Run(!unsaved_);
}

bool JsonPrefStore::SerializeData(std::string* output) {
  over_bound_ = false;
  if (!JSONWriter::Write(*prefs_, output)) {
    DropUnwritableValues(&path_, std::string(), prefs_.get());
    if (!JSONWriter::Write(*prefs_, output)) {
      LOG(ERROR) << "preferences for " << path_.value() << " cannot be written as JSON";
      return false;
    }
  }
  measured_size_ = output->size();
  if (output->size() <= max_file_size_)
    return true;
  // The reader would set such a file aside: the old one stays instead.
  over_bound_ = true;
  LOG(WARNING) << "preferences for " << path_.value() << " take " << output->size()
               << " bytes, more than the " << max_file_size_
               << " its reader takes; the file is kept as it was";
  output->clear();
  return false;
}

PersistentPrefStore::PrefReadError JsonPrefStore::ReadFile() {
  if (path_.empty()) {
    read_only_ = true;
    return PREF_READ_ERROR_FILE_NOT_SPECIFIED;
  }

  std::string contents;
  const OwnFileStatus status = ReadOwnFile(path_, max_file_size_, &contents);
  const int read_error = errno;
  const OwnFileAction action = OwnFileActionFor(status);
  if (action == OwnFileAction::kStartAfresh)
    return PREF_READ_ERROR_NO_FILE;
  // A directory there may hold anything: kept, as a file that cannot be
  // read now is.
  const bool directory = status == OwnFileStatus::kNotRegular && DirectoryExists(path_);
  if (action == OwnFileAction::kKeepForLater || directory) {
    const int error = directory ? EISDIR : read_error;
    read_only_ = true;
    if (directory) {
      LOG(ERROR) << "cannot read preferences file " << path_.value() << " now: "
                 << std::strerror(error) << "; its settings are not used or changed";
      return PREF_READ_ERROR_FILE_OTHER;
    }
    LOG(ERROR) << "cannot read preferences file " << path_.value() << " now: "
               << std::strerror(error)
               << "; it is kept as it is, and read again before the next save";
    unread_ = true;
    reread_pacer_.Tried(TimeTicks::Now());
    return PREF_READ_ERROR_FILE_OTHER;
  }

  int error_code = 0;
  std::string error_message;
  std::unique_ptr<Value> value;
  if (status == OwnFileStatus::kOk)
    value = JSONReader::ReadAndReturnError(contents, JSON_PARSE_RFC, &error_code, &error_message);
  PrefReadError result;
  if (status == OwnFileStatus::kNeverReadable) {
    // Another user's file (a run under sudo), or a mode that denies its
    // owner: it never reads, so it is set aside as a damaged file is.
    LOG(ERROR) << "cannot read preferences file " << path_.value() << ": "
               << std::strerror(read_error) << "; set aside";
    result = (read_error == EACCES || read_error == EPERM) ? PREF_READ_ERROR_ACCESS_DENIED
                                                          : PREF_READ_ERROR_FILE_OTHER;
  } else if (status != OwnFileStatus::kOk) {
    // A FIFO or a link to a device there, or far more than preferences
    // hold: damaged, and set aside as a file that is no JSON.
    LOG(ERROR) << "preferences file " << path_.value() << " " << OwnFileStatusText(status);
    result = PREF_READ_ERROR_FILE_OTHER;
  } else if (!value) {
    LOG(ERROR) << "preferences file " << path_.value() << " is not valid JSON ("
               << error_message << ")";
    result = PREF_READ_ERROR_JSON_PARSE;
  } else if (!value->is_dict()) {
    LOG(ERROR) << "preferences file " << path_.value() << " holds JSON of type "
               << Value::GetTypeName(value->type()) << ", not an object";
    result = PREF_READ_ERROR_JSON_TYPE;
  } else {
    prefs_ = DictionaryValue::From(std::move(value));
    SizeAsJson(*prefs_, &measured_size_);
    return PREF_READ_ERROR_NONE;
  }

  bool earlier_copies = false;
  if (!MoveAsideBadFile(&earlier_copies)) {
    // Writing now would destroy the only copy of the damaged file.
    read_only_ = true;
    return result;
  }
  if (result == PREF_READ_ERROR_JSON_PARSE && earlier_copies)
    result = PREF_READ_ERROR_JSON_REPEAT;
  return result;
}

bool JsonPrefStore::MoveAsideBadFile(bool* earlier_copies) {
  FilePath first = path_.ReplaceExtension(kBadExtension);
  if (first == path_)
    first = path_.AddExtension(kBadExtension);  // The file itself ends in ".bad".
  *earlier_copies = false;
  for (int copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
    const FilePath bad =
        copy == 1 ? first : first.InsertBeforeExtension("-" + std::to_string(copy));
    if (SetOwnFileAside(path_, bad)) {
      LOG(WARNING) << "preferences file moved to " << bad.value()
                   << "; starting with empty preferences";
      return true;
    }
    if (errno != EEXIST) {
      LOG(ERROR) << "cannot move preferences file " << path_.value() << " to "
                 << bad.value() << ": " << std::strerror(errno)
                 << "; the store will not write";
      return false;
    }
    // An earlier copy, kept: the user may still want what it holds.
    *earlier_copies = true;
  }
  // Every name is taken: the newest damage takes the last copy's place, so
  // that the earlier ones stay and the store still saves the user's changes
  // (read-only, every later change would be lost at each start).
  const FilePath last = first.InsertBeforeExtension("-" + std::to_string(kMaxSetAsideCopies));
  if (!Move(path_, last)) {
    LOG(ERROR) << "cannot move preferences file " << path_.value() << " to "
               << last.value() << "; the store will not write";
    return false;
  }
  LOG(WARNING) << "preferences file moved to " << last.value() << " in place of the copy there ("
               << kMaxSetAsideCopies - 1 << " earlier ones are kept); starting with empty preferences";
  return true;
}

bool JsonPrefStore::StoreIfChanged(const std::string& key, std::unique_ptr<Value> value) {
  DCHECK(value);
  if (!value)
    return false;
  const Value* old_value = nullptr;
  if (prefs_->Get(key, &old_value) && value->Equals(old_value))
    return false;
  if (!FitsTheFile(key, *value))
    return false;
  prefs_->Set(key, std::move(value));
  return true;
}

bool JsonPrefStore::FitsTheFile(const std::string& key, const Value& value) {
  const int64_t growth = GrowthOfSet(*prefs_, key, JsonLength(value));
  const int64_t size = static_cast<int64_t>(measured_size_) + growth;
  if (size <= static_cast<int64_t>(max_file_size_)) {
    measured_size_ = static_cast<size_t>(std::max<int64_t>(size, 2));
    return true;
  }
  LOG(WARNING) << "preference \"" << key << "\" in " << path_.value()
               << " is not changed: the file would take " << size << " bytes, more than the "
               << max_file_size_ << " its reader takes";
  return false;
}

void JsonPrefStore::ScheduleWrite() {
  if (unread_) {
    // Read again first, paced: from a task, so that a burst of changes
    // reads it once.
    if (!ThreadTaskRunnerHandle::IsSet()) {
      ReadAgain(/*paced=*/true);
    } else if (!reread_timer_.IsRunning()) {
      const TimeDelta wait = std::max(TimeDelta(), reread_pacer_.NextTry() - TimeTicks::Now());
      reread_timer_.Start(FROM_HERE, wait,
                          Bind(IgnoreResult(&JsonPrefStore::ReadAgain), Unretained(this), true));
    }
    return;
  }
  if (read_only_)
    return;
  // A change after the retries gave up starts a new round of them.
  if (unsaved_ && !retry_timer_.IsRunning())
    retries_ = 0;
  writer_.ScheduleWrite(this);
}

bool JsonPrefStore::WritePending(const ImportantFileWriter::WriteCallback& on_written) {
  if (unread_ && !changed_keys_.empty())
    ReadAgain(/*paced=*/true);
  if (read_only_ || (!writer_.HasPendingWrite() && !unsaved_))
    return false;
  if (!writer_.HasPendingWrite())
    writer_.ScheduleWrite(this);
  writer_.DoScheduledWrite(on_written);
  return true;
}

void JsonPrefStore::OnWritten(bool written) {
  if (written) {
    LOG_IF(INFO, unsaved_) << "preferences saved to " << path_.value() << " again";
    unsaved_ = false;
    retries_ = 0;
    retry_timer_.Stop();
    return;
  }
  unsaved_ = true;
  // Too large to write: said so; a later change may make it fit.
  if (over_bound_)
    return;
  if (retries_ >= kMaxRetries || !ThreadTaskRunnerHandle::IsSet()) {
    LOG(ERROR) << "cannot save preferences to " << path_.value()
               << "; they are kept in memory and written with the next change or commit";
    return;
  }
  const TimeDelta delay = kFirstRetryDelay * (int64_t{1} << retries_);
  ++retries_;
  LOG(ERROR) << "cannot save preferences to " << path_.value() << "; trying again in "
             << delay.InSeconds() << " s";
  retry_timer_.Start(FROM_HERE, delay, Bind(&JsonPrefStore::RetryWrite, Unretained(this)));
}

void JsonPrefStore::RetryWrite() {
  WritePending(ImportantFileWriter::WriteCallback());
}

void JsonPrefStore::NoteChange(const std::string& key) {
  if (unread_)
    changed_keys_.insert(key);
}

bool JsonPrefStore::ReadAgain(bool paced) {
  if (!unread_)
    return true;
  if (paced && !reread_pacer_.MayTryNow(TimeTicks::Now()))
    return false;
  reread_pacer_.Tried(TimeTicks::Now());
  std::unique_ptr<DictionaryValue> run = std::move(prefs_);
  const size_t run_size = measured_size_;
  prefs_ = std::make_unique<DictionaryValue>();
  measured_size_ = 2;
  read_only_ = false;
  unread_ = false;
  const PrefReadError error = ReadFile();
  if (unread_) {
    // Still not: this run's values stay in memory, the file as it is.
    prefs_ = std::move(run);
    measured_size_ = run_size;
    return false;
  }
  read_error_ = error;
  // The file's values, with this run's changes on top of them: a value
  // set in the run replaces the file's, one removed goes from it. A path
  // comes before the paths inside it, which then agree with what the run
  // holds.
  std::unique_ptr<DictionaryValue> before = prefs_->CreateDeepCopy();
  for (const std::string& key : changed_keys_) {
    const Value* value = nullptr;
    if (run->Get(key, &value))
      prefs_->Set(key, value->CreateDeepCopy());
    else
      prefs_->RemovePath(key, nullptr);
  }
  changed_keys_.clear();
  SizeAsJson(*prefs_, &measured_size_);
  LOG(INFO) << "preferences file " << path_.value()
            << " read again; this run's changes are kept with its values";
  // Observers hear of every value that is not what the run showed them.
  for (const auto& entry : *prefs_) {
    const Value* shown = nullptr;
    if (!run->GetWithoutPathExpansion(entry.first, &shown) || !shown->Equals(entry.second.get()))
      NotifyValueChanged(entry.first);
  }
  for (const auto& entry : *run) {
    if (!prefs_->GetWithoutPathExpansion(entry.first, nullptr))
      NotifyValueChanged(entry.first);
  }
  if (!read_only_ && !before->Equals(prefs_.get()))
    writer_.ScheduleWrite(this);
  return !read_only_;
}

void JsonPrefStore::NotifyValueChanged(const std::string& key) {
  for (PrefStore::Observer& observer : observers_)
    observer.OnPrefValueChanged(key);
}

}  // namespace base
