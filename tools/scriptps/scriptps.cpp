// scriptps: converts the host's drawing script into an equivalent PostScript program, for measuring a
// PostScript interpreter on the same document.
//
// Usage: scriptps [--paper W,H] [--fontmap FILE] <script> <program.ps>
// --paper gives the page size in points (612,792, US Letter, when not given); --fontmap writes the font map
// lines ("/Name (file) ;") through which the interpreter finds the TrueType files the script's faces resolve
// to. Exit status 0 when converted, 1 when the script cannot be converted (the line and the reason on stderr),
// 2 for a usage or file error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/scriptps/script_ps.h"

namespace {

int Usage()
{
  std::fprintf(stderr, "usage: scriptps [--paper W,H] [--fontmap FILE] <script> <program.ps>\n");
  return 2;
}

bool Paper(const std::string& text, ScriptPsOptions& options)
{
  constexpr double kMaxSide = 14400;  // points: 200 inches
  char* end = nullptr;
  const double w = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != ',') return false;
  const char* rest = end + 1;
  const double h = std::strtod(rest, &end);
  if (end == rest || *end != '\0' || !(w > 0 && w <= kMaxSide && h > 0 && h <= kMaxSide)) return false;
  options.pageWidth = w;
  options.pageHeight = h;
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

// fontconfig keeps a few bytes of its parsed configuration for the life of the process: a sanitized build's
// leak checker is told so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
  ScriptPsOptions options;
  std::string fontMap, script, program;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--paper" && i + 1 < argc) {
      if (!Paper(argv[++i], options)) return Usage();
    } else if (arg == "--fontmap" && i + 1 < argc) {
      fontMap = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
      script = arg;
    } else if (!arg.empty() && arg[0] != '-' && program.empty()) {
      program = arg;
    } else {
      return Usage();
    }
  }
  if (program.empty()) return Usage();
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scriptps: cannot read %s\n", script.c_str());
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ScriptPsResult result;
  if (!sps_ConvertScript(text, options, result)) {
    std::fprintf(stderr, "scriptps: %s: %s\n", script.c_str(), result.error.c_str());
    return 1;
  }
  for (const std::string& left : result.omitted) std::fprintf(stderr, "scriptps: %s: %s\n", script.c_str(), left.c_str());
  if (!WriteFile(program, result.program) || (!fontMap.empty() && !WriteFile(fontMap, sps_FontMap(result.fonts)))) {
    std::fprintf(stderr, "scriptps: cannot write the program or its font map\n");
    return 2;
  }
  std::fprintf(stderr, "scriptps: %d pages, %zu bytes\n", result.pages, result.program.size());
  return 0;
}
