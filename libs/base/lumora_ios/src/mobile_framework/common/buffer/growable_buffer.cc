/*
 * Stores bytes in one heap block with a cursor. Writes that the inline fast path does not finish
 * go through WriteAt(), reads go through ReadAt(), and the overloads differ in which cursor moves
 * afterwards. GrowTo() does the enlarging for all of them and changes no member until the memory
 * is there. The order position <= length <= capacity <= allocated holds between calls, so code
 * that may shorten the data also corrects the position.
 */
#include "common/buffer/growable_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/logging.h"

// The constexpr constructor makes this constant-initialised, so other static initialisers can
// refer to it. The extern declaration in the header gives the const object external linkage.
const GrowableBuffer kEmptyGrowableBuffer(128);

// The adopted size becomes the capacity unrounded: 4 bytes with a unit of 128 give a capacity of 4
// until the first growth. A null |block| counts as 0 bytes whatever |n| says.
GrowableBuffer::GrowableBuffer(void* block, size_t n, size_t unit)
    : data_(static_cast<unsigned char*>(block)),
      length_(block ? n : 0),
      capacity_(block ? n : 0),
      allocated_(block ? n : 0),
      unit_(unit ? unit : 1) {}

GrowableBuffer::GrowableBuffer(const void* src, size_t n, size_t unit)
    : unit_(unit ? unit : 1) {
  // Write() leaves the position behind the copied bytes; it goes back to 0 so that the first read
  // starts at the data.
  if (n > 0 && Write(src, n))
    position_ = 0;
}

GrowableBuffer::~GrowableBuffer() {
  Reset();
}

void GrowableBuffer::Reset() {
  std::free(data_);
  data_ = nullptr;
  position_ = 0;
  length_ = 0;
  capacity_ = 0;
  allocated_ = 0;
}

bool GrowableBuffer::GrowTo(size_t size) {
  if (capacity_ >= size)
    return true;
  // Counting units, rather than adding unit - 1 to |size|, cannot wrap near the top of size_t.
  // With a unit of 128, 200 >> 7 is 1 and the remainder of 72 adds one more, so the capacity
  // becomes 256.
  size_t units = 0;
  if ((unit_ & (unit_ - 1)) == 0) {
    // A power of two, as every unit here is: no division on the write path.
    const int shift = __builtin_ctzl(unit_);
    units = (size >> shift) + ((size & (unit_ - 1)) != 0 ? 1 : 0);
  } else {
    units = size / unit_ + (size % unit_ != 0 ? 1 : 0);
  }
  size_t new_capacity = 0;
  if (__builtin_mul_overflow(units, unit_, &new_capacity)) {
    LOG(ERROR) << "GrowableBuffer: capacity overflow for " << size << " bytes";
    return false;
  }
  // Storage may run ahead of the capacity. Writes of 128, 1 and 128 bytes end at 257 and need 384;
  // with 256 allocated, the doubled 512 is taken, and a later growth to 512 only raises
  // |capacity_|.
  if (new_capacity > allocated_) {
    // Twice the storage at least; exactly what was asked when that cannot
    // be had.
    // |allocated_| came from the heap, so it is far from overflowing.
    const size_t geometric = allocated_ * 2;
    size_t storage = std::max(new_capacity, geometric);
    void* grown = std::realloc(data_, storage);
    if (!grown && storage > new_capacity) {
      storage = new_capacity;
      grown = std::realloc(data_, storage);
    }
    // A failed realloc() leaves the old block valid, so |data_| must keep pointing at it until one
    // succeeds.
    if (!grown) {
      LOG(ERROR) << "GrowableBuffer: allocation of " << new_capacity
                 << " bytes failed";
      return false;
    }
    data_ = static_cast<unsigned char*>(grown);
    allocated_ = storage;
  }
  capacity_ = new_capacity;
  return true;
}

// Counts from the capacity, not from the length or position: with a unit of 128, adding 1 to a
// capacity of 256 gives 384 even when the buffer holds no data.
bool GrowableBuffer::AddCapacity(size_t n) {
  size_t size = 0;
  if (__builtin_add_overflow(capacity_, n, &size)) {
    LOG(ERROR) << "GrowableBuffer: capacity overflow adding " << n;
    return false;
  }
  return GrowTo(size);
}

