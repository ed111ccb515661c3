target_link_libraries(${n} PRIVATE settings_ui)
