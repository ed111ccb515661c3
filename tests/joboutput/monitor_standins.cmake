# Stand-in document-monitor client libraries for joboutput_tests, built from monitor_standins/ into one folder
# whose path the tests receive as MON_STANDIN_DIR. Included from tests/joboutput/CMakeLists.txt (or from the top
# level); the targets are made at the end of the top-level directory, when joboutput_tests exists.
include_guard(GLOBAL)

function(mon_add_monitor_standins)
  if(NOT TARGET joboutput_tests)
    return()
  endif()
  set(src ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/monitor_standins/monitor_standin.cpp)
  set(out ${PROJECT_BINARY_DIR}/tests/joboutput/monitor_standins)
  foreach(kind IN ITEMS extended older broken)
    set(t mon_standin_${kind})
    add_library(${t} SHARED ${src})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
    set_target_properties(${t} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${out})
    add_dependencies(joboutput_tests ${t})
  endforeach()
  target_compile_definitions(mon_standin_extended PRIVATE MON_STANDIN_EXTENDED=1)
  target_compile_definitions(mon_standin_broken PRIVATE MON_STANDIN_EXTENDED=1 MON_STANDIN_NO_GROUP_STYLE=1)
  target_compile_definitions(joboutput_tests PRIVATE MON_STANDIN_DIR="${out}")
  # The user interface registers stored jobs printed again with the same stand-in.
  if(TARGET ui_tests)
    add_dependencies(ui_tests mon_standin_extended)
    target_compile_definitions(ui_tests PRIVATE MON_STANDIN_DIR="${out}")
  endif()
  # The registration tests read the resource file and the sample model of the driver folder.
  foreach(data IN ITEMS mirelres sample_model)
    if(TARGET ${data})
      add_dependencies(joboutput_tests ${data})
    endif()
  endforeach()
endfunction()

# Run once every folder has defined its targets (the data targets may come after the tests).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mon_add_monitor_standins)
