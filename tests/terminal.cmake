# Tests of the terminal presenter: its tables and decoders in-process, and
# the real programs in a real terminal (tmux), typed at as a person would.
add_executable(terminal_units_tests ${CMAKE_CURRENT_SOURCE_DIR}/terminal_units_test.cpp)
target_link_libraries(terminal_units_tests PRIVATE platform GTest::gtest_main)
target_include_directories(terminal_units_tests PRIVATE ${PROJECT_SOURCE_DIR})
gtest_discover_tests(terminal_units_tests)

# The end-to-end scripts exit 77 (skipped) only when tmux is missing.
set(TERMINAL_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/terminal)
set(TERMINAL_GOLDEN ${VUDEVOR_TEST_DATA}/terminal)

# Adds the tmux test NAME: SCRIPT run with ARGN.
function(add_terminal_test name script)
  add_test(NAME ${name} COMMAND bash ${TERMINAL_SCRIPTS}/${script} ${ARGN})
  # They run alone: a loaded machine would stretch the timing of what they type.
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE
    ENVIRONMENT "GOLDEN_DIR=${TERMINAL_GOLDEN}")
endfunction()

if(TARGET console-demo)
  add_terminal_test(terminal_keys keys.sh $<TARGET_FILE:console-demo>)
  # The same keys where terminfo names no modified keys: the xterm forms.
  add_terminal_test(terminal_keys_screen keys.sh $<TARGET_FILE:console-demo>)
  set_tests_properties(terminal_keys_screen PROPERTIES
    ENVIRONMENT "GOLDEN_DIR=${TERMINAL_GOLDEN};PANE_TERM=screen-256color")
endif()
if(TARGET vudevor)
  add_terminal_test(terminal_session session.sh $<TARGET_FILE:vudevor>)
  add_terminal_test(terminal_exits exits.sh $<TARGET_FILE:vudevor>)
  if(TARGET console-demo)
    add_terminal_test(terminal_boxes boxes.sh $<TARGET_FILE:vudevor> $<TARGET_FILE:console-demo>)
  else()
    add_terminal_test(terminal_boxes boxes.sh $<TARGET_FILE:vudevor>)
  endif()
endif()
