// Helpers of the renderer tests: byte sinks for the encoders, a byte comparison that names the first
// difference, and a run of the job dump over bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "render/draw/pdl_writer.h"

namespace rendertest {

using Bytes = std::vector<BYTE>;

// Collects what the encoders write; refuses every write once `limit` bytes would be passed.
struct VectorSink {
  Bytes bytes;
  size_t limit = static_cast<size_t>(-1);
  PdlWriter writer{&VectorSink::Write, this};

  static int Write(void* self, DWORD length, const BYTE* data) {
    auto* sink = static_cast<VectorSink*>(self);
    if (sink->bytes.size() + length > sink->limit) return -1;
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    return static_cast<int>(length);
  }
};

inline Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

inline std::string HexAround(const Bytes& b, size_t at) {
  std::string out;
  char text[4];
  for (size_t k = at; k < b.size() && k < at + 8; ++k) {
    std::snprintf(text, sizeof text, "%02X ", b[k]);
    out += text;
  }
  return out.empty() ? "(end)" : out;
}

// "" when equal, else the first differing offset with up to 8 bytes of both sides from there.
inline std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  if (i == actual.size() && i == expected.size()) return "";
  return "offset " + std::to_string(i) + ": actual " + HexAround(actual, i) + "/ expected " + HexAround(expected, i);
}

// The job dump's output for the bytes; `status` gets its exit status.
inline std::string RunJobDump(const Bytes& bytes, int* status = nullptr) {
  char path[] = "/tmp/mirel-jobdump-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "(no temporary file)";
  const bool written = bytes.empty() || write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::string out;
  if (written) {
    const std::string command = std::string("'") + MIREL_JOBDUMP + "' '" + path + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char chunk[4096];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
      const int rc = pclose(pipe);
      if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
  }
  unlink(path);
  return out;
}

}  // namespace rendertest
