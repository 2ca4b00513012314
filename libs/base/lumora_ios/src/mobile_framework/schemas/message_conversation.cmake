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
