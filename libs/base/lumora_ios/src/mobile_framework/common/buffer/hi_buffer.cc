/*
 * Keeps appended bytes in a block obtained from a pool, with a read cursor beside them. Calls that
 * need room go through Reserve(), which measures from the length and may replace the block, so
 * pointers handed out earlier hold only until the next call that reserves. Direct writing takes
 * GetWritePointer() followed by AddLength().
 */
#include "common/buffer/hi_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/logging.h"

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

// a + b when it fits in an int; false otherwise (b may be negative).
bool CheckedAdd(int a, int b, int* sum) {
  // The builtin reports overflow as true and stores the wrapped sum even then, so callers pass a
  // temporary and commit it only on success.
  return !__builtin_add_overflow(a, b, sum);
}

}  // namespace

void* HIDefaultPool::Alloc(int size, int* out_size) {
  // Tested before the loop because doubling beyond 2^30 would overflow an int. A size of 300
  // yields 512; 0 or less yields 1.
  if (size > kMaxBlockSize)
    return nullptr;
  int block_size = 1;
  while (block_size < size)
    block_size <<= 1;
  void* block = std::malloc(static_cast<size_t>(block_size));
  if (!block)
    return nullptr;
  if (out_size)
    *out_size = block_size;
  return block;
}

void HIDefaultPool::Free(void* block) {
  std::free(block);
}

// |pool_| points into this very object, which a memberwise copy would get wrong.
HIBuffer::HIBuffer() : pool_(&default_pool_) {}

HIBuffer::HIBuffer(HIBufferPool* pool) : pool_(pool ? pool : &default_pool_) {}

HIBuffer::~HIBuffer() {
  pool_->Free(data_);
  data_ = nullptr;
  position_ = length_ = capacity_ = 0;
}

bool HIBuffer::Reserve(int n) {
  // Asking for at least one byte gives even GetWritePointer(0) on an empty buffer a block to point
  // at.
  if (n <= 0)
    n = 1;
  int need = 0;
  if (!CheckedAdd(length_, n, &need)) {
    LOG(ERROR) << "HIBuffer: size overflow, length " << length_ << " + " << n;
    return false;
  }
  if (capacity_ >= need)
    return true;

  // A pool that does not report a size gave exactly what was asked for.
  int block_size = need;
  auto* block = static_cast<uint8_t*>(pool_->Alloc(need, &block_size));
  // A block smaller than requested counts as a failure and goes back to the pool. The old block
  // has not been touched yet.
  if (!block || block_size < need) {
    pool_->Free(block);
    LOG(ERROR) << "HIBuffer: allocation of " << need << " bytes failed";
    return false;
  }
  // The old block is freed only after the copy. Just |length_| bytes move, so data written behind
  // the length must be accounted for with AddLength() before anything reserves again.
  if (data_) {
    if (length_ > 0)
      std::memcpy(block, data_, static_cast<size_t>(length_));
    pool_->Free(data_);
  }
  data_ = block;
  capacity_ = block_size;
  return true;
}

int HIBuffer::Append(const void* src, int n) {
  if (n < 0 || (n > 0 && !src)) {
    LOG(ERROR) << "HIBuffer: bad append of " << n << " bytes";
    return -1;
  }
  if (!Reserve(n))
    return -1;
  if (n > 0) {
    std::memcpy(data_ + length_, src, static_cast<size_t>(n));
    length_ += n;
  }
  return n;
}

int HIBuffer::AppendString(const std::string& s) {
  // Checked before the cast, which could otherwise turn a long string into a small or negative
  // count.
  if (s.size() > static_cast<size_t>(kIntMax)) {
    LOG(ERROR) << "HIBuffer: string of " << s.size() << " bytes is too long";
    return -1;
  }
  return Append(s.data(), static_cast<int>(s.size()));
}

