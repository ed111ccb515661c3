// The growable array of fixed-size elements in zero-filled global memory.
#include <cstring>

#include "render/pipeline/work_file.h"
#include "win/windows.h"

namespace {

// Bytes of count elements; 0 when the product does not fit.
SIZE_T BlockBytes(DWORD count, DWORD elementSize) {
  // The product is formed in 64 bits so that it cannot wrap: 65536 elements of 65536 bytes make
  // 4294967296, which is refused instead of turning into a tiny block.
  const ULONGLONG bytes = static_cast<ULONGLONG>(count) * elementSize;
  return bytes > static_cast<ULONGLONG>(UINT32_MAX) ? 0 : static_cast<SIZE_T>(bytes);
}

// The capacity is the only limit on an index. No count of used elements is kept, so an element
// never written reads as zeros.
bool Holds(const GrowArray* array, DWORD index) {
  return array != nullptr && array->elements != nullptr && index < array->capacity;
}

}  // namespace

void out_InitArray(GrowArray* array) {
  if (array != nullptr) *array = GrowArray{};
}

int out_CreateArray(GrowArray* array, DWORD elementSize, DWORD capacity) {
  if (array == nullptr) return -1;
  *array = GrowArray{};
  // The array has just been reset without freeing anything, so one that still owns a block must go
  // through out_FreeArray before it is created again.
  const SIZE_T bytes = BlockBytes(capacity, elementSize);
  if (elementSize == 0 || capacity == 0 || bytes == 0) return -1;
  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
  if (block == nullptr) return -1;
  array->capacity = capacity;
  array->elementSize = elementSize;
  // Growth is linear by the first capacity: 100 elements become 200, then 300.
  array->growthStep = capacity;
  array->elements = block;
  return 0;
}

int out_GrowArray(GrowArray* array) {
  if (array == nullptr || array->elements == nullptr) return -1;
  const ULONGLONG capacity = static_cast<ULONGLONG>(array->capacity) + array->growthStep;
  if (capacity > UINT32_MAX) return -1;
  const SIZE_T bytes = BlockBytes(static_cast<DWORD>(capacity), array->elementSize);
  if (bytes == 0) return -1;
  // The old block is released only after the new one is filled, so a failed growth leaves the
  // array as it was. GPTR zeroes the added elements. Pointers taken from the old block are dead
  // after success.
  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
  if (block == nullptr) return -1;
  std::memcpy(block, array->elements, static_cast<SIZE_T>(array->capacity) * array->elementSize);
  GlobalFree(array->elements);
  array->elements = block;
  array->capacity = static_cast<DWORD>(capacity);
  return 0;
}

DWORD out_ArrayCapacity(const GrowArray* array) { return array != nullptr ? array->capacity : 0; }

DWORD out_ArrayElementSize(const GrowArray* array) { return array != nullptr ? array->elementSize : 0; }

int out_PutArrayElement(GrowArray* array, DWORD index, const void* element) {
  if (!Holds(array, index) || element == nullptr) return -1;
  // Exactly elementSize bytes are copied, whatever the caller's element really is. The index is
  // widened before the multiplication.
  std::memcpy(array->elements + static_cast<SIZE_T>(index) * array->elementSize, element, array->elementSize);
  return 0;
}

int out_GetArrayElement(const GrowArray* array, DWORD index, void* element) {
  if (!Holds(array, index) || element == nullptr) return -1;
  std::memcpy(element, array->elements + static_cast<SIZE_T>(index) * array->elementSize, array->elementSize);
  return 0;
}

int out_ClearArrayElement(GrowArray* array, DWORD index) {
  if (!Holds(array, index)) return -1;
  std::memset(array->elements + static_cast<SIZE_T>(index) * array->elementSize, 0, array->elementSize);
  return 0;
}

void out_FreeArray(GrowArray* array) {
  if (array == nullptr) return;
  // The reset that follows the release makes a second call find no block.
  if (array->elements != nullptr) GlobalFree(array->elements);
  *array = GrowArray{};
}
