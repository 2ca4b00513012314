/*
 * Every byte-moving call of BlockFile goes through Open(), which clears the caller's error
 * variable and opens the file on first use, then seeks explicitly, so calls may come in any order
 * and do not depend on a current position. Plain data is read through the stream or, for the
 * program's own files, through its descriptor; the enciphering and deciphering calls pass whole
 * blocks to the AES helpers, which add or strip the padding themselves. GrowableBuffer carries the
 * data in and out, and reads are appended to what it already holds. A returned 0 is not a failure
 * by itself: the error variable decides.
 */
#include "conversation/protocol/bzt/bzt_file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/own_file.h"
#include "common/buffer/growable_buffer.h"

namespace BztFileUtil {

namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// The AES-128 key: the first 16 bytes, zero-padded when shorter.
void MakeAesKey(const std::string& key, unsigned char out[kAesBlock]) {
  // Bytes past the sixteenth are ignored and missing ones stay zero, so "k1" becomes 6b 31
  // followed by fourteen zero bytes.
  std::fill(out, out + kAesBlock, 0);
  std::copy(key.begin(), key.begin() + std::min(key.size(), kAesBlock), out);
}

// Runs each block through AES-128-ECB without OpenSSL's own padding.
bool EcbBlocks(const std::string& key, const std::string& in, bool encrypt, std::string* out) {
  unsigned char aes_key[kAesBlock];
  MakeAesKey(key, aes_key);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, aes_key, nullptr,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    // |out| is touched only by the swap at the end, so each failure return leaves the caller's
    // string as it was.
    return false;
  }
  // EVP_CipherUpdate may need up to one block more than its input, hence the spare block; the
  // string is cut to the written length afterwards.
  std::string result(in.size() + kAesBlock, '\0');
  int written = 0;
  int tail = 0;
  auto* result_bytes = reinterpret_cast<unsigned char*>(&result[0]);
  if (EVP_CipherUpdate(context.get(), result_bytes, &written,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), result_bytes + written, &tail) != 1) {
    return false;
  }
  result.resize(static_cast<size_t>(written + tail));
  out->swap(result);
  return true;
}

void Append(GrowableBuffer* buffer, const void* data, size_t length) {
  if (length == 0)
    return;
  // Earlier content is kept: a caller may collect several parts in one buffer.
  buffer->Seek(0, GrowableBuffer::kSeekFromEnd);
  buffer->Write(data, length);
}

