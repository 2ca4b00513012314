#include "login/auth/md5.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <string_view>

#include "base/logging.h"

namespace {

constexpr size_t kReadChunk = 1024;

void PrintError(const char* message) {
  printf("Err:%s\n", message);
}

}  // namespace

MD5::MD5() {
  base::MD5Init(&context_);
}

MD5::MD5(const char* text) : MD5() {
  if (text) {
    update(reinterpret_cast<const unsigned char*>(text), strlen(text));
  } else {
    LOG(ERROR) << "MD5: null text";
    failed_ = true;
  }
  finalize();
}

MD5::MD5(FILE* file) : MD5() {
  update(file);
  finalize();
}

MD5::MD5(std::istream& stream) : MD5() {
  update(stream);
  finalize();
}

void MD5::update(const unsigned char* bytes, size_t length) {
  if (finalized_) {
    PrintError("MD5::update:  Can't update a finalized digest!");
    return;
  }
  if (failed_ || length == 0) {
    return;
  }
  if (!bytes) {
    LOG(ERROR) << "MD5: cannot hash " << length << " bytes";
    failed_ = true;
    return;
  }
  base::MD5Update(&context_, std::string_view(
                                 reinterpret_cast<const char*>(bytes), length));
}

void MD5::update(FILE* file) {
  if (!file) {
    LOG(ERROR) << "MD5: null file";
    failed_ = true;
    return;
  }
  unsigned char buffer[kReadChunk];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0) {
    update(buffer, read);
  }
  if (ferror(file)) {
    LOG(ERROR) << "MD5: file read failed";
    failed_ = true;
  }
  fclose(file);
}

void MD5::update(std::istream& stream) {
  char buffer[kReadChunk];
  while (stream.good()) {
    stream.read(buffer, sizeof(buffer));
    update(reinterpret_cast<const unsigned char*>(buffer),
           static_cast<size_t>(stream.gcount()));
  }
  if (stream.bad()) {
    LOG(ERROR) << "MD5: stream read failed";
    failed_ = true;
  }
}

void MD5::finalize() {
  if (finalized_) {
    PrintError("MD5::finalize:  Already finalized this digest!");
    return;
  }
  if (failed_) {
    LOG(ERROR) << "MD5: input could not be hashed; no digest";
    return;
  }
  base::MD5Final(&digest_, &context_);
  finalized_ = true;
}

std::array<unsigned char, MD5::kDigestSize> MD5::raw_digest() const {
  if (!finalized_) {
    PrintError(
        "MD5::raw_digest:  Can't get digest if you haven't finalized the "
        "digest!");
    return {};
  }
  std::array<unsigned char, kDigestSize> digest;
  memcpy(digest.data(), digest_.a, kDigestSize);
  return digest;
}

unsigned char* MD5::raw_digest(unsigned char* out) const {
  if (!finalized_) {
    PrintError(
        "MD5::raw_digest:  Can't get digest if you haven't finalized the "
        "digest!");
    return nullptr;
  }
  if (!out) {
    return nullptr;
  }
  memcpy(out, digest_.a, kDigestSize);
  return out;
}

std::string MD5::hex_digest() const {
  if (!finalized_) {
    PrintError(
        "MD5::hex_digest:  Can't get digest if you haven't finalized the "
        "digest!");
    return std::string();
  }
  return base::MD5DigestToBase16(digest_);
}

std::ostream& operator<<(std::ostream& stream, const MD5& md5) {
  return stream << md5.hex_digest();
}
