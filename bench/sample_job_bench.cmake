# The host's sources but its main, and what they link; the driver modules and the sample model are built first.
target_sources(${n} PRIVATE ${PROJECT_SOURCE_DIR}/host/install.cpp ${PROJECT_SOURCE_DIR}/host/job.cpp
  ${PROJECT_SOURCE_DIR}/host/options.cpp ${PROJECT_SOURCE_DIR}/host/store_fault.cpp
  ${PROJECT_SOURCE_DIR}/host/wide_text.cpp)
foreach(l IN ITEMS scriptps_convert jobdump_reader joboutput_ui settings_ui)
  if(TARGET ${l})
    target_link_libraries(${n} PRIVATE ${l})
  endif()
endforeach()
target_compile_definitions(${n} PRIVATE MIREL_DEFAULT_DRIVER_DIR="${MIREL_DRIVER_DIR}" MIREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
foreach(t IN ITEMS mirelrd mireldm mirelpu sample_model sample_model_strings sample_config mirelres)
  if(TARGET ${t})
    add_dependencies(${n} ${t})
  endif()
endforeach()
