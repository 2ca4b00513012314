// libFuzzer target: a preferences file as a damaged or foreign one would
// hold it, read by JsonPrefStore. A change to what the store reads must be
// saved, and all of it survive a second read unchanged; a file it refuses
// must be found, byte for byte, under the "bad" name, so that nothing of
// it is lost.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/prefs/json_pref_store.h"
#include "base/test/fuzz_scratch_folder.h"
#include "base/values.h"

namespace {

const base::FilePath& File() {
  static const base::FilePath file =
      base::FilePath(base::test::FuzzScratchFolder("json_pref_store_fuzzer")).Append("setting.json");
  return file;
}

std::string Text(const base::DictionaryValue& values) {
  std::string text;
  if (!base::JSONWriter::Write(values, &text))
    abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  static base::MessageLoop loop;
  const base::FilePath bad = File().ReplaceExtension("bad");
  base::DeleteFile(bad, false);
  if (base::WriteFile(File(), reinterpret_cast<const char*>(data), static_cast<int>(size)) !=
      static_cast<int>(size)) {
    abort();
  }

  auto store = base::MakeRefCounted<base::JsonPrefStore>(File());
  const base::PersistentPrefStore::PrefReadError error = store->ReadPrefs();
  if (error != base::PersistentPrefStore::PREF_READ_ERROR_NONE) {
    std::string kept;
    if (!base::ReadFileToString(bad, &kept) ||
        kept != std::string(reinterpret_cast<const char*>(data), size)) {
      __builtin_trap();  // the refused file is gone
    }
    return 0;
  }
  store->SetValue("fuzz.mark", std::make_unique<base::Value>(1),
                  base::WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  const std::string written = Text(*store->GetValues());
  bool saved = false;
  store->CommitPendingWriteAndReply(base::Bind([](bool* out, bool result) { *out = result; }, &saved));
  if (!saved)
    __builtin_trap();  // a change to what the store read was not saved
  store = nullptr;

  auto again = base::MakeRefCounted<base::JsonPrefStore>(File());
  if (again->ReadPrefs() != base::PersistentPrefStore::PREF_READ_ERROR_NONE ||
      Text(*again->GetValues()) != written) {
    __builtin_trap();  // the store's own file did not read back as written
  }
  return 0;
}
