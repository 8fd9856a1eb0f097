# Bytes the terminal presenter sends to a real terminal (tmux), for a whole
# VUDEVOR session and for one key at a prompt: `ninja terminal_bytes`.
# Under tmux-256color and xterm-256color, each beside a minimal ncurses echo.
if(TARGET vudevor)
  add_executable(curses_echo ${CMAKE_CURRENT_SOURCE_DIR}/curses_echo.cpp)
  target_link_libraries(curses_echo PRIVATE PkgConfig::PEER_CURSES)
  add_custom_target(terminal_bytes
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bytes.sh $<TARGET_FILE:vudevor>
      $<TARGET_FILE:curses_echo>
    COMMAND ${CMAKE_COMMAND} -E env PANE_TERM=xterm-256color
      bash ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bytes.sh $<TARGET_FILE:vudevor>
      $<TARGET_FILE:curses_echo>
    DEPENDS vudevor curses_echo
    USES_TERMINAL)
endif()
