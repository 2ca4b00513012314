# The GAP long connection (protocol/gap): packets, their encipherment, the
# GAP TCP connection with its timing policy, the hub that keeps the
# account's connection, and its settings. The RSA helpers of the same
# folder belong to the crypto library.
#
# The tests run the stand-in GAP server (tools/gap_server, Python) on
# loopback, with the crafted HTTP peer and the stand-in CGI server as the
# CGI back ends it forwards to and the stand-in HTTP DNS server answering
# for the GAP host, and compare
# the cipher frames with the openssl program.

file(GLOB framework_gap_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/gap/*.cc" "${LUMORA_FRAMEWORK_ROOT}/protocol/gap/*.h")
list(FILTER framework_gap_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_fuzzer)\\.cc$")
list(FILTER framework_gap_sources EXCLUDE REGEX "/rsa_(helper|pkcs1)\\.(cc|h)$")

add_library(framework_gap STATIC ${framework_gap_sources})
lumora_target_warnings(framework_gap)
target_include_directories(framework_gap PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_gap PUBLIC
  base framework_runtime framework_network framework_crypto OpenSSL::Crypto)
# Its command numbers share names with the packet's own.
set_source_files_properties("${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_hub_logic_tcp.cc"
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

file(GLOB framework_gap_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/gap/*_unittest.cc")
list(FILTER framework_gap_tests EXCLUDE REGEX "/rsa_(helper|pkcs1)_unittest\\.cc$")
if(framework_gap_tests)
  lumora_add_test(framework_gap_unittests
    SOURCES ${framework_gap_tests}
    LIBS framework_services_test_support framework_test_support framework_gap framework_protocol_task framework_httpdns framework_services
      framework_crypto_test_support
      $<TARGET_NAME_IF_EXISTS:base_test_support>)
  target_compile_definitions(framework_gap_unittests PRIVATE
    LUMORA_GAP_SERVER="${PROJECT_SOURCE_DIR}/tools/gap_server/gap_server.py"
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_HTTPDNS_SERVER="${PROJECT_SOURCE_DIR}/tools/httpdns_server/httpdns_server.py"
    LUMORA_HTTPDNS_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/network/http_dns_settings.test.json"
    LUMORA_CGI_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cgi_server/cgi_server.py"
    LUMORA_CGI_SERVER_PROTO_DIR="${CMAKE_BINARY_DIR}/tools/cgi_server/proto"
    LUMORA_GAP_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_settings.test.json"
    LUMORA_GAP_TEST_PRIVATE_KEY="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_rsa.test_private.pem")
  # The CGI server's schema modules (tools/cgi_server).
  add_dependencies(framework_gap_unittests cgi_server_protos)
endif()

# Deciphered packets and wire cipher text through the GAP packet readers.
lumora_add_fuzzer(gap_packet_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_packet_fuzzer.cc
  LIBS framework_gap
  INSTRUMENT framework_gap)
