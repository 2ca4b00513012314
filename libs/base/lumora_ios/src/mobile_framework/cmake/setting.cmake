# The setting manager (setting/): the application-wide "setting.json", the
# selected server environment and the docker list, fetched without a
# session through the grand login's no-session task. The application
# object creates it (application.cmake).
#
# Its tests join the login tasks' test binary and fetch from the stand-in
# CGI server (tools/cgi_server/handlers/docker_list.py).

add_library(framework_settings STATIC
  ${LUMORA_FRAMEWORK_ROOT}/setting/setting_manager.cc
  ${LUMORA_FRAMEWORK_ROOT}/setting/setting_manager.h)
lumora_target_warnings(framework_settings)
target_include_directories(framework_settings PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_settings PUBLIC
  base framework_grand_login framework_login framework_protocol_task framework_network
  framework_runtime framework_statistics framework_proto_corp)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/setting/setting_manager_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_settings)
endif()
