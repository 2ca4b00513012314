/*
 * Runs command-line tools for crypto tests and converts bytes to and from the forms the tests
 * compare. RunTool passes input and output through files in a TempDir of its own, and MakePemKeys
 * builds its key files by running openssl through it. Failures in the helpers are recorded as test
 * failures and the code carries on, except that ReadFile answers with an empty string and RunTool
 * reports through its ToolResult.
 */
#include "login/auth/test/crypto_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/posix/eintr_wrapper.h"

extern char** environ;

namespace crypto_test {

// Uses ADD_FAILURE because gtest's fatal assertions cannot be used in a constructor; path_ stays
// empty on failure.
TempDir::TempDir() {
  if (dir_.CreateUniqueTempDir()) {
    path_ = dir_.GetPath().value();
  } else {
    ADD_FAILURE() << "cannot create a temp folder";
  }
}

ToolResult RunTool(const std::vector<std::string>& argv,
                   const std::string& input) {
  ToolResult result;
  // Files instead of pipes: a child that writes much output before reading its input cannot block
  // against the parent. The folder goes away on return, so the output is read into |result| first.
  TempDir io;
  const std::string in_path = io.File("stdin");
  const std::string out_path = io.File("stdout");
  const std::string err_path = io.File("stderr");
  WriteFile(in_path, input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Holds pointers into |argv|, ended by the null that posix_spawnp requires; |argv| must name at
  // least the program.
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = "cannot start " + argv[0];
    return result;
  }
  int status = 0;
  HANDLE_EINTR(waitpid(pid, &status, 0));
  // A child ended by a signal has no exit status, so exit_code keeps its -1; its output is still
  // collected.
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

namespace {

// ASSERT_EQ leaves only this function, so after a failure MakePemKeys still runs its remaining
// commands. The message uses argv[1], so a command needs at least one argument.
void MustRun(const std::vector<std::string>& argv) {
  const ToolResult result = RunTool(argv);
  ASSERT_EQ(result.exit_code, 0) << argv[1] << ": " << result.err;
}

}  // namespace

void MakePemKeys(const TempDir& dir) {
  const auto path = [&dir](const char* name) { return dir.File(name); };
  MustRun({"openssl", "genrsa", "-out", path("private.pem"), "1024"});
  // Each public half is derived from the private file written just before it, so the order of
  // these commands matters.
  MustRun({"openssl", "rsa", "-in", path("private.pem"), "-pubout", "-out",
           path("public.pem")});
  MustRun({"openssl", "genrsa", "-aes128", "-passout", "pass:open sesame",
           "-out", path("locked.pem"), "1024"});
  MustRun({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
           "ec_paramgen_curve:P-256", "-out", path("ec.pem")});
  MustRun({"openssl", "pkey", "-in", path("ec.pem"), "-pubout", "-out",
           path("ec_public.pem")});
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  // Any partly read bytes are dropped; to the caller an unreadable file looks the same as an empty
  // one.
  if (!base::ReadFileToString(base::FilePath(path), &bytes)) {
    return std::string();
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The size check comes first because base::WriteFile takes and returns an int; a short write
  // counts as a failure too.
  if (bytes.size() > static_cast<size_t>(INT_MAX) ||
      base::WriteFile(base::FilePath(path), bytes.data(),
                      static_cast<int>(bytes.size())) !=
          static_cast<int>(bytes.size())) {
    ADD_FAILURE() << "cannot write " << path;
  }
}

std::string Hex(const unsigned char* bytes, size_t len) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    hex.push_back(kHex[bytes[i] >> 4]);
    hex.push_back(kHex[bytes[i] & 0x0f]);
  }
  return hex;
}

std::string Hex(const std::string& bytes) {
  return Hex(reinterpret_cast<const unsigned char*>(bytes.data()),
             bytes.size());
}

std::string Unhex(const std::string& hex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  // Takes two digits at a time, "4f" giving 4 * 16 + 15 = 79. A lone last digit is not read, so
  // "abc" yields the single byte 0xab.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = value(hex[i]);
    const int low = value(hex[i + 1]);
    if (high < 0 || low < 0) {
      ADD_FAILURE() << "not hex: " << hex;
      return std::string();
    }
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string Bytes(const unsigned char* bytes, size_t len) {
  return std::string(reinterpret_cast<const char*>(bytes), len);
}

std::string Pattern(size_t len, unsigned seed) {
  std::string bytes(len, '\0');
  unsigned state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < len; ++i) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on each run, and a
    // shorter pattern is a prefix of a longer one. Bits 16 to 23 are used because the low bits of
    // such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

}  // namespace crypto_test
