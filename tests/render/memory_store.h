// A temp store in memory for the compressor tests: the document's temporary file stand-in, whose
// preparation, writes and reads can be made to fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/draw/img_sink.h"

struct MemoryStore {
  std::vector<std::uint8_t> bytes;
  DWORD failWritesFrom = 0xFFFFFFFFu;  // a write reaching past this offset takes only what lies before it
  bool failPrepare = false;
  bool failRead = false;
  std::vector<std::pair<DWORD, DWORD>> writes;  // offset, length of every write asked for

  static LONG Prepare(void* c) { return static_cast<MemoryStore*>(c)->failPrepare ? -1 : 0; }
  static LONG Write(void* c, DWORD offset, const BYTE* b, DWORD n)
  {
    auto* s = static_cast<MemoryStore*>(c);
    s->writes.emplace_back(offset, n);
    if (static_cast<std::uint64_t>(offset) + n > s->failWritesFrom) {
      return static_cast<LONG>(s->failWritesFrom > offset ? s->failWritesFrom - offset : 0);
    }
    if (s->bytes.size() < static_cast<size_t>(offset) + n) s->bytes.resize(static_cast<size_t>(offset) + n);
    std::copy(b, b + n, s->bytes.begin() + offset);
    return static_cast<LONG>(n);
  }
  static LONG Read(void* c, DWORD offset, BYTE* b, DWORD n)
  {
    auto* s = static_cast<MemoryStore*>(c);
    if (s->failRead || static_cast<size_t>(offset) + n > s->bytes.size()) return -1;
    std::copy(s->bytes.begin() + offset, s->bytes.begin() + offset + n, b);
    return static_cast<LONG>(n);
  }
  ImageTempStore Store() { return ImageTempStore{this, Prepare, Write, Read, nullptr}; }
  ImageSink Sink() { return ImageSink{Write, this}; }
};
