// Runs a libFuzzer target once over saved inputs, without libFuzzer: the
// tests replay every seed and every past finding in any build, GCC's and the
// sanitizers' included.
//
//   <name>_replay CORPUS_FOLDER [FINDINGS_FOLDER]
//
// Each file of each folder (not recursing) goes to LLVMFuzzerTestOneInput in
// name order, after LLVMFuzzerInitialize when the target has one. The corpus
// folder must hold at least one input; the findings folder may be absent. A
// crash, a sanitizer report or a hang of the target fails the run; the
// input's name is printed before it runs, so the failing one is the last
// named.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// The regular files of |folder|, sorted; false when it cannot be read.
bool ListInputs(const std::string& folder, std::vector<std::string>* files) {
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return false;
  while (dirent* entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      files->push_back(path);
  }
  closedir(dir);
  std::sort(files->begin(), files->end());
  return true;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER [FINDINGS_FOLDER]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> inputs;
  if (!ListInputs(argv[1], &inputs)) {
    std::fprintf(stderr, "replay: cannot read the corpus folder %s: %s\n", argv[1],
                 std::strerror(errno));
    return 1;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: the corpus folder %s holds no input\n", argv[1]);
    return 1;
  }
  const size_t seeds = inputs.size();
  if (argc == 3) {
    struct stat status;
    if (stat(argv[2], &status) == 0 && !ListInputs(argv[2], &inputs)) {
      std::fprintf(stderr, "replay: cannot read the findings folder %s: %s\n", argv[2],
                   std::strerror(errno));
      return 1;
    }
  }
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  for (const std::string& path : inputs) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, &bytes)) {
      std::fprintf(stderr, "replay: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    // libFuzzer never passes a null pointer, even for an empty input.
    static const uint8_t kEmpty = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
  }
  std::printf("replayed %zu seeds and %zu past findings\n", seeds, inputs.size() - seeds);
  return 0;
}
