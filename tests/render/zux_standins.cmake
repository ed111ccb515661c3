# Stand-in image-enhancement libraries for render_tests, built from zux_standin/ into one folder whose path the
# tests receive as ZUX_STANDIN_DIR: a complete one and one without ZUX_ColorConvert32. Included from
# tests/render/CMakeLists.txt after render_tests is made.
set(zux_standin_dir ${CMAKE_CURRENT_BINARY_DIR}/zux_standins)
foreach(kind IN ITEMS complete partial)
  add_library(zux_standin_${kind} SHARED ${CMAKE_CURRENT_LIST_DIR}/zux_standin/zux_standin.cpp)
  set_target_properties(zux_standin_${kind} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${zux_standin_dir})
  add_dependencies(render_tests zux_standin_${kind})
endforeach()
target_compile_definitions(zux_standin_partial PRIVATE ZUX_STANDIN_PARTIAL=1)
target_compile_definitions(render_tests PRIVATE ZUX_STANDIN_DIR="${zux_standin_dir}/")
