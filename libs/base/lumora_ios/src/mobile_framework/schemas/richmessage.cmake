# Rich-message wire schemas: the base file with the CDN file reference and
# the shared link, and the rich message with its payloads and extensions.
# Later schema libraries that import the rich message build on
# framework_proto_richmessage.

lumora_add_proto_library(framework_proto_richmessage
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    protocol/protobuf_src/jvk_richmessage_base.proto
    protocol/protobuf_src/jvk_richmessage.proto)

lumora_add_test(framework_richmessage_schemas_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/richmessage_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/richmessage_registry_unittest.cc
  LIBS framework_proto_richmessage framework_schema_test_util)
