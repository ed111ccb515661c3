# Stand-in image plug-ins for the tests, built from plugin_standin/ into one folder whose path the tests receive
# as PLUGIN_STANDIN_DIR: a complete one (callHB reads the page and writes a lossless image of it) and one without
# callHB. They read the page with jobdump's reader and code with the renderer's lossless coder, compiled in.
# Included from tests/render/CMakeLists.txt after render_tests is made.
set(plugin_standin_dir ${CMAKE_CURRENT_BINARY_DIR}/plugin_standins)
foreach(kind IN ITEMS complete noexport)
  add_library(plugin_standin_${kind} SHARED ${CMAKE_CURRENT_LIST_DIR}/plugin_standin/plugin_standin.cpp
    ${PROJECT_SOURCE_DIR}/tools/jobdump/job_reader.cpp ${PROJECT_SOURCE_DIR}/render/draw/img_lossless_coder.cpp)
  target_include_directories(plugin_standin_${kind} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(plugin_standin_${kind} PRIVATE platform)
  set_target_properties(plugin_standin_${kind} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${plugin_standin_dir})
  add_dependencies(render_tests plugin_standin_${kind})
endforeach()
target_compile_definitions(plugin_standin_noexport PRIVATE PLUGIN_STANDIN_NO_EXPORT=1)
target_compile_definitions(render_tests PRIVATE PLUGIN_STANDIN_DIR="${plugin_standin_dir}/")
