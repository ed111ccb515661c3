# The renderer's settings access and common members, with stand-ins of the data-access library.
add_library(render_dma_partial SHARED ${CMAKE_CURRENT_SOURCE_DIR}/dma_standin.cpp)
add_library(render_dma_rogue SHARED ${CMAKE_CURRENT_SOURCE_DIR}/dma_standin.cpp)
target_compile_definitions(render_dma_rogue PRIVATE STANDIN_WITH_SET=1)
set_target_properties(render_dma_partial render_dma_rogue PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
  ${CMAKE_CURRENT_BINARY_DIR})

mirel_test(render_common_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rset_access_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/common_members_test.cpp
  LINKS render_pipeline_render render_draw_render settings_render joboutput_render)
target_compile_definitions(render_common_tests PRIVATE
  MIREL_TEST_DMA_PARTIAL="$<TARGET_FILE:render_dma_partial>"
  MIREL_TEST_DMA_ROGUE="$<TARGET_FILE:render_dma_rogue>")
add_dependencies(render_common_tests render_dma_partial render_dma_rogue mirelrd mireldm)
