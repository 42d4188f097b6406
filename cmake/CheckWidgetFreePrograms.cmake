# Fails when one of the given programs needs Qt Widgets among its shared libraries (as the
# dynamic section records them). Run as a test:
#   cmake -DPROGRAMS="<program>|<program>..." -P CheckWidgetFreePrograms.cmake

cmake_minimum_required(VERSION 3.25)
find_program(READELF readelf REQUIRED)
string(REPLACE "|" ";" programs "${PROGRAMS}")
set(failures "")
foreach(program ${programs})
  execute_process(COMMAND ${READELF} --dynamic ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  get_filename_component(name ${program} NAME)
  if(NOT result EQUAL 0 OR NOT dynamic MATCHES "Shared library: \\[libQt6Core\\.so")
    string(APPEND failures "  ${name}: no Qt Core among its shared libraries (not a program of ours?)\n")
  elseif(dynamic MATCHES "Shared library: \\[libQt6Widgets\\.so")
    string(APPEND failures "  ${name} needs libQt6Widgets\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Programs that should load no Qt Widgets:\n${failures}")
endif()
list(LENGTH programs count)
message(STATUS "${count} programs load no Qt Widgets")
