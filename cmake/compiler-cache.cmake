# Every compile goes through scripts/compiler-cache (ccache, keyed by
# content) when ccache is installed: a fresh clone then rebuilds in seconds
# what an earlier build on the machine compiled. MQ_COMPILER_CACHE=OFF, or
# a launcher of the caller's own (CMAKE_CXX_COMPILER_LAUNCHER), turns it off.
option(MQ_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(MQ_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(MQ_CCACHE_PROGRAM ccache)
  if(MQ_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../scripts/compiler-cache)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../scripts/compiler-cache)
  endif()
endif()
