# Test of the include layering lint: runs include_direction.cmake on small
# trees written under WORK_DIR, one that keeps the layering and several that
# break it in one place each, and checks that the lint passes or names the
# offending include.
# Usage: cmake -DWORK_DIR=<scratch folder> -P include_direction_test.cmake
cmake_minimum_required(VERSION 3.25)
set(lint ${CMAKE_CURRENT_LIST_DIR}/include_direction.cmake)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR not set")
endif()

# A tree that keeps the layering: each level includes the one below, the
# plug-in the host, the front end the plug-in's loader and the vector header.
function(write_clean_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/dravin/misc/misc.h "#pragma once\n#include <vector>\n")
  file(WRITE ${root}/dravin/misc/vec3.h "#pragma once\n")
  file(WRITE ${root}/dravin/data/data.cpp "#include \"dravin/misc/misc.h\"\n")
  file(WRITE ${root}/dravin/ct/ct.h "#pragma once\n#include \"dravin/data/data.h\"\n")
  file(WRITE ${root}/dravin/prep/prep.cpp "#include \"dravin/ct/ct.h\"\n#include \"dravin/prep/prep.h\"\n")
  file(WRITE ${root}/dravin/optimize/ff.cpp "#include \"dravin/prep/prep.h\"\n")
  file(WRITE ${root}/dravin/build3d/gen3d.cpp "#include \"dravin/optimize/ff.h\"\n")
  file(WRITE ${root}/dravin/layout2d/layout.cpp "#include \"dravin/prep/prep.h\"\n")
  file(WRITE ${root}/dravin/surface/surface.cpp "#include \"dravin/build3d/gen3d.h\"\n")
  file(WRITE ${root}/dravin/plugin/init.cpp
       "#include \"dravin/layout2d/layout.h\"\n#include \"dravin/surface/surface.h\"\n#include \"vorel/compound.h\"\n")
  file(WRITE ${root}/cli/main.cpp
       "#include \"cli/batch.h\"\n#include \"dravin/plugin/loader.h\"\n#include \"dravin/misc/vec3.h\"\n#include \"galyxbase/any.h\"\n")
endfunction()

# Runs the lint on `root`; `expect` is PASS or the text the failure must name.
function(check_lint name root expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROJECT_DIR=${root} -P ${lint}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "PASS")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: the lint failed on a tree that keeps the layering:\n${err}")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${name}: the lint passed, expected a failure naming '${expect}'")
  else()
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${err}")
    string(FIND "${flat}" "${expect}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: the failure does not name '${expect}':\n${err}")
    endif()
  endif()
endfunction()

set(root ${WORK_DIR}/clean)
write_clean_tree(${root})
check_lint("clean tree" ${root} PASS)

# Each case: a name, a file and its text, the text the failure must name.
set(cases
    "upward include|dravin/misc/upward.h|#include \"dravin/ct/ct.h\"|dravin/misc/upward.h: misc may not include ct"
    "angle-bracket upward include|dravin/data/upward.cpp|#include <dravin/prep/prep.h>|dravin/data/upward.cpp: data may not include prep"
    "same-level include|dravin/layout2d/sideways.cpp|#include \"dravin/surface/surface.h\"|layout2d may not include surface"
    "3D builder below the force field|dravin/optimize/upward.cpp|#include \"dravin/build3d/gen3d.h\"|optimize may not include build3d"
    "host outside the plug-in|dravin/prep/host.cpp|#include \"vorel/compound.h\"|only the plug-in layer may include the host"
    "unknown module|dravin/prep/unknown.cpp|#include \"dravin/nowhere/x.h\"|unknown module nowhere"
    "folder outside the order|dravin/extras/x.cpp|#include \"dravin/misc/misc.h\"|dravin/extras: not a module"
    "front end into the core|cli/reach.cpp|#include \"dravin/prep/prepare.h\"|cli/reach.cpp: a front end may not include dravin/prep/prepare.h"
    "python front end into the core|python/module.cpp|#include \"dravin/ct/ct.h\"|python/module.cpp: a front end may not include dravin/ct/ct.h")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 path)
  list(GET fields 2 text)
  list(GET fields 3 expect)
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(root ${WORK_DIR}/${folder})
  write_clean_tree(${root})
  file(WRITE ${root}/${path} "${text}\n")
  check_lint("${name}" ${root} "${expect}")
endforeach()

# The README, when present, must quote the order line.
set(root ${WORK_DIR}/readme)
write_clean_tree(${root})
file(WRITE ${root}/README.md "misc -> data -> ct\n")
check_lint("README without the order" ${root} "README.md: does not quote the module order")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules.cmake)
file(WRITE ${root}/README.md "Order:\n\n    ${DRAVIN_MODULE_ORDER_TEXT}\n")
check_lint("README quoting the order" ${root} PASS)
