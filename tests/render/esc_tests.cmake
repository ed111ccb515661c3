# The escapes on the drawing bodies' PDEV, with settings read through the real data-access library.
mirel_test(render_escape_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/esc_protocol_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/esc_application_test.cpp
  LINKS render_draw_render render_pipeline_render settings_render joboutput_render jobdump_reader)
add_dependencies(render_escape_tests mireldm)
if(TARGET jobdump)
  add_dependencies(render_escape_tests jobdump)
  target_compile_definitions(render_escape_tests PRIVATE MIREL_JOBDUMP="$<TARGET_FILE:jobdump>")
endif()
