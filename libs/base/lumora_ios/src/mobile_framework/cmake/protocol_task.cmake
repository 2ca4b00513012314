# The protocol task layer (protocol/task): the task base, the CGI send
# statistics, the plain HTTP task and the HTTP/2 logic. Tasks ride on the network library's
# connections; they never reach into the runtime.
#
# The HTTP task's tests drive real transfers against the loopback peers of
# the network library's test support (nginx, a small Python HTTP server).

file(GLOB framework_protocol_task_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/task/*.cc" "${LUMORA_FRAMEWORK_ROOT}/protocol/task/*.h")
list(FILTER framework_protocol_task_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_fuzzer)\\.cc$")
# A task's login session hands it keys or a login error.
list(APPEND framework_protocol_task_sources "${LUMORA_FRAMEWORK_ROOT}/login/session/auth_error.h")

add_library(framework_protocol_task STATIC ${framework_protocol_task_sources})
lumora_target_warnings(framework_protocol_task)
target_include_directories(framework_protocol_task PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_protocol_task PUBLIC
  base framework_runtime framework_network framework_http2 framework_login_packet framework_gap
  framework_proto_common)
# Its response codes share names with the protocol task's own.
set_source_files_properties("${LUMORA_FRAMEWORK_ROOT}/protocol/task/protobuf_task.cc"
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

file(GLOB framework_protocol_task_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/protocol/task/*_unittest.cc")
if(framework_protocol_task_tests)
  lumora_add_test(framework_protocol_task_unittests
    SOURCES ${framework_protocol_task_tests}
    LIBS framework_test_support framework_protocol_task $<TARGET_NAME_IF_EXISTS:base_test_support>)
  target_compile_definitions(framework_protocol_task_unittests PRIVATE
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_HTTP2_FAULT_SERVER="${PROJECT_SOURCE_DIR}/tools/http2_test_peer/h2_fault_server.py"
    LUMORA_CGI_TEST_ENDPOINTS="${LUMORA_FRAMEWORK_ROOT}/protocol/task/cgi_endpoints.test.json")
endif()

# The settings files of the transport through their readers. The task
# layer calls into the login session, a library above it; the checked build
# needs the session's type information, which the linker takes from the
# login library only once something asks for it.
lumora_add_fuzzer(settings_files_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/protocol/task/settings_files_fuzzer.cc
  LIBS framework_protocol_task framework_gap framework_login
  INSTRUMENT framework_protocol_task framework_network
  LINK_OPTIONS -Wl,--undefined=_ZTI12LoginSession)

# A server's answers through the hand-made connection's reader and the
# pool's split; and a CGI answer as libcurl delivers it, through the
# libcurl connection's header reader and the CGI task's answer reader.
# Their libraries call into the login session, as above.
lumora_add_fuzzer(http_mock_reply_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/network/http_mock_reply_fuzzer.cc
  LIBS framework_protocol_task framework_login
  INSTRUMENT framework_network framework_protocol_task
  LINK_OPTIONS -Wl,--undefined=_ZTI12LoginSession)
lumora_add_fuzzer(cgi_reply_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/protocol/task/cgi_reply_fuzzer.cc
  LIBS framework_protocol_task framework_login
  INSTRUMENT framework_network framework_protocol_task framework_login_packet
  LINK_OPTIONS -Wl,--undefined=_ZTI12LoginSession)
