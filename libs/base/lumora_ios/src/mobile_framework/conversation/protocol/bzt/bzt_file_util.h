// Block-wise reading and writing of transfer files, with AES-128 in ECB
// mode: every 16-byte block is enciphered on its own, so any block-aligned
// part of a file can be enciphered or deciphered without the rest. Only the
// last part of a file carries PKCS#7 padding (n bytes of value n, a whole
// block of sixteen 16s when the length is already a multiple of 16), so the
// enciphered form of L > 0 bytes is 16 * (L / 16 + 1) bytes long. The same
// form comes out of `openssl enc -aes-128-ecb -K <key hex>`.
//
//   BztFileUtil::BlockFile in(plain_path, key, BztFileUtil::kModeRead);
//   BztFileUtil::BlockFile out(cipher_path, "", BztFileUtil::kModeAppend);
//   int error = 0;
//   uint64_t offset = 0;
//   while (offset < size && error == 0) {
//     GrowableBuffer chunk(128);
//     offset += in.ReadEncrypted(&chunk, offset, kBlock, &error);
//     out.Write(&chunk, out_offset, &error);   // append mode: lands at the end
//   }
//
// Failures are codes in the caller's error variable (0 success); nothing is
// logged here. A BlockFile keeps its handle open after an error.
//
// Threading: a BlockFile belongs to one thread at a time; the free
// functions may run anywhere.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_FILE_UTIL_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_FILE_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <string>

class GrowableBuffer;

namespace BztFileUtil {

// The offset is not a multiple of 16 (enciphering read, deciphering write).
constexpr int kErrorUnaligned = -20003;
constexpr int kErrorOpen = -21009;
constexpr int kErrorEncrypt = -21013;
constexpr int kErrorDecrypt = -21014;
// The offset lies beyond the end, or fewer bytes were read than asked for.
constexpr int kErrorShortRead = -21016;
constexpr int kErrorWrite = -21020;
constexpr int kErrorSeekRead = -21021;
// A file of the program's own (kModeReadOwn) that is no regular file.
constexpr int kErrorNotRegular = -21022;
// A file of the program's own (kModeReadOwn) that cannot be opened or read
// now, for a reason not known to last: it stays as it is, to be read again.
constexpr int kErrorNotNow = -21023;

constexpr int kModeRead = 0;
// Any other mode: reading and appending ("ab+").
constexpr int kModeAppend = 1;
// Reading a file the program wrote itself (a finished download before it is
// deciphered): opened without waiting and only when it is a regular file,
// else kErrorNotRegular, so a FIFO or a link to a device left at the path
// never holds the transfer; kErrorNotNow where it cannot be opened or
// read now.
constexpr int kModeReadOwn = 2;

constexpr size_t kAesBlock = 16;

class BlockFile final {
 public:
  // |key|: its first 16 bytes are the AES-128 key, zero-padded when shorter.
  BlockFile(const std::string& path, const std::string& key, int mode);
  ~BlockFile();

  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Opens the file in the object's mode unless it is open.
  bool Open(int* error);
  void Close();

  // Size of a regular file; 0 otherwise.
  static uint64_t GetFileSize(const std::string& path);

  // Appends up to |n| plain bytes read at |offset|; returns the count.
  uint64_t Read(GrowableBuffer* buffer, uint64_t offset, uint64_t n, int* error);
  uint64_t ReadAll(GrowableBuffer* buffer, int* error);
  // Enciphers up to |n| plain bytes read at |offset| (a multiple of 16) and
  // appends the cipher text; returns the plain bytes consumed. A middle part
  // is cut to whole blocks; the part that reaches the end is padded. When
  // enciphering fails nothing is appended: plain bytes never leave here.
  uint64_t ReadEncrypted(GrowableBuffer* buffer, uint64_t offset, uint64_t n, int* error);
  uint64_t ReadAllEncrypted(GrowableBuffer* buffer, int* error);

  // Writes the buffer's bytes at |offset| (at the end in append mode);
  // returns the count, 0 on error.
  uint64_t Write(const GrowableBuffer* buffer, uint64_t offset, int* error);
  uint64_t WriteBytes(const char* data, uint64_t length, uint64_t offset, int* error);
  // Deciphers the buffer (whole blocks; the last part is unpadded) and
  // writes the plain text at |offset|; returns the cipher bytes consumed.
  uint64_t DecryptAndWrite(const GrowableBuffer* buffer, uint64_t offset, bool last, int* error);

 private:
  FILE* file_ = nullptr;
  const std::string path_;
  const std::string key_;
  const int mode_;
};

// True when the file was removed or did not exist.
bool RemoveFile(const std::string& path);
// True when both paths are equal (nothing is done) or the rename succeeds.
bool RenameFile(const std::string& from, const std::string& to);
bool IsReadable(const std::string& path);
bool IsReadWritable(const std::string& path);
bool TruncateFile(const std::string& path, uint64_t length);
// Creates every missing directory before each separator ("/" or "\") after
// the first character; the text after the last separator is not created.
bool CreateDirectories(const std::string& path);

// AES-128-ECB of |data| under the key's first 16 bytes. False for an empty
// key or data, or (without |pad|) a length that is not a multiple of 16.
bool AesEcbEncrypt(const std::string& key, const std::string& data, bool pad, std::string* out);
// False for an empty key or data, a length that is not a multiple of 16 or,
// with |unpad|, a last byte outside 1..16.
bool AesEcbDecrypt(const std::string& key, const std::string& data, bool unpad, std::string* out);

}  // namespace BztFileUtil

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_FILE_UTIL_H_
