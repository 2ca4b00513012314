# The framework's transport layer: connection base and buffers, the
# asynchronous socket with its proxy tunnel, the TCP connections with their
# configuration and framing, traffic statistics, socket watcher, built-in
# root certificates, typed key-value storage, network context and the
# IP-stack helpers. Everything under network/ except the schemas.
#
# The socket and connection tests run real peers on loopback: an echo
# server of their own and the programs tinyproxy, microsocks and socat
# (installed by scripts/setup; the tests skip when one is missing). The
# libcurl connection and dispatcher tests add nginx with a test certificate
# authority and a small Python server of crafted replies
# (network/http_peers_test_util.h).

file(GLOB_RECURSE framework_network_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/*.cc" "${LUMORA_FRAMEWORK_ROOT}/network/*.h")
list(FILTER framework_network_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_fuzzer)\\.cc$")
# The HTTP/2 TLS socket is a sibling of the TLS socket and lives with the
# HTTP/2 code; it is built here with its siblings.
list(APPEND framework_network_sources
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_socket.cc"
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_socket.h")

# The root certificates stay PEM files in network/certs; the build copies
# them, in file-name order, into a generated source so the list needs no
# files at run time.
file(GLOB framework_network_root_pems CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/certs/root_ca_*.pem")
list(SORT framework_network_root_pems)
set(framework_network_root_entries "")
foreach(pem IN LISTS framework_network_root_pems)
  file(READ "${pem}" pem_text)
  string(APPEND framework_network_root_entries "    R\"pem(${pem_text})pem\",\n")
endforeach()
set(framework_network_roots_cc "${CMAKE_CURRENT_BINARY_DIR}/network/builtin_root_certificates_data.cc")
file(CONFIGURE OUTPUT "${framework_network_roots_cc}" CONTENT
"// Generated from network/certs/root_ca_*.pem. Do not edit.
#include <string>
#include <vector>

namespace network {
namespace internal {

std::vector<std::string> BuiltinRootCertificateTexts() {
  return {
@framework_network_root_entries@  };
}

}  // namespace internal
}  // namespace network
" @ONLY)

add_library(framework_network STATIC ${framework_network_sources} ${framework_network_roots_cc})
lumora_target_warnings(framework_network)
target_include_directories(framework_network PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_network PUBLIC
  base framework_runtime framework_statistics framework_proto_common OpenSSL::SSL
  OpenSSL::Crypto lumora_curl_headers PkgConfig::NGHTTP2)

file(GLOB_RECURSE framework_network_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/*_unittest.cc" "${LUMORA_FRAMEWORK_ROOT}/network/*_test_util.cc")
list(APPEND framework_network_tests "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_socket_unittest.cc")
# The peers and the log capture come from framework_test_support.
list(FILTER framework_network_tests EXCLUDE REGEX "_test_util\\.cc$")
if(framework_network_tests)
  lumora_add_test(framework_network_unittests SOURCES ${framework_network_tests}
    LIBS framework_test_support framework_network $<TARGET_NAME_IF_EXISTS:base_test_support>)
  # The crafted-reply HTTP peer of http_peers_test_util.
  target_compile_definitions(framework_network_unittests PRIVATE
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_HTTPDNS_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/network/http_dns_settings.test.json"
    # The log masking fuzz target's seeds, whose names say their places.
    LUMORA_LOG_PRIVACY_FUZZER_CORPUS="${LUMORA_FRAMEWORK_ROOT}/network/http_log_privacy_fuzzer_corpus")
endif()

file(GLOB_RECURSE framework_network_benchmarks CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/*_benchmark.cc")
# The hand-made HTTP/1.1 benchmark and the log masking's are programs of
# their own.
list(FILTER framework_network_benchmarks EXCLUDE REGEX "(http_mock_connection|http_log_privacy)_benchmark\\.cc$")
lumora_add_benchmark(framework_log_privacy_benchmarks
  SOURCES "${LUMORA_FRAMEWORK_ROOT}/network/http_log_privacy_benchmark.cc"
  LIBS framework_network $<TARGET_NAME_IF_EXISTS:base_test_support>)
lumora_add_benchmark(framework_http_mock_benchmarks
  SOURCES "${LUMORA_FRAMEWORK_ROOT}/network/http_mock_connection_benchmark.cc"
  LIBS framework_test_support framework_network $<TARGET_NAME_IF_EXISTS:base_test_support>)
if(TARGET framework_http_mock_benchmarks)
  target_compile_definitions(framework_http_mock_benchmarks PRIVATE
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py")
endif()
if(framework_network_benchmarks)
  # The loopback peers of the tests serve the benchmarks too.
  lumora_add_benchmark(framework_network_benchmarks
    SOURCES ${framework_network_benchmarks}
    LIBS framework_test_support framework_network $<TARGET_NAME_IF_EXISTS:base_test_support>)
  if(TARGET framework_network_benchmarks)
    target_compile_definitions(framework_network_benchmarks PRIVATE
      LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py")
  endif()
endif()

# The network layer's own files read back: the traffic counters and the
# host records.
lumora_add_fuzzer(net_files_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/network/net_files_fuzzer.cc
  LIBS framework_network
  INSTRUMENT framework_network)

# Outside text through the log masking, with a user part planted in an
# address of any spelling: none of it may reach what the log would show.
# The masking is network/http_log_*.cc, one source and one test per
# grammar (http_log_privacy.h says which), picked up by the globs above.
lumora_add_fuzzer(http_log_privacy_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/network/http_log_privacy_fuzzer.cc
  LIBS framework_network
  INSTRUMENT framework_network)
