# Compiler launcher, linker and warnings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  # clang stamps a precompiled header with the time it was built, which ccache cannot
  # reproduce: without the stamp the files that use one are cached like any other.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endif()

# lld links the VTK-heavy executables several times faster than GNU ld,
# and resolves symbols across static archives in any order.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" FENDRAL_HAS_LLD)
if(FENDRAL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(FENDRAL_WARNINGS -Wall -Wextra)
