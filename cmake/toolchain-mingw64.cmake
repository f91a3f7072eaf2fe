# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix:
# the posix thread model, which std::thread and GoogleTest need). The tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUSKPINE_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${DUSKPINE_MINGW_PREFIX}-g++-posix ${DUSKPINE_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${DUSKPINE_MINGW_PREFIX}-gcc-posix ${DUSKPINE_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${DUSKPINE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DUSKPINE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: no libstdc++, libgcc or winpthread DLLs to find at run time,
# under Wine or on a player's machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Each test executable runs through Wine in a prefix of its own inside the build folder; the
# wrapper creates it on first use and keeps Wine away from the host's desktop.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
