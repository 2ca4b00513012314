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

# libFuzzer needs clang; other compilers rely on the unit tests' tables.
# Clang builds are the project's analysis builds, so the libraries carry the
# fuzzer's coverage counters there: the settings files of the transport.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(framework_protocol_task PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(framework_network PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(settings_files_fuzzer
    ${LUMORA_FRAMEWORK_ROOT}/protocol/task/settings_files_fuzzer.cc)
  target_compile_options(settings_files_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(settings_files_fuzzer PRIVATE -fsanitize=fuzzer)
  # The task layer calls into the login session, a library above it; the
  # checked build needs the session's type information, which the linker
  # takes from the login library only once something asks for it.
  target_link_options(settings_files_fuzzer PRIVATE -Wl,--undefined=_ZTI12LoginSession)
  target_link_libraries(settings_files_fuzzer PRIVATE framework_protocol_task framework_gap framework_login)
endif()
