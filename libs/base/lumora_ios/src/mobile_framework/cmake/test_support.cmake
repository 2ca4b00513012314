# Helpers that many test binaries share, compiled once. Two libraries, so a
# test of the network layer never links the services:
#   framework_test_support           log capture and test log files, the
#                                    loopback and HTTP peers, the stand-in
#                                    CGI server, login CGI bodies
#   framework_services_test_support  a fake service context, the stand-in
#                                    GAP and HTTP DNS servers

add_library(framework_test_support STATIC
  ${LUMORA_FRAMEWORK_ROOT}/common/test/log_capture_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/common/test/log_capture_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/common/logging/logging_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/common/logging/logging_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/network/http_peers_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/network/http_peers_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/network/local_ip_stack_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/network/local_ip_stack_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/network/loopback_peers_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/network/loopback_peers_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_peers_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_peers_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/task/cgi_server_peer_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/task/cgi_server_peer_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/task/login_cgi_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/task/login_cgi_test_util.h)
lumora_target_warnings(framework_test_support)
target_include_directories(framework_test_support PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_test_support PUBLIC
  base base_test_support framework_runtime framework_network framework_crypto
  framework_proto_common GTest::gtest)
# The peers are Python programs of tools/, run from the source tree.
target_compile_definitions(framework_test_support PRIVATE
  LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
  LUMORA_HTTP2_FAULT_SERVER="${PROJECT_SOURCE_DIR}/tools/http2_test_peer/h2_fault_server.py"
  LUMORA_CGI_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cgi_server/cgi_server.py"
  LUMORA_CGI_SERVER_PROTO_DIR="${CMAKE_BINARY_DIR}/tools/cgi_server/proto")

add_library(framework_services_test_support STATIC
  ${LUMORA_FRAMEWORK_ROOT}/common/service/service_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/common/service/service_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_server_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_server_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/httpdns/httpdns_standin_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/httpdns/httpdns_standin_test_util.h)
lumora_target_warnings(framework_services_test_support)
target_link_libraries(framework_services_test_support PUBLIC
  framework_test_support framework_services framework_gap framework_httpdns
  framework_proto_common framework_proto_corp)
target_compile_definitions(framework_services_test_support PRIVATE
  LUMORA_GAP_SERVER="${PROJECT_SOURCE_DIR}/tools/gap_server/gap_server.py"
  LUMORA_GAP_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_settings.test.json"
  LUMORA_GAP_TEST_PRIVATE_KEY="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_rsa.test_private.pem"
  LUMORA_HTTPDNS_SERVER="${PROJECT_SOURCE_DIR}/tools/httpdns_server/httpdns_server.py"
  LUMORA_HTTPDNS_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/network/http_dns_settings.test.json")
