// For targets that draw text: fontconfig keeps a few bytes of its parsed configuration out of reach for the life
// of the process (fonts are matched through it); the leak checker is told so, and still watches every other
// library. Included by one source of a target.
#pragma once

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}
