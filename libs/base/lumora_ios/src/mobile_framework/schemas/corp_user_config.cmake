# Corporation, user, customer-label, configuration and PSTN call-back wire
# schemas, with the corporation options table. Later schema libraries build
# on framework_proto_corp. corpinfo.proto imports the PSTN schema and the
# configuration schemas import corpinfo.proto, hence the order below.

lumora_add_proto_library(framework_proto_corp
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    pstncb/model/qdx_pstncb.proto
    model/proto/qdx_user.proto
    profile/grand_login/grand_login_cgi.proto
    user_label/proto/user_label_cgi.proto
    protocol/protobuf_src/corpinfo.proto
    model/proto/qdx_allconfig.proto
    setting/proto/allconfig.proto
  DEPS framework_proto_common)

add_library(framework_corp_schema_helpers STATIC
  ${LUMORA_FRAMEWORK_ROOT}/protocol/protobuf_src/corp_option_table.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/protobuf_src/corp_option_table.h)
lumora_target_warnings(framework_corp_schema_helpers)
target_include_directories(framework_corp_schema_helpers PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_corp_schema_helpers PUBLIC framework_proto_corp base)

# corp_config_extensions_unittest.cc includes no generated header, and no
# source of this binary names the configuration extensions: they must reach
# the parser from the schema objects alone.
lumora_add_test(framework_corp_schemas_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/corp_user_config_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/corp_config_extensions_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/protocol/protobuf_src/corp_option_table_unittest.cc
  LIBS framework_proto_corp framework_corp_schema_helpers framework_schema_test_util)
