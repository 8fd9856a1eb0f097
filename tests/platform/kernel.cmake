# Tests of the platform's kernel part: global memory, tasks and child
# programs, notifications, private profiles, font resources and settings.
add_executable(platform_kernel_child ${CMAKE_CURRENT_SOURCE_DIR}/kernel_child.cpp)

add_executable(platform_kernel_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/kernel_memory_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kernel_exec_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kernel_profile_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kernel_misc_test.cpp)
target_link_libraries(platform_kernel_tests PRIVATE platform GTest::gtest_main)
target_compile_definitions(platform_kernel_tests PRIVATE
  KERNEL_CHILD_PATH="$<TARGET_FILE:platform_kernel_child>"
  KERNEL_TEST_DATA="${PLATFORM_DATA}/kernel")
add_dependencies(platform_kernel_tests platform_kernel_child)
gtest_discover_tests(platform_kernel_tests)
