# Build helpers shared by every folder: components compiled once per build variant, deliverables, tests.

# The build variants of the shared code and the definitions each one compiles with.
set(MIREL_VARIANT_DEFS_ui       MIREL_BUILD_UI=1)
set(MIREL_VARIANT_DEFS_ui_fax   MIREL_BUILD_UI=1 MIREL_BUILD_FAX=1)
set(MIREL_VARIANT_DEFS_ui_print MIREL_BUILD_UI=1 MIREL_BUILD_PRINT=1)
set(MIREL_VARIANT_DEFS_render   MIREL_BUILD_RENDER=1)
set(MIREL_VARIANT_DEFS_dm       MIREL_BUILD_DM=1)

# mirel_component(<name> SOURCES <files...> [VARIANTS <variant...>] [LINKS <components...>] [LIBS <libs...>])
#
# LINKS names other components (their variant builds are picked; one not built yet is passed over); LIBS
# names any other library.
# Variants: ui (both user-interface builds), ui_fax, ui_print, render, dm.
#
# A component is a folder's code as object files. Without VARIANTS it is compiled once into the object
# library <name> and every deliverable shares it; with VARIANTS it is compiled once per listed variant into
# <name>_<variant>, with that variant's definitions. The sources are the same in every variant.
function(mirel_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;VARIANTS;LINKS;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  if(NOT ARG_VARIANTS)
    set(links)
    foreach(l IN LISTS ARG_LINKS)
      if(TARGET ${l})
        list(APPEND links ${l})
      endif()
    endforeach()
    add_library(${name} OBJECT ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC platform ${links} ${ARG_LIBS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY MIREL_COMPONENTS ${name})
    return()
  endif()
  foreach(v IN LISTS ARG_VARIANTS)
    if(NOT DEFINED MIREL_VARIANT_DEFS_${v})
      message(FATAL_ERROR "component ${name}: unknown variant ${v}")
    endif()
    set(links)
    foreach(l IN LISTS ARG_LINKS)
      mirel_component_target(t ${l} ${v})
      if(t)
        list(APPEND links ${t})
      endif()
    endforeach()
    add_library(${name}_${v} OBJECT ${ARG_SOURCES})
    target_compile_definitions(${name}_${v} PUBLIC ${MIREL_VARIANT_DEFS_${v}})
    target_link_libraries(${name}_${v} PUBLIC platform ${links} ${ARG_LIBS})
    target_include_directories(${name}_${v} PUBLIC ${PROJECT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY MIREL_COMPONENTS ${name}_${v})
  endforeach()
endfunction()

# The object library of <component> for <variant>: the variant's own build when there is one, then the
# common user-interface build for the fax and print variants, else the shared one.
function(mirel_component_target out component variant)
  if(TARGET ${component}_${variant})
    set(${out} ${component}_${variant} PARENT_SCOPE)
  elseif(variant MATCHES "^ui_" AND TARGET ${component}_ui)
    set(${out} ${component}_ui PARENT_SCOPE)
  elseif(TARGET ${component})
    set(${out} ${component} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# mirel_deliverable(<name> VARIANT <variant> COMPONENTS <components...> EXPORTS <export list file>)
#
# One of the driver's shared libraries. Everything is compiled with hidden visibility; the export list file
# (one name a line) becomes a version script, so the library exports exactly those names. The module entry
# is the ELF entry address, which the platform's loader runs as the module's DllMain.
function(mirel_deliverable name)
  cmake_parse_arguments(ARG "" "VARIANT;EXPORTS;ENTRY;OUTPUT_NAME" "COMPONENTS" ${ARGN})
  set(objs)
  foreach(c IN LISTS ARG_COMPONENTS)
    mirel_component_target(t ${c} ${ARG_VARIANT})
    if(t)
      list(APPEND objs ${t})
    endif()
  endforeach()
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${objs} platform)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(STRINGS ${ARG_EXPORTS} exports REGEX "^[A-Za-z_]")
  list(TRANSFORM exports REPLACE "[ \t]*@.*$" "")
  set(body "{\n  global:\n")
  foreach(e IN LISTS exports)
    string(APPEND body "    ${e};\n")
  endforeach()
  string(APPEND body "  local:\n    *;\n};\n")
  file(WRITE ${script} "${body}")
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
  if(ARG_ENTRY)
    target_link_options(${name} PRIVATE "LINKER:-e,${ARG_ENTRY}")
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS ${ARG_EXPORTS}
    LIBRARY_OUTPUT_DIRECTORY ${MIREL_DRIVER_DIR})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
endfunction()

# mirel_test(<name> SOURCES <files...> [LINKS <targets...>])
#
# A GoogleTest executable under CTest. Tests run with MIREL_DRIVER_DIR, MIREL_BUILD_DIR and MIREL_SOURCE_DIR
# set to the built driver folder, the build and the sources (tests/support/test_environment.cpp).
function(mirel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  set(links)
  foreach(l IN LISTS ARG_LINKS)
    if(TARGET ${l})
      list(APPEND links ${l})
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_link_libraries(${name} PRIVATE ${links} platform GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    MIREL_TEST_DRIVER_DIR="${MIREL_DRIVER_DIR}"
    MIREL_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}"
    MIREL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
