// GrowableBuffer is a heap byte buffer with a read/write position whose
// capacity grows in whole multiples of a fixed unit (128 bytes wherever this
// client makes one). The file-transfer tasks collect received data and build
// request bodies in it. The storage under the capacity at least doubles
// when it grows, so that many small writes do not each move the data;
// callers that know the size call AddCapacity() first.
//
//   GrowableBuffer body(128);
//   body.Write(header.data(), header.size());   // capacity 128
//   body.Write(chunk, 200);                      // capacity 384
//   body.Seek(0, GrowableBuffer::kSeekFromStart);
//   size_t got = body.Read(dst, sizeof(dst));
//
// Reads return fewer bytes than asked at the end of the data and positions are
// clamped to 0..Length(). Growth that overflows or that the heap cannot serve
// fails the call (false, an ERROR line) and leaves the buffer as it was.
//
// Threading: none. A buffer belongs to one thread at a time.

#ifndef COMMON_BUFFER_GROWABLE_BUFFER_H_
#define COMMON_BUFFER_GROWABLE_BUFFER_H_

#include <sys/types.h>

#include <cstddef>
#include <cstring>

class GrowableBuffer final {
 public:
  // Origins of Seek(); any other value only clamps the position.
  static constexpr int kSeekFromStart = 0;
  static constexpr int kSeekFromPosition = 1;
  static constexpr int kSeekFromEnd = 2;

  // A unit of 0 is taken as 1.
  explicit constexpr GrowableBuffer(size_t unit) : unit_(unit ? unit : 1) {}
  // Adopts |block| (from the C heap) as |n| bytes of data and capacity.
  GrowableBuffer(void* block, size_t n, size_t unit);
  // Copies |n| bytes of |src|. The buffer stays empty when that fails.
  GrowableBuffer(const void* src, size_t n, size_t unit);
  ~GrowableBuffer();

  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;

  // Frees the data; the unit stays.
  void Reset();

  // Grows the capacity to at least Capacity() + n.
  bool AddCapacity(size_t n);
  // Grows the capacity to at least position + n; with |change_length| the
  // length becomes at least position + n (the new bytes are not set).
  bool AllocWrite(size_t n, bool change_length);

  // Writes at the position and advances it.
  bool Write(const void* src, size_t n) {
    // Inline for the common case, a write that the storage holds: the
    // position never passes the length, nor the length the capacity.
    const auto pos = static_cast<size_t>(position_);
    if (src && n != 0 && pos <= capacity_ && n <= allocated_ - pos &&
        (pos + n <= capacity_ || GrowWithinStorage(pos + n))) {
      std::memmove(data_ + pos, src, n);
      position_ += static_cast<off_t>(n);
      if (pos + n > length_)
        length_ = pos + n;
      return true;
    }
    return WriteAndAdvance(src, n);
  }
  // Writes at |pos| and advances |pos|; the buffer's position stays.
  bool Write(off_t& pos, const void* src, size_t n);
  // Writes at |pos|; nothing advances.
  bool Write(const off_t& pos, const void* src, size_t n);

  // Each Read copies min(n, Length() - start) bytes and returns the count.
  // From the position, advancing it:
  size_t Read(void* dst, size_t n);
  size_t Read(GrowableBuffer& dst, size_t n);
  // From |pos|, advancing |pos|:
  size_t Read(off_t& pos, void* dst, size_t n);
  size_t Read(off_t& pos, GrowableBuffer& dst, size_t n);
  // From |pos|, nothing advances:
  size_t Read(const off_t& pos, void* dst, size_t n) const;
  size_t Read(const off_t& pos, GrowableBuffer& dst, size_t n) const;

  void Seek(off_t offset, int origin);
  // Sets the length without growing (refused beyond the capacity), then the
  // position, clamped to 0..length.
  bool SetLength(off_t pos, size_t length);

  // n > 0 inserts n zero bytes at the front and moves the position with the
  // data; n <= 0 removes min(Length(), -n) bytes from the front.
  bool ShiftFront(off_t n);

  void* Ptr() const { return data_; }
  void* PosPtr() const;
  size_t Length() const { return length_; }
  size_t Capacity() const { return capacity_; }
  size_t PosLength() const { return length_ - static_cast<size_t>(position_); }

  // Frees the current data and adopts |block| with length and capacity |n|.
  void Attach(void* block, size_t n);
  // Frees the current data and takes over |other|'s contents (not its unit),
  // leaving |other| empty.
  void Attach(GrowableBuffer& other);
  // Hands the data (C heap) to the caller and leaves the buffer empty.
  void* Detach(size_t* out_length);

 private:
  // Grows the capacity to at least |size|, in whole units.
  bool GrowTo(size_t size);
  // GrowTo() for a power-of-two unit when the storage already holds the
  // new capacity; false when it cannot tell.
  bool GrowWithinStorage(size_t size) {
    if ((unit_ & (unit_ - 1)) != 0)
      return false;
    const size_t rounded = (size + unit_ - 1) & ~(unit_ - 1);
    if (rounded > allocated_)
      return false;
    capacity_ = rounded;
    return true;
  }
  bool WriteAndAdvance(const void* src, size_t n);
  // |src| may point into this buffer's own storage.
  bool WriteAt(off_t pos, const void* src, size_t n);
  size_t ReadAt(off_t pos, void* dst, size_t n) const;
  size_t ReadAt(off_t pos, GrowableBuffer& dst, size_t n) const;
  size_t Available(off_t pos, size_t n) const;
  void ClampPosition();

  unsigned char* data_ = nullptr;
  off_t position_ = 0;
  size_t length_ = 0;
  size_t capacity_ = 0;
  // Bytes of storage under |data_|; at least |capacity_|.
  size_t allocated_ = 0;
  size_t unit_;
};

// An empty buffer (unit 128) for callers that need one to refer to.
extern const GrowableBuffer kEmptyGrowableBuffer;

#endif  // COMMON_BUFFER_GROWABLE_BUFFER_H_
