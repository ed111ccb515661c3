# The renderer's settings access and common members, with stand-ins of the data-access library.
add_library(render_dma_partial SHARED ${CMAKE_CURRENT_SOURCE_DIR}/dma_standin.cpp)
add_library(render_dma_rogue SHARED ${CMAKE_CURRENT_SOURCE_DIR}/dma_standin.cpp)
target_compile_definitions(render_dma_rogue PRIVATE STANDIN_WITH_SET=1)
set_target_properties(render_dma_partial render_dma_rogue PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
  ${CMAKE_CURRENT_BINARY_DIR})

mirel_test(render_common_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rset_access_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/common_members_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/rset_snapshot_test.cpp
  LINKS render_pipeline_render render_draw_render settings_render joboutput_render)
target_compile_definitions(render_common_tests PRIVATE
  MIREL_TEST_DMA_PARTIAL="$<TARGET_FILE:render_dma_partial>"
  MIREL_TEST_DMA_ROGUE="$<TARGET_FILE:render_dma_rogue>")
add_dependencies(render_common_tests render_dma_partial render_dma_rogue mirelrd mireldm)

# The sample printer's defaults for the snapshot tests, built by the user interface's settings code (the
# renderer has no default builder) into one file: SettingsRecord, PrinterData and capability words.
add_executable(render_sample_defaults ${CMAKE_CURRENT_SOURCE_DIR}/sample_defaults/sample_defaults.cpp)
target_link_libraries(render_sample_defaults PRIVATE settings_ui platform GTest::gtest)
target_include_directories(render_sample_defaults PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
set(sample_defaults ${CMAKE_CURRENT_BINARY_DIR}/sample_defaults.bin)
add_custom_command(OUTPUT ${sample_defaults}
  COMMAND render_sample_defaults ${MIREL_DRIVER_DIR} ${sample_defaults}
  DEPENDS render_sample_defaults ${MIREL_DRIVER_DIR}/MIRELSMP.DDD ${MIREL_DRIVER_DIR}/MIRELSMP.DDL
  COMMENT "Building the sample printer's default settings"
  VERBATIM)
add_custom_target(render_sample_defaults_file DEPENDS ${sample_defaults})
foreach(data IN ITEMS sample_model sample_model_strings mirelres)
  if(TARGET ${data})
    add_dependencies(render_sample_defaults_file ${data})
  endif()
endforeach()
add_dependencies(render_common_tests render_sample_defaults_file)
target_compile_definitions(render_common_tests PRIVATE MIREL_TEST_SAMPLE_DEFAULTS="${sample_defaults}")
