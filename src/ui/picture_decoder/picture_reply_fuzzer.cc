// libFuzzer target: the bytes a picture decoder answers with, as the
// program reads them (ReadReply). The first two input bytes choose the size
// asked for (1 to 64 pixels each way); the rest is the decoder's stream,
// read as the reply to request 1.
//
// A reply is read or refused; a picture read is of the size asked for, and
// nothing is allocated for one that its header does not allow.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include <QImage>
#include <QSize>

#include "ui/picture_decoder/picture_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const QSize asked(1 + data[0] % 64, 1 + data[1] % 64);
  ui::BytesReplySource source(reinterpret_cast<const char*>(data) + 2, size - 2);
  ui::PictureReply reply;
  std::string why;
  if (ui::ReadReply(&source, 1, asked, &reply, &why) && reply.kind == ui::FrameKind::kPicture &&
      reply.image.size() != asked) {
    __builtin_trap();  // a picture of another size was believed
  }
  if (reply.reason.size() > ui::kMaxPictureReasonBytes)
    __builtin_trap();
  return 0;
}
