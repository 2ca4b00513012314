# The login layer's CGI tasks (login/task) and the login utilities they use
# (login/). They ride on the protocol task layer's dispatchers; the grand
# protocol of the grand services sits with them in profile_grand_login.cmake.
#
# The tests drive the tasks against the stand-in CGI server
# (tools/cgi_server), which answers from its own Python code.

add_library(framework_login_tasks STATIC
  ${LUMORA_FRAMEWORK_ROOT}/login/login_foreground_flag.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/login_foreground_flag.h
  ${LUMORA_FRAMEWORK_ROOT}/login/login_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/login_util.h
  ${LUMORA_FRAMEWORK_ROOT}/login/task/get_hkey_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/task/get_hkey_task.h
  ${LUMORA_FRAMEWORK_ROOT}/login/task/login_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/task/login_task.h)
lumora_target_warnings(framework_login_tasks)
target_include_directories(framework_login_tasks PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_login_tasks PUBLIC
  base framework_protocol_task framework_crypto framework_network
  framework_proto_common framework_common_schema_helpers OpenSSL::Crypto)

file(GLOB framework_login_tasks_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/login/task/*_unittest.cc"
  "${LUMORA_FRAMEWORK_ROOT}/login/login_util_unittest.cc"
  "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/*_unittest.cc")
if(framework_login_tasks_tests)
  lumora_add_test(framework_login_tasks_unittests
    SOURCES ${framework_login_tasks_tests}
    LIBS framework_test_support framework_login_tasks $<TARGET_NAME_IF_EXISTS:base_test_support>)
  target_compile_definitions(framework_login_tasks_unittests PRIVATE
    LUMORA_CGI_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cgi_server/cgi_server.py"
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_CGI_SERVER_PROTO_DIR="${CMAKE_BINARY_DIR}/tools/cgi_server/proto")
  # Each test file keeps its helpers (Answer, Record, kVid, ...) in a
  # namespace named after the file, so that the files compile in batches.
endif()
