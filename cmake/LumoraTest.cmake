# Test and benchmark binaries.
#
#   lumora_add_test(base_unittests SOURCES a_unittest.cc b_unittest.cc LIBS base)
#
# builds one GoogleTest binary and registers each of its test cases with
# ctest. Test cases are listed when ctest runs, so building stays cheap.

include(GoogleTest)

# ctest's own limit on one test: far beyond any wait inside it (60 s each),
# stretched like those by LUMORA_TEST_TIME_SCALE as set when configuring.
set(LUMORA_TEST_TIMEOUT 300)
if("$ENV{LUMORA_TEST_TIME_SCALE}" MATCHES "^([0-9]+)(\\.[0-9]*)?$" AND CMAKE_MATCH_1 GREATER 0)
  set(lumora_scale ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_2 MATCHES "[1-9]")
    math(EXPR lumora_scale "${lumora_scale} + 1")
  endif()
  math(EXPR LUMORA_TEST_TIMEOUT "300 * ${lumora_scale}")
endif()

function(lumora_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumora_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest Threads::Threads)
  if(NOT ARG_SOURCES MATCHES "main\\.cc")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  # One environment entry only: gtest_discover_tests loses every entry of a
  # list but the first.
  set(env "")
  # A second variable goes through ENVIRONMENT_MODIFICATION, a property of
  # its own, for the same reason.
  set(env_mod "")
  if(ARG_QT)
    set(env "QT_QPA_PLATFORM=offscreen")
    if(SANITIZE MATCHES "thread")
      # Qt's own hand-offs are invisible to TSan; the file says which.
      # Appended, so options set by hand still count.
      set(env_mod ENVIRONMENT_MODIFICATION
          "TSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers/qt.tsan.supp")
    endif()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${LUMORA_TEST_TIMEOUT}
    PROPERTIES ENVIRONMENT "${env}" ${env_mod} TIMEOUT ${LUMORA_TEST_TIMEOUT})
endfunction()

# Google Benchmark binaries: built with the tree, never run by ctest.
function(lumora_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    message(STATUS "Google Benchmark not found: ${name} is not built")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  lumora_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  # Each file is a small program of its own, with the same helper names.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()
