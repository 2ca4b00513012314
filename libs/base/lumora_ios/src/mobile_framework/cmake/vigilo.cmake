# The monitor framework (Vigilo): its core (framework, plugins, issues, log
# gate, cache folders, keyed records, device facts, the last-run analyzer,
# the test triggers) and the crash and stall plugin with its monitor,
# report files and dump writer, over the crash kit of platform/crash_kit.
# The stall detector with its stack store, same-stack filter and CPU
# tracker lives in BlockMonitor/Handler (stack capture: platform/thread_stack).
# The memory logger (CrzMemoryStat/MemoryLogger) keeps the live allocations
# in mapped files, fed by the allocator hook of platform/malloc_logger; the
# memory statistics plugin (CrzMemoryStat/Main) runs it per launch and
# reports a killed run at the next one. It sits on
# the runtime (the application's notifications, message loops) and below
# the application, whose crash monitor manager owns it.

set(vigilo_root "${LUMORA_FRAMEWORK_ROOT}/Vigilo")

add_library(framework_vigilo STATIC
  "${vigilo_root}/Vigilo/Util/vigilo.cc"
  "${vigilo_root}/Vigilo/Util/vigilo.h"
  "${vigilo_root}/Vigilo/Util/vigilo_adapter.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_adapter.h"
  "${vigilo_root}/Vigilo/Util/vigilo_app_reboot_analyzer.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_app_reboot_analyzer.h"
  "${vigilo_root}/Vigilo/Util/vigilo_base_model.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_base_model.h"
  "${vigilo_root}/Vigilo/Util/vigilo_device_info.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_device_info.h"
  "${vigilo_root}/Vigilo/Util/vigilo_path_util.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_path_util.h"
  "${vigilo_root}/Vigilo/Util/vigilo_plugin.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_plugin.h"
  "${vigilo_root}/Vigilo/Util/vigilo_tester.cc"
  "${vigilo_root}/Vigilo/Util/vigilo_tester.h"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_cpu_handler.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_cpu_handler.h"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_filter_stack_handler.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_filter_stack_handler.h"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_main_thread_handler.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_main_thread_handler.h"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor.h"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.h"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.cc"
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/stored_tree.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/stored_tree.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/splay_tree.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/splay_tree.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/sb_tree.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/sb_tree.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/mapped_tree_file.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/mapped_tree_file.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/image_table.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/image_table.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/logger_internal.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/logger_internal.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_logging.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_logging.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/stack_capture.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/stack_capture.h"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_report.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_report.h"
  "${vigilo_root}/CrzMemoryStat/Main/crz_memory_record_manager.cc"
  "${vigilo_root}/CrzMemoryStat/Main/crz_memory_record_manager.h"
  "${vigilo_root}/CrzMemoryStat/Main/crz_memory_stat_plugin.cc"
  "${vigilo_root}/CrzMemoryStat/Main/crz_memory_stat_plugin.h")
lumora_target_warnings(framework_vigilo)
target_include_directories(framework_vigilo PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_vigilo PUBLIC base framework_runtime crash_kit thread_stack malloc_logger)
# The memory logger runs inside every allocation and its writing thread has
# to keep up with them: its hot paths are optimised in every build.
set_source_files_properties(
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/stored_tree.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/Tree/splay_tree.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.cc"
  "${vigilo_root}/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.cc"
  PROPERTIES COMPILE_OPTIONS "-O2")
# The allocator hook counts its own frames: no call of it may become a jump.
set_source_files_properties("${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_logging.cc"
  PROPERTIES COMPILE_OPTIONS "-O2;-fno-optimize-sibling-calls")
# The stack capture starts from its own frame record and counts its frames.
set_source_files_properties("${vigilo_root}/CrzMemoryStat/MemoryLogger/stack_capture.cc"
  PROPERTIES COMPILE_OPTIONS "-O2;-fno-omit-frame-pointer;-fno-optimize-sibling-calls")
# The test triggers keep their frames, so that reports name them.
set_source_files_properties("${vigilo_root}/Vigilo/Util/vigilo_tester.cc"
  PROPERTIES COMPILE_OPTIONS "-fno-omit-frame-pointer;-fno-optimize-sibling-calls")

# The crash and stall files and the memory statistics' record list, read
# back as a damaged or foreign file holds them.
lumora_add_fuzzer(crash_report_files_fuzzer
  SOURCES "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crash_report_files_fuzzer.cc"
  LIBS framework_vigilo
  INSTRUMENT framework_vigilo crash_kit)

# The memory logger's overhead on an allocation-heavy workload against the
# same workload without it. Built, never run by ctest.
lumora_add_benchmark(memory_logger_benchmarks
  SOURCES "${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_logger_benchmark.cc"
  LIBS framework_vigilo)

# One record directory's files of any content, read back as the next start
# reads a killed run's record. The logger carries coverage counters only in
# the sanitizer (fuzzing) builds: in a plain clang build the benchmark and
# the tests, which link it too, have no fuzzer runtime.
set(memory_record_fuzzer_instrument "")
if(SANITIZE)
  set(memory_record_fuzzer_instrument framework_vigilo)
endif()
lumora_add_fuzzer(memory_record_fuzzer
  SOURCES "${vigilo_root}/CrzMemoryStat/MemoryLogger/memory_record_fuzzer.cc"
  LIBS framework_vigilo
  INSTRUMENT ${memory_record_fuzzer_instrument})
