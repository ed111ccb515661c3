# Stand-in one-bit coder libraries for render_tests, built from cmp_standins/ into one folder whose path the
# tests receive as CMP_STANDIN_DIR: one whose coding is smaller, one whose coding is larger, one without
# qvcmp_GetBitmap. Included from tests/render/CMakeLists.txt after render_tests is made.
set(cmp_standin_dir ${CMAKE_CURRENT_BINARY_DIR}/cmp_standins)
foreach(kind IN ITEMS smaller larger partial)
  add_library(cmp_standin_${kind} SHARED ${CMAKE_CURRENT_LIST_DIR}/cmp_standins/cmp_standin.cpp)
  set_target_properties(cmp_standin_${kind} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${cmp_standin_dir})
  add_dependencies(render_tests cmp_standin_${kind})
endforeach()
target_compile_definitions(cmp_standin_larger PRIVATE CMP_STANDIN_LARGER=1)
target_compile_definitions(cmp_standin_partial PRIVATE CMP_STANDIN_PARTIAL=1)
target_compile_definitions(render_tests PRIVATE CMP_STANDIN_DIR="${cmp_standin_dir}/")
