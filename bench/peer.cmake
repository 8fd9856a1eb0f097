# The peers of the benchmarks: a minimal ncurses program of our own for the
# painting and the small C INI parser (libinih) for the profile load.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PEER_CURSES REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(PEER_INIH REQUIRED IMPORTED_TARGET inih)
add_executable(peer_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/peer_bench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/profile_bench_input.cpp)
target_include_directories(peer_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(peer_bench PRIVATE PkgConfig::PEER_CURSES PkgConfig::PEER_INIH
  benchmark::benchmark)
