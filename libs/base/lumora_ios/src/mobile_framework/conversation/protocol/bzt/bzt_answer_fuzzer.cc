// libFuzzer target: what the service's transfer servers answer, and the
// validator file a partial download keeps beside it. The first input byte
// chooses the reader (its value modulo 4); the rest is its input:
//   0  a piece upload's answer body: the 16-byte head, then the reply
//      body it announces, checked as the piece task checks them;
//   1  a create-file reply (the upload configuration), and the same bytes
//      as the hex text of its key and file id;
//   2  a download answer: the next byte picks the status (bits 0-1: 200,
//      206, 416 or the byte itself) and whether the request asked from the
//      start of the answer's Content-Range (bit 2); the rest is its header
//      lines, "Name: value" each, every value also read as a Content-Range;
//   3  the validator file of a partial download, read, and when it reads,
//      written back and read again unchanged.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/test/fuzz_scratch_folder.h"
#include "conversation/protocol/bzt/bzt_packages.h"
#include "conversation/protocol/bzt/bzt_resume_validator.h"
#include "google/protobuf/stubs/logging.h"

namespace {

using conversation::protocol::BztHeaderList;
using conversation::protocol::BztResumeValidator;
namespace bzt = lumora::bzt_protocol;

// The folder of the validator files, made once and removed at exit.
const std::string& Folder() {
  return base::test::FuzzScratchFolder("bzt_answer_fuzzer");
}

void PieceAnswer(const std::string& body) {
  bzt::BztPackageHead::Check(body.data(), body.size());
  if (body.size() < bzt::kBztHeadSize)
    return;
  bzt::BztPackageHead head;
  if (!bzt::BztPackageHead::Unpack(body.substr(0, bzt::kBztHeadSize), &head) ||
      body.size() < bzt::kBztHeadSize + uint64_t{head.body_length}) {
    return;
  }
  std::shared_ptr<bzt::BztUploadResponsePackage> reply;
  bzt::BztUploadResponsePackage::Parse(body.substr(bzt::kBztHeadSize, head.body_length), &reply);
}

void UploadConfig(const std::string& reply) {
  std::shared_ptr<bzt::BztGetUploadConfigResponsePackage> config;
  bzt::BztGetUploadConfigResponsePackage::Parse(reply, 0, std::string(), &config);
  if (bzt::HexDecodePairs(reply).size() != (reply.size() + 1) / 2)
    abort();  // one byte per pair of characters
}

void DownloadAnswer(const std::string& input) {
  if (input.empty())
    return;
  const uint8_t flags = static_cast<uint8_t>(input[0]);
  static const int64_t kStatuses[] = {200, 206, 416};
  const int64_t status = (flags & 3) < 3 ? kStatuses[flags & 3] : flags;
  BztHeaderList headers;
  uint64_t offset = 0;
  size_t at = 1;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos)
      end = input.size();
    const std::string line = input.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ')
      value.erase(0, 1);
    headers.emplace_back(line.substr(0, colon), value);
    uint64_t start = 0, last = 0, total = 0;
    if (conversation::protocol::ParseContentRange(value, &start, &last, &total)) {
      if (!(start <= last && last < total))
        abort();
      if (flags & 4)
        offset = start;
    }
  }
  BztResumeValidator validator;
  if (conversation::protocol::ResumeValidatorFromAnswer(status, headers, offset, &validator) &&
      (validator.tag.empty() || validator.tag.size() > BztResumeValidator::kMaxTag ||
       validator.total == 0)) {
    abort();
  }
}

void ValidatorFile(const std::string& text) {
  const base::FilePath partial = base::FilePath(Folder()).Append("partial");
  const base::FilePath path = conversation::protocol::ResumeValidatorPath(partial);
  if (base::WriteFile(path, text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    abort();
  }
  BztResumeValidator read;
  if (conversation::protocol::ReadResumeValidator(partial, &read)) {
    // What reads is what the writer keeps: it must read back the same.
    BztResumeValidator again;
    if (!conversation::protocol::WriteResumeValidator(partial, read) ||
        !conversation::protocol::ReadResumeValidator(partial, &again) || !(again == read)) {
      abort();
    }
  }
  conversation::protocol::RemoveResumeValidator(partial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    google::protobuf::SetLogHandler(nullptr);  // a missing field is no news here
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      PieceAnswer(rest);
      break;
    case 1:
      UploadConfig(rest);
      break;
    case 2:
      DownloadAnswer(rest);
      break;
    case 3:
      ValidatorFile(rest);
      break;
  }
  return 0;
}
