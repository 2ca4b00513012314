# cmake -DSCRIPT=<LumoraTestSuites.cmake> -DDATA=<testdata> -DOUT=<dir>
#       -P check_listing_environment.cmake
#
# The listing runs in its entries' environment (their settings, then their
# changes on top of what the caller had), and the caller's environment is
# the same afterwards.
include("${SCRIPT}")
set(ENV{TSAN_OPTIONS} "halt_on_error=1")
set(ENV{LSAN_OPTIONS} "report_objects=1")
unset(ENV{QT_QPA_PLATFORM})
lumora_write_suite_entries(
  EXECUTABLE "${DATA}/lists_in_its_environment.sh"
  WORKING_DIR "${OUT}"
  NAME demo_unittests
  CTEST_FILE "${OUT}/entries.cmake"
  DISCOVERY_TIMEOUT 60
  TEST_TIMEOUT 300
  MAX_TIMEOUT_TESTS 4
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=string_append::suppressions=/src/qt.tsan.supp;LSAN_OPTIONS=unset:")

set(failures "")
file(READ "${OUT}/entries.cmake" entries)
string(REGEX MATCHALL "add_test\\(" adds "${entries}")
list(LENGTH adds count)
if(NOT count EQUAL 4)
  string(APPEND failures "${count} entries, expected 4\n")
endif()
if(NOT "$ENV{TSAN_OPTIONS}" STREQUAL "halt_on_error=1")
  string(APPEND failures "TSAN_OPTIONS is \"$ENV{TSAN_OPTIONS}\" after the listing\n")
endif()
if(NOT "$ENV{LSAN_OPTIONS}" STREQUAL "report_objects=1")
  string(APPEND failures "LSAN_OPTIONS is \"$ENV{LSAN_OPTIONS}\" after the listing\n")
endif()
if(DEFINED ENV{QT_QPA_PLATFORM})
  string(APPEND failures "QT_QPA_PLATFORM is still set after the listing\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}--- entries ---\n${entries}")
endif()
message(STATUS "listed in the entries' environment")
