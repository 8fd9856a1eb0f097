# Tests of the virtual desktop: windows, messages, GDI on surfaces, caret,
# menus, dialogs, message boxes, the headless presenter and the harness,
# with a demo program that has a window procedure of its own.
add_executable(platform_desktop_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/demo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gdi_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/surface_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/input_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/modal_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/menu_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/run_test.cpp)
# The picture tests read the PNG files back.
find_package(PNG REQUIRED)
target_link_libraries(platform_desktop_tests PRIVATE platform_harness PNG::PNG GTest::gtest_main)
target_include_directories(platform_desktop_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(platform_desktop_tests PRIVATE
  PLATFORM_TEST_DATA="${PLATFORM_DATA}")
gtest_discover_tests(platform_desktop_tests)

# The demo as a program with the real process entry, for headless runs.
add_executable(platform_demo_program
  ${CMAKE_CURRENT_SOURCE_DIR}/demo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_program.cpp)
target_link_libraries(platform_demo_program PRIVATE platform_entry platform)
target_include_directories(platform_demo_program PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(platform_desktop_tests platform_demo_program)
target_compile_definitions(platform_desktop_tests PRIVATE
  PLATFORM_DEMO_PROGRAM="$<TARGET_FILE:platform_demo_program>")
