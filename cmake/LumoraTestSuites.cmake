# Run by ctest, not by cmake: lists a GoogleTest binary's tests and writes
# one ctest entry per test suite to CTEST_FILE.
#
# One process runs a whole suite. Most of our tests take a few milliseconds,
# while starting a large test binary (loading, relocating, static
# initialisers) takes about a tenth of a second; a process per test spent
# most of the test run starting processes.
#
# Entries are named "<binary>:<suite>" and run "--gtest_filter=<suite>.*".
# A suite whose tests are all DISABLED_ (the halves that other tests start
# as child processes) gets no entry. No skip expression is set: one skipped
# test must not hide a failure beside it in the same suite. The skips'
# reasons are read from the output afterwards (scripts/check_skips.py).

cmake_minimum_required(VERSION 3.25)

# Sets this process's environment as ctest sets an entry's: |env| (a list of
# NAME=value) first, then |env_mod| (NAME=op:value, the operations of ctest's
# ENVIRONMENT_MODIFICATION that we use). Functions, since the environment is
# the process's; the earlier values go back with lumora_restore_environment.
function(lumora_apply_entry_environment saved_out env env_mod)
  set(saved "")
  set(names "")
  foreach(item IN LISTS env env_mod)
    if(NOT item MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=")
      message(FATAL_ERROR "Not an environment entry: \"${item}\"")
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(NOT "${name}" IN_LIST names)
      list(APPEND names "${name}")
      # NAME, then + and the value or - when it was unset.
      if(DEFINED ENV{${name}})
        list(APPEND saved "${name}" "+$ENV{${name}}")
      else()
        list(APPEND saved "${name}" "-")
      endif()
    endif()
  endforeach()
  foreach(item IN LISTS env)
    string(REGEX REPLACE "^([^=]*)=(.*)$" "\\1" name "${item}")
    string(REGEX REPLACE "^([^=]*)=(.*)$" "\\2" value "${item}")
    set(ENV{${name}} "${value}")
  endforeach()
  foreach(item IN LISTS env_mod)
    if(NOT item MATCHES "^([^=]*)=([a-z_]+):(.*)$")
      message(FATAL_ERROR "Not an environment change: \"${item}\"")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(op "${CMAKE_MATCH_2}")
    set(value "${CMAKE_MATCH_3}")
    if(op STREQUAL "set")
      set(ENV{${name}} "${value}")
    elseif(op STREQUAL "unset")
      unset(ENV{${name}})
    elseif(op STREQUAL "string_append")
      set(ENV{${name}} "$ENV{${name}}${value}")
    elseif(op STREQUAL "string_prepend")
      set(ENV{${name}} "${value}$ENV{${name}}")
    else()
      message(FATAL_ERROR "The environment change \"${op}\" is not handled here: \"${item}\"")
    endif()
  endforeach()
  set(${saved_out} "${saved}" PARENT_SCOPE)
endfunction()

function(lumora_restore_environment saved)
  while(saved)
    list(POP_FRONT saved name value)
    if(value MATCHES "^\\+(.*)$")
      set(ENV{${name}} "${CMAKE_MATCH_1}")
    else()
      unset(ENV{${name}})
    endif()
  endwhile()
endfunction()

function(lumora_write_suite_entries)
  # PARSE_ARGV keeps a list given as one argument (two environment entries)
  # whole.
  cmake_parse_arguments(PARSE_ARGV 0 ARG ""
    "EXECUTABLE;WORKING_DIR;NAME;CTEST_FILE;DISCOVERY_TIMEOUT;TEST_TIMEOUT;MAX_TIMEOUT_TESTS;ENVIRONMENT;ENVIRONMENT_MODIFICATION"
    "")
  # The listing runs in the environment of the binary's entries: a sanitizer
  # build's suppressions hold for its end as for theirs. This file runs
  # inside ctest, so the environment is given back before the entries run.
  lumora_apply_entry_environment(saved "${ARG_ENVIRONMENT}" "${ARG_ENVIRONMENT_MODIFICATION}")
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE result)
  lumora_restore_environment("${saved}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n"
                        "${listing}${listing_errors}")
  endif()

  # Suites in the order the binary lists them, each with its count of tests
  # that run (DISABLED_ ones do not).
  set(suites "")
  set(suite "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        set(suite "")
      else()
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
      endif()
    elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    # ctest's limit grows with the suite, up to MAX_TIMEOUT_TESTS tests'
    # worth, so that a hung test still ends the run in reasonable time.
    set(scale ${count_${suite}})
    if(scale GREATER ARG_MAX_TIMEOUT_TESTS)
      set(scale ${ARG_MAX_TIMEOUT_TESTS})
    endif()
    math(EXPR timeout "${ARG_TEST_TIMEOUT} * ${scale}")
    set(entry "[==[${ARG_NAME}:${suite}]==]")
    string(APPEND script
      "add_test(${entry} [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties(${entry} PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
      " TIMEOUT ${timeout}")
    foreach(property ENVIRONMENT ENVIRONMENT_MODIFICATION)
      if(NOT "${ARG_${property}}" STREQUAL "")
        string(APPEND script " ${property} [==[${ARG_${property}}]==]")
      endif()
    endforeach()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
