target_link_libraries(${n} PRIVATE render_draw_render)