int HIBuffer::AppendBuffer(const HIBuffer& other) {
  // Taken before |length_| changes, as |other| may be this buffer: 5 bytes appended to themselves
  // give 10.
  const int n = other.length_;
  if (n <= 0)
    return n;
  // Reserving may move our own block, so appending a buffer to itself reads
  // the source only after the reservation.
  if (!Reserve(n))
    return -1;
  std::memmove(data_ + length_, other.data_, static_cast<size_t>(n));
  length_ += n;
  return n;
}

bool HIBuffer::SetLength(int n) {
  if (n < 0) {
    LOG(ERROR) << "HIBuffer: negative length " << n;
    return false;
  }
  // The new bytes are reserved but not set.
  if (n > length_ && !Reserve(n - length_))
    return false;
  length_ = n;
  return true;
}

uint8_t* HIBuffer::GetWritePointer(int n) {
  if (n < 0) {
    LOG(ERROR) << "HIBuffer: negative write size " << n;
    return nullptr;
  }
  if (!Reserve(n))
    return nullptr;
  return data_ + length_;
}

bool HIBuffer::AddLength(int n) {
  int new_length = 0;
  // A negative |n| shortens. With length 10 and capacity 16, 6 is accepted while 7 and -11 are
  // refused.
  if (!CheckedAdd(length_, n, &new_length) || new_length < 0 ||
      new_length > capacity_) {
    LOG(ERROR) << "HIBuffer: length " << length_ << " + " << n
               << " outside the capacity " << capacity_;
    return false;
  }
  length_ = new_length;
  return true;
}

uint8_t* HIBuffer::GetEnd() const {
  return data_ ? data_ + length_ : nullptr;
}

uint8_t* HIBuffer::PointerAt(int pos) {
  if (pos < 0) {
    LOG(ERROR) << "HIBuffer: negative offset " << pos;
    return nullptr;
  }
  if (pos > length_ && !Reserve(pos - length_))
    return nullptr;
  return data_ ? data_ + pos : nullptr;
}

bool HIBuffer::SetPosition(int pos) {
  if (pos < 0) {
    LOG(ERROR) << "HIBuffer: negative position " << pos;
    return false;
  }
  // Reserving up to |pos| keeps the cursor's pointer within the block.
  if (pos > length_ && !Reserve(pos - length_))
    return false;
  position_ = pos;
  return true;
}

bool HIBuffer::Skip(int n) {
  int new_position = 0;
  // A negative |n| steps back: from 4, -4 reaches 0 and -5 is refused.
  if (!CheckedAdd(position_, n, &new_position) || new_position < 0) {
    LOG(ERROR) << "HIBuffer: cannot skip " << n << " from " << position_;
    return false;
  }
  position_ = new_position;
  return true;
}

uint8_t* HIBuffer::GetPositionPointer() const {
  return data_ ? data_ + position_ : nullptr;
}

void HIBuffer::Clear() {
  position_ = 0;
  length_ = 0;
}

uint8_t* HIBuffer::Detach(int* out_length) {
  uint8_t* block = data_;
  if (out_length)
    *out_length = length_;
  // Dropping the pointer keeps the destructor from freeing the caller's block.
  data_ = nullptr;
  position_ = length_ = capacity_ = 0;
  return block;
}

bool HIBuffer::Attach(uint8_t* block, int n) {
  if (n < 0 || (n > 0 && !block)) {
    LOG(ERROR) << "HIBuffer: bad attach of " << n << " bytes";
    return false;
  }
  // Re-attaching the held block must not free it. Any other block has to be one this pool can
  // free.
  if (block != data_)
    pool_->Free(data_);
  data_ = block;
  length_ = capacity_ = block ? n : 0;
  position_ = 0;
  return true;
}

void HIBuffer::Swap(HIBuffer& other) {
  // |pool_| is left out because it may point at the buffer's own |default_pool_|, which cannot
  // follow the contents.
  std::swap(data_, other.data_);
  std::swap(position_, other.position_);
  std::swap(length_, other.length_);
  std::swap(capacity_, other.capacity_);
}
