# One static library per layer of src/ (cmake/Layers.cmake), built from every .cpp in its
# folders. A new file needs no change here. Each library links the layers it uses, so a
# test program that links one layer gets exactly what that layer needs.

set(FENDRAL_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)
include(${CMAKE_SOURCE_DIR}/cmake/Layers.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)

function(fendral_apply_common target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FENDRAL_WARNINGS}>)
  target_include_directories(${target} PUBLIC ${FENDRAL_SOURCE_ROOT})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# Unity builds: the sources of a library or test program compile eight to a translation unit,
# which pays the precompiled header and the inline code every file instantiates once per eight
# files; a change to one file still rebuilds its batch in well under a minute. Names in the
# anonymous namespaces of the files of one target must therefore differ. g++ takes a class of
# an included .cpp that derives from an anonymous-namespace type for a header's
# (-Wsubobject-linkage), hence that warning off. FENDRAL_UNITY_BUILD=OFF compiles file by file.
option(FENDRAL_UNITY_BUILD "Compile the sources of each target in unity batches" ON)
function(fendral_unity_build target)
  if(FENDRAL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
  endif()
endfunction()

# The sources and headers of a layer: every file below its folders that no more specific
# layer claims. EXCLUDE drops files (paths relative to src/).
function(fendral_layer_files layer out)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(result)
  foreach(dir ${FENDRAL_LAYER_${layer}_DIRS})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${FENDRAL_SOURCE_ROOT}
      ${FENDRAL_SOURCE_ROOT}/${dir}/*.cpp ${FENDRAL_SOURCE_ROOT}/${dir}/*.h)
    foreach(file ${files})
      fendral_layer_of_path(${file} owner)
      if(owner STREQUAL layer AND NOT file IN_LIST ARG_EXCLUDE)
        list(APPEND result ${FENDRAL_SOURCE_ROOT}/${file})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# fendral_layer(<layer> [EXCLUDE <file>...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#               [PCH <cmake/pch file>... | PCH_FROM <layer>])
# Builds fendral_<layer> linking the libraries of the layers it uses (PUBLIC: their headers
# appear in its headers) and the given third-party libraries. Precompiled headers halve the
# compile time of the Qt- and VTK-heavy files (see fendral_skip_pch_where_needed for the
# files that opt out). PCH_FROM reuses the precompiled headers of a lower layer built with
# the same compile definitions and options (else -Winvalid-pch warns and each file parses
# the headers itself).
function(fendral_layer layer)
  cmake_parse_arguments(ARG "" "PCH_FROM" "EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS;PCH" ${ARGN})
  fendral_layer_files(${layer} sources EXCLUDE ${ARG_EXCLUDE})
  set(target fendral_${layer})
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${FENDRAL_SOURCE_ROOT})
    foreach(dep ${FENDRAL_LAYER_${layer}_DEPS})
      target_link_libraries(${target} INTERFACE fendral_${dep})
    endforeach()
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  fendral_apply_common(${target})
  foreach(dep ${FENDRAL_LAYER_${layer}_DEPS})
    target_link_libraries(${target} PUBLIC fendral_${dep})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  fendral_skip_pch_where_needed(${sources})
  fendral_unity_build(${target})
  if(ARG_PCH)
    list(TRANSFORM ARG_PCH PREPEND ${CMAKE_SOURCE_DIR}/cmake/pch/)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM fendral_${ARG_PCH_FROM})
  endif()
  set_property(GLOBAL APPEND PROPERTY FENDRAL_LAYER_HEADERS_${layer} ${sources})
endfunction()

# Files that compile alone rather than in a unity batch, by path below the source tree
# (src/..., tests/...): a file whose anonymous-namespace names, file-scope statics or macros
# clash with those of another file of its target, until the names are made distinct.
set(FENDRAL_COMPILES_ALONE)

# Files that include CGAL or VTK's SMP tools (TBB) compile without the precompiled headers:
# CGAL gets slower with them, and TBB's headers break after Qt's keyword macros. Neither they
# nor files including X11 (whose macros None, Bool and Status break the files after them)
# nor the files of FENDRAL_COMPILES_ALONE share a unity translation unit with other files.
function(fendral_skip_pch_where_needed)
  foreach(file ${ARGN})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${file})
    if(relative IN_LIST FENDRAL_COMPILES_ALONE)
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(file MATCHES "\\.cpp$")
      file(STRINGS ${file} heavy REGEX "#include <(CGAL/|vtkSMP|tbb/|oneapi/)")
      if(heavy)
        set_source_files_properties(${file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
      file(STRINGS ${file} x11 REGEX "#include <X11/")
      if(x11)
        set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# An executable over a layer: links it (and so every layer below it) and runs VTK's
# object-factory initialisation.
function(fendral_executable target layer)
  add_executable(${target} ${ARGN})
  fendral_apply_common(${target})
  target_link_libraries(${target} PRIVATE fendral_${layer})
  vtk_module_autoinit(TARGETS ${target} MODULES ${VTK_LIBRARIES})
endfunction()

# fendral_header_check(): one object library per layer compiling each of its headers
# alone, so a header that does not compile on its own fails. Not part of "all"; the test
# "headers.SelfContained" builds it.
function(fendral_header_check)
  set(targets)
  foreach(layer ${FENDRAL_LAYERS})
    fendral_layer_files(${layer} files)
    list(FILTER files INCLUDE REGEX "\\.h$")
    if(NOT files)
      continue()
    endif()
    set(units)
    foreach(header ${files})
      file(RELATIVE_PATH relative ${FENDRAL_SOURCE_ROOT} ${header})
      string(MAKE_C_IDENTIFIER ${relative} name)
      set(unit ${CMAKE_BINARY_DIR}/header_check/${layer}/${name}.cpp)
      set(content "#include \"${relative}\"\n")
      if(EXISTS ${unit})
        file(READ ${unit} old)
      else()
        set(old "")
      endif()
      if(NOT old STREQUAL content)
        file(WRITE ${unit} "${content}")
      endif()
      list(APPEND units ${unit})
    endforeach()
    add_library(fendral_${layer}_header_check OBJECT EXCLUDE_FROM_ALL ${units})
    target_compile_options(fendral_${layer}_header_check PRIVATE ${FENDRAL_WARNINGS})
    target_link_libraries(fendral_${layer}_header_check PRIVATE fendral_${layer})
    list(APPEND targets fendral_${layer}_header_check)
  endforeach()
  add_custom_target(fendral_header_check DEPENDS ${targets})
endfunction()
