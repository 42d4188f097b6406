# One static library per layer of src/ (cmake/Layers.cmake), built from every .cpp in its
# folders. A new file needs no change here. Each library links the layers it uses, so a
# test program that links one layer gets exactly what that layer needs.

set(FENDRAL_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)
include(${CMAKE_SOURCE_DIR}/cmake/Layers.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)

function(fendral_apply_common target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FENDRAL_WARNINGS}>)
  target_include_directories(${target} PUBLIC ${FENDRAL_SOURCE_ROOT})
  fendral_automoc_where_needed(${target})
endfunction()

# moc runs for a target only when one of its files declares a Qt object (or includes its moc
# output): most test programs and the geometry kernels declare none, and moc would cost each
# of them a scan, a run of the compiler for its predefined macros and an empty compile, three
# build steps for nothing. Which files declare one is read when cmake configures;
# scripts/build.sh configures again when that set of files changes.
set(FENDRAL_MOC_REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include \"(moc_[^\"]*\\.cpp|[^\"]*\\.moc)\"")
function(fendral_automoc_where_needed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|h)$" OR source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    if(NOT EXISTS ${source})
      continue()
    endif()
    file(STRINGS ${source} moc_lines REGEX "${FENDRAL_MOC_REGEX}")
    if(moc_lines)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      return()
    endif()
  endforeach()
endfunction()

# Unity builds: the sources of a library or test program compile sixteen to a translation unit
# (UNITY_BATCH of fendral_layer sets another size), which pays the precompiled header and the
# inline code every file instantiates once per batch; a change to one file still rebuilds its
# batch in well under a minute. Sixteen took 4-5 % less compile time than eight for the Qt
# layers and the tests, 5-10 % for the kernels; thirty-two only 3 % less again. Names in the
# anonymous namespaces of the files of one target must therefore differ.
# g++ takes a class of an included .cpp that derives from an anonymous-namespace type for a
# header's (-Wsubobject-linkage), hence that warning off. FENDRAL_UNITY_BUILD=OFF compiles file by file.
#
# The batches are written here rather than by CMake's UNITY_BUILD, which includes each file by
# its absolute path: a clone elsewhere would then compile every batch afresh, where batches
# that include their files relative to themselves read the same in every checkout and ccache
# shares them. They are written once every target's files and their properties are known
# (fendral_write_unity_batches, deferred to the end of the configuration), and take the files
# CMake's would: the target's .cpp files of the source tree, in their order, but those that
# compile alone (SKIP_UNITY_BUILD_INCLUSION) or carry flags of their own.
option(FENDRAL_UNITY_BUILD "Compile the sources of each target in unity batches" ON)
set(FENDRAL_UNITY_BATCH_SIZE 16)
# fendral_unity_build(<target> [<files per batch>])
function(fendral_unity_build target)
  if(FENDRAL_UNITY_BUILD)
    set_property(GLOBAL APPEND PROPERTY FENDRAL_UNITY_TARGETS ${target})
    set(batch_size ${FENDRAL_UNITY_BATCH_SIZE})
    if(ARGC GREATER 1)
      set(batch_size ${ARGV1})
    endif()
    set_property(TARGET ${target} PROPERTY FENDRAL_UNITY_BATCH_SIZE ${batch_size})
    target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
  endif()
endfunction()

function(fendral_unity_batch_files target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(result)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    file(RELATIVE_PATH below_root ${CMAKE_SOURCE_DIR} ${source})
    if(below_root MATCHES "^\\.\\./")
      continue()
    endif()
    set(own_flags FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS
                     COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own_flags TRUE)
      endif()
    endforeach()
    if(NOT own_flags)
      list(APPEND result ${source})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(fendral_write_unity_batches)
  get_property(targets GLOBAL PROPERTY FENDRAL_UNITY_TARGETS)
  foreach(target ${targets})
    fendral_unity_batch_files(${target} files)
    list(LENGTH files count)
    if(count LESS 2)
      continue()
    endif()
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(batch_size ${target} FENDRAL_UNITY_BATCH_SIZE)
    set(batch_dir ${binary_dir}/CMakeFiles/${target}.dir/UnityBatches)
    set(batch 0)
    set(content "")
    set(in_batch 0)
    set(batches)
    foreach(file ${files})
      file(RELATIVE_PATH relative ${batch_dir} ${file})
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL batch_size)
        fendral_write_if_changed(${batch_dir}/unity_${batch}_cxx.cxx "${content}")
        list(APPEND batches ${batch_dir}/unity_${batch}_cxx.cxx)
        math(EXPR batch "${batch} + 1")
        set(content "")
        set(in_batch 0)
      endif()
    endforeach()
    if(in_batch GREATER 0)
      fendral_write_if_changed(${batch_dir}/unity_${batch}_cxx.cxx "${content}")
      list(APPEND batches ${batch_dir}/unity_${batch}_cxx.cxx)
    endif()
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL fendral_write_unity_batches)

