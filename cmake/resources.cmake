# Resources: compiling resource sources with rescomp (tools/rescomp) into resource files and into the
# modules' own resources.

# The compiler runs on the build machine; the inner 32-bit build may need its emulator to run it.
function(mirel_rescomp_command out)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:rescomp> PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:rescomp> PARENT_SCOPE)
  endif()
endfunction()

# mirel_resource_file(<target> SOURCE <source>... OUTPUT <file> [INCLUDES <folder>...] [DEPENDS <file>...])
#
# A target that compiles the sources into the resource container <file> (for example
# ${MIREL_DRIVER_DIR}/mirelres.xrs). Included sources, bitmaps and icons are tracked through a depfile; DEPENDS
# names data files that are built before the sources can be compiled.
function(mirel_resource_file target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCE;INCLUDES;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCE OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "mirel_resource_file(${target}): SOURCE and OUTPUT are required")
  endif()
  set(includes)
  foreach(i IN LISTS ARG_INCLUDES)
    list(APPEND includes -I ${i})
  endforeach()
  get_filename_component(name ${ARG_OUTPUT} NAME)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${target}.${name}.d)
  mirel_rescomp_command(rescomp_command)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${rescomp_command} -o ${ARG_OUTPUT} --depfile ${depfile} ${includes} ${ARG_SOURCE}
    DEPENDS rescomp ${ARG_SOURCE} ${ARG_DEPENDS}
    DEPFILE ${depfile}
    COMMENT "Compiling resources ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

# mirel_module_resources(<library target> SOURCE <source>... [INCLUDES <folder>...])
#
# Compiles the sources into the library's own resources: a generated C++ source places the container in the
# section ".mirel.rsrc", where LoadStringW and FindResourceW on the module's handle find it.
function(mirel_module_resources target)
  cmake_parse_arguments(ARG "" "" "SOURCE;INCLUDES" ${ARGN})
  if(NOT ARG_SOURCE)
    message(FATAL_ERROR "mirel_module_resources(${target}): SOURCE is required")
  endif()
  set(includes)
  foreach(i IN LISTS ARG_INCLUDES)
    list(APPEND includes -I ${i})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_module_resources.cpp)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${target}_module_resources.d)
  mirel_rescomp_command(rescomp_command)
  add_custom_command(OUTPUT ${output}
    COMMAND ${rescomp_command} --embed -o ${output} --depfile ${depfile} ${includes} ${ARG_SOURCE}
    DEPENDS rescomp ${ARG_SOURCE}
    DEPFILE ${depfile}
    COMMENT "Compiling the own resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
