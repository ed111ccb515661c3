// Stand-in of the outside image plug-in for the tests. Its callHB reads the page file, takes the page's size
// and colour from the page begin (Ec), and writes a lossless image of that size into the result file: white,
// with a band of 16 rows at the top whose pixels are the page file's bytes in order (grey; in a colour page
// all three components), so that a test can tell the image of one page from another's.
// PLUGIN_STANDIN_NO_EXPORT builds the library without callHB: the same function goes by another name.
//
// Test hooks: standin_Calls (calls so far), standin_LastCall (the three names and copies of the four blocks as
// the last call received them), standin_Reset and standin_FailCall (call n, from 1, answers 0). With the
// environment variable MIREL_PLUGIN_STANDIN_LOG each call also appends a line to that file: the three names,
// the options, status and device blocks in hexadecimal, and whether the work block was all zero, '|'-separated;
// MIREL_PLUGIN_STANDIN_FAIL=n fails call n as standin_FailCall does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/draw/img_lossless_coder.h"
#include "render/pipeline/img_plugin.h"
#include "tests/render/plugin_standin/standin_call.h"
#include "tools/jobdump/job_reader.h"
#include "win/windows.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

constexpr int kBandRows = 16;

StandinCall g_last;
int g_calls = 0;
int g_fail = 0;

// A file named in the ANSI code page, read whole; false when it cannot be.
bool ReadAnsiFile(const char* name, std::vector<unsigned char>& bytes)
{
  WCHAR wide[kPluginAnsiNameBytes] = {};
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, static_cast<int>(kPluginAnsiNameBytes)) <= 0) return false;
  HANDLE file = CreateFileW(wide, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char piece[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, piece, sizeof piece, &got, nullptr) != FALSE) && got > 0) {
    bytes.insert(bytes.end(), piece, piece + got);
  }
  CloseHandle(file);
  return ok;
}

bool WriteAnsiFile(const char* name, const std::vector<unsigned char>& bytes)
{
  WCHAR wide[kPluginAnsiNameBytes] = {};
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, static_cast<int>(kPluginAnsiNameBytes)) <= 0) return false;
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::string Hex(const void* bytes, size_t size)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

void Log(const StandinCall& call)
{
  const char* path = std::getenv("MIREL_PLUGIN_STANDIN_LOG");
  if (path == nullptr || *path == 0) return;
  bool workZero = true;
  for (BYTE b : call.work) workZero = workZero && b == 0;
  const std::string line = std::string(call.page) + "|" + call.result + "|" + call.data + "|" +
                           Hex(&call.options, sizeof call.options) + "|" + Hex(&call.status, sizeof call.status) +
                           "|" + Hex(&call.device, sizeof call.device) + "|" + (workZero ? "1" : "0") + "\n";
  if (FILE* f = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

LONG SinkWrite(void* context, DWORD offset, const BYTE* bytes, DWORD length)
{
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  if (out->size() < static_cast<size_t>(offset) + length) out->resize(static_cast<size_t>(offset) + length);
  std::memcpy(out->data() + offset, bytes, length);
  return static_cast<LONG>(length);
}

// The image of the page: its size and colour from the first Ec, the band from its bytes.
bool RenderPage(const std::vector<unsigned char>& page, std::vector<unsigned char>& coded)
{
  double width = 0, height = 0;
  int colour = 0;
  bool begun = false;
  const int status = jobdump_ReadStream(
      page,
      [&](const JobItem& item) {
        if (begun || item.kind != JobItem::kOperator || item.code != "Ec") return;
        begun = true;
        colour = static_cast<int>(item.operands.at("colour").values.at(0));
        if (item.operands.count("width") != 0) {
          width = item.operands.at("width").values.at(0);
          height = item.operands.at("height").values.at(0);
        }
      },
      nullptr);
  if (status != 0 || !begun || width < 1 || height < 1 || width > 65535 || height > 65535 || page.empty()) {
    return false;
  }
  const DWORD w = static_cast<DWORD>(width);
  const DWORD h = static_cast<DWORD>(height);
  const int bpp = colour == 2 ? 24 : 8;
  const DWORD components = bpp / 8;
  std::vector<BYTE> pixels(static_cast<size_t>(w) * h * components, 0xFF);
  size_t next = 0;
  for (DWORD y = 0; y < h && y < kBandRows; ++y) {
    for (DWORD x = 0; x < w; ++x) {
      const BYTE v = page[next++ % page.size()];
      for (DWORD c = 0; c < components; ++c) pixels[(static_cast<size_t>(y) * w + x) * components + c] = v;
    }
  }
  const ImageSink sink{SinkWrite, &coded};
  DWORD length = 0;
  if (cmp_LosslessEncodeImage(pixels.data(), w, h, w * components, bpp, sink, &length) != 0) return false;
  coded.resize(length);
  return true;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT int standin_Calls() { return g_calls; }

STANDIN_EXPORT const void* standin_LastCall() { return &g_last; }

STANDIN_EXPORT void standin_Reset()
{
  g_calls = 0;
  g_fail = 0;
  std::memset(&g_last, 0, sizeof g_last);
}

STANDIN_EXPORT void standin_FailCall(int call) { g_fail = call; }

#ifndef PLUGIN_STANDIN_NO_EXPORT
#define STANDIN_ENTRY callHB
#else
#define STANDIN_ENTRY standin_NotTheEntry
#endif

STANDIN_EXPORT int STANDIN_ENTRY(const char* pageFile, const char* resultFile, PluginOptionsBlock* options,
                          PluginStatusBlock* status, PluginDeviceBlock* device, BYTE* work, const char* dataFolder)
{
  ++g_calls;
  std::memset(&g_last, 0, sizeof g_last);
  if (pageFile != nullptr) std::snprintf(g_last.page, sizeof g_last.page, "%s", pageFile);
  if (resultFile != nullptr) std::snprintf(g_last.result, sizeof g_last.result, "%s", resultFile);
  if (dataFolder != nullptr) std::snprintf(g_last.data, sizeof g_last.data, "%s", dataFolder);
  if (options != nullptr) g_last.options = *options;
  if (status != nullptr) g_last.status = *status;
  if (device != nullptr) g_last.device = *device;
  if (work != nullptr) std::memcpy(g_last.work, work, sizeof g_last.work);
  Log(g_last);
  const char* fail = std::getenv("MIREL_PLUGIN_STANDIN_FAIL");
  if (g_calls == g_fail || (fail != nullptr && std::atoi(fail) == g_calls)) return 0;
  std::vector<unsigned char> page;
  std::vector<unsigned char> coded;
  if (pageFile == nullptr || resultFile == nullptr || !ReadAnsiFile(pageFile, page) || !RenderPage(page, coded)) {
    return 0;
  }
  return WriteAnsiFile(resultFile, coded) ? 1 : 0;
}
