/*
 * Checks the in-memory buffer, a connection's ownership of its buffers and its stored callbacks,
 * and the mapping of socket results to error codes. The buffer tests mostly drain content through
 * one helper and then compare position and total. The ownership test uses a stub that counts
 * destructions in the test's own variable. The callback test runs the stored callbacks through a
 * subclass, so no transfer is needed.
 */
#include "network/network_buffer.h"

#include <memory>
#include <string>

#include "base/bind.h"
#include "gtest/gtest.h"
#include "network/base_connection.h"

namespace network {
namespace {

// Reads from the current position, not from the start, and stops at the first read that yields 0
// bytes. |chunk| must be above 0, or that happens at once and the result is empty.
std::string ReadAll(NetWorkBuffer* buffer, size_t chunk) {
  std::string out;
  std::string piece(chunk, '\0');
  for (;;) {
    // Read() overwrites the length with the count it copied, so the full chunk size is set again
    // each round. "hello world" with chunk 4 gives 4, 4, 3 and then 0.
    size_t n = chunk;
    buffer->Read(&piece[0], &n);
    if (n == 0)
      return out;
    out.append(piece, 0, n);
  }
}

TEST(NetWorkMemoryBufferTest, ReadsInChunksAndCountsTotal) {
  NetWorkMemoryBuffer buffer("hello world");
  EXPECT_TRUE(buffer.IsMemoryBuffer());
  EXPECT_EQ(11u, buffer.GetSize());
  EXPECT_EQ("hello world", ReadAll(&buffer, 4));
  EXPECT_EQ(11u, buffer.GetPosition());
  EXPECT_EQ(11u, buffer.GetTotal());
}

TEST(NetWorkMemoryBufferTest, ZeroLengthAndEndReadsChangeNothing) {
  NetWorkMemoryBuffer buffer("abc");
  char out[8];
  size_t n = 0;
  buffer.Read(out, &n);
  EXPECT_EQ(0u, n);
  EXPECT_EQ(0u, buffer.GetPosition());
  EXPECT_EQ(0u, buffer.GetTotal());

  n = sizeof(out);
  buffer.Read(out, &n);
  ASSERT_EQ(3u, n);
  n = sizeof(out);
  buffer.Read(out, &n);
  EXPECT_EQ(0u, n);
  EXPECT_EQ(3u, buffer.GetPosition());
  EXPECT_EQ(3u, buffer.GetTotal());
}

TEST(NetWorkMemoryBufferTest, PositionMovesBackAfterPartialWrite) {
  NetWorkMemoryBuffer buffer("0123456789");
  char out[6];
  size_t n = sizeof(out);
  buffer.Read(out, &n);
  ASSERT_EQ(6u, n);
  // Only 2 of the 6 bytes went out: the rest is read again.
  buffer.SetPosition(buffer.GetPosition() - 4);
  // Position 6 less 4 is 2, so reading resumes at the digit 2.
  EXPECT_EQ("23456789", ReadAll(&buffer, 3));
  // A position past the end gives 0 bytes, no fault.
  buffer.SetPosition(100);
  n = sizeof(out);
  buffer.Read(out, &n);
  EXPECT_EQ(0u, n);
}

TEST(NetWorkMemoryBufferTest, WriteAppendsAndClearResets) {
  NetWorkMemoryBuffer buffer("");
  EXPECT_EQ(0u, buffer.GetSize());
  EXPECT_EQ("", ReadAll(&buffer, 4));
  EXPECT_TRUE(buffer.Write("ab", 2));
  EXPECT_TRUE(buffer.Write("cd", 2));
  EXPECT_EQ("abcd", buffer.GetContent());
  EXPECT_EQ(4u, buffer.GetTotal());
  EXPECT_EQ("abcd", ReadAll(&buffer, 3));
  // The 4 bytes written and the same 4 read back both count, so the total is 8 while the size
  // stays 4.
  EXPECT_EQ(8u, buffer.GetTotal());

  EXPECT_EQ(0, buffer.Clear());
  EXPECT_EQ(0u, buffer.GetSize());
  EXPECT_EQ(0u, buffer.GetPosition());
  EXPECT_EQ(0u, buffer.GetTotal());
  EXPECT_EQ("", buffer.GetContent());
}

TEST(NetWorkMemoryBufferTest, WeakPointersDieWithTheBuffer) {
  auto buffer = std::make_unique<NetWorkMemoryBuffer>("x");
  base::WeakPtr<NetWorkBuffer> weak = buffer->AsWeakPtr();
  EXPECT_TRUE(weak);
  buffer.reset();
  EXPECT_FALSE(weak);
}

// Counts its own destructions so the tests can see ownership.
class CountingBuffer final : public NetWorkBuffer {
 public:
  explicit CountingBuffer(int* destroyed) : destroyed_(destroyed) {}
  ~CountingBuffer() override { ++*destroyed_; }
  bool IsMemoryBuffer() override { return true; }
  void Read(char*, size_t* length) override { *length = 0; }
  bool Write(const char*, size_t) override { return true; }
  uint64_t GetPosition() override { return 0; }
  void SetPosition(uint64_t) override {}
  uint64_t GetSize() override { return 0; }
  int Clear() override { return 0; }

