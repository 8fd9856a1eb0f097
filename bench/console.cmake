# Benchmarks of the console core: formatted lines into the 80 x 25 console
# with painting on and with updates off, and long text that wraps.
if(TARGET console AND TARGET platform_harness)
  add_executable(console_bench ${CMAKE_CURRENT_SOURCE_DIR}/console_bench.cpp)
  target_link_libraries(console_bench PRIVATE console platform_harness benchmark::benchmark)
endif()
