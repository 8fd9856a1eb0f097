# Bytes the terminal presenter sends to a real terminal (tmux), for a whole
# VUDEVOR session and for one key at a prompt: `ninja terminal_bytes`.
if(TARGET vudevor)
  add_custom_target(terminal_bytes
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bytes.sh $<TARGET_FILE:vudevor>
    DEPENDS vudevor
    USES_TERMINAL)
endif()
