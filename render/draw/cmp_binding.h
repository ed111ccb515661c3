// The outside one-bit coder library: its binding for a job, its six calls, and the image compression through it.
#pragma once

#include <cstddef>

#include "win/types.h"

// The library's entry points. Every argument is 32-bit besides the handle and the data; 0 means success.
using QvcmpLoadCompressFn = void* (*)();
using QvcmpInitBitmapFn = int (*)(void* compressor, DWORD mode, DWORD width, DWORD height, DWORD rowBytes);
using QvcmpCompressBitmapFn = int (*)(void* compressor, const BYTE* data, DWORD height, DWORD* compressedSize);
// Copies the compressed bytes of the current bitmap over `data`.
using QvcmpGetBitmapFn = int (*)(void* compressor, BYTE* data);
using QvcmpFinishBitmapFn = int (*)(void* compressor);
using QvcmpFreeCompressFn = int (*)(void* compressor);

// One loaded library with its compressor; one per job, serving its glyphs and images one bitmap at a time.
struct CompressionBinding {
  HMODULE library;
  void* compressor;  // what qvcmp_LoadCompress answered (never null in a binding)
  QvcmpLoadCompressFn loadCompress;
  QvcmpInitBitmapFn initBitmap;
  QvcmpCompressBitmapFn compressBitmap;
  QvcmpGetBitmapFn getBitmap;
  QvcmpFinishBitmapFn finishBitmap;
  QvcmpFreeCompressFn freeCompress;
};
#if defined(__LP64__) || defined(_WIN64)
static_assert(sizeof(CompressionBinding) == 64);
static_assert(offsetof(CompressionBinding, compressor) == 8 && offsetof(CompressionBinding, loadCompress) == 16 &&
              offsetof(CompressionBinding, initBitmap) == 24 && offsetof(CompressionBinding, compressBitmap) == 32 &&
              offsetof(CompressionBinding, getBitmap) == 40 && offsetof(CompressionBinding, finishBitmap) == 48 &&
              offsetof(CompressionBinding, freeCompress) == 56);
#endif

// Packed PDL versions (0x01MMmmrr) from which a job binds the library for glyphs, and for images too.
constexpr DWORD kPdlVersionGlyphCoder = 0x01010801;  // 1.8.1
constexpr DWORD kPdlVersionImageCoder = 0x01010901;  // 1.9.1

// Coder modes of the two compression ids.
constexpr DWORD kOutsideMode1 = 1;  // id 7
constexpr DWORD kOutsideMode2 = 2;  // id 6

// Loads the library at `path`, binds all six entry points and makes its compressor. Null for a null path, a
// library that does not load, a missing entry point or no compressor (the library is unloaded again).
[[nodiscard]] CompressionBinding* cmp_LoadCompressionLibrary(LPCWSTR path);
// Frees the compressor, unloads the library and frees the binding. What qvcmp_FreeCompress answered; 1 for null.
int cmp_UnloadCompressionLibrary(CompressionBinding* binding);

// `folder` (ending with a separator, else '\' is put between) joined with `name` into `path` (capacity in
// characters, with the terminator). The name must be a bare file name: not empty, no '\', '/' or ':', no
// control character, not "." or "..". 1, or 0 with `path` empty when the name is refused or does not fit.
int cmp_MakeLibraryPath(LPCWSTR folder, LPCWSTR name, LPWSTR path, DWORD capacity);
// The library `name` (a bare file name from the model database) of `folder`, or of the driver folder when
// `folder` is null. Null when the name is refused or the library cannot be bound.
[[nodiscard]] CompressionBinding* cmp_LoadCompressionLibraryNamed(LPCWSTR folder, LPCWSTR name);

// The job's two slots: from PDL 1.8.1 on, outside plug-in mode, the library `name` of `folder` (null: the
// driver folder) is bound for glyphs, and from 1.9.1 on the same binding serves images. Both slots are
// required and always set (null where nothing is bound, also when the library cannot be bound). Answers the
// glyph slot.
CompressionBinding* cmp_BindJobCompression(DWORD pdlVersion, BOOL pluginMode, LPCWSTR folder, LPCWSTR name,
                                           CompressionBinding** glyphs, CompressionBinding** images);
// Unloads the job's binding once and clears both slots. What cmp_UnloadCompressionLibrary answered (1 when
// nothing was bound).
int cmp_UnbindJobCompression(CompressionBinding** glyphs, CompressionBinding** images);

// The four per-bitmap calls with the binding's compressor. Each answers 1 without a binding, else what the
// library answered.
int cmp_InitBitmap(const CompressionBinding* binding, DWORD mode, DWORD width, DWORD height, DWORD rowBytes);
int cmp_CompressBitmap(const CompressionBinding* binding, const BYTE* data, DWORD height, DWORD* compressedSize);
int cmp_GetBitmap(const CompressionBinding* binding, BYTE* data);
int cmp_FinishBitmap(const CompressionBinding* binding);

// Codes a one-bit image (rows of (width + 7) / 8 bytes) with mode 1 (id 7) or 2 (id 6) in place: 0 with the
// length and the compression byte `id` set when the coding is not larger than the raw data; 0 with nothing
// changed when it is larger (the image goes out raw); 2 when a call failed and 4 without scratch memory for
// the coding, both with the data as it was; 16 for bad arguments (no binding, another id or form, a length
// below the raw size).
[[nodiscard]] int cmp_CompressBitmapOutside(BYTE id, const CompressionBinding* binding, BYTE colourKind, BYTE bits,
                                            WORD width, WORD height, BYTE* compression, DWORD* length, BYTE* data);
