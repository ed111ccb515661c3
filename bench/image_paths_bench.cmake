find_package(JPEG REQUIRED)
target_link_libraries(${n} PRIVATE ${bench_render_libs} scriptps_convert JPEG::JPEG)
