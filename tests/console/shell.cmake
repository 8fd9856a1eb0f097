# Tests of the console window's shell: the window procedure and its key
# tables, window creation and placement, the fonts, start-up with its switches,
# child programs and the ways the program ends (in-process on the harness and
# in forked runs of WinMain), and real runs of the console-demo program.
set(CONSOLE_SHELL_DATA ${CONSOLE_DATA})

if(TARGET console AND TARGET platform_harness)
  add_executable(console_shell_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/shell_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell_keys_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell_window_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell_child_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell_startup_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell_polling_test.cpp)
  target_link_libraries(console_shell_tests PRIVATE console platform_harness GTest::gtest_main)
  gtest_discover_tests(console_shell_tests DISCOVERY_TIMEOUT 60)
endif()

if(TARGET console-demo)
  add_executable(console_shell_demo_tests ${CMAKE_CURRENT_SOURCE_DIR}/shell_demo_test.cpp)
  find_package(PNG REQUIRED)
  target_link_libraries(console_shell_demo_tests PRIVATE PNG::PNG GTest::gtest_main)
  target_compile_definitions(console_shell_demo_tests PRIVATE
    CONSOLE_DEMO_PATH="$<TARGET_FILE:console-demo>"
    VUDEVOR_VERSION="${PROJECT_VERSION}"
    CONSOLE_SHELL_DATA="${CONSOLE_SHELL_DATA}")
  add_dependencies(console_shell_demo_tests console-demo)
  gtest_discover_tests(console_shell_demo_tests DISCOVERY_TIMEOUT 60)
endif()
