# Corporation, user, customer-label, configuration and PSTN call-back wire
# schemas. Later schema libraries build on framework_proto_corp.
# corpinfo.proto imports the PSTN schema and the configuration schemas
# import corpinfo.proto, hence the order below.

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
