# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads: Qt and
# the program use std::thread and friends, which the win32-threads runtime lacks).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# The dependencies' prefix is read from the environment so that CMake's
# try_compile projects, which rerun this file without the cache, see it too.
if(DEFINED ENV{VORKA_WIN_PREFIX})
  set(_vorka_prefix "$ENV{VORKA_WIN_PREFIX}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_vorka_prefix "$ENV{XDG_CACHE_HOME}/vorka-windows/prefix-x86_64")
else()
  set(_vorka_prefix "$ENV{HOME}/.cache/vorka-windows/prefix-x86_64")
endif()

# Libraries, headers and packages come from MinGW's own tree and the
# dependencies' prefix only: a header or library of the host's /usr would
# compile and then fail at link or run time.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} "${_vorka_prefix}")
foreach(_p IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_p}")
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
