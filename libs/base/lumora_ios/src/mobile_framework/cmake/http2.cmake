# The HTTP/2 transport (protocol/http2): the HTTP/2 task and the connection
# that runs an nghttp2 client session in memory mode over the TLS socket.
#
# The tests run real peers on loopback over TLS: nghttpd, nginx with http2
# on its TLS listener, and a fault server of our own on the h2 protocol
# library (tools/http2_test_peer), all installed by scripts/setup; a test
# skips when its program is missing. The benchmark runs h2load beside the
# connection against the same nghttpd.

file(GLOB framework_http2_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/*.cc" "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/*.h")
list(FILTER framework_http2_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_fuzzer)\\.cc$")
# The HTTP/2 TLS socket is built, and tested, with its sibling sockets in
# the network library.
list(FILTER framework_http2_sources EXCLUDE REGEX "http2_socket\\.(cc|h)$")
# The HTTP/2 service is one of the account's services (services.cmake).
list(FILTER framework_http2_sources EXCLUDE REGEX "http2_service\\.(cc|h)$")

add_library(framework_http2 STATIC ${framework_http2_sources})
lumora_target_warnings(framework_http2)
target_include_directories(framework_http2 PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_http2 PUBLIC
  base framework_runtime framework_network PkgConfig::NGHTTP2 OpenSSL::SSL OpenSSL::Crypto)

file(GLOB framework_http2_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/*_unittest.cc")
list(FILTER framework_http2_tests EXCLUDE REGEX "(http2_socket|http2_service)_unittest\\.cc$")
if(framework_http2_tests)
  lumora_add_test(framework_http2_unittests
    SOURCES ${framework_http2_tests}
    LIBS framework_test_support framework_http2 $<TARGET_NAME_IF_EXISTS:base_test_support>)
  target_compile_definitions(framework_http2_unittests PRIVATE
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_HTTP2_FAULT_SERVER="${PROJECT_SOURCE_DIR}/tools/http2_test_peer/h2_fault_server.py")
endif()

file(GLOB framework_http2_benchmarks CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/*_benchmark.cc")
if(framework_http2_benchmarks)
  lumora_add_benchmark(framework_http2_benchmarks
    SOURCES ${framework_http2_benchmarks}
    LIBS framework_test_support framework_http2 $<TARGET_NAME_IF_EXISTS:base_test_support>)
  if(TARGET framework_http2_benchmarks)
    target_compile_definitions(framework_http2_benchmarks PRIVATE
      LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
      LUMORA_HTTP2_FAULT_SERVER="${PROJECT_SOURCE_DIR}/tools/http2_test_peer/h2_fault_server.py")
  endif()
endif()

# A server's frames through the session's answer callbacks.
lumora_add_fuzzer(http2_answer_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_answer_fuzzer.cc
  LIBS framework_http2
  INSTRUMENT framework_http2)
