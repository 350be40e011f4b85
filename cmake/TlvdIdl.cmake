# Interface descriptions, compiled by tlvdidl (platform/win/tools/idl).
#
# tlvd_interface(name file.idl [IMPORTS interface...] [TLB path])
#   Runs tlvdidl once on the description, into ${CMAKE_CURRENT_BINARY_DIR}/<name>:
#   the header <stem>.h, the dispatch glue <stem>_glue.cpp and the type-library
#   file <stem>.tlb (or TLB, relative paths taken from the current binary
#   directory). Makes the INTERFACE target <name>: linking it gives the header
#   (and the headers of the IMPORTS, the interface targets of the descriptions
#   this one imports) and builds it first. The header includes the Windows
#   subset, so the target carries tlvd_win. Properties: TLVD_IDL (the
#   description), TLVD_GLUE and TLVD_TLB (the generated files).
#
# tlvd_interface_glue(server interface)
#   Compiles the interface's dispatch glue into the server (a module, or a
#   program that serves objects itself). A module gets the type-library file
#   beside it (<module base name>.tlb). The server links the interface target
#   itself.

function(tlvd_interface name idl)
  cmake_parse_arguments(I "" "TLB" "IMPORTS" ${ARGN})
  get_filename_component(idl ${idl} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${idl} NAME_WE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(header ${outdir}/${stem}.h)
  set(glue ${outdir}/${stem}_glue.cpp)
  if(I_TLB)
    get_filename_component(tlb ${I_TLB} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  else()
    set(tlb ${outdir}/${stem}.tlb)
  endif()

  # Imported descriptions are looked up beside the ones they belong to.
  set(inc)
  foreach(imported ${I_IMPORTS})
    get_target_property(imported_idl ${imported} TLVD_IDL)
    get_filename_component(imported_dir ${imported_idl} DIRECTORY)
    list(APPEND inc -I ${imported_dir})
  endforeach()

  add_custom_command(OUTPUT ${header} ${glue} ${tlb}
    COMMAND tlvdidl --header ${header} --glue ${glue} --tlb ${tlb} ${inc}
      --depfile ${header}.d --dep-target ${header} ${idl}
    DEPENDS tlvdidl ${idl}
    DEPFILE ${header}.d
    COMMENT "Generating ${stem} interfaces"
    VERBATIM)
  add_custom_target(${name}_files ALL DEPENDS ${header} ${glue} ${tlb})
  foreach(imported ${I_IMPORTS})
    add_dependencies(${name}_files ${imported})
  endforeach()

  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${outdir})
  target_link_libraries(${name} INTERFACE tlvd_win ${I_IMPORTS})
  add_dependencies(${name} ${name}_files)
  set_target_properties(${name} PROPERTIES TLVD_IDL ${idl} TLVD_GLUE ${glue} TLVD_TLB ${tlb})
endfunction()

function(tlvd_interface_glue server interface)
  get_target_property(glue ${interface} TLVD_GLUE)
  get_target_property(tlb ${interface} TLVD_TLB)
  target_sources(${server} PRIVATE ${glue})
  add_dependencies(${server} ${interface}_files)
  get_target_property(type ${server} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY" AND NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  set_property(TARGET ${server} APPEND PROPERTY LINK_DEPENDS ${tlb})
  add_custom_command(TARGET ${server} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tlb}
      "$<TARGET_FILE_DIR:${server}>/$<TARGET_FILE_PREFIX:${server}>$<TARGET_FILE_BASE_NAME:${server}>.tlb"
    VERBATIM)
endfunction()
