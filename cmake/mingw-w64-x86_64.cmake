# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model: the core uses
# std::thread and std::mutex), run under wine. The `windows` preset uses it; see CONTRIBUTING.md.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_MINGW_PREFIX}-windres)

# Only the target's own tree: the host's /usr/include and /usr/lib would shadow mingw's.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C++ runtime and winpthread: the programs run from a bare folder (and under wine,
# which would not find libstdc++-6.dll and friends beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# GCC 12's optimiser reports out-of-bounds and overlapping copies inside libstdc++'s vector and
# string code that cannot happen (GCC bugs 105329, 107852). They stay warnings: every other
# warning is still an error with ORVANE_WERROR.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=array-bounds -Wno-error=restrict -Wno-error=stringop-overflow")


# ctest and gtest_discover_tests start the .exe files through this (tests/support/wine-run.sh
# keeps wine's prefix in the build tree and its server warm).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)

# How a program under wine names a path of the build machine: wine maps drive Z: to /.
set(ORVANE_HOST_PATH_PREFIX "Z:")
