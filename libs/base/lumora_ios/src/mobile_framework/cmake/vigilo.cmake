# The monitor framework (Vigilo): its core (framework, plugins, issues, log
# gate, cache folders, keyed records, device facts, the last-run analyzer,
# the test triggers) and the crash and stall plugin with its monitor,
# report files and dump writer, over the crash kit of platform/crash_kit.
# The stall detector with its stack store, same-stack filter and CPU
# tracker lives in BlockMonitor/Handler (stack capture: platform/thread_stack). It sits on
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
  "${vigilo_root}/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h")
lumora_target_warnings(framework_vigilo)
target_include_directories(framework_vigilo PUBLIC "${LUMORA_FRAMEWORK_ROOT}")
target_link_libraries(framework_vigilo PUBLIC base framework_runtime crash_kit thread_stack)
# The test triggers keep their frames, so that reports name them.
set_source_files_properties("${vigilo_root}/Vigilo/Util/vigilo_tester.cc"
  PROPERTIES COMPILE_OPTIONS "-fno-omit-frame-pointer;-fno-optimize-sibling-calls")
