# What the cross builds whose libraries scripts/cross-libs builds share
# (cmake/x86_64-w64-mingw32.cmake, cmake/zig-macos.cmake): the folders of
# those libraries for MQ_TARGET_PLATFORM as the only place to find the
# target's headers, archives, CMake packages and pkg-config files, and the
# host's code generators (protoc, grpc_cpp_plugin, of the same Debian
# versions), which run natively.
#
# Set before including: MQ_TARGET_PLATFORM, and MQ_CROSS_ROOTS for the
# toolchain's own target folders searched before them (may be empty).
include(${CMAKE_CURRENT_LIST_DIR}/prefix-list.cmake)
mq_prefix_list(MQ_CROSS_PREFIXES ${CMAKE_CURRENT_LIST_DIR}/../scripts/cross-libs --platform ${MQ_TARGET_PLATFORM} --print)

set(CMAKE_FIND_ROOT_PATH ${MQ_CROSS_ROOTS} ${MQ_CROSS_PREFIXES})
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

find_program(Protobuf_PROTOC_EXECUTABLE protoc PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(MQ_GRPC_CPP_PLUGIN grpc_cpp_plugin PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
