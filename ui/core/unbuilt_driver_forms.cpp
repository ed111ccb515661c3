// Placeholder of the driver's forms until the property-sheet callback is built: no form is added.
#include "ui/core/sheet_callback.h"

int ui_AddDriverForms(HANDLE, DriverContext*) { return 1; }
