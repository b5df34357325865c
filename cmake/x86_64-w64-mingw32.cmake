# Cross build for windows_amd64 on a Debian amd64 machine:
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
#
# The compiler is Debian's mingw-w64 g++ with POSIX threads (std::thread
# over winpthreads); every library of the static link is built from
# Debian's source packages by scripts/cross-libs into its cache, which this
# file asks for the folders (scripts/bootstrap-windows installs the
# compiler and builds them). Code generators (protoc, grpc_cpp_plugin) are
# the host's, of the same Debian versions, and run natively.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MQ_TARGET_TRIPLET x86_64-w64-mingw32)
set(MQ_TARGET_PLATFORM windows_amd64)

set(CMAKE_C_COMPILER ${MQ_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MQ_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MQ_TARGET_TRIPLET}-windres)
# Windows 10 and later, as the CLIs themselves. windows.h (which gRPC's
# headers include) without its GDI part, whose macros (ERROR) clash with
# the protocol's names, and without min and max macros.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOGDI -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOGDI -DNOMINMAX")

set(MQ_CROSS_ROOTS /usr/${MQ_TARGET_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/cross-prefixes.cmake)

# Test programs that configure steps want to run (try_run) run under wine
# when it is installed.
find_program(MQ_WINE64 wine64)
if(MQ_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MQ_WINE64})
endif()
