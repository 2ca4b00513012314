/*
 * Exercises the settings loader on files written into a temporary directory per test, and the two
 * text checks on tables of literals. The load tests pass small lambdas as the parser; captured
 * variables show whether it ran and what text reached it. The tests that damage the file or make
 * it unreadable do their work in RunInChild, where each check that fails returns a sentence saying
 * what went wrong and the last return reports success. In those tests the file must load again at
 * the end, so a refusal is shown to leave no lasting effect.
 */
#include "common/utility/settings_file.h"

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/own_file_damage.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace {

TEST(SettingsFileTest, ParseObjectTakesOnlyAJsonObject) {
  struct Case {
    const char* text;
    bool parsed;
    // Only the start of the expected error: the rows ending in "(" leave the parser's own
    // explanation open.
    const char* error;
  } cases[] = {
      {R"({"host": "127.0.0.1"})", true, ""},
      {"{}", true, ""},
      {"[1, 2]", false, "not a JSON object"},
      {"\"text\"", false, "not a JSON object"},
      {"{\"host\": ", false, "not valid JSON ("},
      {"", false, "not valid JSON ("},
  };
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<base::DictionaryValue> object = settings_file::ParseObject(c.text, &error);
    // A null object is the sole sign of failure, so both directions are compared.
    EXPECT_EQ(c.parsed, object != nullptr) << c.text;
    // A find result of 0 means the error begins with the expected text; finding it further in
    // would fail.
    EXPECT_EQ(0u, error.find(c.error)) << c.text << " gave " << error;
  }
}

TEST(SettingsFileTest, LoadNamesTheFileAndTheReasonButNotTheText) {
  base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  const base::FilePath path = folder.GetPath().Append("keys.json");
  const std::string secret = R"({"key": "s3cr3t-value"})";
  // WriteFile returns the number of bytes written as an int, so this also catches a short write.
  ASSERT_EQ(static_cast<int>(secret.size()), base::WriteFile(path, secret.data(), static_cast<int>(secret.size())));

  std::string seen;
  std::string error;
  // The parser copies its text out because the caller's copy is wiped once Load is done.
  EXPECT_TRUE(settings_file::Load(path, "key settings",
                                  [&seen](const std::string& text, std::string*) {
                                    seen = text;
                                    return true;
                                  },
                                  &error));
  EXPECT_EQ(secret, seen);

  // The same readable file, now turned down by the parser. Comparing the whole message proves that
  // it consists of the description, the path and the parser's reason, with nothing of the file's
  // text added.
  EXPECT_FALSE(settings_file::Load(path, "key settings",
                                   [](const std::string&, std::string* reason) {
                                     *reason = "setting \"key\" must be 8 characters";
                                     return false;
                                   },
                                   &error));
  EXPECT_EQ("key settings " + path.value() + ": setting \"key\" must be 8 characters", error);

  const base::FilePath missing = folder.GetPath().Append("missing.json");
  bool called = false;
  // The lambda's assignment yields true, so if the parser ran at all, Load would succeed and both
  // this check and the one on the flag would fail.
  EXPECT_FALSE(settings_file::Load(missing, "key settings",
                                   [&called](const std::string&, std::string*) { return called = true; },
                                   &error));
  EXPECT_FALSE(called);
  // One message covers the three causes, so it does not tell a missing file from an unreadable
  // one.
  EXPECT_EQ("key settings " + missing.value() + ": cannot read the file (missing, unreadable or over 1 MiB)",
            error);

  // A file over the limit is refused unread.
  const base::FilePath large = folder.GetPath().Append("large.json");
  // One byte over the limit: 1,048,576 + 1 = 1,048,577 spaces, the smallest size that must be
  // refused.
  const std::string big(settings_file::kMaxFileSize + 1, ' ');
  ASSERT_EQ(static_cast<int>(big.size()), base::WriteFile(large, big.data(), static_cast<int>(big.size())));
  called = false;
  EXPECT_FALSE(settings_file::Load(large, "key settings",
                                   [&called](const std::string&, std::string*) { return called = true; },
                                   &error));
  EXPECT_FALSE(called);
}

