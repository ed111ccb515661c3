// A command context over a byte sink for the command-layer tests, and the operators it wrote as dump lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/draw/cmd_context.h"
#include "tests/render/pdl_test_support.h"
#include "tools/jobdump/job_reader.h"

namespace rendertest {

inline constexpr DWORD kPdl200 = 0x01020000;
inline constexpr DWORD kPdl180 = 0x01010800;

struct ContextDeleter {
  void operator()(CommandContext* ctx) const { pdl_FreeCommandContext(ctx); }
};

// The dump of what the sink holds, one operator (or data item) a line without its offset; the sink is emptied.
inline std::vector<std::string> TakeLines(VectorSink& sink) {
  std::string text;
  // What one command writes is a piece of a page on which a paint mode is set: the reader is given the piece
  // behind an AK, whose line is left out, so that a piece that paints reads as the page would.
  std::vector<unsigned char> bytes = {0x41, 0x4B, 0x01};
  bytes.insert(bytes.end(), sink.bytes.begin(), sink.bytes.end());
  const int status = jobdump_DumpStream(bytes, text);
  sink.bytes.clear();
  std::vector<std::string> lines;
  size_t at = text.find('\n') + 1;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    lines.push_back(line.size() > 9 ? line.substr(9) : line);
    at = end + 1;
  }
  if (status != 0) lines.push_back("(malformed stream)");
  return lines;
}

struct CommandFixture {
  VectorSink sink;
  std::unique_ptr<CommandContext, ContextDeleter> ctx;

  explicit CommandFixture(DWORD pdlVersion = kPdl200, DWORD glyphMemory = 4096, BOOL noGlyphMemory = FALSE) {
    const CommandContextSettings settings{pdlVersion, noGlyphMemory};
    ctx.reset(pdl_CreateCommandContext(&sink.writer, glyphMemory, &settings));
  }
  CommandContext* get() const { return ctx.get(); }

  // The dump of what was written since the last call, one operator (or data item) a line without its offset.
  std::vector<std::string> Take() { return TakeLines(sink); }
};

using Lines = std::vector<std::string>;

}  // namespace rendertest
