// The decoding the picture decoder process does for the program (and the
// fuzz target in its own process): one picture, read with the one decoder
// its format names, at the size asked for.
//
//   ui::PrepareDecoding();  // once, before the process's memory is bounded; "" when it can decode
//   ui::KeepFreedMemory(request.kept_bytes);
//   ui::DescriptorDevice device(descriptor, most_bytes);
//   ui::DecodedPicture decoded = ui::DecodePicture(&device, ui::PictureFormat::kPng, QSize(64, 64));
//   if (decoded.image.isNull()) ... decoded.reason ...
//
// Qt converts and scales a large picture on threads of its global pool,
// started as they are needed; in a process whose memory is bounded such a
// thread may fail to start, and Qt then waits for it for ever (measured: a
// decode at its bound hung). So every decode runs on that pool's one
// thread, started by PrepareDecoding(), where Qt does that work on the
// thread itself.
//
// Threading: PrepareDecoding() once on the main thread; KeepFreedMemory()
// and DecodePicture() from one thread at a time.

#ifndef UI_PICTURE_DECODER_PICTURE_DECODE_H_
#define UI_PICTURE_DECODER_PICTURE_DECODE_H_

#include <stdint.h>

#include <string>

#include <QIODevice>
#include <QImage>
#include <QSize>

#include "ui/picture_decoder/picture_wire.h"

namespace ui {

// Makes the decoding thread, loads each decoder by reading a small picture
// of its format once, keeps Qt's and the decoders' warnings out of the
// output (the last one during a decode joins its reason), and has large
// blocks go back to the system as they are freed. Why it cannot decode
// (its decoding thread could not start), or empty.
std::string PrepareDecoding();

// Blocks of up to |bytes| (at least 128 KiB, at most 32 MiB) come from the
// heap and up to |bytes| of what is freed at its top stays there for the
// next picture; larger blocks and the rest go back to the system as they
// are freed.
void KeepFreedMemory(uint64_t bytes);

struct DecodedPicture {
  QImage image;        // of the size asked for, or null
  std::string reason;  // why it is null
};

DecodedPicture DecodePicture(QIODevice* device, PictureFormat format, const QSize& size);

// The first |most_bytes| bytes of the file open at |descriptor| (not
// owned), read at the offsets asked for (pread), so a file that grows
// while it is read gives no more; read ahead a window at a time, since the
// decoders ask for a few bytes at a time.
class DescriptorDevice final : public QIODevice {
 public:
  DescriptorDevice(int descriptor, uint64_t most_bytes);
  ~DescriptorDevice() override;

  DescriptorDevice(const DescriptorDevice&) = delete;
  DescriptorDevice& operator=(const DescriptorDevice&) = delete;

  bool isSequential() const override;
  qint64 size() const override;
  bool seek(qint64 position) override;

 protected:
  qint64 readData(char* data, qint64 most) override;
  qint64 writeData(const char* data, qint64 count) override;

 private:
  const int descriptor_;
  qint64 size_ = 0;
  qint64 offset_ = 0;
  // The window read ahead, from |window_at_|.
  QByteArray window_;
  qint64 window_at_ = 0;
};

}  // namespace ui

#endif  // UI_PICTURE_DECODER_PICTURE_DECODE_H_
