# An account's stores (profile/): the IO data store, the configuration
# caches with their process-wide snapshots, the network switch step and
# the profile settings with the global settings CGIs. They sit on the
# login session library (session.cmake) and send their CGIs through the
# services' common protocol (services.cmake).
#
# Their tests join the login tasks' test binary.

# The message model (model::Message) lives beside the profile code but in a
# library of its own: the account's services, below the profile library,
# use it.
add_library(framework_message_model STATIC
  ${LUMORA_FRAMEWORK_ROOT}/profile/message_model.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/message_model.h)
lumora_target_warnings(framework_message_model)
target_include_directories(framework_message_model PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_message_model PUBLIC
  base framework_runtime framework_proto_conversation framework_conversation_helpers)

add_library(framework_profile STATIC
  ${LUMORA_FRAMEWORK_ROOT}/profile/account_config.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/account_config.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/config_cache.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/global_snapshot.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/io_data_manager.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/io_data_manager.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_data.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_data.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_settings.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_settings.h)
lumora_target_warnings(framework_profile)
target_include_directories(framework_profile PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_profile PUBLIC
  base framework_grand_login framework_login framework_network framework_runtime framework_proto_corp
  framework_corp_schema_helpers framework_services)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/profile/account_config_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/io_data_manager_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/message_model_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/profile_data_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/profile_settings_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_profile framework_message_model)
endif()
if(TARGET framework_login_tasks_unittests)
  target_compile_definitions(framework_login_tasks_unittests PRIVATE
    LUMORA_PROFILE_TESTDATA_DIR="${LUMORA_FRAMEWORK_ROOT}/profile/testdata"
    LUMORA_PROFILE_PROTO_ROOT="${LUMORA_FRAMEWORK_ROOT}"
    LUMORA_PROFILE_PROTOC="$<TARGET_FILE:protobuf::protoc>")
endif()
