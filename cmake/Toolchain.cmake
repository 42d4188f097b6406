# Compiler launcher, linker and warnings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  # clang stamps a precompiled header with the time it was built, which ccache cannot
  # reproduce: without the stamp the files that use one are cached like any other.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    # A file that uses a precompiled header loads it alone: CMake's default also includes the
    # header it was built from, by an absolute path that ccache passes through -Xclang
    # unchanged, so a clone elsewhere would compile every such file afresh. That header adds
    # nothing after the precompiled one (its includes are guarded). ccache names the
    # precompiled header relative to the checkout and hashes the identity written beside it
    # (fendral_precompile_headers) rather than its bytes, which hold the checkout's paths.
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
  endif()
endif()

# Source paths written into objects (__FILE__ in the test assertions) relative to the checkout:
# the same in every clone, so ccache can give one clone's object to another. ccache hashes only
# the new prefix, not the checkout's path.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# lld links the VTK-heavy executables several times faster than GNU ld,
# and resolves symbols across static archives in any order.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" FENDRAL_HAS_LLD)
if(FENDRAL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(FENDRAL_WARNINGS -Wall -Wextra)
