# Test and benchmark binaries.
#
#   lumora_add_test(base_unittests SOURCES a_unittest.cc b_unittest.cc LIBS base)
#
# builds one GoogleTest binary and registers each of its test suites with
# ctest as "base_unittests:SuiteName" (see LumoraTestSuites.cmake). The
# suites are listed when ctest runs, so building stays cheap. One test by
# hand: build/<dir>/base_unittests --gtest_filter=Suite.Name
#
# QT: the binary runs Qt's message pump (offscreen). QT or UNINSTRUMENTED:
# it runs libraries not built with the sanitizers whose own hand-offs they
# cannot see (Qt, PulseAudio); its entries read the suppression files.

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
# A sanitizer build's tests stretch their own limits at least threefold
# (platform/base/test/test_timeouts.h).
if(SANITIZE AND LUMORA_TEST_TIMEOUT LESS 900)
  set(LUMORA_TEST_TIMEOUT 900)
endif()

# Every ctest entry has a time limit, so that a hang fails instead of
# stalling the run: add_test gives each entry LUMORA_TEST_TIMEOUT, which a
# TIMEOUT the entry sets itself replaces. The arguments go on as they came,
# empty ones and lists included.
function(add_test)
  set(args "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND args " [==[${ARGV${i}}]==]")
  endforeach()
  cmake_language(EVAL CODE "_add_test(${args})")
  if(ARGV0 STREQUAL "NAME")
    set(test_name "${ARGV1}")
  else()
    set(test_name "${ARGV0}")
  endif()
  set_tests_properties("${test_name}" PROPERTIES TIMEOUT ${LUMORA_TEST_TIMEOUT})
endfunction()

# A checker's test on its planted case: the check must fail by its status
# (1) and name the case. ctest's own output pattern ignores the status, so
# such a test runs the checker through this:
#   COMMAND ${LUMORA_EXPECT_FAILED_CHECK} PATTERN CHECKER [ARG ...]
set(LUMORA_EXPECT_FAILED_CHECK /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/expect_failed_check.py 1)

# A test never reaches the session bus of the machine it runs on (it could
# hold off the user's screen saver), and libdbus never tries to start one for
# the test's display (a failed try leaks inside libdbus). Tests that need a
# bus start a private one.
set(LUMORA_TEST_SESSION_BUS "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumora-test-bus")

function(lumora_add_test name)
  cmake_parse_arguments(ARG "QT;UNINSTRUMENTED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumora_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest Threads::Threads)
  if(NOT ARG_SOURCES MATCHES "main\\.cc")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(env "")
  set(env_mod "")
  if(ARG_QT)
    set(env "QT_QPA_PLATFORM=offscreen;${LUMORA_TEST_SESSION_BUS}")
  endif()
  if(ARG_QT OR ARG_UNINSTRUMENTED)
    lumora_qt_sanitizer_environment(env_mod)
  endif()
  # GCC 12's ASan runtime takes a thread-local block that a library loaded
  # with dlopen got from malloc, when it happens to start 16 bytes into a
  # page, for one with the header of a glibc older than 2.25; the leak check
  # then scans a range read from the allocator's own chunk header and dies
  # ("Tracer caught signal 11"). Without that interception such blocks are
  # heap blocks the leak check reaches through their thread's own TLS.
  if(SANITIZE MATCHES "address")
    list(APPEND env_mod "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
  endif()
  lumora_register_test_suites(${name} "${env}" "${env_mod}")
endfunction()

# The ENVIRONMENT_MODIFICATION entries of a test that runs Qt's message pump,
# itself or in a program it starts, in a sanitizer build: Qt's own hand-offs
# are invisible to TSan, and Qt keeps some objects past the end; the files
# say which. Appended after a separator, so options set by hand still count.
function(lumora_qt_sanitizer_environment out_var)
  set(env_mod "")
  set(suppressions "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers")
  if(SANITIZE MATCHES "thread")
    list(APPEND env_mod "TSAN_OPTIONS=string_append::suppressions=${suppressions}/qt.tsan.supp")
  endif()
  if(SANITIZE MATCHES "address")
    list(APPEND env_mod "LSAN_OPTIONS=string_append::suppressions=${suppressions}/qt.lsan.supp")
  endif()
  set(${out_var} "${env_mod}" PARENT_SCOPE)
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

# At ctest time: lists |target|'s suites again whenever the binary is newer
# than the list, and registers one entry per suite.
set(LUMORA_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/LumoraTestSuites.cmake")
function(lumora_register_test_suites target env env_mod)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(entries "${base}_entries.cmake")
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${entries}]==] OR\n"
    "     NOT [==[${entries}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${entries}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${LUMORA_TEST_SUITES_SCRIPT}]==])\n"
    "    lumora_write_suite_entries(\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      NAME [==[${target}]==]\n"
    "      CTEST_FILE [==[${entries}]==]\n"
    "      DISCOVERY_TIMEOUT ${LUMORA_TEST_TIMEOUT}\n"
    "      TEST_TIMEOUT ${LUMORA_TEST_TIMEOUT}\n"
    "      MAX_TIMEOUT_TESTS 4\n"
    "      ENVIRONMENT [==[${env}]==]\n"
    "      ENVIRONMENT_MODIFICATION [==[${env_mod}]==])\n"
    "  endif()\n"
    "  include([==[${entries}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "  set_tests_properties(${target}_NOT_BUILT PROPERTIES TIMEOUT ${LUMORA_TEST_TIMEOUT})\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
