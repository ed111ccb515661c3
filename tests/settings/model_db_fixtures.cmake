# The model database tests read the sample model from the driver folder: build it before the tests.
foreach(t IN ITEMS sample_model sample_model_strings)
  if(TARGET settings_tests AND TARGET ${t})
    add_dependencies(settings_tests ${t})
  endif()
endforeach()
