# Benchmark of the profile engine, with the generator of its input files.
add_executable(profile_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_bench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_bench_input.cpp)
target_link_libraries(profile_bench PRIVATE profile benchmark::benchmark)
target_compile_definitions(profile_bench PRIVATE PROFILE_TOOL_PATH="$<TARGET_FILE:profile-tool>")
add_dependencies(profile_bench profile-tool)
