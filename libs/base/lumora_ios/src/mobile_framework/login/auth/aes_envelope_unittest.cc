/*
 * Round-trips data through the envelope and plain CBC functions and checks each layer against a
 * second implementation, the openssl command run as a separate process. The Encrypt and Decrypt
 * wrappers pass a null output pointer, so the functions allocate, and Take copies and frees the
 * result. Tests of caller-owned buffers, null arguments and the plain CBC calls go to the
 * AesEnvelope functions directly. Where damage can produce more than one failure, the tests accept
 * a set of codes, because IV and filler are random and the outcome can vary between runs.
 */
#include "login/auth/aes_envelope.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::RunTool;
using crypto_test::TempDir;
using crypto_test::U;
using crypto_test::Unhex;

const std::string kKey = Unhex("000102030405060708090a0b0c0d0e0f");

// Takes ownership of a calloc'ed result.
std::string Take(unsigned char* out, uint32_t len) {
  // The length must be passed explicitly: the bytes may contain zeros, and after a decryption the
  // buffer still holds filler and checksum beyond the reported length.
  std::string bytes(reinterpret_cast<const char*>(out), len);
  free(out);
  return bytes;
}

// On failure bytes stays empty, so a test that expects data has to check rc first.
struct Outcome {
  int rc = 0;
  std::string bytes;
};

Outcome Encrypt(const std::string& data,
                uint32_t options,
                const std::string& key = kKey) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  Outcome o;
  o.rc =
      AesEnvelope::Encrypt(U(key), U(data), data.size(), &out, &len, options);
  if (o.rc == 0)
    o.bytes = Take(out, len);
  // A failed call must leave the pointer null, since nothing here would free a buffer handed back
  // along with an error.
  EXPECT_TRUE(o.rc == 0 || out == nullptr);
  return o;
}

Outcome Decrypt(const std::string& envelope,
                uint32_t options,
                const std::string& key = kKey) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  Outcome o;
  o.rc = AesEnvelope::Decrypt(U(key), U(envelope), envelope.size(), &out, &len,
                              options);
  if (o.rc == 0)
    o.bytes = Take(out, len);
  EXPECT_TRUE(o.rc == 0 || out == nullptr) << "failure must free the output";
  return o;
}

