// Records the escapes fill in: the application-escape area and the job identity block.
#pragma once

#include "win/types.h"

constexpr DWORD kAppEscapeAreaSize = 68;
constexpr DWORD kJobIdentitySize = 2112;

// Placeholders until the escapes land: both records have their full sizes.
struct AppEscapeArea {
  BYTE bytes[kAppEscapeAreaSize];
};
struct JobIdentityBlock {
  BYTE bytes[kJobIdentitySize];
};
static_assert(sizeof(AppEscapeArea) == kAppEscapeAreaSize && sizeof(JobIdentityBlock) == kJobIdentitySize);
