// The caller-buffer sink of the image coders.
#include "render/draw/img_sink.h"

#include <cstring>

// Copies coded bytes into and out of one caller-owned buffer, with the sink's length as the
// high-water mark that writes raise and reads may not pass.
LONG img_MemorySinkWrite(void* context, DWORD offset, const BYTE* bytes, DWORD length)
{
  auto* memory = static_cast<ImageMemorySink*>(context);
  // Subtracting after the offset test avoids a sum that could wrap: with capacity 100 and offset
  // 90, 10 bytes remain, so length 11 fails before anything is copied.
  if (memory == nullptr || (bytes == nullptr && length != 0) || offset > memory->capacity ||
      length > memory->capacity - offset || length > 0x7FFFFFFFu) {
    return -1;
  }
  if (length != 0) {
    std::memcpy(memory->buffer + offset, bytes, length);
  }
  // Rewriting earlier bytes leaves the mark where it was.
  if (offset + length > memory->length) {
    memory->length = offset + length;
  }
  return static_cast<LONG>(length);
}

LONG img_MemorySinkRead(void* context, DWORD offset, BYTE* bytes, DWORD length)
{
  const auto* memory = static_cast<const ImageMemorySink*>(context);
  if (memory == nullptr || (bytes == nullptr && length != 0) || offset > memory->length ||
      length > memory->length - offset || length > 0x7FFFFFFFu) {
    return -1;
  }
  if (length != 0) {
    std::memcpy(bytes, memory->buffer + offset, length);
  }
  return static_cast<LONG>(length);
}

ImageSink img_MemorySink(ImageMemorySink* memory) { return ImageSink{img_MemorySinkWrite, memory}; }
