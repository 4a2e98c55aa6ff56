# The Windows build's unit tests, run under wine: the model, the driver
# against the scripted platform, the pacer, the raster, the key maps, the
# Windows key table and standard input as a stream. GoogleTest is built from Debian's sources with the cross
# compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(DRAXUM_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
add_subdirectory(${DRAXUM_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# wine runs each test program whole; a private prefix in the build tree,
# made once by the fixture below (its first start takes tens of seconds).
set(DRAXUM_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The tests' wine prefix")
set(DRAXUM_WINE_ENV
  "WINEPREFIX=${DRAXUM_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wineprefix
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/prefix.sh ${DRAXUM_WINEPREFIX})
set_tests_properties(wineprefix PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 300)

# A test program under wine, against the real library unless it says NOLIB.
function(draxum_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "NOLIB" "" "")
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  if(NOT T_NOLIB)
    target_link_libraries(${name} PRIVATE draxum_lib)
  endif()
  add_test(NAME wine_${name} COMMAND wine $<TARGET_FILE:${name}>)
  set_tests_properties(wine_${name} PROPERTIES FIXTURES_REQUIRED wineprefix TIMEOUT 120
    LABELS "windows;unit" ENVIRONMENT "${DRAXUM_WINE_ENV}")
endfunction()

set(T ${CMAKE_SOURCE_DIR}/tests)
set(P ${CMAKE_SOURCE_DIR}/platform)
draxum_wine_test(test_model ${T}/test_model.cpp)
draxum_wine_test(test_speed ${T}/test_speed.cpp)
draxum_wine_test(test_raster ${T}/test_raster.cpp)
draxum_wine_test(test_windowfit ${T}/test_windowfit.cpp)
draxum_wine_test(test_winkeys ${T}/test_winkeys.cpp)
draxum_wine_test(test_saverrules ${T}/test_saverrules.cpp ${DRAXUM_SAVERRULES})
draxum_wine_test(test_pacing ${T}/test_pacing.cpp)
draxum_wine_test(test_consolekeys ${T}/test_consolekeys.cpp)
# The page's key decoder is plain code: checked here too, with the Windows
# compiler and C library. (The terminal's is held against SDL's key codes.)
draxum_wine_test(test_webkeys ${T}/test_webkeys.cpp ${P}/web/webkeys.cpp)
# The demo's main against the scripted platform, linked in its place.
draxum_wine_test(test_driver NOLIB ${T}/test_driver.cpp ${T}/fakeplatform.cpp
  ${CMAKE_SOURCE_DIR}/demo/main.cpp)
target_compile_definitions(test_driver PRIVATE main=demomain)
# The raster too: line's inline half names it, though the stand-in never takes it.
target_link_libraries(test_driver PRIVATE draxum_model draxum_demo draxum_screen)

# The end-to-end tests' launcher: a program started on this console or
# detached from any, and what it left behind (tests/e2e/test_wine.py).
add_executable(winlaunch ${T}/wine/launch.cpp)
# And a window for the screen saver's preview to draw in (tests/e2e/test_winscr.py).
add_executable(previewhost ${T}/wine/previewhost.cpp)

# The .exe alone is the whole program: it imports only Windows' own DLLs.
add_test(NAME windows_imports
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/imports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:draxum>)
set_tests_properties(windows_imports PROPERTIES LABELS windows)
add_test(NAME windows_scrimports
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/imports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:draxum-scr>)
set_tests_properties(windows_scrimports PROPERTIES LABELS windows)
