# Include layering lint. Library modules include only modules of lower levels
# in the order of cmake/modules.cmake, and only the plug-in layer includes the
# host framework (vorel/, galyxbase/). The front ends (cli/, python/) reach the
# library only through the plug-in's exported headers; they may include their
# own headers, the host's, the headers in kFrontEndHeaders below and nothing
# else of dravin/. Every folder under dravin/ must be a listed module, and the
# README must quote the order line.
# Usage: cmake -DPROJECT_DIR=<project root> -P include_direction.cmake
# Exits with an error listing each offending include.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules.cmake)

if(NOT PROJECT_DIR OR NOT IS_DIRECTORY "${PROJECT_DIR}/dravin")
  message(FATAL_ERROR "include lint: PROJECT_DIR must name a project root with a dravin/ folder")
endif()

# What a front end may include of the library: the plug-in's exported entries
# (initDRAVIN in plugin.h, dravinBuildConformations in calc3d.h,
# dravinSurfacePoints in calcsurface.h, dravinInspect, dravinMolecularHash and
# dravinStereoisomers; the dravin executable calls them in the library linked
# into it) and the header-only 3-vector maths.
set(kFrontEndHeaders dravin/plugin/loader.h dravin/plugin/plugin.h dravin/plugin/calc3d.h
    dravin/plugin/calcsurface.h dravin/plugin/inspect.h dravin/plugin/isomers_hash.h
    dravin/misc/vec3.h)

# Front-end files that still reach into the core directly (through the static
# core linked into the executable), to move behind exported plug-in entries.
# A listed file that no longer needs its place here is reported too, so the
# list only shrinks.
set(kFrontEndPending
    cli/core_session.cpp
    cli/host_commands.cpp
    cli/host_session.cpp
    cli/formats/ct_convert.cpp
    cli/formats/ct_convert.h
    cli/formats/mol2.cpp
    cli/formats/molecule.cpp
    cli/formats/molfile.cpp
    cli/formats/svg.cpp
    cli/formats/svg.h)

set(problems "")
set(include_regex "^[ \t]*#[ \t]*include[ \t]*[\"<]")

# Library modules.
file(GLOB module_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_DIR}/dravin ${PROJECT_DIR}/dravin/*)
foreach(folder IN LISTS module_folders)
  if(IS_DIRECTORY ${PROJECT_DIR}/dravin/${folder} AND NOT DEFINED DRAVIN_MODULE_RANK_${folder})
    list(APPEND problems "dravin/${folder}: not a module of cmake/modules.cmake")
  endif()
endforeach()
foreach(module IN LISTS DRAVIN_MODULES)
  file(GLOB_RECURSE files RELATIVE ${PROJECT_DIR} ${PROJECT_DIR}/dravin/${module}/*.h
       ${PROJECT_DIR}/dravin/${module}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${PROJECT_DIR}/${file} includes REGEX "${include_regex}")
    foreach(line IN LISTS includes)
      if(line MATCHES "[\"<]dravin/([A-Za-z0-9_]+)/")
        set(target ${CMAKE_MATCH_1})
        if(NOT DEFINED DRAVIN_MODULE_RANK_${target})
          list(APPEND problems "${file}: unknown module ${target}")
        elseif(NOT target STREQUAL module AND NOT DRAVIN_MODULE_RANK_${target} LESS
                                              DRAVIN_MODULE_RANK_${module})
          list(APPEND problems "${file}: ${module} may not include ${target}")
        endif()
      elseif(line MATCHES "[\"<](vorel|galyxbase)/" AND NOT module STREQUAL "plugin")
        list(APPEND problems "${file}: only the plug-in layer may include the host")
      endif()
    endforeach()
  endforeach()
endforeach()

# Front ends.
foreach(front_end cli python)
  if(NOT IS_DIRECTORY ${PROJECT_DIR}/${front_end})
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${PROJECT_DIR} ${PROJECT_DIR}/${front_end}/*.h
       ${PROJECT_DIR}/${front_end}/*.hpp ${PROJECT_DIR}/${front_end}/*.cpp
       ${PROJECT_DIR}/${front_end}/*.cc)
  foreach(file IN LISTS files)
    file(STRINGS ${PROJECT_DIR}/${file} includes REGEX "${include_regex}")
    set(reaches_core FALSE)
    foreach(line IN LISTS includes)
      if(line MATCHES "[\"<](dravin/[^\">]+)[\">]")
        set(header ${CMAKE_MATCH_1})
        if(NOT header IN_LIST kFrontEndHeaders)
          set(reaches_core TRUE)
          if(NOT file IN_LIST kFrontEndPending)
            list(APPEND problems "${file}: a front end may not include ${header}")
          endif()
        endif()
      endif()
    endforeach()
    if(NOT reaches_core AND file IN_LIST kFrontEndPending)
      list(APPEND problems "${file}: no longer reaches into the core; drop it from kFrontEndPending")
    endif()
  endforeach()
endforeach()

# The README quotes the order.
if(EXISTS ${PROJECT_DIR}/README.md)
  file(READ ${PROJECT_DIR}/README.md readme)
  string(FIND "${readme}" "${DRAVIN_MODULE_ORDER_TEXT}" at)
  if(at EQUAL -1)
    list(APPEND problems "README.md: does not quote the module order '${DRAVIN_MODULE_ORDER_TEXT}'")
  endif()
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "include layering broken:\n${text}")
endif()
