# cmake -DSCRIPT=<LumoraTestSuites.cmake> -DDATA=<testdata> -DOUT=<dir>
#       [-DLISTER=<name in testdata>] -P check_suite_entries.cmake
#
# Writes the ctest entries of the fake binary's listing and checks them.
include("${SCRIPT}")
if(NOT LISTER)
  set(LISTER fake_gtest.sh)
endif()
set(exe "${DATA}/${LISTER}")
lumora_write_suite_entries(
  EXECUTABLE "${exe}"
  WORKING_DIR "${OUT}"
  NAME demo_unittests
  CTEST_FILE "${OUT}/entries.cmake"
  DISCOVERY_TIMEOUT 60
  TEST_TIMEOUT 300
  MAX_TIMEOUT_TESTS 4
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  ENVIRONMENT_MODIFICATION "")
file(READ "${OUT}/entries.cmake" entries)

set(failures "")
set(last -1)
# Each enabled suite: its entry, its filter and ctest's limit, in the order
# the binary lists them.
foreach(case
    "PlainTest|PlainTest.*|300"
    "BigTest|BigTest.*|1200"
    "Files/ParamTest|Files/ParamTest.*|600"
    "TypedTest/0|TypedTest/0.*|300")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 suite)
  list(GET case 1 filter)
  list(GET case 2 timeout)
  set(add "add_test([==[demo_unittests:${suite}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])")
  string(FIND "${entries}" "${add}" at)
  if(at EQUAL -1)
    string(APPEND failures "no entry for ${suite}: ${add}\n")
    continue()
  endif()
  if(NOT at GREATER last)
    string(APPEND failures "${suite} is out of the listing's order\n")
  endif()
  set(last ${at})
  set(props "set_tests_properties([==[demo_unittests:${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${OUT}]==] TIMEOUT ${timeout} ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen]==])")
  string(FIND "${entries}" "${props}" at)
  if(at EQUAL -1)
    string(APPEND failures "wrong properties for ${suite}, expected: ${props}\n")
  endif()
endforeach()

# No entry for disabled tests, for the header or for log lines; four
# entries in all.
foreach(absent HalvesOnly DISABLED_ gtest_main app_common ENVIRONMENT_MODIFICATION "# ")
  string(FIND "${entries}" "${absent}" at)
  if(NOT at EQUAL -1)
    string(APPEND failures "the entries mention \"${absent}\"\n")
  endif()
endforeach()
string(REGEX MATCHALL "add_test\\(" adds "${entries}")
list(LENGTH adds count)
if(NOT count EQUAL 4)
  string(APPEND failures "${count} entries, expected 4\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}--- entries ---\n${entries}")
endif()
message(STATUS "suite entries as expected")
