# Cross build for 64-bit Windows with Debian's mingw-w64 (posix-threads variant, which the
# GoogleTest sources and std::thread need). Everything the C and C++ run-times bring is linked
# statically, so the programs import only Windows system DLLs.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# Programs built here run on this machine through Wine (CMAKE_CROSSCOMPILING_EMULATOR), which
# is how ctest runs the Windows test suites.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SORVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SORVANE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SORVANE_MINGW_PREFIX})

# Headers and libraries come from the mingw tree only; helper programs from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character Windows API throughout (the W functions by default); nothing older than
# Windows 7. NOMINMAX keeps windows.h from defining min and max over std::min and std::max.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0601")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The programs run in the build folder's own Wine prefix, which scripts/wine-prefix.sh
# prepares (and whose server it keeps running, so that each start is quick).
find_program(SORVANE_WINE NAMES wine)
if(SORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
    WINEDEBUG=-all ${SORVANE_WINE})
endif()

# The Qt desktop program is the Linux front end; the Windows dialog is its own program.
set(SORVANE_BUILD_QT OFF CACHE BOOL "Build the Qt desktop program" FORCE)
