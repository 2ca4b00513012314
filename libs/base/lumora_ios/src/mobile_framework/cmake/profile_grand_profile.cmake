# The grand profile (profile/grand_login/grand_profile): the grand login
# state in "corp_data.json", the owner of the grand session and of the
# grand services, and their delegate. It sits on the grand login library
# (profile_grand_login.cmake).
#
# Its tests join the login tasks' test binary and run against the
# stand-in CGI server (tools/cgi_server/grand_login_cgis.py).

add_library(framework_grand_profile STATIC
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_profile.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_profile.h)
lumora_target_warnings(framework_grand_profile)
target_include_directories(framework_grand_profile PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_grand_profile PUBLIC
  base framework_grand_login framework_login_tasks framework_network framework_runtime
  framework_proto_common framework_proto_corp)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/profile/grand_login/grand_profile_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_grand_profile)
endif()
