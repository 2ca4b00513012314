# Helpers that the schema test binaries share: byte helpers, descriptor
# walks and golden byte cases.
add_library(framework_schema_test_util STATIC
  ${LUMORA_FRAMEWORK_ROOT}/schemas/schema_test_util.cc
  ${LUMORA_FRAMEWORK_ROOT}/schemas/schema_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/schemas/schema_shape_test_util.h
  ${LUMORA_FRAMEWORK_ROOT}/schemas/golden_bytes_test_util.h)
lumora_target_warnings(framework_schema_test_util)
target_include_directories(framework_schema_test_util PUBLIC ${LUMORA_FRAMEWORK_ROOT})
