# Cross build for linux_arm64 on a Debian amd64 machine:
#
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The compiler is Debian's g++-aarch64-linux-gnu; the libraries are the
# :arm64 -dev packages, installed beside the host's through multiarch
# (scripts/bootstrap-arm64), so the target's files live under
# /usr/lib/aarch64-linux-gnu and /usr/include/aarch64-linux-gnu of this
# machine. Code generators (protoc, grpc_cpp_plugin) are the host's and run
# natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MQ_TARGET_TRIPLET aarch64-linux-gnu)
set(MQ_TARGET_PLATFORM linux_arm64)
# The Debian architecture whose source-built libraries to link
# (scripts/static-libs --arch).
set(MQ_DEBIAN_ARCH arm64)

set(CMAKE_C_COMPILER ${MQ_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MQ_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${MQ_TARGET_TRIPLET})

# Multiarch: the target's root is this machine's own /, searched through the
# aarch64-linux-gnu subfolders; programs found are the host's.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only. The variable is read at
# configure time, which is when CMake runs pkg-config.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${MQ_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The host's code generators.
find_program(Protobuf_PROTOC_EXECUTABLE protoc PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(MQ_GRPC_CPP_PLUGIN grpc_cpp_plugin PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Test programs that configure steps want to run (try_run) run under the
# emulator when it is installed.
find_program(MQ_QEMU_AARCH64 qemu-aarch64-static)
if(MQ_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MQ_QEMU_AARCH64})
endif()
