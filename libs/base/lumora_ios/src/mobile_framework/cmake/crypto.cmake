# Crypto helpers of the framework: the AES envelope, MD5, SHA-1, DES, the
# password hash (login/auth) and RSA with PEM keys (protocol/gap).

add_library(framework_crypto STATIC
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/aes_envelope.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/aes_envelope.h
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/des_cipher.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/des_cipher.h
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/md5.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/md5.h
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/psw_hash.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/psw_hash.h
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/sha1_digest.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/sha1_digest.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/rsa_helper.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/rsa_helper.h
  ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/rsa_pkcs1.cc
  ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/rsa_pkcs1.h)
lumora_target_warnings(framework_crypto)
target_include_directories(framework_crypto PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_crypto PUBLIC OpenSSL::Crypto base)

# Test helpers shared with the application's crypto tests: temp folders and
# the openssl and python3 tools run as child processes.
add_library(framework_crypto_test_support STATIC
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/test/crypto_test_support.cc
  ${LUMORA_FRAMEWORK_ROOT}/login/auth/test/crypto_test_support.h)
lumora_target_warnings(framework_crypto_test_support)
target_include_directories(framework_crypto_test_support PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_crypto_test_support PUBLIC GTest::gtest base)

lumora_add_test(framework_crypto_unittests
  SOURCES
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/aes_envelope_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/des_cipher_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/digest_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/login/auth/psw_hash_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/rsa_helper_unittest.cc
    ${LUMORA_FRAMEWORK_ROOT}/protocol/gap/rsa_pkcs1_unittest.cc
  LIBS framework_crypto framework_crypto_test_support)
