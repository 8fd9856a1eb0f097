# A whole scripted VUDEVOR session as a process beside the start of `true`,
# both started by the benchmark's own driver; a small probe gives the peak
# memory of one run.
if(TARGET vudevor)
  add_executable(peak_probe ${CMAKE_CURRENT_SOURCE_DIR}/peak_probe.cpp)
  add_executable(session_bench ${CMAKE_CURRENT_SOURCE_DIR}/session_bench.cpp)
  target_link_libraries(session_bench PRIVATE benchmark::benchmark)
  target_compile_definitions(session_bench PRIVATE VUDEVOR_PATH="$<TARGET_FILE:vudevor>"
    PEAK_PROBE_PATH="$<TARGET_FILE:peak_probe>")
  add_dependencies(session_bench vudevor peak_probe)
endif()
