# Conversation protocol wire schema: rooms, conversation settings, message
# send, sync and fetch, message operations, image upload, tags, receipts,
# collaborative documents and lookups, with the few requests that the
# framework builds in one fixed form (the meeting's message sync and
# conversation list, the room-image upload).

# The file also imports model/proto/qdx_conversation.proto. That library's
# own import arguments hold generator expressions of its dependencies,
# which protoc would receive unevaluated when passed on through DEPS; the
# file shares this ROOT, so the link alone is added for it.
lumora_add_proto_library(framework_proto_conv
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    conversation/protocol/conv_proto.proto
  DEPS framework_proto_common framework_proto_richmessage)
target_link_libraries(framework_proto_conv_objects PUBLIC framework_proto_conversation)
