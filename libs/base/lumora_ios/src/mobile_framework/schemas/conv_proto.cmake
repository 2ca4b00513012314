# Conversation protocol wire schema: rooms, conversation settings, message
# send, sync and fetch, message operations, image upload, tags, receipts,
# collaborative documents and lookups, with the few requests that the
# framework builds in one fixed form (the meeting's message sync and
# conversation list, the room-image upload).

lumora_add_proto_library(framework_proto_conv
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    conversation/protocol/conv_proto.proto
  DEPS framework_proto_common framework_proto_richmessage framework_proto_conversation)

add_library(framework_conv_requests STATIC
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/conv_requests.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/conv_requests.h)
lumora_target_warnings(framework_conv_requests)
target_include_directories(framework_conv_requests PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_conv_requests PUBLIC framework_proto_conv)

lumora_add_test(framework_conv_schemas_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/conv_proto_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/conv_proto_wire_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/conv_requests_unittest.cc
  LIBS framework_proto_conv framework_conv_requests framework_schema_test_util)
