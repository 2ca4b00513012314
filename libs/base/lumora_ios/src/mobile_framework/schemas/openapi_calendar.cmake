# Open API and calendar wire schemas, with the OAuth URL check request
# builder. The open API file imports the CGI, common, workflow, customer
# label, mini-program, app-store and rich-message schemas; the calendar CGI
# file imports the open API file for its attachments, and the calendar model
# file imports the calendar CGI file.

lumora_add_proto_library(framework_proto_openapi
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS openapi/model/qdx_openapi.proto
  DEPS
    framework_proto_common
    framework_proto_corp
    framework_proto_workflow
    framework_proto_appstore
    framework_proto_richmessage)
lumora_add_proto_library(framework_proto_calendar
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    calendar/protocol/calendar_cgi.proto
    calendar/model/qdx_calendar.proto
  DEPS framework_proto_openapi)

add_library(framework_openapi_schema_helpers STATIC
  ${LUMORA_FRAMEWORK_ROOT}/openapi/model/check_oauth_request.cc
  ${LUMORA_FRAMEWORK_ROOT}/openapi/model/check_oauth_request.h)
lumora_target_warnings(framework_openapi_schema_helpers)
target_include_directories(framework_openapi_schema_helpers
  PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_openapi_schema_helpers
  PUBLIC framework_proto_openapi)

lumora_add_test(framework_openapi_schemas_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/openapi_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/openapi_wire_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/calendar_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/openapi/model/check_oauth_request_unittest.cc
  LIBS
    framework_proto_openapi
    framework_proto_calendar
    framework_openapi_schema_helpers
    framework_schema_test_util)
