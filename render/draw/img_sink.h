// Where the image coders put what they code: a writer callback, a caller buffer, or a temporary store.
#pragma once

#include "win/types.h"

// Takes `length` coded bytes that belong at `offset` of the coded stream; the coders write in order from
// offset 0. Answers the bytes taken; any other answer is a failed write.
using ImageWriteFn = LONG (*)(void* context, DWORD offset, const BYTE* bytes, DWORD length);
// Copies `length` bytes from `offset` of what was written into `bytes`; answers the bytes read.
using ImageReadFn = LONG (*)(void* context, DWORD offset, BYTE* bytes, DWORD length);
// Makes sure the store exists and can be written from offset 0 again; 0 ok, -1 failure.
using ImagePrepareFn = LONG (*)(void* context);

struct ImageSink {
  ImageWriteFn write;
  void* context;
};

struct JpegMemory;

// Overflow storage of the compressors: the document's temporary file, reused from offset 0 by every image.
struct ImageTempStore {
  void* context;
  ImagePrepareFn prepare;
  ImageWriteFn write;
  ImageReadFn read;
  JpegMemory* jpegMemory;  // where the JPEG coder keeps its coefficients between pictures, or null
};

// One caller buffer as a sink: a write that would pass the capacity takes nothing and fails.
struct ImageMemorySink {
  BYTE* buffer;
  DWORD capacity;
  DWORD length;  // highest offset written
};

// The write function of an ImageMemorySink (the context); also usable as ImageTempStore::write.
LONG img_MemorySinkWrite(void* context, DWORD offset, const BYTE* bytes, DWORD length);
// The read function of an ImageMemorySink: only what was written can be read.
LONG img_MemorySinkRead(void* context, DWORD offset, BYTE* bytes, DWORD length);
// A sink that writes into `memory`, which must outlive it.
ImageSink img_MemorySink(ImageMemorySink* memory);