// Fills |data| from |offset| of the program's own file |fd| through the
// own-file reader's reads (the stream is never read in this mode): a read
// that fails for a reason not known to last is kErrorNotNow, the file kept.
bool ReadOwnRange(int fd, uint64_t offset, std::vector<char>* data, int* error) {
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    *error = kErrorSeekRead;
    return false;
  }
  size_t done = 0;
  // read() may return less than asked for, so the loop goes on until |data| is full. An end of
  // file before that (0) means the file is shorter than the size measured by the caller.
  while (done < data->size()) {
    const ssize_t got = base::ReadOwnFileChunk(fd, data->data() + done, data->size() - done);
    if (got < 0) {
      *error = base::OwnFileActionFor(base::OwnFileStatusOfError(errno)) ==
                       base::OwnFileAction::kKeepForLater
                   ? kErrorNotNow
                   : kErrorShortRead;
      return false;
    }
    if (got == 0) {
      *error = kErrorShortRead;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool AesEcbEncrypt(const std::string& key, const std::string& data, bool pad, std::string* out) {
  if (key.empty() || data.empty() || !out)
    return false;
  if (!pad && data.size() % kAesBlock != 0)
    return false;
  std::string padded = data;
  if (pad) {
    // The count is 1 to 16, never 0: 20 bytes get 12 bytes of value 12, and 16 bytes get a whole
    // further block, so that the reader always finds a count in the last byte.
    const size_t n = kAesBlock - data.size() % kAesBlock;
    padded.append(n, static_cast<char>(n));
  }
  return EcbBlocks(key, padded, true, out);
}

bool AesEcbDecrypt(const std::string& key, const std::string& data, bool unpad, std::string* out) {
  if (key.empty() || data.empty() || !out || data.size() % kAesBlock != 0)
    return false;
  std::string plain;
  if (!EcbBlocks(key, data, false, &plain))
    return false;
  if (unpad) {
    // The last byte is the number of bytes to drop: 12 turns 32 bytes back into 20. |plain| holds
    // at least one block here, so neither back() nor the subtraction can run below its start.
    const auto v = static_cast<unsigned char>(plain.back());
    if (v < 1 || v > kAesBlock)
      return false;
    plain.resize(plain.size() - v);
  }
  out->swap(plain);
  return true;
}

BlockFile::BlockFile(const std::string& path, const std::string& key, int mode)
    : path_(path), key_(key), mode_(mode) {}

BlockFile::~BlockFile() {
  Close();
}

bool BlockFile::Open(int* error) {
  *error = 0;
  if (file_)
    return true;
  if (mode_ == kModeReadOwn) {
    int fd = -1;
    const base::OwnFileStatus status =
        base::OpenOwnFile(base::FilePath(path_), -1, base::kOwnFileDefault, &fd);
    if (status == base::OwnFileStatus::kOk) {
      // On success the stream owns the descriptor and fclose() closes it; when fdopen() fails the
      // descriptor is still ours and must be closed here.
      file_ = fdopen(fd, "rb");
      if (!file_)
        close(fd);
    }
    if (!file_) {
      if (status == base::OwnFileStatus::kNotRegular)
        *error = kErrorNotRegular;
      else if (status == base::OwnFileStatus::kOk ||
               base::OwnFileActionFor(status) == base::OwnFileAction::kKeepForLater)
        *error = kErrorNotNow;  // (an fdopen without memory too)
      else
        *error = kErrorOpen;
    }
    return file_ != nullptr;
  }
  // "ab+" creates a missing file and puts each write at its end, wherever the stream was
  // positioned; "rb" fails on a missing file.
  file_ = fopen(path_.c_str(), mode_ == kModeRead ? "rb" : "ab+");
  if (!file_)
    *error = kErrorOpen;
  return file_ != nullptr;
}

void BlockFile::Close() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
}

// static
uint64_t BlockFile::GetFileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  return static_cast<uint64_t>(info.st_size);
}

uint64_t BlockFile::Read(GrowableBuffer* buffer, uint64_t offset, uint64_t n, int* error) {
  if (!Open(error))
    return 0;
  const uint64_t size = GetFileSize(path_);
  // An offset exactly at the end is no error: it gives 0 bytes with error 0. Only an offset beyond
  // the end is a short read.
  if (offset > size) {
    *error = kErrorShortRead;
    return 0;
  }
  // Comparing with the remaining size avoids forming offset + n, which could overflow for a large
  // |n|. In a 50-byte file, offset 30 and n 100 give 20.
  const uint64_t count = std::min(n, size - offset);
  if (count == 0)
    return 0;
  std::vector<char> data(count);
  if (mode_ == kModeReadOwn) {
    if (!ReadOwnRange(fileno(file_), offset, &data, error))
      return 0;
    Append(buffer, data.data(), data.size());
    return count;
  }
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    *error = kErrorSeekRead;
    return 0;
  }
  if (fread(data.data(), 1, count, file_) != count) {
    *error = kErrorShortRead;
    return 0;
  }
  Append(buffer, data.data(), data.size());
  return count;
}

uint64_t BlockFile::ReadAll(GrowableBuffer* buffer, int* error) {
  return Read(buffer, 0, GetFileSize(path_), error);
}

