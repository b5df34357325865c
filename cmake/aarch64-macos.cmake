# Cross build for darwin_arm64 (Apple silicon, macOS 11 and later) on a
# Debian amd64 machine, with zig (scripts/bootstrap-darwin):
#
#   cmake -S . -B build-darwin-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-macos.cmake
#
# zig's linker signs the executable ad hoc, as arm64 macOS requires.
set(MQ_ZIG_ARCH aarch64)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(MQ_TARGET_PLATFORM darwin_arm64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
