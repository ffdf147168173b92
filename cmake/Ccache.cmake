# Use ccache when the machine has it; the sloppiness lets precompiled headers hit the cache.
# Paths are hashed relative to the source tree, so clones and worktrees of the
# project in other folders share one cache.
find_program(KORVAN_CCACHE ccache)
if(KORVAN_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime,file_stat_matches
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${KORVAN_CCACHE})
endif()
