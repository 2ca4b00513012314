# The account's services: the service base (each service runs its CGIs
# through a CommonProtocol), the per-profile service registry with its
# factory, and the appointment service of the profile folder.
# They sit above the protocol task layer, because a service owns its
# protocol front end and the real services (HTTP/2, login, push) are built
# on the task layers; the runtime below keeps only what every layer uses
# (the service context, the notifier, promises, the throttling utility).
#
# Its tests run in the runtime's test binary (runtime.cmake).

set(framework_services_sources
  "${LUMORA_FRAMEWORK_ROOT}/common/service/framework_services.h"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_base.cc"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_base.h"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_factory.cc"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_factory.h"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_manager.h"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_manager_impl.cc"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/service_manager_impl.h"
  "${LUMORA_FRAMEWORK_ROOT}/login/login_service.cc"
  "${LUMORA_FRAMEWORK_ROOT}/login/login_service.h"
  "${LUMORA_FRAMEWORK_ROOT}/protocol/common/common_protocol.cc"
  "${LUMORA_FRAMEWORK_ROOT}/protocol/common/common_protocol.h"
  "${LUMORA_FRAMEWORK_ROOT}/protocol/common/io_context.h"
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_service.cc"
  "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_service.h"
  "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_message_record.cc"
  "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_message_record.h"
  "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_message_service.cc"
  "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_message_service.h"
  "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_report_service.cc"
  "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_report_service.h"
  "${LUMORA_FRAMEWORK_ROOT}/profile/appointment_service2.cc"
  "${LUMORA_FRAMEWORK_ROOT}/profile/appointment_service2.h"
  "${LUMORA_FRAMEWORK_ROOT}/common/service/businiss_service_mgr.h")
# The push service and its protocol (push.cmake holds their tests).
file(GLOB framework_push_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/push/*.cc" "${LUMORA_FRAMEWORK_ROOT}/push/*.h"
  "${LUMORA_FRAMEWORK_ROOT}/push/protocol/*.cc" "${LUMORA_FRAMEWORK_ROOT}/push/protocol/*.h")
list(FILTER framework_push_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_fuzzer)\\.cc$")
list(APPEND framework_services_sources ${framework_push_sources})

add_library(framework_services STATIC ${framework_services_sources})
lumora_target_warnings(framework_services)
target_include_directories(framework_services PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_services PUBLIC
  base framework_runtime framework_network framework_protocol_task framework_http2
  framework_proto_corp framework_statistics framework_login framework_proto_push
  framework_proto_conv framework_conv_requests framework_message_model framework_proto_calendar
  OpenSSL::Crypto)
# The meeting report service stamps statistics with the client version.
target_compile_definitions(framework_services PRIVATE LUMORA_CLIENT_VERSION="${PROJECT_VERSION}")

# The stored login keys and their key file, as a damaged settings file
# holds them.
lumora_add_fuzzer(login_keys_sealer_fuzzer
  SOURCES "${LUMORA_FRAMEWORK_ROOT}/push/login_keys_sealer_fuzzer.cc"
  LIBS framework_services OpenSSL::Crypto
  INSTRUMENT framework_services)

# What the push server sends the push service: records, their framing and
# decipherment, the dispatch and each command's body.
lumora_add_fuzzer(push_service_fuzzer
  SOURCES "${LUMORA_FRAMEWORK_ROOT}/push/push_service_fuzzer.cc" "${LUMORA_FRAMEWORK_ROOT}/push/push_test_util.cc"
  LIBS framework_services framework_services_test_support framework_crypto_test_support
  INSTRUMENT framework_services)

# The services' tests join the runtime's test binary (runtime.cmake), which
# links this library.
if(TARGET framework_runtime_unittests)
  target_sources(framework_runtime_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/protocol/http2/http2_service_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_message_service_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/meeting_message/meeting_report_service_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/appointment_service2_unittest.cc")
  # The common protocol against the stand-in CGI server (tools/cgi_server).
  target_link_libraries(framework_runtime_unittests PRIVATE framework_test_support)
  target_compile_definitions(framework_runtime_unittests PRIVATE
    LUMORA_CGI_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cgi_server/cgi_server.py"
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
    LUMORA_CGI_SERVER_PROTO_DIR="${CMAKE_BINARY_DIR}/tools/cgi_server/proto")
endif()
