# Interface descriptions, compiled by tlvdidl (platform/win/tools/idl).
#
# tlvd_idl(target file.idl [TLB_OUTPUT path] [INCLUDE dir...] [HEADER_ONLY])
#   Generates into ${CMAKE_CURRENT_BINARY_DIR}/<target>_idl the header
#   <stem>.h (added to target's include path), the dispatch glue
#   <stem>_glue.cpp (added to target's sources) and the type-library file.
#   The type library is written to TLB_OUTPUT (relative paths are taken from
#   the current binary directory) or, by default, beside the target's output
#   file with the module's base name and ".tlb". The headers of imported
#   descriptions are generated too. HEADER_ONLY generates the header alone,
#   for code that calls the interfaces without carrying their glue.

function(tlvd_idl target idl)
  cmake_parse_arguments(I "HEADER_ONLY" "TLB_OUTPUT" "INCLUDE" ${ARGN})
  get_filename_component(idl ${idl} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${idl} NAME_WE)
  get_filename_component(idl_dir ${idl} DIRECTORY)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_idl)

  set(inc)
  set(search ${idl_dir})
  foreach(d ${I_INCLUDE})
    get_filename_component(d ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND inc -I ${d})
    list(APPEND search ${d})
  endforeach()

  # Each description is generated once per target.
  get_property(done TARGET ${target} PROPERTY TLVD_IDL_GENERATED)
  set(mode header)
  if(NOT I_HEADER_ONLY)
    set(mode full)
  endif()
  if("${idl}|full" IN_LIST done OR "${idl}|${mode}" IN_LIST done)
    return()
  endif()
  if("${idl}|header" IN_LIST done)
    message(FATAL_ERROR "tlvd_idl(${target} ${idl}): call it before the descriptions that import it")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY TLVD_IDL_GENERATED "${idl}|${mode}")

  # Imported descriptions: their headers only.
  file(STRINGS ${idl} import_lines REGEX "^[ \t]*import[ \t]+\"[^\"]+\"")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
  foreach(line ${import_lines})
    string(REGEX REPLACE "^[ \t]*import[ \t]+\"([^\"]+)\".*" "\\1" name "${line}")
    set(found)
    foreach(d ${search})
      if(NOT found AND EXISTS ${d}/${name})
        set(found ${d}/${name})
      endif()
    endforeach()
    if(found)
      tlvd_idl(${target} ${found} HEADER_ONLY INCLUDE ${I_INCLUDE})
    endif()
  endforeach()

  set(header ${outdir}/${stem}.h)
  set(outputs ${header})
  set(args --header ${header})
  if(NOT I_HEADER_ONLY)
    set(glue ${outdir}/${stem}_glue.cpp)
    if(I_TLB_OUTPUT)
      get_filename_component(tlb ${I_TLB_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    else()
      set(tlb ${outdir}/${stem}.tlb)
    endif()
    list(APPEND outputs ${glue} ${tlb})
    list(APPEND args --glue ${glue} --tlb ${tlb})
  endif()

  add_custom_command(OUTPUT ${outputs}
    COMMAND tlvdidl ${args} ${inc} --depfile ${header}.d --dep-target ${header} ${idl}
    DEPENDS tlvdidl ${idl}
    DEPFILE ${header}.d
    COMMENT "Generating ${stem} interfaces for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${outdir})
  set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES tlvd_win)

  if(NOT I_HEADER_ONLY AND NOT I_TLB_OUTPUT)
    # Beside the module: its path with ".tlb" for the extension.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${tlb})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tlb}
        "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_PREFIX:${target}>$<TARGET_FILE_BASE_NAME:${target}>.tlb"
      VERBATIM)
  endif()
endfunction()
