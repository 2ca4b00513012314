# Compiler settings shared by every target of the tree.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Debug information: "full" (-g) for working in a debugger, "lines" (-g1:
# functions and line tables only) for builds that only run the tests. Crash
# reports and captured stacks still resolve to file and line with "lines";
# the objects and the links shrink to about half.
set(LUMORA_DEBUG_INFO "full" CACHE STRING "Debug information: full | lines")
set_property(CACHE LUMORA_DEBUG_INFO PROPERTY STRINGS full lines)
if(LUMORA_DEBUG_INFO STREQUAL "lines")
  # After the build type's -g on the command line, so this level counts.
  add_compile_options(-g1)
elseif(NOT LUMORA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "LUMORA_DEBUG_INFO is full or lines, not '${LUMORA_DEBUG_INFO}'")
endif()

# Unity build: each target's sources compiled in batches, so the heavy
# headers (Qt, protobuf, GoogleTest) are parsed once per batch instead of
# once per file. For one-off builds such as CI; a change to one file
# recompiles its whole batch. Names at file scope (anonymous namespaces,
# statics, macros) must then be unique within a target.
option(LUMORA_UNITY_BUILD "Compile each target's sources in batches" OFF)
set(LUMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
if(LUMORA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LUMORA_UNITY_BATCH_SIZE})
endif()

# Warnings for our own code. Generated code gets its own, quieter flags.
set(LUMORA_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)

# Sanitizer builds: -DSANITIZE=address,undefined or -DSANITIZE=thread.
set(SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(SANITIZE)
  string(REPLACE " " "" _lumora_sanitize "${SANITIZE}")
  add_compile_options(-fsanitize=${_lumora_sanitize} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_lumora_sanitize})
  if(_lumora_sanitize MATCHES "thread")
    add_compile_definitions(LUMORA_TSAN=1)
  endif()
  if(_lumora_sanitize MATCHES "address")
    add_compile_definitions(LUMORA_ASAN=1)
  endif()
  # Checks that fire inside headers of Debian's packages, not in our code.
  if(_lumora_sanitize MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizers/ubsan.ignorelist)
  endif()
endif()

# Applies the project's warning flags to one of our own targets.
function(lumora_target_warnings target)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNING_FLAGS})
endfunction()

# Adds each listed subdirectory that has a CMakeLists.txt. Areas of the tree
# arrive one at a time; the parents name them all from the start.
function(lumora_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# lld links our large debug test binaries several times faster than ld.bfd.
# Its default build id is an 8-byte hash; crash and memory reports name
# images by a 20-byte one, as ld.bfd writes.
find_program(LUMORA_LLD ld.lld)
if(LUMORA_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=lld -Wl,--build-id=sha1)
endif()
