# The job stream around the drawing operators: prologue, page commands and trailer, read through the real
# data-access library and small model files written by the tests.
mirel_test(render_job_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/job_header_test.cpp
  LINKS render_pipeline_render render_draw_render settings_render joboutput_render jobdump_reader)
add_dependencies(render_job_tests mireldm)
if(TARGET jobdump)
  add_dependencies(render_job_tests jobdump)
  target_compile_definitions(render_job_tests PRIVATE MIREL_JOBDUMP="$<TARGET_FILE:jobdump>")
endif()
