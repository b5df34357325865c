# Cross build for darwin_amd64 (Intel Macs, macOS 11 and later) on a
# Debian amd64 machine, with zig (scripts/bootstrap-darwin):
#
#   cmake -S . -B build-darwin-amd64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-macos.cmake
set(MQ_ZIG_ARCH x86_64)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MQ_TARGET_PLATFORM darwin_amd64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
