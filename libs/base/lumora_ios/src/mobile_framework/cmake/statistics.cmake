# Statistics: the facade every area calls (common/qdx_oss_util) and the
# log-report library behind it (third_party/HbqLogReport/HbqLogReportForWin:
# line format, hourly files, reader and read position, the log manager and
# its report adapter). It sits on the runtime (client threads,
# notifications) and below the network library, whose statistics go
# through the facade; the meeting report service that uploads the batches
# is one of the account's services (services.cmake).

set(hbq_log_report_root "${LUMORA_FRAMEWORK_ROOT}/third_party/HbqLogReport/HbqLogReportForWin")

add_library(framework_statistics STATIC
  "${LUMORA_FRAMEWORK_ROOT}/common/qdx_oss_util/qdx_oss_util.cc"
  "${LUMORA_FRAMEWORK_ROOT}/common/qdx_oss_util/qdx_oss_util.h"
  "${hbq_log_report_root}/src/hbq_log_format.cc"
  "${hbq_log_report_root}/src/hbq_log_format.h"
  "${hbq_log_report_root}/src/hbq_log_report_adapter.cc"
  "${hbq_log_report_root}/src/hbq_log_report_adapter.h"
  "${hbq_log_report_root}/src/hbq_oss_log_manager.cc"
  "${hbq_log_report_root}/src/hbq_oss_log_manager.h"
  "${hbq_log_report_root}/src/hbq_oss_log_reporter.h"
  "${hbq_log_report_root}/src/osslog/breakpoint.cc"
  "${hbq_log_report_root}/src/osslog/breakpoint.h"
  "${hbq_log_report_root}/src/osslog/oss_log.cc"
  "${hbq_log_report_root}/src/osslog/oss_log.h"
  "${hbq_log_report_root}/src/osslog/osslog_util.cc"
  "${hbq_log_report_root}/src/osslog/osslog_util.h"
  "${hbq_log_report_root}/src/osslog/reader.cc"
  "${hbq_log_report_root}/src/osslog/reader.h"
  "${hbq_log_report_root}/src/osslog/roller.cc"
  "${hbq_log_report_root}/src/osslog/roller.h"
  "${hbq_log_report_root}/src/osslog/writer.cc"
  "${hbq_log_report_root}/src/osslog/writer.h")
lumora_target_warnings(framework_statistics)
target_include_directories(framework_statistics PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_statistics PUBLIC base framework_runtime framework_proto_statistics)

file(GLOB framework_statistics_tests CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/common/qdx_oss_util/*_unittest.cc"
  "${hbq_log_report_root}/src/*_unittest.cc"
  "${hbq_log_report_root}/src/osslog/*_unittest.cc"
  "${LUMORA_FRAMEWORK_ROOT}/schemas/statistics_unittest.cc")
if(framework_statistics_tests)
  lumora_add_test(framework_statistics_unittests SOURCES ${framework_statistics_tests}
    LIBS framework_test_support framework_statistics $<TARGET_NAME_IF_EXISTS:base_test_support>)
endif()

lumora_add_benchmark(framework_statistics_benchmarks
  SOURCES "${hbq_log_report_root}/src/osslog/writer_benchmark.cc"
  LIBS framework_statistics)

# The schema test decodes a line's payload with the build's protoc.
if(TARGET framework_statistics_unittests)
  target_link_libraries(framework_statistics_unittests PRIVATE framework_schema_test_util)
  target_compile_definitions(framework_statistics_unittests PRIVATE
    LUMORA_PROTOC="$<TARGET_FILE:protobuf::protoc>"
    LUMORA_OSSLOGBASE_DIR="${hbq_log_report_root}/dep/protocol/osslogbase")
endif()

# The statistics log's read position and period files, read back damaged.
lumora_add_fuzzer(statistics_log_fuzzer
  SOURCES "${hbq_log_report_root}/src/osslog/statistics_log_fuzzer.cc"
  LIBS framework_statistics
  INSTRUMENT framework_statistics)
