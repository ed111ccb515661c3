# Stand-ins of the device-configuration library for the tests, each in a folder of its own under the file name
# the sample model gives (MIRELDC, with the ".so" twin of its ".dll" name): a complete one and one without
# QVWENR_GetInputTrayInfo. The tests copy one into their driver folder; ui_tests receives the folder as
# DEVCFG_STANDIN_DIR. Included from tests/ui/CMakeLists.txt after ui_tests is made.
set(devcfg_standin_dir ${CMAKE_CURRENT_BINARY_DIR}/devcfg_standins)
foreach(kind IN ITEMS complete notrayinfo)
  add_library(devcfg_standin_${kind} SHARED ${CMAKE_CURRENT_LIST_DIR}/devcfg_standin.cpp)
  target_include_directories(devcfg_standin_${kind} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
  set_target_properties(devcfg_standin_${kind} PROPERTIES PREFIX "" OUTPUT_NAME MIRELDC NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${devcfg_standin_dir}/${kind})
  add_dependencies(ui_tests devcfg_standin_${kind})
endforeach()
target_compile_definitions(devcfg_standin_notrayinfo PRIVATE DEVCFG_STANDIN_NO_TRAY_INFO=1)
target_compile_definitions(ui_tests PRIVATE DEVCFG_STANDIN_DIR="${devcfg_standin_dir}/")
# The sample model with the client's capability bits on (devcfg_caps.cmake), built beside the stand-ins; the
# tests copy its pair over the sample's in their driver folder (DEVCFG_CAPS_DIR).
set(devcfg_caps_dir ${CMAKE_CURRENT_BINARY_DIR}/devcfg_caps)
set(devcfg_caps_source ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.json)
add_custom_command(OUTPUT ${devcfg_caps_dir}/MIRELSMP.DDD ${devcfg_caps_dir}/MIRELSMP.DDL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${devcfg_caps_dir}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${devcfg_caps_source} -DOUTPUT=${devcfg_caps_dir}/MIRELSMP.json
          -P ${CMAKE_CURRENT_LIST_DIR}/devcfg_caps.cmake
  COMMAND mdbbuild --pictures ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.pictures ${devcfg_caps_dir}/MIRELSMP.json
          ${devcfg_caps_dir} ${devcfg_caps_dir}
  DEPENDS mdbbuild ${devcfg_caps_source} ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.pictures
          ${CMAKE_CURRENT_LIST_DIR}/devcfg_caps.cmake
  COMMENT "Building the sample model with the device-configuration capabilities"
  VERBATIM)
add_custom_target(devcfg_caps_model DEPENDS ${devcfg_caps_dir}/MIRELSMP.DDD ${devcfg_caps_dir}/MIRELSMP.DDL)
add_dependencies(ui_tests devcfg_caps_model)
target_compile_definitions(ui_tests PRIVATE DEVCFG_CAPS_DIR="${devcfg_caps_dir}/")