uint64_t BlockFile::ReadEncrypted(GrowableBuffer* buffer, uint64_t offset, uint64_t n, int* error) {
  if (!Open(error))
    return 0;
  const uint64_t size = GetFileSize(path_);
  if (offset > size) {
    *error = kErrorShortRead;
    return 0;
  }
  const uint64_t count = std::min(n, size - offset);
  if (count == 0)
    return 0;
  // Tested after the empty case, so a loop that has consumed a 100-byte file may ask once more at
  // offset 100, no multiple of 16, and gets 0 without an error.
  if (offset % kAesBlock != 0) {
    *error = kErrorUnaligned;
    return 0;
  }
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    *error = kErrorSeekRead;
    return 0;
  }
  // Only the part that reaches the end is padded. With 100 bytes, offset 16 and n 40 consume 32
  // bytes, and the caller goes on at 48; offset 96 consumes the last 4 and appends 16.
  const bool last = offset + count == size;
  const uint64_t m = last ? count : count - count % kAesBlock;
  std::string plain(m, '\0');
  if (m != 0 && fread(&plain[0], 1, m, file_) != m) {
    *error = kErrorShortRead;
    return 0;
  }
  std::string cipher;
  // A middle part under 16 bytes leaves |plain| empty, which AesEcbEncrypt refuses. The error then
  // ends a caller's loop that would otherwise never advance.
  if (!AesEcbEncrypt(key_, plain, last, &cipher))
    *error = kErrorEncrypt;
  else
    Append(buffer, cipher.data(), cipher.size());
  return m;
}

uint64_t BlockFile::ReadAllEncrypted(GrowableBuffer* buffer, int* error) {
  return ReadEncrypted(buffer, 0, GetFileSize(path_), error);
}

uint64_t BlockFile::Write(const GrowableBuffer* buffer, uint64_t offset, int* error) {
  return WriteBytes(static_cast<const char*>(buffer->Ptr()), buffer->Length(), offset, error);
}

uint64_t BlockFile::WriteBytes(const char* data, uint64_t length, uint64_t offset, int* error) {
  if (!Open(error))
    return 0;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    *error = kErrorWrite;
    return 0;
  }
  // A zero length still opens the file, which creates it in append mode, and returns 0 with error
  // 0.
  if (length != 0 && fwrite(data, 1, length, file_) != length) {
    *error = kErrorWrite;
    return 0;
  }
  return length;
}

uint64_t BlockFile::DecryptAndWrite(const GrowableBuffer* buffer, uint64_t offset, bool last,
                                    int* error) {
  if (!Open(error))
    return 0;
  if (offset % kAesBlock != 0) {
    *error = kErrorUnaligned;
    return 0;
  }
  uint64_t m = buffer->Length();
  if (m == 0)
    return 0;
  if (!last) {
    // Not enough for one block yet: 0 without an error tells the caller to keep these bytes and
    // call again with more.
    if (m < kAesBlock)
      return 0;
    // The rest of an incomplete block is not consumed; of 40 bytes 32 are written and returned,
    // and the caller must present the other 8 again.
    m -= m % kAesBlock;
  }
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    *error = kErrorWrite;
    return 0;
  }
  std::string plain;
  if (!AesEcbDecrypt(key_, std::string(static_cast<const char*>(buffer->Ptr()), m), last, &plain)) {
    *error = kErrorDecrypt;
    return 0;
  }
  // A last part that is one block of padding deciphers to nothing, so 0 is returned although the
  // input was valid.
  if (plain.empty())
    return 0;
  if (fwrite(plain.data(), 1, plain.size(), file_) != plain.size()) {
    *error = kErrorWrite;
    return 0;
  }
  // Pushes the bytes out of the stream's buffer, so that a size taken by path already counts them.
  fflush(file_);
  return m;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (from == to)
    return true;
  // rename() replaces an existing file at |to|.
  return rename(from.c_str(), to.c_str()) == 0;
}

bool IsReadable(const std::string& path) {
  return access(path.c_str(), R_OK) == 0;
}

bool IsReadWritable(const std::string& path) {
  return access(path.c_str(), R_OK | W_OK) == 0;
}

bool TruncateFile(const std::string& path, uint64_t length) {
  // A length beyond the present end extends the file with zero bytes.
  return truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

bool CreateDirectories(const std::string& path) {
  if (path.empty())
    return false;
  // Starting at 1 keeps a leading "/" from yielding an empty name. For "a/b/name" the prefixes "a"
  // and "a/b" are made, in that order, since mkdir() creates one level at a time.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\')
      continue;
    const std::string directory = path.substr(0, i);
    struct stat info;
    if (stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      continue;
    // EEXIST is accepted because another thread may create the directory between stat() and
    // mkdir().
    if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

}  // namespace BztFileUtil
