# Workflow and app-store wire schemas. The open API schema imports both.

lumora_add_proto_library(framework_proto_workflow
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS workflow/protocol/qdx_workflow.proto)

lumora_add_proto_library(framework_proto_appstore
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS appstore/protocol/lumoraappstore.proto)

lumora_add_test(framework_workflow_appstore_schemas_unittests
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/schemas/workflow_appstore_unittest.cc
  LIBS framework_proto_workflow framework_proto_appstore framework_schema_test_util)
