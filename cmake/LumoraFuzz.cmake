# libFuzzer targets and the replay of their inputs.
#
#   lumora_add_fuzzer(gap_packet_fuzzer
#     SOURCES ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/gap_packet_fuzzer.cc
#     LIBS framework_gap
#     INSTRUMENT framework_gap)
#
# The first source's folder holds two folders named after the target:
# <name>_corpus/, the seed inputs (at least one file, made from real
# messages), and <name>_findings/, inputs that once crashed, hung or leaked,
# kept once mended (it may be absent until there is one).
#
# Every build makes <name>_replay: the target's LLVMFuzzerTestOneInput run
# once over every file of both folders by a small main, and a ctest entry
# "fuzz_replay:<name>", so the tests and the sanitizer builds replay each
# corpus and each past finding. A clang build also makes the libFuzzer
# program <name> itself. INSTRUMENT names the libraries that carry the
# fuzzer's coverage counters in a clang build with sanitizers (the campaign's
# build): the sanitizers' runtimes answer the counters' calls in every
# program those libraries go into, the unit tests included, where a plain
# clang build has no such runtime. LINK_OPTIONS go to both programs.

set(LUMORA_FUZZ_REPLAY_MAIN "${CMAKE_CURRENT_LIST_DIR}/../platform/base/test/fuzz_replay_main.cc")

function(lumora_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INSTRUMENT;LINK_OPTIONS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "lumora_add_fuzzer(${name}): no SOURCES")
  endif()
  list(GET ARG_SOURCES 0 first)
  if(NOT IS_ABSOLUTE "${first}")
    set(first "${CMAKE_CURRENT_SOURCE_DIR}/${first}")
  endif()
  get_filename_component(folder "${first}" DIRECTORY)
  set(corpus "${folder}/${name}_corpus")
  set(findings "${folder}/${name}_findings")
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "lumora_add_fuzzer(${name}): no seed corpus at ${corpus}")
  endif()

  add_executable(${name}_replay ${ARG_SOURCES} ${LUMORA_FUZZ_REPLAY_MAIN})
  lumora_target_warnings(${name}_replay)
  # The replay main and the target are separate programs' worth of names.
  set_target_properties(${name}_replay PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} Threads::Threads)
  if(ARG_LINK_OPTIONS)
    target_link_options(${name}_replay PRIVATE ${ARG_LINK_OPTIONS})
  endif()
  set(env_mod "")
  if(SANITIZE MATCHES "address")
    list(APPEND env_mod "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
  endif()
  add_test(NAME fuzz_replay:${name} COMMAND ${name}_replay "${corpus}" "${findings}")
  set_tests_properties(fuzz_replay:${name} PROPERTIES
    TIMEOUT ${LUMORA_TEST_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${LUMORA_TEST_SESSION_BUS}")
  if(env_mod)
    set_tests_properties(fuzz_replay:${name} PROPERTIES ENVIRONMENT_MODIFICATION "${env_mod}")
  endif()

  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    if(SANITIZE)
      foreach(library IN LISTS ARG_INSTRUMENT)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
      endforeach()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    lumora_target_warnings(${name})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer ${ARG_LINK_OPTIONS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  endif()
endfunction()
