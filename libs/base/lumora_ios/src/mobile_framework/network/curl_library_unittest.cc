#include "network/curl_library.h"

#include <string>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace network {
namespace curl {
namespace {

size_t ErrorLinesWith(const ScopedLogCapture& log, const std::string& text) {
  size_t count = 0;
  for (const ScopedLogCapture::Line& line : log.lines())
    count += line.severity == logging::LOG_ERROR && line.message.find(text) != std::string::npos;
  return count;
}

// A library that is missing or is no libcurl: no functions, one log line
// however often it is asked.
TEST(CurlLibraryTest, UnusableLibraryFailsOnceAndStaysFailed) {
  struct Case {
    const char* soname;
    const char* logged;
  };
  const Case kCases[] = {
      {"liblumora-no-such-curl.so.4", "cannot open libcurl: "},
      {"libz.so.1", "unusable libz.so.1: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.soname);
    ScopedLogCapture log;
    LibraryLoader loader(c.soname);
    EXPECT_EQ(nullptr, loader.Get());
    EXPECT_EQ(nullptr, loader.Get());
    EXPECT_EQ(1u, ErrorLinesWith(log, c.logged));
  }
}

TEST(CurlLibraryTest, LoaderOfLibcurlGivesEveryFunction) {
  LibraryLoader loader("libcurl.so.4");
  const Functions* f = loader.Get();
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(f, loader.Get());
  const void* const functions[] = {
      reinterpret_cast<const void*>(f->global_init),
      reinterpret_cast<const void*>(f->easy_init),
      reinterpret_cast<const void*>(f->easy_setopt),
      reinterpret_cast<const void*>(f->easy_getinfo),
      reinterpret_cast<const void*>(f->easy_perform),
      reinterpret_cast<const void*>(f->easy_cleanup),
      reinterpret_cast<const void*>(f->easy_strerror),
      reinterpret_cast<const void*>(f->multi_init),
      reinterpret_cast<const void*>(f->multi_setopt),
      reinterpret_cast<const void*>(f->multi_add_handle),
      reinterpret_cast<const void*>(f->multi_remove_handle),
      reinterpret_cast<const void*>(f->multi_assign),
      reinterpret_cast<const void*>(f->multi_socket_action),
      reinterpret_cast<const void*>(f->multi_info_read),
      reinterpret_cast<const void*>(f->multi_cleanup),
      reinterpret_cast<const void*>(f->share_init),
      reinterpret_cast<const void*>(f->share_setopt),
      reinterpret_cast<const void*>(f->share_cleanup),
      reinterpret_cast<const void*>(f->slist_append),
      reinterpret_cast<const void*>(f->slist_free_all),
      reinterpret_cast<const void*>(f->formadd),
      reinterpret_cast<const void*>(f->formfree),
  };
  for (const void* function : functions)
    EXPECT_NE(nullptr, function);
}

// Options of each kind go through unchanged: libcurl reads them back.
TEST(CurlLibraryTest, OptionsOfEveryKindReachLibcurl) {
  CURL* easy = EasyInit();
  ASSERT_NE(nullptr, easy);
  const std::string url = "http://127.0.0.1:9/path";
  EXPECT_EQ(CURLE_OK, EasySetopt(easy, CURLOPT_URL, url.c_str()));                   // pointer
  EXPECT_EQ(CURLE_OK, EasySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 1500L));           // long
  EXPECT_EQ(CURLE_OK, EasySetopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE,
                                 static_cast<curl_off_t>(1) << 40));                 // curl_off_t
  EXPECT_EQ(CURLE_UNKNOWN_OPTION, EasySetopt(easy, static_cast<CURLoption>(9999), 1L));
  EXPECT_EQ(CURLE_OK, EasySetopt(easy, CURLOPT_NOPROXY, "*"));
  char* effective = nullptr;
  EXPECT_EQ(CURLE_OK, EasyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &effective));
  ASSERT_NE(nullptr, effective);
  EXPECT_EQ(url, effective);
  // Nothing listens on the discard port: a real transfer that fails.
  EXPECT_NE(CURLE_OK, EasyPerform(easy));
  EXPECT_STRNE("", EasyStrerror(CURLE_COULDNT_CONNECT));
  EasyCleanup(easy);
  EasyCleanup(nullptr);

  curl_slist* list = SlistAppend(nullptr, "Expect:");
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("Expect:", list->data);
  SlistFreeAll(list);

  CURLM* multi = MultiInit();
  ASSERT_NE(nullptr, multi);
  EXPECT_EQ(CURLM_OK, MultiSetopt(multi, CURLMOPT_MAXCONNECTS, 1L));
  int left = -1;
  EXPECT_EQ(nullptr, MultiInfoRead(multi, &left));
  EXPECT_EQ(0, left);
  MultiCleanup(multi);

  CURLSH* share = ShareInit();
  ASSERT_NE(nullptr, share);
  EXPECT_EQ(CURLSHE_OK, ShareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION));
  ShareCleanup(share);
}

}  // namespace
}  // namespace curl
}  // namespace network