// A settings file that is a FIFO, a link to a device, a directory or over
// its bound is refused at once with the reason, never read; the same path
// written soundly loads again. The FIFO's open used to block for good.
TEST(SettingsFileTest, ASettingsFileThatIsNoRegularFileIsRefused) {
  base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  const base::FilePath path = folder.GetPath().Append("settings.json");
  // Each kind of damage is placed at the same path, which works only because the previous round
  // ended by replacing it with a plain file.
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      // The size limit is passed along so that the oversized kind can be made larger than what
      // Load accepts.
      if (!base::test::PlaceOwnFileDamage(path.value(), damage, settings_file::kMaxFileSize))
        return "cannot place the file";
      bool called = false;
      std::string error;
      // Either sign is a failure: Load returning true, or the parser having been called whatever
      // Load returned.
      if (settings_file::Load(path, "transfer settings",
                              [&called](const std::string&, std::string*) { return called = true; },
                              &error) ||
          called) {
        return "the damaged file was parsed";
      }
      // An oversized file is still a regular file, so it is refused for its size; the other kinds
      // are refused for what they are.
      const std::string reason = damage == base::test::OwnFileDamage::kOversized
                                     ? "over 1 MiB"
                                     : "is not a regular file";
      if (error.find(path.value()) == std::string::npos || error.find(reason) == std::string::npos)
        return "the error says " + error;
      // The order matters: the damage is removed first, since writing to a FIFO or through a link
      // would not create a plain file. The delete is recursive because the damage may be a
      // directory. Then exactly the two bytes "{}" are written and must reach the parser.
      if (!base::DeleteFile(path, true) || base::WriteFile(path, "{}", 2) != 2 ||
          !settings_file::Load(path, "transfer settings",
                               [](const std::string& text, std::string*) { return text == "{}"; },
                               &error)) {
        return "the sound file does not load";
      }
      return "";
    }));
  }
}

// A settings file that cannot be read now (no descriptor left) fails the
// load with an ERROR naming it, and is left as it is: it loads once it can
// be read.
TEST(SettingsFileTest, ASettingsFileThatCannotBeReadNowFailsAndIsKept) {
  base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  const base::FilePath path = folder.GetPath().Append("settings.json");
  const std::string text = R"({"host": "127.0.0.1"})";
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    bool called = false;
    std::string error;
    // Declared outside the inner block so that the result can be checked after file access is
    // restored.
    bool loaded = false;
    {
      // Files are unreadable only while this object lives. The block has to end before the checks
      // below, which read the file themselves.
      base::test::ScopedOwnFilesUnreadable unreadable;
      loaded = settings_file::Load(path, "transfer settings",
                                   [&called](const std::string&, std::string*) { return called = true; },
                                   &error);
    }
    if (loaded || called)
      return "the unread file was parsed";
    // Matches the path together with the start of the reason, so the rest of the message may vary.
    if (error.find(path.value() + ": cannot read the file") == std::string::npos)
      return "the error says " + error;
    std::string kept;
    // Compares the content with what was written, so a load that emptied, replaced or deleted the
    // file would show here.
    if (!base::ReadFileToString(path, &kept) || kept != text)
      return "the file changed";
    if (!settings_file::Load(path, "transfer settings",
                             [&text](const std::string& read, std::string*) { return read == text; },
                             &error))
      return "the file does not load once it can be read";
    return "";
  }));
}

// The two long rows pin the length limit: 253 letters plus the 6 characters of ":65535" make 259
// and pass, while 260 letters are refused although each letter is allowed. The line-break row
// matters because such a text could otherwise start a new header line, and the "%" row because an
// escape could hide a refused character.
TEST(SettingsFileTest, HostTextKeepsOutWhatAUrlWouldReadOtherwise) {
  struct Case {
    std::string text;
    bool host;
  } cases[] = {
      {"127.0.0.1", true},
      {"cgi.lumora.invalid:8443", true},
      {"[::1]:443", true},
      {"under_score-host", true},
      {"", true},
      {"host/path", false},
      {"host?query", false},
      {"user@host", false},
      {"host name", false},
      {"host\r\nX: y", false},
      {"h%2fost", false},
      {std::string(253, 'a') + ":65535", true},
      {std::string(260, 'a'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.host, settings_file::IsHostText(c.text)) << c.text;
}

}  // namespace
