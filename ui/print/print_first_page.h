// The print build's first document page: paper, zoom, copies, layout, duplex, colour mode, the favourites, the
// job type with its details button and the button to the details dialog; the job type's required fields are
// checked when the page is left.
#pragma once

#include "ui/core/page_engine.h"
#include "win/types.h"

constexpr LONG PRINT_FIRST_CONTROL_COPIES = 1011;
constexpr LONG PRINT_FIRST_CONTROL_JOB_TYPE = 1699;
constexpr LONG PRINT_FIRST_CONTROL_JOB_DETAILS = 3833;
constexpr LONG PRINT_FIRST_CONTROL_DETAILS = 1352;
constexpr DWORD PRINT_FIRST_CAP_OPEN_DETAILS = 0x10000000;  // a new job type opens its details at once
constexpr DWORD PRINT_FIRST_CAP_CHECK_ON_LEAVE = 0xFFFF002E;  // the job type's fields are checked on leaving
constexpr DWORD PRINT_FIRST_CAP_LONG_PASSCODES = 0x40000000;
constexpr LONG PRINT_FIRST_JOB_TYPES = 5;  // 0 (none) to 4

// Edit 1011: at each activation its length limit follows the number of digits of the copies maximum.
LONG_PTR dlg_CopiesEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData);
// Button 3833: opens the details dialog of the current job type; with PRINT_FIRST_CAP_OPEN_DETAILS a new job
// type opens it by itself, with PRINT_FIRST_CAP_CHECK_ON_LEAVE the page is not left while a required field of
// the job type is empty.
LONG_PTR dlg_JobDetailsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// The job type's required fields: 1 when a message was shown (something is missing), else 0.
int pui_CheckJobTypeFields(ItemContext* context);
// The number of decimal digits of a positive maximum (at least 1).
DWORD pui_DigitCount(LONG maximum);
// The sub-item of button 3833 for a job type (0-4); null for any other value.
const PageItemRecord* pui_JobDetailsItemFor(LONG jobType);
