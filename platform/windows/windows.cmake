# The Windows build past the platform: its unit tests under wine, and for make
# bench how long delay() really waits. Included from the top-level
# CMakeLists.txt once the program is defined.
include(CTest)
if(BUILD_TESTING)
  include(tests/windows.cmake)
endif()

add_executable(bench_delay bench/bench_delay.cpp)
target_link_libraries(bench_delay PRIVATE draxum_lib)
