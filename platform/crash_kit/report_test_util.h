// For tests: the main thread's stack of a user report.
//
//   std::vector<uint64_t> frames = crash_kit::test::MainThreadFramesOfReport(json_text);
//   (ThreadFramesOfReport(json_text, tid) for any other thread)
//   crash_kit::ResolveFrames(frames, maps, /*first_is_exact=*/true);

#ifndef CRASH_KIT_REPORT_TEST_UTIL_H_
#define CRASH_KIT_REPORT_TEST_UTIL_H_

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json/json_reader.h"
#include "base/values.h"

namespace crash_kit {
namespace test {

// The frame addresses, innermost first, of thread |id| in the report
// |text|; empty when there is none.
inline std::vector<uint64_t> ThreadFramesOfReport(const std::string& text, pid_t id) {
  std::vector<uint64_t> addresses;
  std::unique_ptr<base::DictionaryValue> report = base::DictionaryValue::From(base::JSONReader::Read(text));
  base::ListValue* threads = nullptr;
  if (!report || !report->GetList("crash.threads", &threads))
    return addresses;
  for (size_t t = 0; t < threads->GetSize(); ++t) {
    base::DictionaryValue* thread = nullptr;
    base::ListValue* frames = nullptr;
    double thread_id = 0;
    if (!threads->GetDictionary(t, &thread) || !thread->GetDouble("thread_id", &thread_id) ||
        static_cast<pid_t>(thread_id) != id || !thread->GetList("backtrace", &frames))
      continue;
    for (size_t f = 0; f < frames->GetSize(); ++f) {
      base::DictionaryValue* frame = nullptr;
      std::string address;
      if (frames->GetDictionary(f, &frame) && frame->GetString("instruction_addr", &address))
        addresses.push_back(strtoull(address.c_str(), nullptr, 16));
    }
  }
  return addresses;
}

// The same for the thread whose id is this process's (its main thread).
inline std::vector<uint64_t> MainThreadFramesOfReport(const std::string& text) {
  return ThreadFramesOfReport(text, getpid());
}

}  // namespace test
}  // namespace crash_kit

#endif  // CRASH_KIT_REPORT_TEST_UTIL_H_
