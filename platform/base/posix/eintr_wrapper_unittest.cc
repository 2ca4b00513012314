#include "base/posix/eintr_wrapper.h"

#include <errno.h>
#include <unistd.h>

#include <type_traits>

#include <gtest/gtest.h>

namespace base {
namespace {

// Stands in for a system call: fails with EINTR |interruptions| times, then
// returns |result|, setting errno to |final_errno| when that is -1.
class FakeCall {
 public:
  FakeCall(int interruptions, int result, int final_errno)
      : interruptions_(interruptions), result_(result), final_errno_(final_errno) {}

  int operator()() {
    ++calls_;
    if (calls_ <= interruptions_) {
      errno = EINTR;
      return -1;
    }
    if (result_ == -1)
      errno = final_errno_;
    return result_;
  }

  int calls() const { return calls_; }

 private:
  const int interruptions_;
  const int result_;
  const int final_errno_;
  int calls_ = 0;
};

struct Case {
  int interruptions;
  int result;
  int final_errno;
};

constexpr Case kCases[] = {
    {0, 7, 0},        // success at once
    {3, 7, 0},        // success after interruptions
    {0, 0, 0},        // 0 is a result, not a failure
    {0, -1, EBADF},   // other errors come back at once
    {2, -1, EAGAIN},  // ... also after interruptions
};

TEST(EintrWrapperTest, HandleEintrRetriesOnlyInterruptedCalls) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.interruptions << " interruptions, result " << c.result);
    FakeCall call(c.interruptions, c.result, c.final_errno);
    errno = 0;
    EXPECT_EQ(c.result, HANDLE_EINTR(call()));
    EXPECT_EQ(c.interruptions + 1, call.calls());
    if (c.result == -1) {
      EXPECT_EQ(c.final_errno, errno);
    }
  }
}

TEST(EintrWrapperTest, IgnoreEintrCallsOnceAndCountsEintrAsSuccess) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.interruptions << " interruptions, result " << c.result);
    FakeCall call(c.interruptions, c.result, c.final_errno);
    errno = 0;
    const int expected = c.interruptions > 0 ? 0 : c.result;
    EXPECT_EQ(expected, IGNORE_EINTR(call()));
    EXPECT_EQ(1, call.calls());
    if (expected == -1) {
      EXPECT_EQ(c.final_errno, errno);
    }
  }
}

// The wrapped expression keeps its own type, and works on a real call.
TEST(EintrWrapperTest, WrapsRealCalls) {
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  auto written = HANDLE_EINTR(::write(fds[1], "abc", 3));
  static_assert(std::is_same<decltype(written), ssize_t>::value,
                "HANDLE_EINTR keeps the call's type");
  EXPECT_EQ(3, written);
  char buffer[4];
  EXPECT_EQ(3, HANDLE_EINTR(::read(fds[0], buffer, sizeof(buffer))));
  EXPECT_EQ(0, IGNORE_EINTR(::close(fds[1])));
  EXPECT_EQ(0, HANDLE_EINTR(::read(fds[0], buffer, sizeof(buffer))));  // end of file
  EXPECT_EQ(0, IGNORE_EINTR(::close(fds[0])));
  errno = 0;
  EXPECT_EQ(-1, HANDLE_EINTR(::read(-1, buffer, sizeof(buffer))));
  EXPECT_EQ(EBADF, errno);
}

}  // namespace
}  // namespace base
