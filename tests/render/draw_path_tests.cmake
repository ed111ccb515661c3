# The path and brush bodies on a PDEV of their own, with settings read through the real data-access library.
set(draw_path_sources ${CMAKE_CURRENT_SOURCE_DIR}/path_draw_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/brush_test.cpp)
mirel_test(render_draw_path_tests SOURCES ${draw_path_sources}
  LINKS render_draw_render render_pipeline_render settings_render joboutput_render jobdump_reader)
add_dependencies(render_draw_path_tests mireldm)
if(TARGET jobdump)
  add_dependencies(render_draw_path_tests jobdump)
  target_compile_definitions(render_draw_path_tests PRIVATE MIREL_JOBDUMP="$<TARGET_FILE:jobdump>")
endif()