 private:
  // Not owned. The destructor writes through it, so the counter must outlive the buffer.
  int* destroyed_;
};

TEST(BaseConnectionImplTest, OwnsItsBuffers) {
  int destroyed = 0;
  {
    // The inner block ends the connection's life before the last check, so that the buffers it
    // still holds are counted too.
    BaseConnectionImpl connection;
    EXPECT_EQ(nullptr, connection.GetSendBuffer());
    auto* first = new CountingBuffer(&destroyed);
    connection.SetSendBuffer(first);
    EXPECT_EQ(first, connection.GetSendBuffer());
    // Setting the same buffer again must not delete it.
    connection.SetSendBuffer(first);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(first, connection.GetSendBuffer());

    connection.SetSendBuffer(new CountingBuffer(&destroyed));
    EXPECT_EQ(1, destroyed);
    connection.SetReceiveBuffer(new CountingBuffer(&destroyed));
    connection.SetReceiveBuffer(new CountingBuffer(&destroyed));
    EXPECT_EQ(2, destroyed);
  }
  // Two buffers went when they were replaced, and the last send and receive buffers went with the
  // connection: 2 + 2 = 4.
  EXPECT_EQ(4, destroyed);
}

TEST(BaseConnectionImplTest, StoresTimeoutAndCallbacks) {
  class Probe final : public BaseConnectionImpl {
   public:
    // Runs the stored callbacks directly, so all three must be set first. The four numbers add up
    // to 10, which the test compares to see that each argument arrived.
    void Fire() {
      completion_callback_.Run(PROTOCOL_ERROR_TIMEOUT);
      progress_callback_.Run(this, 1, 2, 3, 4);
      last_abort = transfer_info_callback_.Run();
    }
    bool last_abort = false;
  };
  Probe connection;
  EXPECT_EQ(0u, connection.io_timeout_ms());
  connection.SetIOTimeout(20000);
  EXPECT_EQ(20000u, connection.io_timeout_ms());

  // The callbacks keep raw pointers to these locals, which must therefore be alive whenever Fire()
  // runs.
  int code = -1;
  int64_t progress_sum = 0;
  BaseConnection* seen = nullptr;
  connection.SetCompletionCallback(
      base::Bind([](int* out, ProtocolErrorCode c) { *out = c; }, &code));
  connection.SetProgressCallback(base::Bind(
      [](int64_t* sum, BaseConnection** who, BaseConnection* c, int64_t a, int64_t b,
         int64_t d, int64_t e) {
        *sum = a + b + d + e;
        *who = c;
      },
      &progress_sum, &seen));
  connection.SetTransferInfoCallback(base::Bind([] { return true; }));
  connection.Fire();
  EXPECT_EQ(PROTOCOL_ERROR_TIMEOUT, code);
  EXPECT_EQ(10, progress_sum);
  EXPECT_EQ(&connection, seen);
  EXPECT_TRUE(connection.last_abort);
}

TEST(ProtocolErrorCodeTest, TcpSocketFailuresMapAboveSixThousand) {
  // The three cases fit 6000 minus the socket result: 6000 - 0, 6000 + 7 and 6000 + 101.
  EXPECT_EQ(6000, TcpSocketErrorCode(0));     // peer closed
  EXPECT_EQ(6007, TcpSocketErrorCode(-7));    // time-out
  EXPECT_EQ(6101, TcpSocketErrorCode(-101));  // reset
  EXPECT_TRUE(IsTcpSocketError(TcpSocketErrorCode(-101)));
  EXPECT_FALSE(IsTcpSocketError(PROTOCOL_ERROR_OTHER));
}

}  // namespace
}  // namespace network
