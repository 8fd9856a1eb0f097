# Tests of the console core: state and ring, character I/O and the pump,
# the output core, painting and the caret, and the screen-control calls,
# on the harness desktop with a test window standing in for the console's.
if(TARGET console AND TARGET platform_harness)
add_executable(console_core_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/core_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core_output_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core_screen_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core_io_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core_nested_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core_paint_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core_property_test.cpp)
target_link_libraries(console_core_tests PRIVATE console platform_harness GTest::gtest_main)
gtest_discover_tests(console_core_tests DISCOVERY_TIMEOUT 60)
endif()
