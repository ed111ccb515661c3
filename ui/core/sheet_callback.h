// The property-sheet callback of the document, device and fax-send sheets and the work of their results.
#pragma once

#include "win/types.h"

struct DriverContext;

// Adds the model's papers the spooler has no form for as printer forms. 1, or 0 when one AddFormW failed (the
// others are still added).
int ui_AddDriverForms(HANDLE printer, DriverContext* context);
