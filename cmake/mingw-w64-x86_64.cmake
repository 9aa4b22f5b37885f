# Cross-builds 64-bit Windows programs with Debian's MinGW-w64 compilers; the programs run here
# under Wine. The posix-thread compilers are needed: the win32-thread ones lack std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FIRMLINK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FIRMLINK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FIRMLINK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FIRMLINK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FIRMLINK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no MinGW runtime DLL has to travel with it. No link time in its header,
# so that the same sources make the same program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
