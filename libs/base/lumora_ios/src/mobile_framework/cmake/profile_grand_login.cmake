# The grand login (profile/grand_login): its CGI tasks, the profile
# sessions that fetch an account's keys from the grand ticket, the grand
# session core and its facade; the grand account's services
# (profile/grand_login/service: the grand protocol, the common and the
# setting service and their manager); and the no-session task of the setting manager
# (setting/). They sit on the login session library (session.cmake).
#
# Their tests join the login tasks' test binary and run against the
# stand-in CGI server (tools/cgi_server/grand_login_cgis.py,
# handlers/grand_service_cgis.py).

add_library(framework_grand_login STATIC
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_login_codes.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_login_task.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core_corp_flows.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core_flows.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core_qrcode.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_delegate.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/profile_session.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/profile_session.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/observable.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/staged_upload.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/staged_upload.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_common_service.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_common_service.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_common_task.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_protocol.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_protocol.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_service_base.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_service_base.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_service_manager.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_service_manager.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_service_context.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_setting_service.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/service/grand_setting_service.h
  ${LUMORA_FRAMEWORK_ROOT}/setting/common_no_session_task.h)
lumora_target_warnings(framework_grand_login)
target_include_directories(framework_grand_login PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_grand_login PUBLIC
  base framework_login framework_login_tasks framework_protocol_task framework_runtime
  framework_network framework_gap framework_proto_common framework_proto_corp
  framework_proto_contact framework_proto_statistics framework_proto_conv framework_proto_openapi
  framework_openapi_schema_helpers)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_login_task_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core_account_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_core_flows_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_session_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/profile_session_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/staged_upload_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_grand_login)
  # The QR-code push arrives from the stand-in GAP server (tools/gap_server).
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_services_test_support)
  target_compile_definitions(framework_login_tasks_unittests PRIVATE
    LUMORA_GAP_SERVER="${PROJECT_SOURCE_DIR}/tools/gap_server/gap_server.py"
    LUMORA_GAP_TEST_SETTINGS="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_settings.test.json"
    LUMORA_GAP_TEST_PRIVATE_KEY="${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_rsa.test_private.pem")
endif()
