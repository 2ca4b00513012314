# Framing of the framework's CGI bodies (login/auth): the marker-and-length
# packet with its enciphered head and body, and the family CGI request's
# head, URL and headers.

add_library(framework_login_packet STATIC
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/cgi_request_pack.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/cgi_request_pack.h
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/qdx_body_parser.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/qdx_body_parser.h)
lumora_target_warnings(framework_login_packet)
target_include_directories(framework_login_packet PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_login_packet
  PUBLIC framework_crypto framework_proto_common
  PRIVATE framework_runtime)

lumora_add_test(framework_login_packet_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/cgi_request_pack_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/qdx_body_parser_unittest.cc
  LIBS framework_test_support framework_login_packet framework_crypto_test_support)

# libFuzzer needs clang; other compilers rely on the unit test's random loop.
# Clang builds are the project's analysis builds, so the library carries the
# fuzzer's coverage counters there.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(framework_login_packet PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(qdx_body_parser_fuzzer
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/qdx_body_parser_fuzzer.cc)
  target_compile_options(qdx_body_parser_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(qdx_body_parser_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(qdx_body_parser_fuzzer PRIVATE framework_login_packet)
endif()