bool GrowableBuffer::AllocWrite(size_t n, bool change_length) {
  size_t end = 0;
  if (__builtin_add_overflow(static_cast<size_t>(position_), n, &end)) {
    LOG(ERROR) << "GrowableBuffer: size overflow reserving " << n;
    return false;
  }
  if (!GrowTo(end))
    return false;
  // Taking the larger value keeps a reservation inside the data from cutting it. At position 4
  // with length 10, n = 3 leaves 10 and n = 20 gives 24.
  if (change_length)
    length_ = std::max(length_, end);
  return true;
}

bool GrowableBuffer::WriteAt(off_t pos, const void* src, size_t n) {
  size_t end = 0;
  // The sign is tested before the cast, which would turn a negative position into a huge one.
  // Keeping |end| within off_t lets the callers add |n| to their cursor without overflow.
  if (pos < 0 || (n > 0 && !src) ||
      __builtin_add_overflow(static_cast<size_t>(pos), n, &end) ||
      end > static_cast<size_t>(std::numeric_limits<off_t>::max())) {
    LOG(ERROR) << "GrowableBuffer: bad write of " << n << " bytes at " << pos;
    return false;
  }
  if (n == 0)
    return true;

  // A source inside our own storage moves with it when the storage grows.
  const auto src_address = reinterpret_cast<uintptr_t>(src);
  // Addresses are compared as integers because the order of pointers into unrelated blocks is
  // unspecified. The offset has to be taken before GrowTo(), which may free the block |src| points
  // into.
  const auto data_address = reinterpret_cast<uintptr_t>(data_);
  const bool inside = data_ && src_address >= data_address &&
                      src_address < data_address + allocated_;
  const size_t src_offset = inside ? src_address - data_address : 0;
  if (!GrowTo(end))
    return false;
  const void* from = inside ? data_ + src_offset : src;

  // Source and target may overlap when both lie in this storage, hence memmove().
  std::memmove(data_ + pos, from, n);
  length_ = std::max(length_, end);
  return true;
}

bool GrowableBuffer::WriteAndAdvance(const void* src, size_t n) {
  if (!WriteAt(position_, src, n))
    return false;
  position_ += static_cast<off_t>(n);
  return true;
}

// Chosen for a modifiable off_t; a const one or a temporary selects the overload below. |pos|
// moves only after a successful write.
bool GrowableBuffer::Write(off_t& pos, const void* src, size_t n) {
  if (!WriteAt(pos, src, n))
    return false;
  pos += static_cast<off_t>(n);
  return true;
}

bool GrowableBuffer::Write(const off_t& pos, const void* src, size_t n) {
  return WriteAt(pos, src, n);
}

// Negative positions are ruled out before the cast, and a start at the length yields 0, so the
// subtraction cannot wrap. Length 11, pos 6 and n = 32 give 5.
size_t GrowableBuffer::Available(off_t pos, size_t n) const {
  if (pos < 0 || static_cast<size_t>(pos) >= length_)
    return 0;
  return std::min(n, length_ - static_cast<size_t>(pos));
}

size_t GrowableBuffer::ReadAt(off_t pos, void* dst, size_t n) const {
  const size_t count = Available(pos, n);
  if (count > 0)
    std::memmove(dst, data_ + pos, count);
  return count;
}

// The bytes land at the position of |dst| and advance it. If |dst| cannot grow the result is 0, so
// the callers leave their own cursor where it was.
size_t GrowableBuffer::ReadAt(off_t pos, GrowableBuffer& dst, size_t n) const {
  const size_t count = Available(pos, n);
  if (count > 0 && !dst.Write(data_ + pos, count))
    return 0;
  return count;
}

size_t GrowableBuffer::Read(void* dst, size_t n) {
  const size_t count = ReadAt(position_, dst, n);
  position_ += static_cast<off_t>(count);
  return count;
}

size_t GrowableBuffer::Read(GrowableBuffer& dst, size_t n) {
  // Saved first because reading a buffer into itself moves |position_| during the copy.
  const off_t from = position_;
  const size_t count = ReadAt(from, dst, n);
  // When |dst| is this buffer its Write() already moved the position.
  if (&dst != this)
    position_ = from + static_cast<off_t>(count);
  ClampPosition();
  return count;
}

size_t GrowableBuffer::Read(off_t& pos, void* dst, size_t n) {
  const size_t count = ReadAt(pos, dst, n);
  pos += static_cast<off_t>(count);
  return count;
}

size_t GrowableBuffer::Read(off_t& pos, GrowableBuffer& dst, size_t n) {
  const size_t count = ReadAt(pos, dst, n);
  pos += static_cast<off_t>(count);
  return count;
}

size_t GrowableBuffer::Read(const off_t& pos, void* dst, size_t n) const {
  return ReadAt(pos, dst, n);
}

