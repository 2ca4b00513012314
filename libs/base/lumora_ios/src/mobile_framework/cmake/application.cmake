# The framework's application object (common/runtime/application.*): it
# starts the framework's services once the runtime runs, the network
# context and traffic statistics among them, so it sits above both the
# runtime and the network library. Its test is the runtime's start-up test
# (runtime.cmake).

add_library(framework_application STATIC
  ${LUMORA_FRAMEWORK_ROOT}/common/runtime/application.cc
  ${LUMORA_FRAMEWORK_ROOT}/common/runtime/application.h)
lumora_target_warnings(framework_application)
target_include_directories(framework_application PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_application PUBLIC
  framework_runtime framework_network framework_httpdns framework_gap framework_protocol_task
  framework_settings framework_profiles Qt5::Core
  protobuf::libprotobuf)
target_compile_definitions(framework_application PRIVATE
  LUMORA_CLIENT_VERSION="${PROJECT_VERSION}")
