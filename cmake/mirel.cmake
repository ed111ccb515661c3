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

# mirel_read_exports(<export list file> <names var> <ordinals var>)
#
# Reads an export list: one export a line, either a bare name (exported without an ordinal) or "Name @N" (also
# exported under ordinal N, 1-65535), as in a module-definition file. Lines that do not begin with a letter or
# an underscore are comments. The names come back in list order; the ordinals as "N Name" items.
function(mirel_read_exports file names_var ordinals_var)
  file(STRINGS ${file} lines)
  set(names)
  set(ordinals)
  set(taken)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^[A-Za-z_]")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]+@[ \t]*([0-9]+))?$")
      message(FATAL_ERROR "${file}: \"${line}\" is neither \"Name\" nor \"Name @N\"")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(ordinal "${CMAKE_MATCH_3}")
    if(name IN_LIST names)
      message(FATAL_ERROR "${file}: ${name} is listed twice")
    endif()
    list(APPEND names ${name})
    if(NOT ordinal STREQUAL "")
      math(EXPR ordinal "${ordinal}")  # drops leading zeros
      if(ordinal LESS 1 OR ordinal GREATER 65535)
        message(FATAL_ERROR "${file}: ordinal ${ordinal} of ${name} is not within 1-65535")
      endif()
      if(ordinal IN_LIST taken)
        message(FATAL_ERROR "${file}: ordinal ${ordinal} is given twice")
      endif()
      list(APPEND taken ${ordinal})
      list(APPEND ordinals "${ordinal} ${name}")
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${ordinals_var} ${ordinals} PARENT_SCOPE)
endfunction()

# mirel_module_ordinals(<library target> EXPORTS <export list file>)
#
# The library's ordinal table, made from the "Name @N" lines of its export list: a generated C++ source places
# it in the section ".mirel.ordinals", where GetProcAddress looks up an ordinal (one "N Name" line per export).
function(mirel_module_ordinals target)
  cmake_parse_arguments(ARG "" "EXPORTS" "" ${ARGN})
  mirel_read_exports(${ARG_EXPORTS} names ordinals)
  set(table "")
  foreach(o IN LISTS ordinals)
    string(APPEND table "    \"${o}\\n\"\n")
  endforeach()
  if(table STREQUAL "")
    set(table "    \"\"\n")
  endif()
  get_filename_component(from ${ARG_EXPORTS} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_ordinals.cpp)
  file(GENERATE OUTPUT ${output} CONTENT "// The ordinal table of ${target}, made from ${from}.
// The loader finds it by the section name in the module file.
namespace {
__attribute__((section(\".mirel.ordinals\"), used))
const char kOrdinals[] =
${table};
}  // namespace
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_EXPORTS})
  target_sources(${target} PRIVATE ${output})
endfunction()

# mirel_deliverable(<name> VARIANT <variant> COMPONENTS <components...> EXPORTS <export list file>
#                   [ENTRY <entry>] [OUTPUT_NAME <file name>] [NO_DEFS])
#
# One of the driver's shared libraries. Everything is compiled with hidden visibility; the export list file
# (mirel_read_exports) becomes a version script, so the library exports exactly those names, and an ordinal
# table. The module entry is the ELF entry address, which the platform's loader runs as the module's DllMain.
# Every symbol must be resolved at link time (-z defs; NO_DEFS leaves that out), and the C++ and compiler
# run-time libraries are linked in, hidden, so that the library needs no language run time of the machine.
function(mirel_deliverable name)
  cmake_parse_arguments(ARG "NO_DEFS" "VARIANT;EXPORTS;ENTRY;OUTPUT_NAME" "COMPONENTS" ${ARGN})
  set(objs)
  foreach(c IN LISTS ARG_COMPONENTS)
    mirel_component_target(t ${c} ${ARG_VARIANT})
    if(t)
      list(APPEND objs ${t})
    endif()
  endforeach()
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${objs} platform)
  mirel_read_exports(${ARG_EXPORTS} exports ordinals)
  set(body "{\n  global:\n")
  foreach(e IN LISTS exports)
    string(APPEND body "    ${e};\n")
  endforeach()
  string(APPEND body "  local:\n    *;\n};\n")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(GENERATE OUTPUT ${script} CONTENT "${body}")
  mirel_module_ordinals(${name} EXPORTS ${ARG_EXPORTS})
  # The run-time libraries linked in keep blocks of their own for the life of the image (the exception-handling
  # pool): a library that a process frees and loads again would lose them each time, so once loaded it stays.
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}"
    -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,ALL" "LINKER:-z,nodelete")
  # Clang links its sanitizer run-times into the executable only, so a sanitized module's calls into them stay
  # open until it is loaded there (the fuzz build loads the modules into its targets).
  if(NOT ARG_NO_DEFS AND NOT (MIREL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${name} PRIVATE "LINKER:-z,defs")
  endif()
  if(ARG_ENTRY)
    target_link_options(${name} PRIVATE "LINKER:-e,${ARG_ENTRY}")
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS "${ARG_EXPORTS};${script}"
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
  # Test sources are compiled a batch at a time: most of a test source's compile time goes to the same framework
  # and layer headers. Each source keeps its file-local names in a namespace of its own (MIREL_UNITY_ID).
  if(MIREL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MIREL_UNITY_BATCH}
                                             UNITY_BUILD_UNIQUE_ID MIREL_UNITY_ID)
    # A source compiled through the batch file counts as a header to the compiler, which then warns of every
    # class that derives from one in the source's own namespace: no fault in a source of its own.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_compile_definitions(${name} PRIVATE
    MIREL_TEST_DRIVER_DIR="${MIREL_DRIVER_DIR}"
    MIREL_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}"
    MIREL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The tests load and unload the driver modules many times in one process. The leak checker's record of the
  # modules' dynamic thread-local blocks goes stale after an unload and its end-of-process scan can then crash
  # on it; the modules' thread-local values hold no allocations, so that record is not kept.
  if(MIREL_SANITIZE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
