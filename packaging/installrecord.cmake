# What install and uninstall share: where an install's record is kept, and
# how its lines are read. The record names each file install wrote with its
# SHA256 (a symbolic link with that of the path it holds), each directory it had to create, the prefix and the roots under
# which uninstall may remove anything (the prefix, and any directory of the
# layout given as an absolute path), all under DESTDIR. Its lines are read
# one by one as text, never as CMake lists: a path may hold '[' or ';', which
# lists take for syntax.
cmake_policy(VERSION 3.25) # install scripts start with the oldest policies

# DESTDIR as an absolute path without a trailing slash; empty when unset.
function(draxum_destdir out)
  set(dir "$ENV{DESTDIR}")
  if(NOT "${dir}" STREQUAL "")
    get_filename_component(dir "${dir}" ABSOLUTE)
    cmake_path(SET dir NORMALIZE "${dir}")
    string(REGEX REPLACE "(.)/+$" "\\1" dir "${dir}")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# The record of the last install into DESTDIR destdir, in the build directory:
# the real install's and each staged one's apart.
function(draxum_recordfile out build destdir)
  if("${destdir}" STREQUAL "")
    set(${out} "${build}/install_record.txt" PARENT_SCOPE)
  else()
    string(MD5 key "${destdir}")
    set(${out} "${build}/install_record-${key}.txt" PARENT_SCOPE)
  endif()
endfunction()

# path with "//", "." and ".." taken out, and no trailing slash.
function(draxum_normal out path)
  cmake_path(SET path NORMALIZE "${path}")
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The first line of the variable text into the variable line, the rest back
# into text.
macro(draxum_popline text line)
  string(FIND "${${text}}" "\n" draxum_at)
  if(draxum_at EQUAL -1)
    set(${line} "${${text}}")
    set(${text} "")
  else()
    string(SUBSTRING "${${text}}" 0 ${draxum_at} ${line})
    math(EXPR draxum_at "${draxum_at} + 1")
    string(SUBSTRING "${${text}}" ${draxum_at} -1 ${text})
  endif()
endmacro()

# Whether the line "\n<line>\n" is in text, which starts with a newline.
function(draxum_hasline out text line)
  string(FIND "${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Whether path (normalized) is one of the roots, or beneath one; roots is
# text of one root a line, starting with a newline. Compared as strings,
# never as patterns.
function(draxum_underroots out path roots)
  set(${out} FALSE PARENT_SCOPE)
  set(rest "${roots}")
  while(NOT "${rest}" STREQUAL "")
    draxum_popline(rest root)
    if("${root}" STREQUAL "")
      continue()
    endif()
    if("${path}" STREQUAL "${root}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if("${root}" STREQUAL "/")
      set(head "/")
    else()
      set(head "${root}/")
    endif()
    string(LENGTH "${head}" n)
    string(SUBSTRING "${path}" 0 ${n} start)
    if("${start}" STREQUAL "${head}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endwhile()
endfunction()
