# The layering of the library modules, written once. The top CMakeLists
# (module list), the fuzz build, the include lint and the README read or quote
# it:
#   misc -> data -> ct -> prep -> rwbuff -> optimize -> build3d -> {layout2d, surface, isomers} -> plugin
# A module may include only modules of lower levels; modules of one level
# ("layout2d|surface") may not include each other. Only the plug-in layer
# includes the host framework. Where the 3D pieces live:
#   prep      torsion typing and the torsion-angle list (need only SYBYL types
#             and the torsion library), besides the rest of preparation;
#   rwbuff    the SMILES reader, above prep because it calls the valence
#             check and the Kekule assignment;
#   optimize  the force field with its torsion energy, the minimisers and the
#             torsion-rotation primitive used by refinement;
#   build3d   chain and ring building, conformer assembly and refinement;
#   isomers   stereoisomer enumeration (its 3D check uses the builder).
#
# Defines:
#   DRAVIN_MODULE_LEVELS       the levels, lowest first; a level holding
#                              several modules joins them with '|'
#   DRAVIN_MODULES             every module, in layering order
#   DRAVIN_MODULE_RANK_<name>  the level (0-based) of each module
#   DRAVIN_MODULE_ORDER_TEXT   the order as one line, as quoted above
#   DRAVIN_READER_MODULES      the modules up to and including the SMILES
#                              reader (what the fuzz build compiles)
# Usable from a project (include()) and from script mode (cmake -P).
set(DRAVIN_MODULE_LEVELS misc data ct prep rwbuff optimize build3d "layout2d|surface|isomers" plugin)

set(DRAVIN_MODULES)
set(DRAVIN_READER_MODULES)
set(_dravin_order_parts)
set(_dravin_rank 0)
set(_dravin_reader_done FALSE)
foreach(_dravin_level IN LISTS DRAVIN_MODULE_LEVELS)
  string(REPLACE "|" ";" _dravin_members "${_dravin_level}")
  list(LENGTH _dravin_members _dravin_count)
  if(_dravin_count GREATER 1)
    list(JOIN _dravin_members ", " _dravin_group)
    list(APPEND _dravin_order_parts "{${_dravin_group}}")
  else()
    list(APPEND _dravin_order_parts "${_dravin_level}")
  endif()
  foreach(_dravin_module IN LISTS _dravin_members)
    list(APPEND DRAVIN_MODULES ${_dravin_module})
    set(DRAVIN_MODULE_RANK_${_dravin_module} ${_dravin_rank})
    if(NOT _dravin_reader_done)
      list(APPEND DRAVIN_READER_MODULES ${_dravin_module})
    endif()
    if(_dravin_module STREQUAL "rwbuff")
      set(_dravin_reader_done TRUE)
    endif()
  endforeach()
  math(EXPR _dravin_rank "${_dravin_rank} + 1")
endforeach()
list(JOIN _dravin_order_parts " -> " DRAVIN_MODULE_ORDER_TEXT)
