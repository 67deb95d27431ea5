# Checks that library modules include only modules below them in the layering
#   misc -> data -> ct -> prep -> rwbuff -> optimize -> {build3d, layout2d, surface} -> plugin
# and that only the plug-in layer includes the host framework. The SMILES reader
# sits above the preparation module because it calls the valence check and the
# Kekule assignment.
# Usage: cmake -DSOURCE_DIR=<project>/dravin -P include_direction.cmake
set(levels misc data ct prep rwbuff optimize build3d layout2d surface plugin)
set(rank_misc 0)
set(rank_data 1)
set(rank_ct 2)
set(rank_prep 3)
set(rank_rwbuff 4)
set(rank_optimize 5)
set(rank_build3d 6)
set(rank_layout2d 6)
set(rank_surface 6)
set(rank_plugin 7)

set(problems "")
foreach(module IN LISTS levels)
  file(GLOB files ${SOURCE_DIR}/${module}/*.h ${SOURCE_DIR}/${module}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(line MATCHES "\"dravin/([a-z0-9]+)/")
        set(target ${CMAKE_MATCH_1})
        if(NOT DEFINED rank_${target})
          list(APPEND problems "${file}: unknown module ${target}")
        elseif(NOT target STREQUAL module AND rank_${target} GREATER_EQUAL rank_${module})
          list(APPEND problems "${file}: ${module} may not include ${target}")
        endif()
      elseif(line MATCHES "\"(vorel|galyxbase)/" AND NOT module STREQUAL "plugin")
        list(APPEND problems "${file}: only the plug-in layer may include the host")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "include layering broken:\n${text}")
endif()
