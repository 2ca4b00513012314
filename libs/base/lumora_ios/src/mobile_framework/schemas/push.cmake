# Push wire schemas: the bodies of the push CGIs (gap_cgi.proto) and of the
# records pushed over the GAP long connection (gap.proto, with the notify
# message's extensions). Their tests open the push test binary, which the
# push area (cmake/push.cmake) extends.

lumora_add_proto_library(framework_proto_push
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    push/protobuf/gap_cgi.proto
    push/protobuf/gap.proto)

lumora_add_test(framework_push_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/push_unittest.cc
  LIBS framework_proto_push framework_schema_test_util)
