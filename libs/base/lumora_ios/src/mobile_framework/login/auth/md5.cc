#include "login/auth/md5.h"

#include <openssl/evp.h>

#include <cstring>
#include <istream>
#include <ostream>

#include "base/logging.h"

namespace {

constexpr size_t kReadChunk = 1024;

void PrintError(const char* message) {
  printf("Err:%s\n", message);
}

}  // namespace

struct MD5::Context {
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

MD5::MD5() {
  Init();
}

MD5::MD5(const char* text) {
  Init();
  if (text) {
    update(reinterpret_cast<const unsigned char*>(text), strlen(text));
  } else {
    LOG(ERROR) << "MD5: null text";
    failed_ = true;
  }
  finalize();
}

MD5::MD5(FILE* file) {
  Init();
  update(file);
  finalize();
}

MD5::MD5(std::istream& stream) {
  Init();
  update(stream);
  finalize();
}

MD5::~MD5() = default;

void MD5::Init() {
  context_ = std::make_unique<Context>();
  if (!context_->ctx ||
      EVP_DigestInit_ex(context_->ctx.get(), EVP_md5(), nullptr) != 1) {
    LOG(ERROR) << "MD5: digest unavailable";
    failed_ = true;
  }
}

void MD5::update(const unsigned char* bytes, size_t length) {
  if (finalized_) {
    PrintError("MD5::update:  Can't update a finalized digest!");
    return;
  }
  if (failed_ || length == 0) {
    return;
  }
  if (!bytes || EVP_DigestUpdate(context_->ctx.get(), bytes, length) != 1) {
    LOG(ERROR) << "MD5: cannot hash " << length << " bytes";
    failed_ = true;
  }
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
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_->ctx.get(), digest_.data(), &size) != 1 ||
      size != kDigestSize) {
    LOG(ERROR) << "MD5: digest failed";
    failed_ = true;
    digest_.fill(0);
    return;
  }
  finalized_ = true;
}

std::array<unsigned char, MD5::kDigestSize> MD5::raw_digest() const {
  if (!finalized_) {
    PrintError(
        "MD5::raw_digest:  Can't get digest if you haven't finalized the "
        "digest!");
    return {};
  }
  return digest_;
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
  memcpy(out, digest_.data(), kDigestSize);
  return out;
}

std::string MD5::hex_digest() const {
  if (!finalized_) {
    PrintError(
        "MD5::hex_digest:  Can't get digest if you haven't finalized the "
        "digest!");
    return std::string();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(kDigestSize * 2);
  for (unsigned char byte : digest_) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0f]);
  }
  return hex;
}

std::ostream& operator<<(std::ostream& stream, const MD5& md5) {
  return stream << md5.hex_digest();
}