function(fendral_write_if_changed path content)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${path} "${content}")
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
#               [PCH <cmake/pch file>... | PCH_FROM <layer>] [CGAL_PCH <cmake/pch file>]
#               [QT_FREE_PCH] [UNITY_BATCH <files per batch>])
# Builds fendral_<layer> linking the libraries of the layers it uses (PUBLIC: their headers
# appear in its headers) and the given third-party libraries. Precompiled headers halve the
# compile time of the Qt- and VTK-heavy files (see fendral_skip_pch_where_needed for the
# files that opt out). PCH_FROM reuses the precompiled headers of a lower layer built with
# the same compile options and the same compile definitions or a subset of them (else
# -Winvalid-pch warns and each file parses the headers itself).
# CGAL_PCH: the files that include CGAL compile apart (fendral_<layer>_cgal, whose objects
# go into the layer's library) with a header set of their own, CGAL's kernels and surface
# mesh alone: parsing those is a third of each such file's compile, and a header set that
# also holds Qt and VTK made them slower.
# QT_FREE_PCH: the header set holds no Qt (nor does that of a layer reusing it), so the files
# with VTK's SMP tools use it too (fendral_skip_pch_where_needed).
function(fendral_layer layer)
  cmake_parse_arguments(ARG "QT_FREE_PCH" "PCH_FROM;CGAL_PCH;UNITY_BATCH" "EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS;PCH" ${ARGN})
  fendral_layer_files(${layer} sources EXCLUDE ${ARG_EXCLUDE})
  set(all_sources ${sources})
  set(cgal_sources)
  if(ARG_CGAL_PCH)
    foreach(file ${sources})
      if(file MATCHES "\\.cpp$")
        file(STRINGS ${file} cgal REGEX "#include <CGAL/")
        if(cgal)
          list(APPEND cgal_sources ${file})
        endif()
      endif()
    endforeach()
    if(cgal_sources)
      list(REMOVE_ITEM sources ${cgal_sources})
    endif()
  endif()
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
  set(smp_with_pch)
  if(ARG_PCH_FROM)
    get_property(ARG_QT_FREE_PCH GLOBAL PROPERTY FENDRAL_QT_FREE_PCH_${ARG_PCH_FROM})
  endif()
  if(ARG_QT_FREE_PCH)
    set_property(GLOBAL PROPERTY FENDRAL_QT_FREE_PCH_${layer} TRUE)
    set(smp_with_pch SMP_WITH_PCH)
  endif()
  if(ARG_PCH_FROM)
    get_property(smp_in_pch GLOBAL PROPERTY FENDRAL_SMP_IN_PCH_${ARG_PCH_FROM})
  else()
    set(smp_in_pch FALSE)
    if("SmpToolsPch.h" IN_LIST ARG_PCH)
      set(smp_in_pch TRUE)
    endif()
  endif()
  if(smp_in_pch)
    set_property(GLOBAL PROPERTY FENDRAL_SMP_IN_PCH_${layer} TRUE)
    list(APPEND smp_with_pch SMP_IN_PCH)
  endif()
  fendral_skip_pch_where_needed(${smp_with_pch} ${sources})
  fendral_unity_build(${target} ${ARG_UNITY_BATCH})
  if(ARG_PCH)
    list(TRANSFORM ARG_PCH PREPEND ${CMAKE_SOURCE_DIR}/cmake/pch/)
    fendral_precompile_headers(${target} ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM fendral_${ARG_PCH_FROM})
  endif()
  if(cgal_sources)
    add_library(${target}_cgal OBJECT ${cgal_sources})
    fendral_apply_common(${target}_cgal)
    foreach(dep ${FENDRAL_LAYER_${layer}_DEPS})
      target_link_libraries(${target}_cgal PRIVATE fendral_${dep})
    endforeach()
    target_link_libraries(${target}_cgal PRIVATE ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
    fendral_precompile_headers(${target}_cgal ${CMAKE_SOURCE_DIR}/cmake/pch/${ARG_CGAL_PCH})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_cgal>)
  endif()
  set_property(GLOBAL APPEND PROPERTY FENDRAL_LAYER_HEADERS_${layer} ${all_sources})
