# What cmake/aarch64-macos.cmake and cmake/x86_64-macos.cmake share: zig's
# clang as the compiler for macOS 11 and later (its wrappers, installed by
# scripts/bootstrap-darwin, fix the target), and every library of the link
# from scripts/cross-libs. zig brings macOS's C library headers and a stub
# of libSystem to link against, no SDK: the executable loads
# /usr/lib/libSystem.B.dylib alone, and reaches the Security framework
# (trust roots) through dlopen at run time. Code generators (protoc,
# grpc_cpp_plugin) are the host's, of the same Debian versions.
#
# Set before including: MQ_ZIG_ARCH (aarch64, x86_64), CMAKE_SYSTEM_PROCESSOR
# and MQ_TARGET_PLATFORM.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)
set(MQ_TARGET_TRIPLET ${MQ_ZIG_ARCH}-macos)

file(READ ${CMAKE_CURRENT_LIST_DIR}/zig.version mq_zig_version)
string(STRIP "${mq_zig_version}" mq_zig_version)
if(DEFINED ENV{MQ_ZIG_HOME})
  set(mq_zig_home $ENV{MQ_ZIG_HOME})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(mq_zig_home $ENV{XDG_CACHE_HOME}/marquellon-provider/zig-${mq_zig_version})
else()
  set(mq_zig_home $ENV{HOME}/.cache/marquellon-provider/zig-${mq_zig_version})
endif()
set(mq_wrap ${mq_zig_home}/wrap/${MQ_TARGET_TRIPLET})
if(NOT EXISTS ${mq_wrap}-c++)
  message(FATAL_ERROR "zig ${mq_zig_version} is not installed in ${mq_zig_home} (run scripts/bootstrap-darwin)")
endif()
set(CMAKE_C_COMPILER ${mq_wrap}-cc)
set(CMAKE_CXX_COMPILER ${mq_wrap}-c++)
set(CMAKE_AR ${mq_wrap}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mq_wrap}-ranlib CACHE FILEPATH "")
# No SDK: CMake must not look for one, nor add -isysroot or -arch.
set(CMAKE_OSX_SYSROOT / CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")

set(MQ_CROSS_ROOTS "")
include(${CMAKE_CURRENT_LIST_DIR}/cross-prefixes.cmake)
