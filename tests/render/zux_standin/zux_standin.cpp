// Stand-in of the outside image-enhancement library for the colour processor tests. Its "conversion" inverts
// every byte, so a test sees which images went through it. ZUX_STANDIN_PARTIAL lacks ZUX_ColorConvert32.
//
// Test hooks: standin_CallLog (every call with its arguments, ';'-separated), standin_Reset (clears the log and
// the failure) and standin_Fail (the call, by name without "ZUX_", that answers `result` from now on).
#include <cstdint>
#include <cstdio>
#include <string>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

constexpr std::uint32_t kHandle = 0x5A;

std::string g_log;
std::string g_fail;
int g_failResult = 0;

int Answer(const char* name) { return g_fail == name ? g_failResult : 0; }

void Log(const char* format, long a = 0, long b = 0, long c = 0)
{
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c);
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
}
STANDIN_EXPORT void standin_Fail(const char* name, int result)
{
  g_fail = name;
  g_failResult = result;
}

STANDIN_EXPORT std::uint32_t ZUX_LoadZUX32(const char16_t* dataPath)
{
  Log("Load(%ld)", dataPath != nullptr && dataPath[0] != 0 ? 1 : 0);
  return Answer("LoadZUX32") != 0 ? 0 : kHandle;
}
STANDIN_EXPORT int ZUX_FreeZUX32(std::uint32_t handle)
{
  Log("Free(%ld)", static_cast<long>(handle));
  return 0;
}
STANDIN_EXPORT int ZUX_CreateParam_Begin32(std::uint32_t handle, int value)
{
  Log("Begin(%ld,%ld)", static_cast<long>(handle), value);
  return Answer("CreateParam_Begin32");
}
STANDIN_EXPORT int ZUX_CreateParam32(std::uint32_t handle, const std::uint8_t* pixels, std::int32_t width,
                                     std::int32_t height)
{
  Log("Param(%ld,%ldx%ld)", static_cast<long>(handle), width, height);
  (void)pixels;
  return Answer("CreateParam32");
}
STANDIN_EXPORT int ZUX_CreateParam_End32(std::uint32_t handle)
{
  Log("End(%ld)", static_cast<long>(handle));
  return Answer("CreateParam_End32");
}
STANDIN_EXPORT int ZUX_DeleteParam32(std::uint32_t handle)
{
  Log("Delete(%ld)", static_cast<long>(handle));
  return 0;
}
#ifndef ZUX_STANDIN_PARTIAL
STANDIN_EXPORT int ZUX_ColorConvert32(std::uint32_t handle, const std::uint8_t* pixels, std::uint8_t* out,
                                      std::int32_t width, std::int32_t height)
{
  Log("Convert(%ld,%ldx%ld)", static_cast<long>(handle), width, height);
  const int r = Answer("ColorConvert32");
  if (r == 0) {
    for (long i = 0; i < 3L * width * height; ++i) out[i] = static_cast<std::uint8_t>(255 - pixels[i]);
  }
  return r;
}
#endif
