# The web build (emcmake cmake): the same program as WebAssembly in a page of
# our own. The page is the terminal (a text panel and its keys) and the view
# (a canvas), both in platform/web; the rest of the platform layer is the
# native build's. Included from the top-level CMakeLists.txt once the program
# is defined; no tests are built here (the native build's tests drive this
# page).

# The page: index.html and page.js beside draxum.js and draxum.wasm, and the
# program's icon at the sizes a browser shows.
set(DRAXUM_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
configure_file(web/index.html ${DRAXUM_PAGE_DIR}/index.html COPYONLY)
configure_file(web/page.js ${DRAXUM_PAGE_DIR}/page.js COPYONLY)
foreach(size 16 32)
  configure_file(packaging/icons/${size}.png ${DRAXUM_PAGE_DIR}/icon-${size}.png COPYONLY)
endforeach()

set_target_properties(draxum PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAXUM_PAGE_DIR})
set_property(TARGET draxum APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/stdout.js)
target_link_options(draxum PRIVATE
  # main sleeps in delay and getch; the browser needs its turn meanwhile.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=16384
  # setcolor's out-of-line half can only report the graphics error and exit,
  # never sleep, but stdio's indirect calls make it look as if it could;
  # instrumented, setcolor cost the frame loop at full speed about 3%. Its
  # name here is the one in the WebAssembly file, where it has C linkage.
  -sASYNCIFY_REMOVE=setcolorslow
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