// Independent AES-128-CBC through the openssl command, no padding.
std::string OpensslCbc(bool encrypt,
                       const std::string& key,
                       const std::string& iv,
                       const std::string& input,
                       bool pad = false) {
  // Key and IV travel as hex arguments and the input bytes are passed separately. With -nopad,
  // openssl neither adds nor strips padding, so a decryption shows the raw padding bytes and an
  // encryption needs a whole number of 16-byte blocks.
  std::vector<std::string> argv = {
      "openssl", "enc",    "-aes-128-cbc", encrypt ? "-e" : "-d",
      "-K",      Hex(key), "-iv",          Hex(iv)};
  if (!pad)
    argv.push_back("-nopad");
  auto result = RunTool(argv, input);
  // This has to be EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a
  // function that returns a value.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

// The cast to unsigned char comes before widening; a signed char of 0x80 or more would otherwise
// sign-extend and spoil the higher bytes. The caller guarantees that at + 3 lies inside the
// string.
uint32_t BigEndian32(const std::string& s, size_t at) {
  return (uint32_t{static_cast<unsigned char>(s[at])} << 24) |
         (uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) |
         uint32_t{static_cast<unsigned char>(s[at + 3])};
}

TEST(AesEnvelopeFnvTest, PublishedVectors) {
  struct Case {
    const char* text;
    uint32_t fnv32;
    uint64_t fnv64;
  } cases[] = {
      {"", 0x811c9dc5u, 0xcbf29ce484222325ull},
      {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
      {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AesEnvelope::Fnv1a32(c.text, strlen(c.text), 0), c.fnv32);
    EXPECT_EQ(AesEnvelope::Fnv1a64(c.text, strlen(c.text),
                                   AesEnvelope::kFnv64OffsetBasis),
              c.fnv64);
  }
  // A seed continues a pass: "foo" then "bar" equals "foobar".
  EXPECT_EQ(AesEnvelope::Fnv1a32("bar", 3, AesEnvelope::Fnv1a32("foo", 3, 0)),
            0xbf9cf968u);
}

// Deciphers our envelopes with openssl and checks every field of the layout.
TEST(AesEnvelopeTest, LayoutMatchesIndependentCbc) {
  // The lengths sit around the block edge. With options 3, eight bytes are added: 7 gives 15 and
  // one padding byte, while 8 gives 16 and a whole extra block of padding. A single option adds
  // four, so 12 reaches the same edge there.
  struct Case {
    size_t len;
    uint32_t options;
  } cases[] = {{0, 3},   {1, 3}, {7, 3},  {8, 3}, {9, 3},  {16, 3}, {24, 3},
               {100, 3}, {0, 0}, {16, 0}, {5, 1}, {12, 1}, {5, 2},  {12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("len " + std::to_string(c.len) + " options " +
                 std::to_string(c.options));
    const std::string data = Pattern(c.len, static_cast<unsigned>(c.len));
    Outcome enc = Encrypt(data, c.options);
    ASSERT_EQ(enc.rc, 0);
    ASSERT_EQ(enc.bytes.size(), AesEnvelope::EncryptedSize(c.len, c.options));

    // The first 16 bytes are the clear IV and the rest is cipher text. Padding is left in place so
    // that it can be checked below.
    const std::string plain =
        OpensslCbc(false, kKey, enc.bytes.substr(0, 16), enc.bytes.substr(16));
    // Fatal on purpose: the offsets used below are valid only if the deciphered text has the full
    // expected length.
    ASSERT_EQ(plain.size() + 16, enc.bytes.size());
    EXPECT_EQ(plain.substr(0, c.len), data);
    size_t at = c.len;
    const bool filler = c.options & 1;
    const bool checksum = c.options & 2;
    if (filler)
      at += 4;
    if (checksum) {
      // The checksum covers everything before it, so the filler must already be counted in at. For
      // 5 bytes with options 1 and 2 both set, it covers 9 bytes and is stored at offset 9; with
      // option 2 alone it covers 5 and is stored at offset 5.
      EXPECT_EQ(BigEndian32(plain, at),
                AesEnvelope::Fnv1a32(plain.data(), at, 0));
      at += 4;
    }
    // Whatever follows the last field must be padding. For 8 bytes with options 3, the plain text
    // is 32 bytes and at is 16, which leaves 16 bytes of value 16.
    const size_t pad = plain.size() - at;
    EXPECT_GE(pad, 1u);
    EXPECT_LE(pad, 16u);
    EXPECT_EQ(plain.substr(at), std::string(pad, static_cast<char>(pad)));

    Outcome dec = Decrypt(enc.bytes, c.options);
    ASSERT_EQ(dec.rc, 0);
    EXPECT_EQ(dec.bytes, data);
  }
}

// An envelope built by hand and enciphered by openssl decrypts to its data.
TEST(AesEnvelopeTest, DecryptsIndependentlyBuiltEnvelope) {
  // 15 data bytes, 4 filler and 4 checksum make 23; openssl pads them with 9 bytes to 32, and the
  // IV brings the envelope to 48.
  const std::string data = "hello, envelope";
  const std::string filler = Unhex("deadbeef");
  std::string plain = data + filler;
  const uint32_t sum = AesEnvelope::Fnv1a32(plain.data(), plain.size(), 0);
  // Reserves room for the checksum, which was computed just before so that it does not cover
  // itself.
  plain += Unhex("00000000");
  for (int i = 0; i < 4; ++i) {
    // Writes the most significant byte first: i = 0 shifts by 24 and i = 3 by 0.
    plain[plain.size() - 4 + i] = static_cast<char>(sum >> (24 - 8 * i));
  }
  const std::string iv = Unhex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  const std::string envelope = iv + OpensslCbc(true, kKey, iv, plain, true);

  Outcome dec = Decrypt(envelope, 3);
  ASSERT_EQ(dec.rc, 0);
  EXPECT_EQ(dec.bytes, data);
}

TEST(AesEnvelopeTest, SizesFollowPadding) {
  EXPECT_EQ(Encrypt("", 3).bytes.size(), 32u);
  EXPECT_EQ(Encrypt(Pattern(8), 3).bytes.size(), 48u);
  // Each size is 16 for the IV plus the padded length. The last case needs 64-bit arithmetic:
  // 0xFFFFFFFF + 8 is 0x100000007, which pads up to 0x100000010 and would wrap in 32 bits.
  struct Case {
    uint64_t len;
    uint32_t options;
    uint64_t size;
  } cases[] = {
      {0, 0, 32},  {15, 0, 32}, {16, 0, 48},
      {0, 3, 32},  {7, 3, 32},  {8, 3, 48},
      {12, 1, 48}, {11, 2, 32}, {0xFFFFFFFFull, 3, 16 + 0x100000010ull}};
  for (const Case& c : cases) {
    EXPECT_EQ(AesEnvelope::EncryptedSize(c.len, c.options), c.size)
        << c.len << "/" << c.options;
  }
  EXPECT_EQ(AesEnvelope::CbcEncryptedSize(0), 32u);
  EXPECT_EQ(AesEnvelope::CbcEncryptedSize(16), 48u);
  EXPECT_EQ(AesEnvelope::CbcDecryptedSize(32), 16u);
  // 16 bytes could hold an IV but no cipher block, and 33 is not a whole number of blocks; both
  // yield 0 instead of an error code.
  EXPECT_EQ(AesEnvelope::CbcDecryptedSize(16), 0u);
  EXPECT_EQ(AesEnvelope::CbcDecryptedSize(33), 0u);
}

TEST(AesEnvelopeTest, FreshIvAndFillerEachTime) {
  const std::string data = Pattern(20);
  EXPECT_NE(Encrypt(data, 3).bytes, Encrypt(data, 3).bytes);
}

TEST(AesEnvelopeTest, CallerBufferCapacity) {
  const std::string data = Pattern(8);
  // 8 data bytes and 8 option bytes fill one block, so padding adds another: 16 + 32 = 48.
  const uint32_t needed = AesEnvelope::EncryptedSize(data.size(), 3);
  std::string buffer(needed, '\0');
  unsigned char* out = reinterpret_cast<unsigned char*>(&buffer[0]);

  uint32_t len = needed - 1;
  EXPECT_EQ(AesEnvelope::Encrypt(U(kKey), U(data), data.size(), &out, &len, 3),
            AesEnvelope::kBufferTooSmall);
  EXPECT_EQ(len, needed);
  EXPECT_EQ(buffer, std::string(needed, '\0')) << "nothing written";

  len = needed;
  ASSERT_EQ(AesEnvelope::Encrypt(U(kKey), U(data), data.size(), &out, &len, 3),
            0);
  // An unchanged pointer shows that the result went into the caller's buffer and no allocation
  // replaced it.
  EXPECT_EQ(out, reinterpret_cast<unsigned char*>(&buffer[0]));
  EXPECT_EQ(len, needed);

  // Decryption needs room for the whole cipher text, then reports the data.
  std::string plain(needed - 16, '\0');
  unsigned char* plain_out = reinterpret_cast<unsigned char*>(&plain[0]);
  // The cipher text without its IV is 32 bytes and the capacity offered is 31, although the data
  // itself is just 8 bytes long.
  uint32_t plain_len = needed - 17;
  EXPECT_EQ(AesEnvelope::Decrypt(U(kKey), U(buffer), needed, &plain_out,
                                 &plain_len, 3),
            AesEnvelope::kBufferTooSmall);
  // The failed call has raised plain_len to 32, and the next call relies on that as its capacity.
  // Success then lowers it to 8.
  EXPECT_EQ(plain_len, needed - 16);
  ASSERT_EQ(AesEnvelope::Decrypt(U(kKey), U(buffer), needed, &plain_out,
                                 &plain_len, 3),
            0);
  EXPECT_EQ(plain.substr(0, plain_len), data);
}

TEST(AesEnvelopeTest, RejectsDamagedEnvelopes) {
  const std::string data = Pattern(40);
  const std::string envelope = Encrypt(data, 3).bytes;
  // 40 + 8 = 48 bytes pad to 64, plus the IV. Data, filler and checksum thus fill the first three
  // plain blocks and the fourth is all padding, which the offsets in the table below depend on.
  ASSERT_EQ(envelope.size(), 80u);

  auto flipped = [&](size_t at) {
    std::string copy = envelope;
    copy[at] = static_cast<char>(copy[at] ^ 0x01);
    return copy;
  };
  // In CBC, a flipped IV bit flips the same bit of the first plain block, and a damaged first
  // cipher block also disturbs the second. Neither reaches the padding in the fourth, so the
  // checksum has to catch them. Damaging the last block garbles the padding itself, and dropping
  // it makes checksum bytes stand where padding is expected. Such bytes can pass as padding by
  // chance, for instance a final 1, so either code is accepted.
  struct Case {
    const char* name;
    std::string input;
    std::vector<int> expected;
  } cases[] = {
      {"empty", "", {AesEnvelope::kBadInput}},
      {"IV only", envelope.substr(0, 16), {AesEnvelope::kBadInput}},
      {"31 bytes", envelope.substr(0, 31), {AesEnvelope::kBadInput}},
      {"partial block", envelope.substr(0, 79), {AesEnvelope::kBadInput}},
      {"bit in IV", flipped(3), {AesEnvelope::kChecksumMismatch}},
      {"bit in first block", flipped(20), {AesEnvelope::kChecksumMismatch}},
      {"bit in last block",
       flipped(79),
       {AesEnvelope::kBadPadding, AesEnvelope::kChecksumMismatch}},
      {"last block dropped",
       envelope.substr(0, 64),
       {AesEnvelope::kBadPadding, AesEnvelope::kChecksumMismatch}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rc = Decrypt(c.input, 3).rc;
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), rc),
              c.expected.end())
        << "rc " << rc;
  }

  const std::string other_key = Unhex("ffeeddccbbaa99887766554433221100");
  // Deciphering with another key yields noise, whose end may happen to form valid padding; then
  // the checksum is what rejects it.
  const int wrong_key = Decrypt(envelope, 3, other_key).rc;
  EXPECT_TRUE(wrong_key == AesEnvelope::kBadPadding ||
              wrong_key == AesEnvelope::kChecksumMismatch)
      << wrong_key;
}

// Ten bytes without options carry valid padding of 6. Read with options 3, the last 8 of those ten
// are taken for filler and checksum, leaving 2 as data.
TEST(AesEnvelopeTest, OptionsMustMatch) {
  const std::string plain_envelope = Encrypt(Pattern(10), 0).bytes;
  const int rc = Decrypt(plain_envelope, 3).rc;
  EXPECT_TRUE(rc == AesEnvelope::kBadPadding ||
              rc == AesEnvelope::kChecksumMismatch)
      << rc;
  // Too short to hold the option bytes at all.
  EXPECT_EQ(Decrypt(Encrypt("", 0).bytes, 3).rc, AesEnvelope::kBadPadding);
}

TEST(AesEnvelopeTest, FullPaddingIsChecked) {
  // Last byte valid (2) but the byte before it is not.
  std::string plain = Pattern(14) + Unhex("0302");
  // Options 0 leave no checksum, so padding is the sole ground for refusing this block.
  const std::string iv(16, '\x5a');
  const std::string envelope = iv + OpensslCbc(true, kKey, iv, plain);
  EXPECT_EQ(Decrypt(envelope, 0).rc, AesEnvelope::kBadPadding);
}

TEST(AesEnvelopeTest, NullArguments) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  const std::string data = "x";
  EXPECT_EQ(AesEnvelope::Encrypt(nullptr, U(data), 1, &out, &len, 3), -2);
  EXPECT_EQ(AesEnvelope::Encrypt(U(kKey), nullptr, 1, &out, &len, 3), -2);
  EXPECT_EQ(AesEnvelope::Encrypt(U(kKey), U(data), 1, nullptr, &len, 3), -2);
  EXPECT_EQ(AesEnvelope::Encrypt(U(kKey), U(data), 1, &out, nullptr, 3), -2);
  // A single byte is also too short for an envelope, so the expected -2 shows that null arguments
  // are tested before the length.
  EXPECT_EQ(AesEnvelope::Decrypt(nullptr, U(data), 1, &out, &len, 3), -2);
  EXPECT_EQ(AesEnvelope::Decrypt(U(kKey), nullptr, 1, &out, &len, 3), -2);
  EXPECT_EQ(out, nullptr);
}

