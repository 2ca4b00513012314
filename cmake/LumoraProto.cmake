# Schema libraries.
#
#   lumora_add_proto_library(framework_proto_common
#     ROOT ${CMAKE_CURRENT_SOURCE_DIR}
#     PROTOS protocol/protobuf_src/cgi.proto protocol/protobuf_src/common.proto
#     DEPS framework_proto_base)
#
# compiles the .proto files (named relative to ROOT, the folder their import
# statements are relative to) with protoc into C++ and builds them as an
# OBJECT library. Generated files register their extensions in static
# initialisers; from a static archive the linker would drop every object
# that no code names and the extensions would silently go unknown. So the
# objects are carried on the link line of every final binary that links
# NAME, directly or through other libraries.
#
# Code includes the generated headers by the same relative path:
#   #include "protocol/protobuf_src/common.pb.h"
#
# Every schema library is also registered for the all-schemas test, which
# loads each file's descriptor from the generated pool and checks that every
# extension number of an extendee is registered once.

set(LUMORA_PROTO_OUT "${CMAKE_BINARY_DIR}/proto")

function(lumora_add_proto_library name)
  cmake_parse_arguments(ARG "" "ROOT" "PROTOS;DEPS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(root "${ARG_ROOT}" ABSOLUTE)
  file(RELATIVE_PATH root_rel "${CMAKE_SOURCE_DIR}" "${root}")
  set(out "${LUMORA_PROTO_OUT}/${root_rel}")

  # Dependencies may sit under other roots: pass theirs to protoc as well.
  set(include_args "-I${root}")
  foreach(dep IN LISTS ARG_DEPS)
    list(APPEND include_args "$<GENEX_EVAL:$<TARGET_PROPERTY:${dep},LUMORA_PROTO_IMPORT_ARGS>>")
  endforeach()

  set(sources)
  set(headers)
  set(files)
  foreach(proto IN LISTS ARG_PROTOS)
    string(REGEX REPLACE "\\.proto$" "" stem "${proto}")
    set(cc "${out}/${stem}.pb.cc")
    set(h "${out}/${stem}.pb.h")
    add_custom_command(
      OUTPUT "${cc}" "${h}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
      COMMAND protobuf::protoc "$<REMOVE_DUPLICATES:${include_args}>" "--cpp_out=${out}" "${root}/${proto}"
      DEPENDS "${root}/${proto}" protobuf::protoc
      COMMENT "protoc ${proto}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND sources "${cc}")
    list(APPEND headers "${h}")
    list(APPEND files "${proto}")
  endforeach()

  add_library(${name}_objects OBJECT ${sources} ${headers})
  # Generated code is not ours to warn about. It is also built as release
  # code: string fields behave like bytes in our schemas, and debug builds
  # of generated code log an error for every non-UTF-8 string. The check is
  # inline and shared, so every schema library must agree on this.
  target_compile_options(${name}_objects PRIVATE -w)
  target_compile_definitions(${name}_objects PRIVATE NDEBUG)
  target_include_directories(${name}_objects PUBLIC "$<BUILD_INTERFACE:${out}>")
  target_link_libraries(${name}_objects PUBLIC protobuf::libprotobuf ${ARG_DEPS})
  # Each generated file defines the same file-scope tables (schemas,
  # file_default_instances): never compiled in a unity batch.
  set_target_properties(${name}_objects PROPERTIES UNITY_BUILD OFF)

  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${name}_objects $<TARGET_OBJECTS:${name}_objects>)
  set_target_properties(${name} PROPERTIES
    LUMORA_PROTO_IMPORT_ARGS "${include_args}"
    LUMORA_PROTO_FILES "${files}")

  set_property(GLOBAL APPEND PROPERTY LUMORA_SCHEMA_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY LUMORA_SCHEMA_FILES ${files})
endfunction()

# The test over every schema file of the tree. Called once, at the end of
# the top-level CMakeLists, after every schema library has been declared.
function(lumora_add_all_schemas_test)
  get_property(libs GLOBAL PROPERTY LUMORA_SCHEMA_LIBRARIES)
  get_property(files GLOBAL PROPERTY LUMORA_SCHEMA_FILES)
  set(list_file "${CMAKE_BINARY_DIR}/all_schemas/schema_files.inc")
  set(content "")
  foreach(f IN LISTS files)
    string(APPEND content "\"${f}\",\n")
  endforeach()
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}")
  lumora_add_test(all_schemas_unittests
    SOURCES ${CMAKE_SOURCE_DIR}/tests/schemas/all_schemas_unittest.cc
    LIBS ${libs})
  target_include_directories(all_schemas_unittests PRIVATE "${CMAKE_BINARY_DIR}/all_schemas")
endfunction()
