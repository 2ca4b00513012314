// The environment every test entry of an ASan build gets (cmake/LumoraTest.cmake)
// keeps the leak check at exit working when a library loaded with dlopen
// has thread-local storage. GCC 12's runtime intercepts __tls_get_addr and
// takes a block that starts 16 bytes into a page for one carrying the
// header of a glibc older than 2.25: it reads an address and a length from
// the 16 bytes before it (here the allocator's own chunk header) and the
// leak check later scans that range and dies ("Tracer caught signal 11").
// The GL driver's threads made such blocks now and then.

#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/peer_process.h"
#include "gtest/gtest.h"

namespace {

constexpr char kChildVariable[] = "LUMORA_DYNAMIC_TLS_CHILD";
constexpr size_t kBlockSize = 40;  // the library's block
constexpr uintptr_t kPage = 4096;
constexpr int kTries = 20;

using BlockOfThisThread = void* (*)();

// On a thread of its own (the loader gives a thread its block of a library
// once): holds blocks of the library's block size, one after another as the
// allocator hands out a fresh run of a size class, until the next one would
// start 16 bytes into a page, and then asks for the thread's block. True
// when the block landed there; that thread then stays until the process
// ends, so that the leak check at exit finds the block in its list.
bool PlaceABlockSixteenBytesIntoAPage(BlockOfThisThread block_of_this_thread) {
  std::mutex mutex;
  std::condition_variable changed;
  int outcome = 0;  // 1 placed, 2 missed
  std::thread([&] {
    std::vector<void*> held;
    held.reserve(100000);  // one allocation of another size class
    held.push_back(malloc(kBlockSize));
    held.push_back(malloc(kBlockSize));
    const uintptr_t stride = reinterpret_cast<uintptr_t>(held[1]) - reinterpret_cast<uintptr_t>(held[0]);
    while (held.size() < held.capacity() && (reinterpret_cast<uintptr_t>(held.back()) + stride) % kPage != 16)
      held.push_back(malloc(kBlockSize));
    const bool placed = reinterpret_cast<uintptr_t>(block_of_this_thread()) % kPage == 16;
    for (void* block : held)
      free(block);
    {
      // Told under the lock: the waiter's variables go once it returns.
      std::lock_guard<std::mutex> lock(mutex);
      outcome = placed ? 1 : 2;
      changed.notify_one();
    }
    if (!placed)
      return;
    for (;;)
      pause();
  }).detach();
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return outcome != 0; });
  return outcome == 1;
}

TEST(LeakCheckEnvironmentTest, ADynamicTlsBlockSixteenBytesIntoAPageLeavesTheLeakCheckWhole) {
  if (getenv(kChildVariable)) {
    void* library = dlopen(LUMORA_DYNAMIC_TLS_TEST_LIBRARY, RTLD_NOW);
    ASSERT_TRUE(library) << dlerror();
    auto block_of_this_thread =
        reinterpret_cast<BlockOfThisThread>(dlsym(library, "dynamic_tls_test_block_of_this_thread"));
    ASSERT_TRUE(block_of_this_thread);
    bool placed = false;
    for (int i = 0; i < kTries && !placed; ++i)
      placed = PlaceABlockSixteenBytesIntoAPage(block_of_this_thread);
    printf("PLACED %d\n", placed ? 1 : 0);
    fflush(stdout);
    return;  // the leak check runs as this process exits
  }

  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::test::ChildProcess child;
  ASSERT_TRUE(base::test::RunThisBinaryInAChild("LeakCheckEnvironmentTest.*", kChildVariable,
                                                dir.GetPath().Append("child.log").value(), &child))
      << "the child did not end: " << child.ExitDescription();
  std::string output;
  ASSERT_TRUE(base::ReadFileToString(dir.GetPath().Append("child.log"), &output));
  EXPECT_EQ("exited with status 0", child.ExitDescription()) << output;
  EXPECT_EQ(std::string::npos, output.find("LeakSanitizer has encountered a fatal error")) << output;
#if defined(LUMORA_ASAN)
  // Where the block lands matters only to the sanitizer's runtime.
  EXPECT_NE(std::string::npos, output.find("PLACED 1")) << "no block was placed: " << output;
#else
  EXPECT_NE(std::string::npos, output.find("PLACED ")) << output;
#endif
}

}  // namespace
