# The stand-in of the address-book library, under the file name the sample model gives (MIRELAB, with the ".so"
# twin of its ".dll" name) in a folder of its own, and one without its export (noexport/); the tests copy it into their driver folder. ui_fax_tests
# receives the folder as ADDRESS_BOOK_STANDIN_DIR. Included from tests/ui_fax/CMakeLists.txt.
set(address_book_standin_dir ${CMAKE_CURRENT_BINARY_DIR}/address_book_standin)
foreach(kind IN ITEMS complete noexport)
  add_library(address_book_standin_${kind} SHARED ${CMAKE_CURRENT_LIST_DIR}/address_book_standin.cpp)
  target_include_directories(address_book_standin_${kind} PRIVATE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(address_book_standin_${kind} PRIVATE dl)
  add_dependencies(ui_fax_tests address_book_standin_${kind})
endforeach()
set_target_properties(address_book_standin_complete PROPERTIES PREFIX "" OUTPUT_NAME MIRELAB NO_SONAME ON
  LIBRARY_OUTPUT_DIRECTORY ${address_book_standin_dir})
set_target_properties(address_book_standin_noexport PROPERTIES PREFIX "" OUTPUT_NAME MIRELAB NO_SONAME ON
  LIBRARY_OUTPUT_DIRECTORY ${address_book_standin_dir}/noexport)
target_compile_definitions(address_book_standin_noexport PRIVATE ADDRESS_BOOK_STANDIN_NO_EXPORT=1)
target_compile_definitions(ui_fax_tests PRIVATE ADDRESS_BOOK_STANDIN_DIR="${address_book_standin_dir}/")
