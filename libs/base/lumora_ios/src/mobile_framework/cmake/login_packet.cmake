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

# Replies of any shape through the framing reader; the unit test's random
# loop covers the same ground where there is no libFuzzer.
lumora_add_fuzzer(qdx_body_parser_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/login/auth/qdx_body_parser_fuzzer.cc
  LIBS framework_login_packet
  INSTRUMENT framework_login_packet)
