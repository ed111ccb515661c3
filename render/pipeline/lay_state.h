// The job's layout state: printable area, cells and sides of the imposition in force.
#pragma once

#include "win/types.h"

constexpr DWORD kLayoutStateSize = 180;

// Placeholder until the page store and imposition land: the record has its full size.
struct LayoutState {
  BYTE bytes[kLayoutStateSize];
};
static_assert(sizeof(LayoutState) == kLayoutStateSize);
