// A stand-in of the data-access library for the renderer's binding: its get answers what the test sets; the
// build without STANDIN_WITH_SET lacks the set entry, as an incomplete library would.
#include <cstdint>
#include <cstring>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

uint16_t g_type = 6;
int32_t g_size = 2;
uint64_t g_offset = 0;
uint16_t g_area = 0;

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT void standin_SetAnswer(uint16_t type, int32_t size, uint64_t offset, uint16_t area)
{
  g_type = type;
  g_size = size;
  g_offset = offset;
  g_area = area;
}

STANDIN_EXPORT uint16_t dma_GetValue(uint16_t, void*, void*, uint16_t* type, int32_t* size, void* value,
                                     uint16_t* area)
{
  *type = g_type;
  *size = g_size;
  std::memcpy(value, &g_offset, sizeof g_offset);
  *area = g_area;
  return 0;
}

#if defined(STANDIN_WITH_SET)
STANDIN_EXPORT uint16_t dma_SetValue(uint16_t, void*, void*, uint16_t, int32_t, const void*) { return 0; }
#endif
