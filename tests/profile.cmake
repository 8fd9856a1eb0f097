# Tests of the profile engine, the host file rules and profile-tool.
add_executable(profile_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_parse_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_query_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_write_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_locate_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_hostfile_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_tool_test.cpp)
target_link_libraries(profile_tests PRIVATE profile GTest::gtest_main)
target_compile_definitions(profile_tests PRIVATE
  PROFILE_TOOL_PATH="$<TARGET_FILE:profile-tool>")
add_dependencies(profile_tests profile-tool)
gtest_discover_tests(profile_tests DISCOVERY_TIMEOUT 60)