endfunction()

# Precompiles the given headers for a target defined in the current directory. A precompiled
# header holds the absolute paths of its checkout, so ccache would compile each file that uses
# it afresh in every clone: it hashes instead the identity written beside the header (turned on
# in scripts/env.sh). ccache hashes the content of every file a precompiled header includes
# with those of each file that uses it, and the compiler and that file's flags; the identity
# adds what the header was built with beyond those: the target's own flags, those its
# libraries hand on, and the headers named, by paths relative to CMake's generated header (so
# that it reads the same in every checkout).
function(fendral_precompile_headers target)
  set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  set(includes)
  foreach(header ${ARGN})
    file(RELATIVE_PATH relative ${generated_dir} ${header})
    list(APPEND includes "\"${relative}\"")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${includes})
  set_property(GLOBAL APPEND PROPERTY FENDRAL_PCH_TARGETS ${target})
endfunction()

function(fendral_write_pch_identities)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  get_property(targets GLOBAL PROPERTY FENDRAL_PCH_TARGETS)
  foreach(target ${targets})
    set(identity "compiler: ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
    string(APPEND identity "flags: ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}\n")
    foreach(property PRECOMPILE_HEADERS COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                     CXX_STANDARD POSITION_INDEPENDENT_CODE LINK_LIBRARIES)
      get_target_property(value ${target} ${property})
      string(APPEND identity "${property}: ${value}\n")
    endforeach()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(library ${libraries})
      if(TARGET ${library})
        foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES)
          get_target_property(value ${library} ${property})
          string(APPEND identity "${library} ${property}: ${value}\n")
        endforeach()
      endif()
    endforeach()
    string(REPLACE "${CMAKE_BINARY_DIR}" "<build>" identity "${identity}")
    string(REPLACE "${CMAKE_SOURCE_DIR}" "<source>" identity "${identity}")
    get_target_property(binary_dir ${target} BINARY_DIR)
    fendral_write_if_changed(${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch.sum "${identity}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL fendral_write_pch_identities)

# Files that compile alone rather than in a unity batch, by path below the source tree
# (src/..., tests/...): a file whose anonymous-namespace names, file-scope statics or macros
# clash with those of another file of its target, until the names are made distinct.
set(FENDRAL_COMPILES_ALONE)

# Files that include CGAL or VTK's SMP tools (TBB) compile without the precompiled headers:
# CGAL gets slower with them (a layer's CGAL files can have CGAL's own instead: CGAL_PCH of
# fendral_layer), and TBB's headers break after Qt's keyword macros. Neither they
# nor files including X11 (whose macros None, Bool and Status break the files after them)
# nor the files of FENDRAL_COMPILES_ALONE share a unity translation unit with other files.
# SMP_WITH_PCH: the target's header set holds no Qt (QT_FREE_PCH of fendral_layer), so its
# files with VTK's SMP tools or TBB keep it (a fifth to half of their compile), still alone.
# SMP_IN_PCH: the target's header set reads VTK's SMP tools before Qt (cmake/pch/SmpToolsPch.h:
# the mesh and geometry layers', the torso layer's that reuses geometry's, and the test
# programs' over it), so its files with VTK's SMP tools (but not those naming TBB's headers
# themselves, which with SMP_WITH_PCH too keep the header set, alone) keep it and share the
# unity batches; Qt's keyword macros may then stand before them, so they name nothing slots,
# signals or emit.
function(fendral_skip_pch_where_needed)
  cmake_parse_arguments(ARG "SMP_WITH_PCH;SMP_IN_PCH" "" "" ${ARGN})
  foreach(file ${ARG_UNPARSED_ARGUMENTS})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${file})
    if(relative IN_LIST FENDRAL_COMPILES_ALONE)
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(file MATCHES "\\.cpp$")
      if(ARG_SMP_IN_PCH)
        file(STRINGS ${file} heavy REGEX "#include <(CGAL/|tbb/|oneapi/)")
      else()
        file(STRINGS ${file} heavy REGEX "#include <(CGAL/|vtkSMP|tbb/|oneapi/)")
      endif()
      if(heavy)
        list(FILTER heavy INCLUDE REGEX "CGAL/")
        if(ARG_SMP_WITH_PCH AND NOT heavy)
          set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        else()
          set_source_files_properties(${file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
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
  fendral_vtk_autoinit(${target} ${VTK_LIBRARIES})
endfunction()

# VTK's object-factory initialisation for a target. VTK names the header it generates for it
# by an absolute path in a definition, which would make each checkout's compiles differ for
# ccache: the definition names it relative to an include folder instead, whose header forwards
# to VTK's.
function(fendral_vtk_autoinit target)
  vtk_module_autoinit(TARGETS ${target} MODULES ${ARGN})
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  set(vtk_dir ${CMAKE_BINARY_DIR}/CMakeFiles)
  set(forward_dir ${CMAKE_BINARY_DIR}/vtk_autoinit)
  set(result)
  foreach(definition ${definitions})
    if(definition MATCHES "^([A-Za-z0-9_]+_AUTOINIT_INCLUDE)=\"(.+)\"$")
      set(name ${CMAKE_MATCH_1})
      get_filename_component(header_dir "${CMAKE_MATCH_2}" DIRECTORY)
      get_filename_component(header "${CMAKE_MATCH_2}" NAME)
    else()
      set(header_dir "")
    endif()
    if(header_dir STREQUAL vtk_dir)
      set(definition "${name}=\"${header}\"")
      file(RELATIVE_PATH forwarded ${forward_dir} ${vtk_dir}/${header})
      file(CONFIGURE OUTPUT ${forward_dir}/${header} CONTENT "#include \"${forwarded}\"\n")
      target_include_directories(${target} PRIVATE ${forward_dir})
    endif()
    list(APPEND result "${definition}")
  endforeach()
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${result}")
endfunction()

# fendral_header_check(): object libraries compiling each header of a layer alone, so a
# header that does not compile on its own fails; at most FENDRAL_HEADER_CHECK_CHUNK headers
# to a library (fendral_<layer>_header_check_<n>), so each part builds within a couple of
# minutes on two cores. Not part of "all"; the tests "headers.SelfContained.<layer>.<n>" build
# the parts (FENDRAL_HEADER_CHECK_TARGETS lists them) and fendral_header_check all of them.
set(FENDRAL_HEADER_CHECK_CHUNK 40)
function(fendral_header_check)
  set(targets)
  foreach(layer ${FENDRAL_LAYERS})
    fendral_layer_files(${layer} files)
    list(FILTER files INCLUDE REGEX "\\.h$")
    if(NOT files)
      continue()
    endif()
    set(units)
    set(chunk 0)
    list(LENGTH files remaining)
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
      math(EXPR remaining "${remaining} - 1")
      list(LENGTH units count)
      if(count EQUAL FENDRAL_HEADER_CHECK_CHUNK OR remaining EQUAL 0)
        set(target fendral_${layer}_header_check_${chunk})
        add_library(${target} OBJECT EXCLUDE_FROM_ALL ${units})
        target_compile_options(${target} PRIVATE ${FENDRAL_WARNINGS})
        target_link_libraries(${target} PRIVATE fendral_${layer})
        list(APPEND targets ${target})
        set(units)
        math(EXPR chunk "${chunk} + 1")
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY FENDRAL_HEADER_CHECK_TARGETS ${targets})
  add_custom_target(fendral_header_check DEPENDS ${targets})
endfunction()
