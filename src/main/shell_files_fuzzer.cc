// libFuzzer target: files the program keeps or is given beside it, as a
// damaged or foreign file would hold them. The first input byte chooses
// the file (its value modulo 3); the rest is its text:
//   0  the crash upload's refusal counts: every report id the file names
//      (at most eight) is counted, refused once more and forgotten, as the
//      report queue does;
//   1  the log upload settings;
//   2  the file transfer's settings.
// The count file lives in a folder the target makes once and removes at
// exit.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/test/fuzz_scratch_folder.h"
#include "base/values.h"
#include "conversation/protocol/bigcdn/transfer_settings.h"
#include "main/crash_upload_tries.h"
#include "main/log_upload_settings.h"

namespace {

const std::string& Folder() {
  return base::test::FuzzScratchFolder("shell_files_fuzzer");
}

void UploadTries(const std::string& text) {
  const std::string path = Folder() + "/crash_upload_tries.json";
  if (base::WriteFile(base::FilePath(path), text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    abort();
  }
  std::vector<std::string> ids;
  std::unique_ptr<base::DictionaryValue> named =
      base::DictionaryValue::From(base::JSONReader::Read(text));
  if (named) {
    for (base::DictionaryValue::Iterator it(*named); !it.IsAtEnd() && ids.size() < 8; it.Advance())
      ids.push_back(it.key());
  }
  if (ids.empty())
    ids.push_back("00112233445566ff");
  CrashUploadTries tries(path);
  for (const std::string& id : ids) {
    const int before = tries.Refusals(id);
    if (before < 0)
      abort();
    tries.RecordRefusal(id, ids);
    if (tries.Refusals(id) < before)
      abort();  // a refusal never lowers the count
  }
  for (const std::string& id : ids) {
    tries.Forget(id, ids);
    if (tries.Refusals(id) != 0)
      abort();
  }
  unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  switch (data[0] % 3) {
    case 0:
      UploadTries(rest);
      break;
    case 1: {
      macvigilo::LogUploadSettings settings;
      if (macvigilo::ParseLogUploadSettings(rest, &settings, &error) &&
          settings.log_upload_host.empty()) {
        abort();
      }
      break;
    }
    case 2: {
      conversation::protocol::TransferSettings settings;
      if (conversation::protocol::ParseTransferSettings(rest, &settings, &error) &&
          settings.bigcdn_port == 0) {
        abort();
      }
      break;
    }
  }
  return 0;
}
