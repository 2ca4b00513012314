# The account's login session (login/im_login: the state machine and its
# CGIs, the session that owns it) with the login service's back end, and
# the process-wide application data and profile paths (profile/). They sit
# on the login tasks (login_tasks.cmake); the login service itself is a
# service and lives in the services library (services.cmake).
#
# Their tests join the login tasks' test binary.

# The version values the application is built with (the shell declares
# the same ones, src/main/CMakeLists.txt).
set(LUMORA_BUNDLE_SHORT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}"
    CACHE STRING "Marketing version (\"4.1\" is shown as 4.1.0)")
set(LUMORA_BUNDLE_VERSION "0" CACHE STRING "Build number")

add_library(framework_login STATIC
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_keys_provider.h
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session.h
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_core.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_core.h
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_core_cgis.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_delegate.h
  ${LUMORA_FRAMEWORK_ROOT}/login/login_service_backend.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/login_service_backend.h
  ${LUMORA_FRAMEWORK_ROOT}/login/session/login_session.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/app_common.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/app_common.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_util.h)
lumora_target_warnings(framework_login)
# Its codes share names with the session's and the session CGIs' own.
set_source_files_properties("${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_core.cc"
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(framework_login PUBLIC ${LUMORA_FRAMEWORK_ROOT})
set_source_files_properties(${LUMORA_FRAMEWORK_ROOT}/profile/app_common.cc PROPERTIES
  COMPILE_DEFINITIONS "LUMORA_BUNDLE_SHORT_VERSION=\"${LUMORA_BUNDLE_SHORT_VERSION}\";LUMORA_BUNDLE_VERSION=\"${LUMORA_BUNDLE_VERSION}\"")
target_link_libraries(framework_login PUBLIC
  base framework_login_tasks framework_protocol_task framework_runtime framework_proto_common
  framework_proto_corp)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_cgi_server_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/login/im_login/login_session_core_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/login/login_service_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/app_common_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/profile_util_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_login framework_services)
endif()
# The task layer's tests script the session through its protected
# constructor.
if(TARGET framework_protocol_task_unittests)
  target_link_libraries(framework_protocol_task_unittests PRIVATE framework_login)
endif()
if(TARGET framework_login_tasks_unittests)
  target_compile_definitions(framework_login_tasks_unittests PRIVATE
    LUMORA_TEST_SHORT_VERSION="${LUMORA_BUNDLE_SHORT_VERSION}"
    LUMORA_TEST_BUILD_NUMBER="${LUMORA_BUNDLE_VERSION}")
endif()
