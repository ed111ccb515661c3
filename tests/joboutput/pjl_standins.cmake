# Stand-in PJL string and job-ticket libraries for joboutput_tests, built from pjl_standins/ into one folder
# whose path the tests receive as PJL_STANDIN_DIR. Included from tests/joboutput/CMakeLists.txt; the targets
# are made at the end of the top-level directory, when joboutput_tests exists.
include_guard(GLOBAL)

function(pjl_add_standins)
  if(NOT TARGET joboutput_tests)
    return()
  endif()
  set(src ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pjl_standins/pjl_standin.cpp)
  set(out ${PROJECT_BINARY_DIR}/tests/joboutput/pjl_standins)
  foreach(kind IN ITEMS strings strings_partial ticket ticket_partial)
    set(t pjl_standin_${kind})
    add_library(${t} SHARED ${src})
    set_target_properties(${t} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${out})
    add_dependencies(joboutput_tests ${t})
  endforeach()
  target_compile_definitions(pjl_standin_strings_partial PRIVATE PJL_STANDIN_PARTIAL=1)
  target_compile_definitions(pjl_standin_ticket PRIVATE PJL_STANDIN_TICKET=1)
  target_compile_definitions(pjl_standin_ticket_partial PRIVATE PJL_STANDIN_TICKET=1 PJL_STANDIN_PARTIAL=1)
  target_compile_definitions(joboutput_tests PRIVATE PJL_STANDIN_DIR="${out}")
  if(TARGET sample_model)
    add_dependencies(joboutput_tests sample_model)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pjl_add_standins)
