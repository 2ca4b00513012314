// HIBuffer is the byte buffer of the packet serializers: a writer appends the
// fields of a frame, a reader walks them with a position cursor. Storage comes
// from a pluggable HIBufferPool; the default pool hands out blocks rounded up
// to the next power of two, so appending a packet at a time costs amortised
// constant time per byte and Clear() keeps the block for the next packet.
//
//   HIBuffer out;
//   uint32_t total = htonl(16 + body.size());
//   out.Append(&total, sizeof(total));
//   out.AppendString(body);
//   socket->Send(out.GetData(), out.GetLength());
//
// Sizes are signed 32-bit, as in the frame formats. Every size computation is
// checked: a request that would overflow, or that the pool cannot serve (the
// default pool stops at 2^30 bytes), fails the call, logs an ERROR line and
// leaves the buffer as it was.
//
// Threading: none. A buffer belongs to one thread at a time.

#ifndef COMMON_BUFFER_HI_BUFFER_H_
#define COMMON_BUFFER_HI_BUFFER_H_

#include <cstdint>
#include <string>

// Allocator of HIBuffer storage. Blocks are released through the pool that
// made them.
class HIBufferPool {
 public:
  virtual ~HIBufferPool() = default;

  // Returns a block of at least |size| bytes and writes its real size to
  // |out_size| (when not null), or returns null.
  virtual void* Alloc(int size, int* out_size) = 0;
  // Releases a block from Alloc(); null is allowed.
  virtual void Free(void* block) = 0;
};

// Rounds each request up to the next power of two, at most 2^30 bytes.
// Blocks live on the C heap, so a block from malloc() can be attached to a
// buffer that uses this pool.
class HIDefaultPool final : public HIBufferPool {
 public:
  static constexpr int kMaxBlockSize = 1 << 30;

  void* Alloc(int size, int* out_size) override;
  void Free(void* block) override;
};

class HIBuffer final {
 public:
  HIBuffer();
  // |pool| is not owned and must outlive the buffer.
  explicit HIBuffer(HIBufferPool* pool);
  ~HIBuffer();

  HIBuffer(const HIBuffer&) = delete;
  HIBuffer& operator=(const HIBuffer&) = delete;

  // Makes room for |n| more bytes behind the data (at least one byte is
  // always asked for). False when the size overflows or the pool fails.
  bool Reserve(int n);

  // Copies |n| bytes behind the data. Returns |n|, or -1 on failure.
  int Append(const void* src, int n);
  int AppendString(const std::string& s);
  // Appends the other buffer's bytes when it has any. Returns their count,
  // or -1 on failure.
  int AppendBuffer(const HIBuffer& other);

  // Growing reserves the difference; shortening keeps the storage and the
  // bytes beyond the new length.
  bool SetLength(int n);
  // Reserves |n| bytes and returns where they start, for a caller that
  // writes there itself and then calls AddLength(). Null on failure.
  uint8_t* GetWritePointer(int n);
  // Accounts for bytes written through GetWritePointer(). Refuses a length
  // outside 0..capacity.
  bool AddLength(int n);
  uint8_t* GetEnd() const;

  // Address of byte |pos|; a position beyond the length reserves up to it
  // without changing the length. Null on failure.
  uint8_t* PointerAt(int pos);

  // The read cursor, independent of the length.
  bool SetPosition(int pos);
  bool Skip(int n);
  uint8_t* GetPositionPointer() const;
  int GetRemaining() const { return length_ - position_; }

  uint8_t* GetData() const { return data_; }
  int GetLength() const { return length_; }
  int GetPosition() const { return position_; }
  int GetCapacity() const { return capacity_; }

  // Forgets the contents; the storage stays.
  void Clear();

  // Hands the block to the caller, who frees it through the same pool; the
  // buffer is left empty.
  uint8_t* Detach(int* out_length);
  // Frees the current block and adopts |block| as |n| bytes of data and
  // capacity, position 0. A negative |n| is refused and the caller keeps
  // the block.
  bool Attach(uint8_t* block, int n);

  // Exchanges the contents; each buffer keeps its own pool, so the two
  // pools must be able to free each other's blocks.
  void Swap(HIBuffer& other);

 private:
  HIDefaultPool default_pool_;
  HIBufferPool* pool_;
  uint8_t* data_ = nullptr;
  int position_ = 0;
  int length_ = 0;
  int capacity_ = 0;
};

#endif  // COMMON_BUFFER_HI_BUFFER_H_
