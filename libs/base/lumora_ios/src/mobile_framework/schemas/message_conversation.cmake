# Message, conversation, file-transfer and big-CDN wire schemas, with the
# pure helpers over their records: the content-type ranges of a message, the
# part plan and running digests of a big-CDN upload, the upload candidates
# of a CDN route and the arithmetic of a two-range download record. The
# transfer tasks that use them live with the file-transfer service. Later
# schema libraries that embed the conversation records (conv_proto.proto)
# build on framework_proto_conversation.

lumora_add_proto_library(framework_proto_conversation
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    conversation/protocol/bigcdn/protoc/bigcdn.proto
    conversation/protocol/bigcdn/protoc/bigcdn_cgi.proto
    conversation/protocol/bzt/bzt_cgi.proto
    model/proto/qdx_file.proto
    model/proto/qdx_message.proto
    model/proto/qdx_conversation.proto
  DEPS framework_proto_common framework_proto_richmessage)

add_library(framework_conversation_helpers STATIC
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_parts.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_parts.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_route.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_route.h
  ${LUMORA_FRAMEWORK_ROOT}/model/proto/bzt_download_record.cc
  ${LUMORA_FRAMEWORK_ROOT}/model/proto/bzt_download_record.h
  ${LUMORA_FRAMEWORK_ROOT}/model/proto/qdx_message_content.cc
  ${LUMORA_FRAMEWORK_ROOT}/model/proto/qdx_message_content.h)
lumora_target_warnings(framework_conversation_helpers)
target_include_directories(framework_conversation_helpers PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_conversation_helpers
  PUBLIC framework_proto_conversation base
  PRIVATE framework_crypto)

# extra_content_registry_unittest.cc includes no generated header of the
# message schema: the extensions of ExtraContent must reach the parser from
# the schema objects alone.
lumora_add_test(framework_conversation_schemas_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/bigcdn_file_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/message_conversation_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/extra_content_registry_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_parts_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_route_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/model/proto/bzt_download_record_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/model/proto/qdx_message_content_unittest.cc
  LIBS framework_proto_conversation framework_conversation_helpers
       framework_crypto framework_crypto_test_support framework_schema_test_util)

# The two-range download's progress record, as a damaged file holds it.
lumora_add_fuzzer(bzt_download_record_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/model/proto/bzt_download_record_fuzzer.cc
  LIBS framework_conversation_helpers
  INSTRUMENT framework_conversation_helpers)
