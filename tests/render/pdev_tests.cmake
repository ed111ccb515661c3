# The PDEV tests: the renderer's PDEV bodies on the sample printer, with the real data-access library and the
# hand-over built by the print module's document events; and a variant of the sample model whose papers have
# the margins, default paper, granule and device codes the paper rules need.
set(pdev_model_dir ${CMAKE_CURRENT_BINARY_DIR}/pdev_model)
file(READ ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.json pdev_model)
# The variant is made when the build is configured, so a change of the sample configures it again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.json)
# A4 (and every paper using range 1) gets margins 40/40 and 40/60; the custom paper its own ranges.
string(REPLACE "{\"type\": 17, \"id\": 1, \"w1\": 42, \"l1\": 42, \"w2\": 42, \"l2\": 42}"
  "{\"type\": 17, \"id\": 1, \"w1\": 40, \"l1\": 40, \"w2\": 40, \"l2\": 60},\n    {\"type\": 17, \"id\": 40, \"w1\": 900, \"l1\": 1400, \"w2\": 1900, \"l2\": 4400},\n    {\"type\": 17, \"id\": 41, \"w1\": 30, \"l1\": 30, \"w2\": 30, \"l2\": 30}"
  pdev_model "${pdev_model}")
string(REPLACE "\"id\": 262, \"name\": \"User paper 1\", \"sizeRange\": 22, \"printRange\": 23, \"marginRange\": 1"
  "\"id\": 262, \"name\": \"User paper 1\", \"sizeRange\": 22, \"printRange\": 40, \"marginRange\": 41"
  pdev_model "${pdev_model}")
# Executive has no device code; the default paper is A4 and sizes come in granules of 8.
string(REPLACE "\"id\": 7, \"name\": \"Executive\", \"byteKept\": 0, \"sizeRange\": 8, \"printRange\": 9, \"marginRange\": 1, \"word1\": 1,"
  "\"id\": 7, \"name\": \"Executive\", \"byteKept\": 0, \"sizeRange\": 8, \"printRange\": 9, \"marginRange\": 1, \"word1\": 65535,"
  pdev_model "${pdev_model}")
string(REPLACE "\"8\": 0," "\"8\": 9," pdev_model "${pdev_model}")
string(REPLACE "\"10\": 0," "\"10\": 8," pdev_model "${pdev_model}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/pdev_model.json "${pdev_model}")
add_custom_command(OUTPUT ${pdev_model_dir}/MIRELSMP.DDD ${pdev_model_dir}/MIRELSMP.DDL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pdev_model_dir}
  COMMAND mdbbuild --pictures ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.pictures
          ${CMAKE_CURRENT_BINARY_DIR}/pdev_model.json ${pdev_model_dir} ${pdev_model_dir}
  DEPENDS mdbbuild ${CMAKE_CURRENT_BINARY_DIR}/pdev_model.json ${PROJECT_SOURCE_DIR}/data/sample_model/MIRELSMP.pictures
  VERBATIM)
add_custom_target(pdev_test_model DEPENDS ${pdev_model_dir}/MIRELSMP.DDD)

mirel_test(render_pdev_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdev_test.cpp
  LINKS render_pipeline_render render_draw_render settings_render joboutput_render)
target_compile_definitions(render_pdev_tests PRIVATE MIREL_TEST_PDEV_MODEL="${pdev_model_dir}")
add_dependencies(render_pdev_tests pdev_test_model mirelrd mireldm mirelpu sample_model)
foreach(t IN ITEMS sample_model_strings mirelres)
  if(TARGET ${t})
    add_dependencies(render_pdev_tests ${t})
  endif()
endforeach()