TEST(AesCbcTest, MatchesOpensslWithPkcs7) {
  // Must differ from kKey, or CbcEncrypt would refuse with kIvEqualsKey.
  const std::string iv = Unhex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 33u, 64u}) {
    SCOPED_TRACE(len);
    const std::string data = Pattern(len, 7);
    unsigned char* out = nullptr;
    uint32_t out_len = 0;
    ASSERT_EQ(AesEnvelope::CbcEncrypt(U(iv), U(kKey), U(data), data.size(),
                                      &out, &out_len),
              0);
    const std::string cipher = Take(out, out_len);
    EXPECT_EQ(cipher, OpensslCbc(true, kKey, iv, data, /*pad=*/true));

    // Take has freed the buffer, so out must be null again; otherwise the call would treat the
    // stale pointer as a caller's buffer with out_len as its capacity.
    out = nullptr;
    ASSERT_EQ(AesEnvelope::CbcDecrypt(U(kKey), U(iv), U(cipher), cipher.size(),
                                      &out, &out_len),
              0);
    EXPECT_EQ(Take(out, out_len), data);

    out = nullptr;
    const std::string prefixed = iv + cipher;
    ASSERT_EQ(AesEnvelope::CbcDecryptWithIvPrefix(
                  U(kKey), U(prefixed), prefixed.size(), &out, &out_len),
              0);
    EXPECT_EQ(Take(out, out_len), data);
  }
}

