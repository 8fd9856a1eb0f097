# Tests of the Configurator: unit tests over a console double (the real
# profile engine and files), and end-to-end runs of the vudevor program in
# the headless presenter compared with golden files.
set(CONFIGURATOR_DATA ${VUDEVOR_TEST_DATA}/configurator)

if(TARGET configurator AND TARGET profile)
  add_executable(configurator_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/configurator_fake_console.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/configurator_convert_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/configurator_loader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/configurator_prompt_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/configurator_saver_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/configurator_default_file_test.cpp)
  target_link_libraries(configurator_tests PRIVATE configurator profile hostfile GTest::gtest_main)
  target_compile_definitions(configurator_tests PRIVATE
    CONFIGURATOR_TEST_DATA="${CONFIGURATOR_DATA}")
  gtest_discover_tests(configurator_tests DISCOVERY_TIMEOUT 60)
endif()

if(TARGET vudevor AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/configurator_e2e_test.cpp)
  add_executable(configurator_e2e_tests ${CMAKE_CURRENT_SOURCE_DIR}/configurator_e2e_test.cpp)
  target_link_libraries(configurator_e2e_tests PRIVATE GTest::gtest_main)
  target_compile_definitions(configurator_e2e_tests PRIVATE
    VUDEVOR_PATH="$<TARGET_FILE:vudevor>"
    CONFIGURATOR_TEST_DATA="${CONFIGURATOR_DATA}")
  add_dependencies(configurator_e2e_tests vudevor)
  gtest_discover_tests(configurator_e2e_tests DISCOVERY_TIMEOUT 60)
endif()
