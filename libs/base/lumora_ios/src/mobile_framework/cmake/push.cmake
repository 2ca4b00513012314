# The push service (push/) and its protocol (push/protocol) are built into
# the services library (services.cmake), since the registry makes the
# service. Their tests join the push test binary that the push schemas
# open (schemas/push.cmake): the protocol against the stand-in CGI server,
# the service against the stand-in GAP server pushing enciphered records.

file(GLOB framework_push_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/push/*_unittest.cc"
  "${LUMORA_FRAMEWORK_ROOT}/push/protocol/*_unittest.cc")
if(framework_push_tests)
  target_sources(framework_push_unittests PRIVATE ${framework_push_tests}
    "${LUMORA_FRAMEWORK_ROOT}/push/push_test_util.cc")
  target_link_libraries(framework_push_unittests PRIVATE framework_services framework_services_test_support
    framework_crypto_test_support $<TARGET_NAME_IF_EXISTS:base_test_support>)
  target_compile_definitions(framework_push_unittests PRIVATE
    LUMORA_GAP_SERVER="${PROJECT_SOURCE_DIR}/tools/gap_server/gap_server.py"
    LUMORA_GAP_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_settings.test.json"
    LUMORA_GAP_TEST_PRIVATE_KEY="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_rsa.test_private.pem"
    LUMORA_CGI_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cgi_server/cgi_server.py"
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_CGI_SERVER_PROTO_DIR="${CMAKE_BINARY_DIR}/tools/cgi_server/proto")
  add_dependencies(framework_push_unittests cgi_server_protos)
endif()
