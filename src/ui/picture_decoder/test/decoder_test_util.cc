/*
 * Answers come from Linux's /proc, read afresh at each call, so they are snapshots that may be out
 * of date as soon as they return. StatFields parses a process's stat line for ChildPids, CpuMsOf
 * and IsGone, and WaitFor is the polling loop under BusyChild and WaitForEnd. The two classes hold
 * a process-wide flag and a descriptor for as long as they live.
 */
#include "ui/picture_decoder/test/decoder_test_util.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace ui_test {

namespace {

// The fields of /proc/<pid>/stat after its name: the state first.
bool StatFields(pid_t pid, std::vector<std::string>* fields) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = fopen(path, "re");
  if (!file)
    return false;
  char line[1024];
  const bool read = fgets(line, sizeof(line), file) != nullptr;
  fclose(file);
  // The name may itself hold spaces and brackets, so the last ')' ends it: "12 (a) b) S 1" gives
  // "S", "1". Field 0 here is thus the third of the line.
  const char* end_of_name = read ? strrchr(line, ')') : nullptr;
  if (!end_of_name)
    return false;
  fields->clear();
  // strtok cuts |line| in place and keeps its position in static memory, so two threads must not
  // be in here at once.
  for (char* field = strtok(const_cast<char*>(end_of_name + 1), " \n"); field;
       field = strtok(nullptr, " \n")) {
    fields->push_back(field);
  }
  // Callers index up to 12 without a check of their own.
  return fields->size() > 13;
}

}  // namespace

std::vector<pid_t> ChildPids() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc)
    return children;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    // Names that are no number, such as "self", give 0 and are skipped. A process that ends before
    // its stat is read drops out too.
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    std::vector<std::string> fields;
    if (pid > 0 && StatFields(pid, &fields) && atoi(fields[1].c_str()) == self)
      children.push_back(pid);
  }
  closedir(proc);
  std::sort(children.begin(), children.end());
  return children;
}

int OpenDescriptorCount() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder)
    return -1;
  int count = 0;
  while (dirent* entry = readdir(folder))
    count += entry->d_name[0] != '.';
  closedir(folder);
  return count - 1;  // the folder's own
}

int TaskCount(pid_t pid) {
  char tasks[64];
  snprintf(tasks, sizeof(tasks), "/proc/%d/task", static_cast<int>(pid));
  DIR* folder = opendir(tasks);
  if (!folder)
    return -1;
  int count = 0;
  while (dirent* entry = readdir(folder))
    count += entry->d_name[0] != '.';
  closedir(folder);
  return count;
}

long CpuMsOf(pid_t pid) {
  std::vector<std::string> fields;
  if (!StatFields(pid, &fields))
    return -1;
  // utime and stime, in clock ticks.
  const long ticks = atol(fields[11].c_str()) + atol(fields[12].c_str());
  // At 100 ticks a second, 7 ticks are 70 ms; less than a tick does not show.
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

bool IsGone(pid_t pid) {
  std::vector<std::string> fields;
  if (!StatFields(pid, &fields))
    return true;
  if (fields[0] != "Z" && fields[0] != "X")
    return false;
  // A zombie leader's other threads may still run, its files open.
  char tasks[64];
  snprintf(tasks, sizeof(tasks), "/proc/%d/task", static_cast<int>(pid));
  DIR* folder = opendir(tasks);
  if (!folder)
    return true;
  int count = 0;
  while (dirent* entry = readdir(folder))
    count += entry->d_name[0] != '.';
  closedir(folder);
  // The zombie leader still counts as one task; 0 means it was reaped meanwhile.
  return count <= 1;
}

bool WaitFor(const std::function<bool()>& condition,
             std::chrono::steady_clock::time_point deadline) {
  // The condition is tried before the clock, so it is tried once even when the deadline has
  // already passed.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
    usleep(1000);
  }
  return true;
}

pid_t BusyChild(std::chrono::steady_clock::time_point deadline) {
  std::vector<std::pair<pid_t, long>> at_start;
  for (pid_t pid : ChildPids())
    at_start.push_back({pid, CpuMsOf(pid)});
  pid_t busy = -1;
  WaitFor(
      [&] {
        for (pid_t pid : ChildPids()) {
          long start = 0;
          // A child started since the first look has no entry and counts from 0.
          for (const auto& known : at_start)
            start = known.first == pid ? known.second : start;
          if (CpuMsOf(pid) > start + 100)
            busy = pid;
        }
        return busy > 0;
      },
      deadline);
  return busy;
}

int WaitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = -1;
  // waitpid gives 0 while the child runs. For a pid that is no child it fails, and the wait goes
  // on until the deadline.
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, deadline))
    return -1;
  return status;
}

ScopedSubreaper::ScopedSubreaper() : ok_(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}

ScopedSubreaper::~ScopedSubreaper() {
  // This clears the flag and does not restore an earlier value, so two of these must not overlap.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

MemoryFile::MemoryFile(const QByteArray& bytes) : descriptor_(memfd_create("test", MFD_CLOEXEC)) {
  // A failed or short write leaves -1, which callers must check for. After a full write the file
  // offset stands at the end.
  if (descriptor_ >= 0 && write(descriptor_, bytes.constData(), static_cast<size_t>(bytes.size())) !=
                              bytes.size()) {
    close(descriptor_);
    descriptor_ = -1;
  }
}

MemoryFile::~MemoryFile() {
  if (descriptor_ >= 0)
    close(descriptor_);
}

}  // namespace ui_test