TEST(AesCbcTest, IvEqualToKeyIsRefusedUntouched) {
  const std::string data = Pattern(20);
  // The cipher text of 20 bytes would take 32, so 48 is ample and the refusal cannot come from
  // capacity. An unchanged len also shows that the needed size was not stored.
  std::string buffer(48, '\x77');
  unsigned char* out = reinterpret_cast<unsigned char*>(&buffer[0]);
  uint32_t len = buffer.size();
  EXPECT_EQ(AesEnvelope::CbcEncrypt(U(kKey), U(kKey), U(data), data.size(),
                                    &out, &len),
            AesEnvelope::kIvEqualsKey);
  EXPECT_EQ(buffer, std::string(48, '\x77'));
  EXPECT_EQ(len, 48u);
}

TEST(AesCbcTest, DecryptEdgeTable) {
  const std::string iv(16, '\x11');
  // One block whose deciphered last byte is given.
  auto block_ending_in = [&](unsigned char last) {
    // Exactly 16 bytes go to openssl unpadded, so the chosen value ends up as the last deciphered
    // byte.
    std::string plain = Pattern(15, last);
    plain.push_back(static_cast<char>(last));
    return OpensslCbc(true, kKey, iv, plain);
  };
  // The plain length is 16 minus the last byte: 5 leaves 11 and 16 leaves nothing. 0 and 17 fall
  // just outside the accepted range.
  struct Case {
    const char* name;
    std::string cipher;
    int rc;
    size_t plain_len;
  } cases[] = {
      {"empty", "", AesEnvelope::kBadInput, 0},
      {"15 bytes", Pattern(15), AesEnvelope::kBadInput, 0},
      {"17 bytes", Pattern(17), AesEnvelope::kBadInput, 0},
      {"last byte 0", block_ending_in(0), AesEnvelope::kBadPadding, 0},
      {"last byte 17", block_ending_in(17), AesEnvelope::kBadPadding, 0},
      // Only the last padding byte is looked at.
      {"last byte 5", block_ending_in(5), 0, 11},
      {"last byte 16", block_ending_in(16), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = nullptr;
    uint32_t len = 0;
    const int rc = AesEnvelope::CbcDecrypt(U(kKey), U(iv), U(c.cipher),
                                           c.cipher.size(), &out, &len);
    EXPECT_EQ(rc, c.rc);
    if (rc == 0) {
      EXPECT_EQ(len, c.plain_len);
      free(out);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  unsigned char* out = nullptr;
  uint32_t len = 0;
  // 31 bytes, one short of an IV plus one block.
  const std::string short_input = iv + Pattern(15);
  EXPECT_EQ(AesEnvelope::CbcDecryptWithIvPrefix(U(kKey), U(short_input),
                                                short_input.size(), &out, &len),
            AesEnvelope::kBadInput);
}

TEST(AesCbcTest, RandomIvVariant) {
  const std::string data = Pattern(16);
  unsigned char* a = nullptr;
  unsigned char* b = nullptr;
  uint32_t a_len = 0, b_len = 0;
  ASSERT_EQ(AesEnvelope::CbcEncryptRandomIv(U(kKey), U(data), data.size(), &a,
                                            &a_len),
            0);
  ASSERT_EQ(AesEnvelope::CbcEncryptRandomIv(U(kKey), U(data), data.size(), &b,
                                            &b_len),
            0);
  // 16 data bytes gain a full padding block; the size has no room for an IV, which is why this
  // test compares cipher texts and does not decrypt them.
  EXPECT_EQ(a_len, 32u);
  EXPECT_NE(Take(a, a_len), Take(b, b_len));
}

TEST(AesRandomTest, KeysAndIvs) {
  // The sizes must match what the generators write, 16 and 32 bytes, as neither function takes a
  // length.
  unsigned char iv1[16], iv2[16], key1[32], key2[32];
  EXPECT_EQ(AesEnvelope::GenRandIv(nullptr), -2);
  EXPECT_EQ(AES_GenRandKey256(nullptr), -2);
  ASSERT_EQ(AesEnvelope::GenRandIv(iv1), 0);
  ASSERT_EQ(AesEnvelope::GenRandIv(iv2), 0);
  ASSERT_EQ(AES_GenRandKey256(key1), 0);
  ASSERT_EQ(AES_GenRandKey256(key2), 0);
  EXPECT_NE(memcmp(iv1, iv2, 16), 0);
  EXPECT_NE(memcmp(key1, key2, 32), 0);
}

}  // namespace
