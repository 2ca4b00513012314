# HTTP DNS (protocol/httpdns): the query back end with its formats and the
# resolver that the network context hands out. The per-host network context
# and the HTTP DNS settings live in the network library, below this one.
#
# The tests run the stand-in HTTP DNS server of tools/httpdns_server on
# loopback (its query listeners on two 127.0.0.x addresses, the server list
# over HTTPS with the network tests' certificate authority), and check the
# DES format against the openssl command line.

file(GLOB framework_httpdns_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/httpdns/*.cc" "${LUMORA_FRAMEWORK_ROOT}/protocol/httpdns/*.h")
list(FILTER framework_httpdns_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_fuzzer)\\.cc$")

add_library(framework_httpdns STATIC ${framework_httpdns_sources})
lumora_target_warnings(framework_httpdns)
target_include_directories(framework_httpdns PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_httpdns PUBLIC
  base framework_runtime framework_network framework_protocol_task framework_crypto
  framework_proto_common framework_proto_corp)

file(GLOB framework_httpdns_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/httpdns/*_unittest.cc")
if(framework_httpdns_tests)
  lumora_add_test(framework_httpdns_unittests
    SOURCES ${framework_httpdns_tests}
    LIBS framework_services_test_support framework_test_support framework_httpdns framework_crypto_test_support $<TARGET_NAME_IF_EXISTS:base_test_support>)
  target_compile_definitions(framework_httpdns_unittests PRIVATE
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_HTTPDNS_SERVER="${PROJECT_SOURCE_DIR}/tools/httpdns_server/httpdns_server.py"
    LUMORA_HTTPDNS_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/network/http_dns_settings.test.json")
endif()

# Answer bodies through the decipherment and the answer reader.
# The task layer calls into the login session, a library above it; the
# checked build needs the session's type information, which the linker
# takes from the login library only once something asks for it.
lumora_add_fuzzer(http_dns_answer_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/protocol/httpdns/http_dns_answer_fuzzer.cc
  LIBS framework_httpdns framework_login
  INSTRUMENT framework_httpdns
  LINK_OPTIONS -Wl,--undefined=_ZTI12LoginSession)
