// The dial-list mode of a sheet by which the print-only pages choose among their three variants.
#pragma once

#include "win/types.h"

struct SheetState;

constexpr DWORD PUI_CAP_DIAL_LIST = 27;
constexpr DWORD PUI_CAP_DIAL_LIST_SECOND = 38;

// *mode = 0 without model capability bit 27, else 1, plus 1 with capability bit 38. 1; 0 for null arguments.
int pui_GetDialListMode(const SheetState* state, int* mode);
