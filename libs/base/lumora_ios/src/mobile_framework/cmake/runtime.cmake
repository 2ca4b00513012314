# The framework's common layer: runtime and client threads, notifications,
# logging and log files, preference stores, monitors, service base and
# manager, buffers and small utilities. Everything under common/.
#
# Thread 0 runs inside Qt's event loop (base_qt), the app-state monitor
# hears QGuiApplication's state (Qt5::Gui), the network monitor listens to
# the reachability helper and services read the corporation configuration
# (framework_proto_corp). The application object, which starts the network
# objects too, sits above this library and the network's (application.cmake).
# Its tests run with a QCoreApplication made by common/test/runtime_test_main.cc;
# the start-up test drives the application object as well, and the service
# base and registry tests drive the services library (services.cmake).

file(GLOB_RECURSE framework_runtime_sources CONFIGURE_DEPENDS
  "${LUMORA_FRAMEWORK_ROOT}/common/*.cc" "${LUMORA_FRAMEWORK_ROOT}/common/*.h")
list(FILTER framework_runtime_sources EXCLUDE REGEX "(_unittest|_benchmark|_test_util|_test_main|_fuzzer)\\.cc$")
list(FILTER framework_runtime_sources EXCLUDE REGEX "/common/runtime/application\\.(cc|h)$")
# The service base and the registry live in the services library above the
# protocol layers (services.cmake).
list(FILTER framework_runtime_sources EXCLUDE REGEX
  "/common/service/(businiss_service_mgr|framework_services|service_base|service_factory|service_manager|service_manager_impl)\\.(cc|h)$")
# The statistics facade is built with the log-report library behind it
# (statistics.cmake).
list(FILTER framework_runtime_sources EXCLUDE REGEX "/common/qdx_oss_util/")

if(framework_runtime_sources)
  add_library(framework_runtime STATIC ${framework_runtime_sources})
  lumora_target_warnings(framework_runtime)
  target_include_directories(framework_runtime PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
  target_link_libraries(framework_runtime PUBLIC base base_qt Qt5::Core Qt5::Gui
    protobuf::libprotobuf ZLIB::ZLIB reachability framework_proto_corp)
  # The logging installs itself when the process starts (before the log-file
  # set-up), so every binary that links the runtime keeps its object file,
  # whether or not it calls into it.
  target_link_options(framework_runtime INTERFACE
    "LINKER:--undefined=lumora_logging_in_force_at_start")
  # <syslog.h> defines LOG_INFO and its kin as macros: kept out of unity
  # batches, away from the logging headers.
  set_source_files_properties("${LUMORA_FRAMEWORK_ROOT}/common/logging/system_log.cc"
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

  file(GLOB_RECURSE framework_runtime_tests CONFIGURE_DEPENDS
    "${LUMORA_FRAMEWORK_ROOT}/common/*_unittest.cc" "${LUMORA_FRAMEWORK_ROOT}/common/*_test_util.cc"
    "${LUMORA_FRAMEWORK_ROOT}/common/*_test_main.cc"
    "${LUMORA_FRAMEWORK_ROOT}/protocol/common/*_unittest.cc")
  list(FILTER framework_runtime_tests EXCLUDE REGEX "/common/qdx_oss_util/")
  # Shared with other binaries: framework_test_support and
  # framework_services_test_support.
  list(FILTER framework_runtime_tests EXCLUDE REGEX "/common/(test/log_capture|logging/logging|service/service)_test_util\\.cc$")
  # It stands in for the C library's write() in the test binary: compiled on
  # its own, away from the other tests' batches.
  set_source_files_properties("${LUMORA_FRAMEWORK_ROOT}/common/logging/log_write_calls_unittest.cc"
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # These two were added after the batches were laid out: compiled on their
  # own, they leave the other tests' batches as they were (the log writers'
  # test also starts this binary again as other writers of a log file).
  foreach(alone log_file_writers_unittest log_record_unittest)
    set_source_files_properties("${LUMORA_FRAMEWORK_ROOT}/common/logging/${alone}.cc"
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(framework_runtime_tests)
    lumora_add_test(framework_runtime_unittests SOURCES ${framework_runtime_tests}
      LIBS framework_runtime framework_application framework_services
        framework_test_support framework_services_test_support
        $<TARGET_NAME_IF_EXISTS:base_test_support>
      QT)
    # The logging tests run the developer tool that reads the log files
    # back (tools/log_reader): building the tests builds it too.
    add_dependencies(framework_runtime_unittests log_reader)
  endif()

  file(GLOB_RECURSE framework_runtime_benchmarks CONFIGURE_DEPENDS
    "${LUMORA_FRAMEWORK_ROOT}/common/*_benchmark.cc")
  if(framework_runtime_benchmarks)
    # Many files make up the one binary, so none of them defines main().
    lumora_add_benchmark(framework_runtime_benchmarks SOURCES ${framework_runtime_benchmarks}
      LIBS framework_runtime $<TARGET_NAME_IF_EXISTS:benchmark::benchmark_main>)
  endif()

  # The log files read back: the records, and the part a cut keeps.
  lumora_add_fuzzer(log_record_fuzzer
    SOURCES ${LUMORA_FRAMEWORK_ROOT}/common/logging/log_record_fuzzer.cc
    LIBS framework_runtime
    INSTRUMENT framework_runtime)
  # A log file found at the open: what the writer does to its end.
  lumora_add_fuzzer(log_file_open_fuzzer
    SOURCES ${LUMORA_FRAMEWORK_ROOT}/common/logging/log_file_open_fuzzer.cc
    LIBS framework_runtime
    INSTRUMENT framework_runtime)
endif()
