# The Windows build past the platform: the program's icon and version
# information, its unit tests under wine, and for make bench how long delay()
# really waits. Included from the top-level CMakeLists.txt once the program is
# defined.

# The icon and the version as resources of the .exe, which ships stripped.
enable_language(RC)
set(DRAXUM_ICO ${CMAKE_SOURCE_DIR}/packaging/icons/draxum.ico)
configure_file(${CMAKE_CURRENT_LIST_DIR}/draxum.rc.in ${CMAKE_BINARY_DIR}/draxum.rc @ONLY)
target_sources(draxum PRIVATE ${CMAKE_BINARY_DIR}/draxum.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/draxum.rc APPEND PROPERTY OBJECT_DEPENDS ${DRAXUM_ICO})
target_link_options(draxum PRIVATE -s)

# The screen saver, draxum.scr: a program of its own on the same library,
# with the same icon and version information, its name and its settings
# dialog (winsaver.cpp).
configure_file(${CMAKE_CURRENT_LIST_DIR}/winsaver.rc.in ${CMAKE_BINARY_DIR}/winsaver.rc @ONLY)
set(DRAXUM_SAVERRULES ${CMAKE_CURRENT_LIST_DIR}/saverrules.cpp)
add_executable(draxum-scr WIN32 ${CMAKE_CURRENT_LIST_DIR}/winsaver.cpp ${DRAXUM_SAVERRULES}
  ${CMAKE_BINARY_DIR}/winsaver.rc)
set_target_properties(draxum-scr PROPERTIES OUTPUT_NAME draxum SUFFIX .scr)
target_include_directories(draxum-scr PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(draxum-scr PRIVATE draxum_lib advapi32)
set_property(SOURCE ${CMAKE_BINARY_DIR}/winsaver.rc APPEND PROPERTY OBJECT_DEPENDS ${DRAXUM_ICO}
  ${CMAKE_CURRENT_LIST_DIR}/winsaver.h)
target_link_options(draxum-scr PRIVATE -s)

include(CTest)
if(BUILD_TESTING)
  include(tests/windows.cmake)
endif()

add_executable(bench_delay bench/bench_delay.cpp)
target_link_libraries(bench_delay PRIVATE draxum_lib)

# For make bench, what a present of the window costs, filling the screen and
# at a whole scale.
add_executable(bench_winpresent bench/bench_winpresent.cpp)
target_link_libraries(bench_winpresent PRIVATE draxum_lib)
