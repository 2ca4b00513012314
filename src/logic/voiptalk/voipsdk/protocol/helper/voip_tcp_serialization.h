// The frame of the VoIP long link: a 16-byte big-endian header, then an
// opaque body.
//
//   offset 0   4  total length, header included (body length + 16)
//   offset 4   2  header length, 16 when written
//   offset 6   2  version, 10 when written
//   offset 8   4  command (1000 request, 1001 session packet, 6 keep-alive,
//                 10000 push)
//   offset 12  4  sequence
//   offset 16     body (total length − header length bytes, taken from the
//                 offset that the header length names)
//
// Writing a frame:
//   VOIPTcpSessionPacket packet;
//   packet.setCommand(1000);
//   packet.setStSeq(seq);
//   packet.setBody(package);
//   HIBuffer out;
//   serialization.write(out, &packet);
//   Send(out.GetData(), out.GetLength());
//
// Reading one: the connection first asks CheckFrame() whether its receive
// buffer starts with a whole frame, and resets itself when the frame is
// malformed; then
//   VOIPTcpPacket* packet = nullptr;
//   if (serialization.read(data, total_length, &packet) == kVoipFrameOk) {
//     Handle(packet);
//     delete packet;
//   }
//
// A frame is malformed when its total length is under 16 or over 4 MiB, or
// its header length is under 16 or over its total length; the reader
// refuses such frames (and frames cut short) instead of reading past them.
//
// VOIPTcpSerialization holds no state; one instance serves a connection's
// readers and writers on that connection's thread. A packet belongs to one
// thread at a time.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_TCP_SERIALIZATION_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_TCP_SERIALIZATION_H_

#include <cstddef>
#include <cstdint>
#include <string>

class HIBuffer;

enum VoipFrameResult : int {
  kVoipFrameOk = 0,
  kVoipFrameMalformed = -1,  // lengths that cannot describe a frame
  kVoipFrameTruncated = -2,  // fewer bytes than the frame announces
  kVoipFrameWriteFailed = -3,
};

constexpr uint32_t kVoipFrameHeaderLength = 16;
constexpr uint16_t kVoipFrameVersion = 10;
constexpr uint32_t kVoipFrameMaxLength = 4u << 20;

// One frame in memory.
class VOIPTcpPacket {
 public:
  VOIPTcpPacket();
  virtual ~VOIPTcpPacket();

  VOIPTcpPacket(const VOIPTcpPacket&) = delete;
  VOIPTcpPacket& operator=(const VOIPTcpPacket&) = delete;

  // Appends the frame to |out|; kVoipFrameOk or kVoipFrameWriteFailed.
  virtual int serialize(HIBuffer& out) = 0;
  // Reads the frame at the start of |in|'s data; a VoipFrameResult.
  virtual int deserialize(HIBuffer& in) = 0;
  virtual unsigned getCommand() const = 0;
  virtual void setCommand(unsigned command) = 0;
  virtual std::string getBody() const;
  virtual void setBody(const std::string& body);

  void setStSeq(unsigned seq) { stSeq = seq; }
  unsigned getStSeq() const { return stSeq; }

  // The header fields as last written or read.
  uint32_t getTotalLen() const { return totalLen; }
  uint16_t getHeaderLenField() const { return headerLen; }
  uint16_t getVersion() const { return version; }

 protected:
  uint32_t totalLen = 0;
  uint16_t headerLen = 0;
  uint16_t version = 0;
  uint32_t command = 0;
  uint32_t stSeq = 0;
  std::string body;
};

class VOIPTcpSessionPacket : public VOIPTcpPacket {
 public:
  VOIPTcpSessionPacket();
  ~VOIPTcpSessionPacket() override;

  int serialize(HIBuffer& out) override;
  int deserialize(HIBuffer& in) override;
  unsigned getCommand() const override;
  void setCommand(unsigned command) override;

  // Appends the body bytes (nothing for an empty body).
  virtual int serializeBody(HIBuffer& out);
  // Replaces the body with |length| bytes at offset headerLen of |in|'s data.
  virtual int deserializeBody(HIBuffer& in, int length);

  unsigned getHeaderlen() const { return kVoipFrameHeaderLength; }
};

class VOIPTcpSerialization final {
 public:
  enum FrameCheck {
    kFrameIncomplete,  // wait for more bytes
    kFrameComplete,    // a whole frame of |*total_length| bytes is buffered
    kFrameMalformed,   // no frame can start here: reset the connection
  };

  // Looks at the start of a receive buffer. |total_length| receives the
  // announced total length once the first four bytes are there.
  static FrameCheck CheckFrame(const unsigned char* data,
                               size_t length,
                               uint32_t* total_length);

  // Appends |packet|'s frame to |out|.
  int write(HIBuffer& out, VOIPTcpPacket* packet);

  // Reads the frame at |data| without copying the bytes first; the caller
  // keeps them. On kVoipFrameOk |*packet| is a new VOIPTcpSessionPacket that
  // the caller deletes; otherwise it is null and the failure is logged.
  int read(const unsigned char* data, int length, VOIPTcpPacket** packet);
  int read(HIBuffer& in, VOIPTcpPacket** packet);
};

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCOL_HELPER_VOIP_TCP_SERIALIZATION_H_
