# The driver's shared libraries. Each takes the components of its subsystems in its build variant and
# exports exactly the names in its export list.

if(MIREL_BUILD32)
  # The inner 32-bit build makes only the data-access library, under its 32-bit name.
  mirel_deliverable(mireldm32 VARIANT dm COMPONENTS dataaccess settings
    EXPORTS ${PROJECT_SOURCE_DIR}/dataaccess/mireldm.exports)
  if(COMMAND mirel_module_resources)
    mirel_module_resources(mireldm32 SOURCE ${PROJECT_SOURCE_DIR}/dataaccess/module_strings.rcs)
  endif()
  return()
endif()

set(MIREL_UI_COMPONENTS ui_core ui_pages settings joboutput)
mirel_deliverable(mirelfu VARIANT ui_fax COMPONENTS ${MIREL_UI_COMPONENTS} ui_fax
  EXPORTS ${PROJECT_SOURCE_DIR}/ui/core/mirelui.exports ENTRY mirel_UiDllEntry)
mirel_deliverable(mirelpu VARIANT ui_print COMPONENTS ${MIREL_UI_COMPONENTS} ui_print
  EXPORTS ${PROJECT_SOURCE_DIR}/ui/core/mirelui.exports ENTRY mirel_UiDllEntry)
# Every symbol of the renderer must resolve at link time, so that it loads by name.
mirel_deliverable(mirelrd VARIANT render COMPONENTS render_pipeline render_draw settings joboutput
  EXPORTS ${PROJECT_SOURCE_DIR}/render/pipeline/mirelrd.exports ENTRY mirel_RenderDllEntry)
mirel_deliverable(mireldm VARIANT dm COMPONENTS dataaccess settings
  EXPORTS ${PROJECT_SOURCE_DIR}/dataaccess/mireldm.exports)

# The deliverables' own strings (string 32767: the resource file's name; the renderer's 32766: the
# data-access library's file name).
if(COMMAND mirel_module_resources)
  mirel_module_resources(mirelfu SOURCE ${PROJECT_SOURCE_DIR}/ui/core/module_strings.rcs)
  mirel_module_resources(mirelpu SOURCE ${PROJECT_SOURCE_DIR}/ui/core/module_strings.rcs)
  mirel_module_resources(mirelrd SOURCE ${PROJECT_SOURCE_DIR}/render/pipeline/module_strings.rcs)
  mirel_module_resources(mireldm SOURCE ${PROJECT_SOURCE_DIR}/dataaccess/module_strings.rcs)
endif()
