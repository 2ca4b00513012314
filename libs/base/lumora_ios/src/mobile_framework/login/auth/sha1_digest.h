// SHA-1 (FIPS 180-4) with file hashing, text reports and export of the
// running state.
//
// The big-CDN upload hashes a file block by block and sends, with every block
// but the last, the chaining state and the byte count so far; with the last
// block the final digest:
//
//   Sha1Digest sha1;
//   sha1.Update(block, block_len);
//   unsigned char state[20];
//   uint64_t hashed = 0;
//   sha1.GetState(state, &hashed);   // H0..H4 in host byte order
//   ...
//   sha1.Final();
//   unsigned char digest[20];
//   sha1.GetHash(digest);
//
// The compression runs here rather than in OpenSSL because the EVP interface
// does not expose the intermediate state that the upload must send.
//
// Not thread-safe: an object belongs to the caller that created it.

#ifndef LOGIN_AUTH_SHA1_DIGEST_H_
#define LOGIN_AUTH_SHA1_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <string>

class Sha1Digest final {
 public:
  static constexpr size_t kDigestSize = 20;
  // Chunk size of HashFile.
  static constexpr size_t kFileChunk = 524800;
  // Report types of ReportHash.
  enum ReportType { kReportHex = 0, kReportDigits = 1, kReportHexCompact = 2 };
  // Enough for every report type and its NUL.
  static constexpr size_t kReportBufferSize = 88;

  Sha1Digest();

  Sha1Digest(const Sha1Digest&) = delete;
  Sha1Digest& operator=(const Sha1Digest&) = delete;

  // Back to the initial state with nothing hashed.
  void Reset();
  void Update(const unsigned char* bytes, uint32_t length);
  // Hashes a whole file; false for a null path, an unreadable file or a read
  // that stops before the end.
  bool HashFile(const char* path);
  // Pads, stores the digest and wipes the running state.
  void Final();

  // Writes the digest as text into |buffer| (at least kReportBufferSize
  // bytes): kReportHex "A9 99 ...", kReportHexCompact "A999...",
  // kReportDigits "169 153 ...". False for a null buffer or another type.
  bool ReportHash(char* buffer, int type) const;
  bool ReportHashStl(std::string& out, int type) const;
  // Copies the 20-byte digest; false for a null |out|.
  bool GetHash(unsigned char* out) const;
  // Copies H0..H4 as held in memory (host byte order) and the number of
  // bytes hashed so far. Does nothing for a null |out|.
  void GetState(unsigned char* out, uint64_t* byte_count) const;

 private:
  void Transform(const unsigned char block[64]);

  uint32_t state_[5];
  uint32_t count_[2];  // bit count: [0] low word, [1] high word
  unsigned char buffer_[64];
  unsigned char digest_[kDigestSize];
  unsigned char workspace_block_[64];
  // Scratch space of Transform: points at workspace_block_.
  unsigned char* workspace_;
};

#endif  // LOGIN_AUTH_SHA1_DIGEST_H_
