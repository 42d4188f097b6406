# One static library per top-level folder of src/, built from every .cpp below it.
# A new file needs no change here; a new folder only needs its name in src/CMakeLists.txt.
# Libraries are combined only in executables, where lld resolves references between
# them in any order, so folders may call each other freely.

set(FENDRAL_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

function(fendral_apply_common target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FENDRAL_WARNINGS}>)
  target_include_directories(${target} PUBLIC ${FENDRAL_SOURCE_ROOT})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# fendral_module(<folder> [EXCLUDE <file>...])
function(fendral_module folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${FENDRAL_SOURCE_ROOT}/${folder}/*.cpp
    ${FENDRAL_SOURCE_ROOT}/${folder}/*.h)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${FENDRAL_SOURCE_ROOT}/${folder}/${ex})
  endforeach()
  set(target fendral_${folder})
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${target} STATIC ${sources})
    fendral_apply_common(${target})
    target_link_libraries(${target} PUBLIC ${FENDRAL_THIRD_PARTY_LIBS})
    set_property(GLOBAL APPEND PROPERTY FENDRAL_MODULE_TARGETS ${target})
  endif()
endfunction()

# An executable over the modules: links every module library and runs VTK's
# object-factory initialisation.
function(fendral_executable target)
  add_executable(${target} ${ARGN})
  fendral_apply_common(${target})
  target_link_libraries(${target} PRIVATE fendral_all)
  vtk_module_autoinit(TARGETS ${target} MODULES ${VTK_LIBRARIES})
endfunction()
