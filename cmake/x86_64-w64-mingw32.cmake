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

execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/cross-libs --platform ${MQ_TARGET_PLATFORM} --print
                OUTPUT_VARIABLE MQ_CROSS_PREFIXES OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE mq_rc ERROR_VARIABLE mq_err)
if(NOT mq_rc EQUAL 0)
  message(FATAL_ERROR "${mq_err}")
endif()
string(REPLACE "\n" ";" MQ_CROSS_PREFIXES "${MQ_CROSS_PREFIXES}")

set(CMAKE_FIND_ROOT_PATH /usr/${MQ_TARGET_TRIPLET} ${MQ_CROSS_PREFIXES})
set(CMAKE_PREFIX_PATH ${MQ_CROSS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(OPENSSL_USE_STATIC_LIBS ON)

# pkg-config reads the cross-built libraries' .pc files only.
set(mq_pc "")
foreach(p ${MQ_CROSS_PREFIXES})
  if(EXISTS ${p}/lib/pkgconfig)
    string(APPEND mq_pc "${p}/lib/pkgconfig:")
  endif()
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} "${mq_pc}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The host's code generators.
find_program(Protobuf_PROTOC_EXECUTABLE protoc PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(MQ_GRPC_CPP_PLUGIN grpc_cpp_plugin PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Test programs that configure steps want to run (try_run) run under wine
# when it is installed.
find_program(MQ_WINE64 wine64)
if(MQ_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MQ_WINE64})
endif()
