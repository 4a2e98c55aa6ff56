# The web build (emcmake cmake): the same program as WebAssembly in a page of
# our own. The page is the terminal (a text panel and its keys) and the view
# (a canvas); the rest of the platform layer is the native build's. Included
# from the top-level CMakeLists.txt once PLATFORM_SOURCES holds the native
# list; no tests are built here (the native build's tests drive this page).

list(REMOVE_ITEM PLATFORM_SOURCES
  platform/terminal.cpp
  platform/termfit.cpp
  platform/termkeys.cpp
  platform/termview.cpp
  platform/waitposix.cpp
)
list(APPEND PLATFORM_SOURCES
  platform/webkeys.cpp
  platform/webterminal.cpp
  platform/webview.cpp
  platform/webwait.cpp
)
add_library(draxum_platform OBJECT ${PLATFORM_SOURCES})
target_include_directories(draxum_platform PUBLIC ${CMAKE_SOURCE_DIR})

add_library(draxum_lib STATIC)
target_link_libraries(draxum_lib PUBLIC draxum_model draxum_demo draxum_platform)

# The page: index.html and page.js beside draxum.js and draxum.wasm.
set(DRAXUM_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
configure_file(web/index.html ${DRAXUM_PAGE_DIR}/index.html COPYONLY)
configure_file(web/page.js ${DRAXUM_PAGE_DIR}/page.js COPYONLY)

add_executable(draxum demo/main.cpp)
target_link_libraries(draxum PRIVATE draxum_lib)
set_target_properties(draxum PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAXUM_PAGE_DIR})
set_property(TARGET draxum APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/stdout.js)
target_link_options(draxum PRIVATE
  # main sleeps in delay and getch; the browser needs its turn meanwhile.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=16384
  # setcolor can only report the graphics error and exit, never sleep, but
  # stdio's indirect calls make it look as if it could; instrumented, it cost
  # the frame loop at full speed about 3%.
  "-sASYNCIFY_REMOVE=setcolor(int)"
  # exit() (the graphics error) and the end of main report their status.
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  "-sEXPORTED_RUNTIME_METHODS=[ccall,stackSave,stackAlloc,stackRestore,stringToUTF8,lengthBytesUTF8]"
  --js-library ${CMAKE_SOURCE_DIR}/web/stdout.js
)

# Debian's emscripten runs its JavaScript optimizer under node, which finds
# the acorn parser only on Debian's own module path.
if(EXISTS /usr/share/nodejs/acorn)
  set_target_properties(draxum PROPERTIES CXX_LINKER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")
endif()
