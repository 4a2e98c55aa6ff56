# Run by install once every file is down: the record of this install into its
# DESTDIR (installrecord.cmake), for make uninstall. CMake's own manifest
# (CMAKE_INSTALL_MANIFEST_FILES) names the files without DESTDIR.
cmake_policy(VERSION 3.25) # install scripts start with the oldest policies
include(${CMAKE_CURRENT_LIST_DIR}/installrecord.cmake)

set(text "destdir ${DRAXUM_DESTDIR}\nprefix ${CMAKE_INSTALL_PREFIX}\n")
set(roots "${DRAXUM_ROOTS}")
while(NOT "${roots}" STREQUAL "")
  draxum_popline(roots root)
  if(NOT "${root}" STREQUAL "")
    string(APPEND text "root ${root}\n")
  endif()
endwhile()
string(SUBSTRING "${DRAXUM_CREATED}" 1 -1 created)
string(APPEND text "${created}")
# The manifest's list as text, so that a '[' in a path does not join entries.
string(REPLACE ";" "\n" files "${CMAKE_INSTALL_MANIFEST_FILES}")
while(NOT "${files}" STREQUAL "")
  draxum_popline(files file)
  if("${file}" STREQUAL "")
    continue()
  endif()
  draxum_normal(path "${DRAXUM_DESTDIR}${file}")
  # A symbolic link by what it says, not by what it points to: that may be
  # gone first.
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" target)
    string(SHA256 hash "${target}")
    string(APPEND text "link ${hash} ${path}\n")
  elseif(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" hash)
    string(APPEND text "file ${hash} ${path}\n")
  endif()
endwhile()
draxum_recordfile(record "${DRAXUM_BUILD}" "${DRAXUM_DESTDIR}")
file(WRITE "${record}" "${text}")
