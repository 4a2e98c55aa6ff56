# Run by install before any file is put down: notes which of the directories
# it is about to fill are missing, and which of their parents up to their
# root (the prefix, or an absolute directory of the layout), adding those an
# earlier install into the same place noted if they are still there. The
# record itself is written once every file is down (installdone.cmake).
cmake_policy(VERSION 3.25) # install scripts start with the oldest policies
include(${CMAKE_CURRENT_LIST_DIR}/installrecord.cmake)

draxum_destdir(DRAXUM_DESTDIR)
draxum_normal(DRAXUM_ROOT "${DRAXUM_DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(DRAXUM_ROOTS "\n${DRAXUM_ROOT}\n")
foreach(dir ${DRAXUM_INSTALLROOTS})
  draxum_normal(dir "${DRAXUM_DESTDIR}${dir}")
  draxum_hasline(known "${DRAXUM_ROOTS}" "${dir}")
  if(NOT known)
    string(APPEND DRAXUM_ROOTS "${dir}\n")
  endif()
endforeach()

# Lines "dir PATH", each after a newline.
set(DRAXUM_CREATED "\n")
draxum_recordfile(record "${DRAXUM_BUILD}" "${DRAXUM_DESTDIR}")
if(EXISTS "${record}")
  file(READ "${record}" earlier)
  draxum_hasline(sameplace "\n${earlier}" "prefix ${CMAKE_INSTALL_PREFIX}")
  while(sameplace AND NOT "${earlier}" STREQUAL "")
    draxum_popline(earlier line)
    if(line MATCHES "^dir ")
      string(SUBSTRING "${line}" 4 -1 dir)
      if(IS_DIRECTORY "${dir}")
        string(APPEND DRAXUM_CREATED "${line}\n")
      endif()
    endif()
  endwhile()
endif()

foreach(rel ${DRAXUM_INSTALLDIRS})
  if(IS_ABSOLUTE "${rel}")
    draxum_normal(dir "${DRAXUM_DESTDIR}${rel}")
  else()
    draxum_normal(dir "${DRAXUM_ROOT}/${rel}")
  endif()
  while(NOT EXISTS "${dir}")
    draxum_hasline(known "${DRAXUM_CREATED}" "dir ${dir}")
    if(NOT known)
      string(APPEND DRAXUM_CREATED "dir ${dir}\n")
    endif()
    draxum_hasline(isroot "${DRAXUM_ROOTS}" "${dir}")
    if(isroot)
      break()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
