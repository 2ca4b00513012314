# Statistics wire schemas: the record and batch of the statistics log
# (osslogbase.proto, in the log-report library's folder) and the family's
# structured statistics records (osslog_report.proto). Their tests run in
# the statistics test binary (cmake/statistics.cmake).

lumora_add_proto_library(framework_proto_statistics
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.proto
    protocol/protobuf_src/osslog_report.proto)
