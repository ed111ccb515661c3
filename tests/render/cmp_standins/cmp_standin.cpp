// Stand-ins of the outside one-bit coder library for the binding tests. The coding is a plain one: a mode
// byte, then (count, byte) pairs over the image's bytes (CMP_STANDIN_LARGER: the mode byte, the bytes as they
// are and 15 bytes more, so always larger than the image). CMP_STANDIN_PARTIAL lacks qvcmp_GetBitmap.
//
// Test hooks: standin_CallLog (every call with its arguments, ';'-separated), standin_Reset (clears the log
// and the failure) and standin_Fail (the call, by name without "qvcmp_", that answers failure from now on).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

struct Compressor {
  std::uint32_t mode = 0, width = 0, height = 0, rowBytes = 0;
  bool started = false;
  bool coded = false;
  std::vector<std::uint8_t> bytes;
};

Compressor g_compressor;
std::string g_log;
std::string g_fail;

bool Fails(const char* name) { return g_fail == name; }

void Log(const char* format, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0)
{
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  g_log += line;
  g_log += ';';
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT const char* standin_CallLog() { return g_log.c_str(); }

STANDIN_EXPORT void standin_Reset()
{
  g_log.clear();
  g_fail.clear();
  g_compressor = Compressor{};
}

STANDIN_EXPORT void standin_Fail(const char* name) { g_fail = name != nullptr ? name : ""; }

STANDIN_EXPORT void* qvcmp_LoadCompress()
{
  Log("load");
  return Fails("LoadCompress") ? nullptr : &g_compressor;
}

STANDIN_EXPORT int qvcmp_InitBitmap(void* handle, std::uint32_t mode, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t rowBytes)
{
  Log("init %u %u %u %u", mode, width, height, rowBytes);
  if (Fails("InitBitmap") || handle != &g_compressor || g_compressor.started || (mode != 1 && mode != 2)) return 1;
  g_compressor = Compressor{mode, width, height, rowBytes, true, false, {}};
  return 0;
}

STANDIN_EXPORT int qvcmp_CompressBitmap(void* handle, const std::uint8_t* data, std::uint32_t height,
                                        std::uint32_t* size)
{
  Log("compress %u", height);
  Compressor& c = g_compressor;
  if (Fails("CompressBitmap") || handle != &c || !c.started || c.coded || height != c.height || size == nullptr) {
    return 1;
  }
  const std::size_t n = static_cast<std::size_t>(c.rowBytes) * height;
  c.bytes.assign(1, static_cast<std::uint8_t>(c.mode));
#if defined(CMP_STANDIN_LARGER)
  c.bytes.insert(c.bytes.end(), data, data + n);
  c.bytes.insert(c.bytes.end(), 15, 0xEE);
#else
  for (std::size_t i = 0; i < n;) {
    std::size_t run = 1;
    while (i + run < n && run < 255 && data[i + run] == data[i]) ++run;
    c.bytes.push_back(static_cast<std::uint8_t>(run));
    c.bytes.push_back(data[i]);
    i += run;
  }
#endif
  c.coded = true;
  *size = static_cast<std::uint32_t>(c.bytes.size());
  return 0;
}

#if !defined(CMP_STANDIN_PARTIAL)
STANDIN_EXPORT int qvcmp_GetBitmap(void* handle, std::uint8_t* data)
{
  Log("get");
  if (handle != &g_compressor || !g_compressor.coded || data == nullptr) return 1;
  // A failing copy stops half-way, as a library running out of something might.
  const std::size_t n = g_compressor.bytes.size();
  std::memcpy(data, g_compressor.bytes.data(), Fails("GetBitmap") ? n / 2 : n);
  return Fails("GetBitmap") ? 1 : 0;
}
#endif

STANDIN_EXPORT int qvcmp_FinishBitmap(void* handle)
{
  Log("finish");
  if (handle != &g_compressor || !g_compressor.started) return 1;
  g_compressor = Compressor{};
  return Fails("FinishBitmap") ? 1 : 0;
}

STANDIN_EXPORT int qvcmp_FreeCompress(void* handle)
{
  Log("free");
  if (handle != &g_compressor) return 1;
  return Fails("FreeCompress") ? 9 : 0;
}
