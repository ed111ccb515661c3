// The sample print of a fax cover sheet, started from the cover-sheet dialog.
#pragma once

#include "ui/core/page_tables.h"

LONG_PTR fax_SamplePrintProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
