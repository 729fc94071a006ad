cmake_minimum_required(VERSION 3.20)

# Widgets belong to src/ui alone. Run as a script:
#   cmake -DSOURCE_ROOT=<folder holding src/> -DWIDGETS_INCLUDE_DIR=<Qt's QtWidgets header folder> -P CheckNoWidgets.cmake
# Fails, naming each place, when a source file outside src/ui includes a header of the widgets module or a CMake
# file there links the widgets module or a ui library.
#
# One exception: the application object is the program's QApplication (the program's entry needs that
# subclass to make any window), and Qt ships that class in the widgets module. So src/device/Application.h
# may include <QApplication> and the vello_app library may link the module; nothing else below src/ui may.

if(NOT SOURCE_ROOT OR NOT IS_DIRECTORY "${SOURCE_ROOT}/src")
  message(FATAL_ERROR "CheckNoWidgets: SOURCE_ROOT must name a folder holding src/")
endif()
if(NOT WIDGETS_INCLUDE_DIR OR NOT EXISTS "${WIDGETS_INCLUDE_DIR}/QWidget")
  message(FATAL_ERROR "CheckNoWidgets: WIDGETS_INCLUDE_DIR must name Qt's QtWidgets header folder")
endif()

set(allowed_includes "src/device/Application.h:QApplication")
set(allowed_link_pattern "^[ \t]*target_link_libraries[ \t]*\\([ \t]*vello_app[ \t]")

set(faults "")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}"
     "${SOURCE_ROOT}/src/*.h" "${SOURCE_ROOT}/src/*.hpp" "${SOURCE_ROOT}/src/*.cpp" "${SOURCE_ROOT}/src/*.cc")
foreach(source IN LISTS sources)
  if(source MATCHES "^src/ui/")
    continue()
  endif()
  file(STRINGS "${SOURCE_ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    # <QtWidgets/QWidget>, <QtWidgets> itself, or a bare name that the widgets module provides.
    string(REGEX REPLACE "^QtWidgets/" "" name "${header}")
    if(header MATCHES "^QtWidgets(/|$)" OR (NOT name MATCHES "/" AND EXISTS "${WIDGETS_INCLUDE_DIR}/${name}"))
      if("${source}:${name}" IN_LIST allowed_includes)
        continue()
      endif()
      string(APPEND faults "  ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE cmake_files RELATIVE "${SOURCE_ROOT}"
     "${SOURCE_ROOT}/src/*CMakeLists.txt" "${SOURCE_ROOT}/src/*.cmake")
foreach(cmake_file IN LISTS cmake_files)
  if(cmake_file MATCHES "^src/ui/")
    continue()
  endif()
  file(STRINGS "${SOURCE_ROOT}/${cmake_file}" lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" code "${line}")
    if(code MATCHES "(Qt6?::Widgets|Qt6?Widgets|vello_ui[A-Za-z_]*)")
      set(linked "${CMAKE_MATCH_1}")
      if(code MATCHES "${allowed_link_pattern}" AND NOT linked MATCHES "^vello_ui")
        continue()
      endif()
      string(APPEND faults "  ${cmake_file} links ${linked}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Widgets outside src/ui:\n${faults}")
endif()
message(STATUS "No widgets outside src/ui.")
