# The account profiles (profile/): the profile manager with the Profiles
# folder, the account profile with its service registry, the factory of
# new and temporary profiles. They sit on the account's stores
# (profile.cmake) and the services library (services.cmake); the
# application object creates the manager (application.cmake).
#
# Their tests join the login tasks' test binary.

find_package(SQLite3 REQUIRED)

add_library(framework_profiles STATIC
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_factory.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_factory.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_impl.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_impl.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_manager.h
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_manager_impl.cc
  ${LUMORA_FRAMEWORK_ROOT}/profile/profile_manager_impl.h)
lumora_target_warnings(framework_profiles)
target_include_directories(framework_profiles PUBLIC ${LUMORA_FRAMEWORK_ROOT})
target_link_libraries(framework_profiles PUBLIC
  base framework_profile framework_profile_config framework_grand_profile framework_services
  framework_grand_login framework_login
  framework_runtime framework_network SQLite::SQLite3)

if(TARGET framework_login_tasks_unittests)
  target_sources(framework_login_tasks_unittests PRIVATE
    "${LUMORA_FRAMEWORK_ROOT}/profile/profile_impl_unittest.cc"
    "${LUMORA_FRAMEWORK_ROOT}/profile/profile_manager_impl_unittest.cc")
  target_link_libraries(framework_login_tasks_unittests PRIVATE framework_profiles)
endif()
