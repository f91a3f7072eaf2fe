# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix:
# the posix thread model, which std::thread and GoogleTest need). The tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUSKPINE_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${DUSKPINE_MINGW_PREFIX}-g++-posix ${DUSKPINE_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${DUSKPINE_MINGW_PREFIX}-gcc-posix ${DUSKPINE_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${DUSKPINE_MINGW_PREFIX}-windres)

# Qt for Windows, built from Debian's source by scripts/build-qt-windows.sh into a cache that
# outlives build folders; Debian's host Qt lends its moc, rcc and uic.
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(duskpine_cache_home "$ENV{XDG_CACHE_HOME}")
else()
  set(duskpine_cache_home "$ENV{HOME}/.cache")
endif()
set(DUSKPINE_QT_WINDOWS_DIR "${duskpine_cache_home}/duskpine/qt-6.4.2-mingw64"
    CACHE PATH "Qt for Windows (made by scripts/build-qt-windows.sh)")
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the cross build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake files")

set(CMAKE_FIND_ROOT_PATH /usr/${DUSKPINE_MINGW_PREFIX} "${DUSKPINE_QT_WINDOWS_DIR}")
list(APPEND CMAKE_PREFIX_PATH "${DUSKPINE_QT_WINDOWS_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The project's executables link the compiler's runtime statically, so the plain C++ tests need
# no DLLs at all; Qt's DLLs need the runtime DLLs, which the release ships beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release build's executables carry no symbol tables, like the Qt DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Each test executable runs through Wine in a prefix of its own inside the build folder; the
# wrapper creates it on first use and keeps Wine away from the host's desktop. The programs find
# Qt's DLLs and the compiler's runtime DLLs (which Qt's need) through Wine's PATH; a "python3"
# that bridges to the real one is on it too, for the tests that start the Python test tools.
set(duskpine_runtime_dirs "")
foreach(duskpine_dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${duskpine_dll}
                  OUTPUT_VARIABLE duskpine_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(duskpine_dll_dir "${duskpine_dll_path}" DIRECTORY)
  list(APPEND duskpine_runtime_dirs --dll-dir "${duskpine_dll_dir}")
endforeach()
get_filename_component(duskpine_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${duskpine_source_dir}/scripts/wine-run.sh" "${CMAKE_BINARY_DIR}/wine"
    --dll-dir "${DUSKPINE_QT_WINDOWS_DIR}/bin" ${duskpine_runtime_dirs}
    --dll-dir "${CMAKE_BINARY_DIR}/wine-python" --service-relay "${duskpine_source_dir}")
