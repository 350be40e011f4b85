# Resources of modules and programs, compiled by tlvdrc (platform/win/tools/rc).
#
# tlvd_resources(target script.rc [INCLUDE dir...] [DEPENDS file-or-target...])
#   Compiles the script into a C++ source added to target; the resources belong
#   to the module (or program) that target builds. Files the script names are
#   looked up beside it, then in the INCLUDE directories; DEPENDS names files
#   made by the build that the script uses. target is a shared library, module
#   or executable (not a static library) that links the Windows subset.
#
# tlvd_resource_datafile(target script.rc output [INCLUDE dir...] [DEPENDS ...])
#   Writes the script's resources as a data file at output (relative paths are
#   taken from the current binary directory), for LoadLibraryExW(...,
#   LOAD_LIBRARY_AS_DATAFILE). When target is an existing target, the file is
#   built before it; otherwise a target of that name is made for the file.

function(_tlvd_rc_args out)
  set(args)
  foreach(d ${ARGN})
    get_filename_component(d ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args -I ${d})
  endforeach()
  set(${out} ${args} PARENT_SCOPE)
endfunction()

function(tlvd_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDE;DEPENDS" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
    # Nothing would reference the registration object, so the linker could drop it.
    message(FATAL_ERROR "tlvd_resources(${target}): give resources to the module or program target, not to a ${type}")
  endif()
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
  _tlvd_rc_args(inc ${R_INCLUDE})
  add_custom_command(OUTPUT ${out}
    COMMAND tlvdrc --cpp ${out} --depfile ${out}.d ${inc} ${script}
    DEPENDS tlvdrc ${script} ${R_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${stem}.rc for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

function(tlvd_resource_datafile target script output)
  cmake_parse_arguments(R "" "" "INCLUDE;DEPENDS" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(output ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(stem ${script} NAME_WE)
  get_filename_component(outdir ${output} DIRECTORY)
  _tlvd_rc_args(inc ${R_INCLUDE})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND tlvdrc --datafile ${output} --depfile ${output}.d ${inc} ${script}
    DEPENDS tlvdrc ${script} ${R_DEPENDS}
    DEPFILE ${output}.d
    COMMENT "Writing resource data file ${output}"
    VERBATIM)
  if(TARGET ${target})
    string(MAKE_C_IDENTIFIER "${target}_${stem}_datafile" name)
    add_custom_target(${name} ALL DEPENDS ${output})
    add_dependencies(${target} ${name})
  else()
    add_custom_target(${target} ALL DEPENDS ${output})
  endif()
endfunction()
