# File transfer (conversation/protocol/bzt and bigcdn): the piece-upload and
# big-CDN packages, the block-wise AES file helpers, the download address
# tasks and the download task with its statistics, the service's piece
# upload and the big-CDN upload with their piece tasks, and the transfer
# settings. The tasks ride on the protocol task layer's dispatchers. The
# account's manager, service and back end (bzt/) join the services library
# at the end of this file.
#
# The tests fetch from nginx (Range and 206) and from the stand-in transfer
# server (tools/transfer_server), which cuts connections on request and
# plays the upload side over TLS; the CGI stand-in answers the transfer's
# CGIs.

add_library(framework_transfer STATIC
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_packages.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_packages.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_upload_piece_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_upload_piece_task.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_upload_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_upload_task.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/transfer_settings.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/transfer_settings.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_statistics.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_statistics.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_task.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_url_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_url_task.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_file_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_file_util.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_packages.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_packages.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_resume_validator.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_resume_validator.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_transfer_helpers.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_transfer_helpers.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_upload_piece_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_upload_piece_task.h
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_upload_task.cc
  ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_upload_task.h)
lumora_target_warnings(framework_transfer)
target_include_directories(framework_transfer PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_transfer PUBLIC
  base framework_protocol_task framework_login_tasks framework_login framework_statistics framework_crypto
  framework_proto_conversation framework_conversation_helpers framework_proto_statistics
  framework_proto_corp OpenSSL::Crypto)

lumora_add_test(framework_transfer_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_file_util_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_packages_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_resume_validator_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_download_task_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_upload_task_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_packages_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_upload_task_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/bzt/bzt_file_manager_unittest.cc
  LIBS framework_services_test_support framework_test_support framework_transfer framework_login framework_services
       $<TARGET_NAME_IF_EXISTS:base_test_support>)
target_compile_definitions(framework_transfer_unittests PRIVATE
  LUMORA_TRANSFER_SERVER="${PROJECT_SOURCE_DIR}/tools/transfer_server/transfer_server.py"
  LUMORA_SHA1_STATE_SCRIPT="${PROJECT_SOURCE_DIR}/tools/transfer_server/sha1_state.py"
  LUMORA_CGI_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cgi_server/cgi_server.py"
  LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py"
  LUMORA_CGI_SERVER_PROTO_DIR="${CMAKE_BINARY_DIR}/tools/cgi_server/proto")

# The servers' answers: the piece upload's, the create-file reply and a
# download's headers with the validator file they leave; the big CDN's
# reply packages and the route of its auth-key CGI.
lumora_add_fuzzer(bzt_answer_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bzt/bzt_answer_fuzzer.cc
  LIBS framework_transfer
  INSTRUMENT framework_transfer)
lumora_add_fuzzer(bigcdn_answer_fuzzer
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_answer_fuzzer.cc
  LIBS framework_transfer
  INSTRUMENT framework_conversation_helpers)

# The account's file-transfer manager and service (bzt/): services of the
# registry, so they join the services library, which makes them.
target_sources(framework_services PRIVATE
  ${LUMORA_FRAMEWORK_ROOT}/bzt/bzt_file_manager.cc
  ${LUMORA_FRAMEWORK_ROOT}/bzt/bzt_file_manager.h
  ${LUMORA_FRAMEWORK_ROOT}/bzt/bzt_service.h
  ${LUMORA_FRAMEWORK_ROOT}/bzt/bzt_service_backend.cc
  ${LUMORA_FRAMEWORK_ROOT}/bzt/bzt_service_backend.h)
target_link_libraries(framework_services PUBLIC framework_transfer)
# The application reads transfer_settings.json at start-up.
target_link_libraries(framework_application PUBLIC framework_transfer)

# A 20 MiB upload's transport beside curl against one nginx.
lumora_add_benchmark(framework_transfer_benchmarks
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/conversation/protocol/bigcdn/bigcdn_upload_benchmark.cc
  LIBS framework_test_support framework_transfer $<TARGET_NAME_IF_EXISTS:base_test_support>)
if(TARGET framework_transfer_benchmarks)
  target_compile_definitions(framework_transfer_benchmarks PRIVATE
    LUMORA_CRAFTED_HTTP_SERVER="${PROJECT_SOURCE_DIR}/tools/http_test_peer/crafted_http_server.py")
endif()
