# An account's configuration fetch (profile/profile_config_fetcher): the
# corporation and system configuration over "get_all_config", change
# notifications, the upgrade prompt and the pushed app commands. It sits
# on the services library (CommonProtocol) and the profile stores.
#
# Its tests join the login tasks' test binary and run against the
# stand-in CGI server (tools/cgi_server/handlers/all_config.py).

add_library(framework_profile_config STATIC
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_config_fetcher.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_config_fetcher.h)
lumora_target_warnings(framework_profile_config)
target_include_directories(framework_profile_config PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_profile_config PUBLIC
  base framework_runtime framework_network framework_protocol_task framework_services
  framework_proto_common framework_proto_corp framework_proto_conversation)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/profile/profile_config_fetcher_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_profile_config)
endif()
