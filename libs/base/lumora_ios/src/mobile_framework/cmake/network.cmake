# The framework's transport layer: connection base and buffers, the
# asynchronous socket with its proxy tunnel, the TCP connections with their
# configuration and framing, traffic statistics, socket watcher, built-in
# root certificates, typed key-value storage, network context and the
# IP-stack helpers. Everything under network/ except the schemas.
#
# The socket and connection tests run real peers on loopback: an echo
# server of their own and the programs tinyproxy, microsocks and socat
# (installed by scripts/setup; the tests skip when one is missing).

file(GLOB_RECURSE framework_network_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/*.cc" "${LUMORA_FRAMEWORK_ROOT}/network/*.h")
list(FILTER framework_network_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util)\\.cc$")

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
  base framework_runtime framework_proto_common OpenSSL::SSL OpenSSL::Crypto CURL::libcurl)

file(GLOB_RECURSE framework_network_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/*_unittest.cc" "${LUMORA_FRAMEWORK_ROOT}/network/*_test_util.cc")
# Log capture of the common layer's tests, to check the lines failures log.
if(EXISTS "${LUMORA_FRAMEWORK_ROOT}/common/test/log_capture_test_util.cc")
  list(APPEND framework_network_tests "${LUMORA_FRAMEWORK_ROOT}/common/test/log_capture_test_util.cc")
endif()
if(framework_network_tests)
  lumora_add_test(framework_network_unittests SOURCES ${framework_network_tests}
    LIBS framework_network $<TARGET_NAME_IF_EXISTS:base_test_support>)
endif()

file(GLOB_RECURSE framework_network_benchmarks CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/network/*_benchmark.cc")
if(framework_network_benchmarks)
  lumora_add_benchmark(framework_network_benchmarks SOURCES ${framework_network_benchmarks}
    LIBS framework_network)
endif()
