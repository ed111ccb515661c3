target_link_libraries(${n} PRIVATE ${bench_render_libs})
