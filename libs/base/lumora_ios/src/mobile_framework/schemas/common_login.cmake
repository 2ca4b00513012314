# Common, CGI and login wire schemas, with the few pure helpers that belong
# to their records. Later schema libraries build on framework_proto_common.

lumora_add_proto_library(framework_proto_common
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    login/auth/qdxcgi.proto
    protocol/protobuf_src/cgi.proto
    protocol/protobuf_src/common.proto
    login/proto/login_cgi.proto
    protocol/httpdns/http_dns.proto
    network/proto/net_flow_stat.proto
    user_label/model/qdx_user_labelid.proto
    model/proto/qdx_common.proto
    protocol/protobuf_src/corp_industry.proto
    login/proto/login_keys.proto
    login/auth/qrcode_login.proto
    login/auth/get_self_info_cgi.proto
    profile/proto/profile_cgi.proto
    profile/grand_login/grand_login.proto
    login/auth/qdxauthdef.proto
    login/proto/qrcode_define.proto
    openapi/model/openapi_def.proto)

add_library(framework_common_schema_helpers STATIC
  ${LUMORA_FRAMEWORK_ROOT}/login/proto/login_keys_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/proto/login_keys_util.h)
lumora_target_warnings(framework_common_schema_helpers)
target_include_directories(framework_common_schema_helpers PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_common_schema_helpers PUBLIC framework_proto_common)

lumora_add_test(framework_common_schemas_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/schemas/common_login_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/schemas/global_item_registry_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/login/proto/login_keys_util_unittest.cc
  LIBS framework_proto_common framework_common_schema_helpers framework_schema_test_util)