size_t GrowableBuffer::Read(const off_t& pos, GrowableBuffer& dst,
                            size_t n) const {
  return ReadAt(pos, dst, n);
}

// PosLength() subtracts the position from the length as unsigned values, so a position beyond the
// length would wrap there.
void GrowableBuffer::ClampPosition() {
  if (position_ < 0)
    position_ = 0;
  else if (static_cast<size_t>(position_) > length_)
    position_ = static_cast<off_t>(length_);
}

void GrowableBuffer::Seek(off_t offset, int origin) {
  off_t base = 0;
  switch (origin) {
    case kSeekFromStart:
      base = 0;
      break;
    case kSeekFromPosition:
      base = position_;
      break;
    case kSeekFromEnd:
      base = static_cast<off_t>(length_);
      break;
    default:
      ClampPosition();
      return;
  }
  off_t target = 0;
  // Saturating keeps the direction of the seek: from 4, the largest offset becomes the largest
  // off_t, which the clamp then brings down to the length.
  if (__builtin_add_overflow(base, offset, &target))
    target = offset > 0 ? std::numeric_limits<off_t>::max() : 0;
  position_ = target;
  ClampPosition();
}

bool GrowableBuffer::SetLength(off_t pos, size_t length) {
  // Without growing, a length beyond the storage would expose bytes that
  // were never allocated.
  if (length > capacity_) {
    LOG(ERROR) << "GrowableBuffer: length " << length
               << " beyond the capacity " << capacity_;
    return false;
  }
  // The length is set first because the clamp measures against it: SetLength(8, 5) ends at
  // position 5.
  length_ = length;
  position_ = pos;
  ClampPosition();
  return true;
}

bool GrowableBuffer::ShiftFront(off_t n) {
  if (n > 0) {
    const auto shift = static_cast<size_t>(n);
    size_t new_length = 0;
    if (__builtin_add_overflow(length_, shift, &new_length)) {
      LOG(ERROR) << "GrowableBuffer: size overflow shifting by " << n;
      return false;
    }
    if (!GrowTo(new_length))
      return false;
    // The data has to move before the front is zeroed, or its first bytes would be lost. "abc" at
    // position 1 shifted by 3 becomes three zero bytes and "abc", at position 4.
    if (length_ > 0)
      std::memmove(data_ + shift, data_, length_);
    std::memset(data_, 0, shift);
    length_ = new_length;
    position_ += n;
    ClampPosition();
    return true;
  }
  // -n without overflowing for the most negative value.
  const uint64_t wanted = n == 0 ? 0 : static_cast<uint64_t>(-(n + 1)) + 1;
  const size_t removed =
      static_cast<size_t>(std::min<uint64_t>(length_, wanted));
  if (removed > 0 && removed < length_)
    std::memmove(data_, data_ + removed, length_ - removed);
  length_ -= removed;
  // May go below zero when the cut passes the position: removing 3 bytes at position 1 gives -2,
  // which the clamp turns into 0.
  position_ -= static_cast<off_t>(removed);
  ClampPosition();
  return true;
}

void* GrowableBuffer::PosPtr() const {
  return data_ ? data_ + position_ : nullptr;
}

void GrowableBuffer::Attach(void* block, size_t n) {
  // Adopting the block already held only resets its sizes; freeing it here would leave |data_|
  // dangling.
  if (block != data_)
    std::free(data_);
  data_ = static_cast<unsigned char*>(block);
  length_ = capacity_ = allocated_ = block ? n : 0;
  position_ = 0;
}

void GrowableBuffer::Attach(GrowableBuffer& other) {
  // Without this test the block would be freed and then taken over from itself.
  if (&other == this)
    return;
  std::free(data_);
  data_ = other.data_;
  position_ = other.position_;
  length_ = other.length_;
  capacity_ = other.capacity_;
  allocated_ = other.allocated_;
  // Ownership has moved, so |other| must drop the pointer or both destructors would free the
  // block.
  other.data_ = nullptr;
  other.position_ = 0;
  other.length_ = 0;
  other.capacity_ = 0;
  other.allocated_ = 0;
}

// The caller releases the result with free(). The unit stays, so the buffer can be filled again.
void* GrowableBuffer::Detach(size_t* out_length) {
  void* block = data_;
  if (out_length)
    *out_length = length_;
  data_ = nullptr;
  position_ = 0;
  length_ = 0;
  capacity_ = 0;
  allocated_ = 0;
  return block;
}
