// A writer sink that keeps every byte in memory, as the output stream's buffer takes them.
#pragma once

#include <vector>

#include "render/draw/pdl_writer.h"

struct MemorySink {
  std::vector<BYTE> bytes;
  PdlWriter writer{[](void* self, DWORD n, const BYTE* b) {
                     auto& v = static_cast<MemorySink*>(self)->bytes;
                     v.insert(v.end(), b, b + n);
                     return static_cast<int>(n);
                   },
                   this};
};
