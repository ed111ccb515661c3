// Binding of the outside one-bit coder library and the image compression through it.
#include "render/draw/cmp_binding.h"

#include <cstdint>
#include <cstring>

#include "render/draw/cmp_codes.h"
#include "settings/process_services.h"
#include "win/memory.h"
#include "win/module.h"

namespace {

// An export bound by name as its own function type (through the generic function type).
template <typename F>
F Entry(HMODULE library, const char* name)
{
  // A missing export comes back as null and stays null through both casts, which is what the
  // loader tests for.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Counts characters without the terminator; the text must be non-null and terminated.
size_t Length(LPCWSTR text)
{
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// A name the model database gives for a library of the driver folder: a file name and nothing else.
bool IsBareFileName(LPCWSTR name)
{
  if (name == nullptr || name[0] == 0) return false;
  // Only the exact names "." and ".." are refused here, so a name such as "..a.dll" passes. The
  // empty name is already out, so reading the next character stays inside the string.
  if ((name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0)) return false;
  for (LPCWSTR c = name; *c != 0; ++c) {
    if (*c == u'\\' || *c == u'/' || *c == u':' || *c < 0x20) return false;
  }
  return true;
}

bool OneBitPalette(BYTE colourKind, BYTE bits)
{
  return bits == 1 && (colourKind == kColourRgbPalette || colourKind == kColourGreyPalette);
}

}  // namespace

CompressionBinding* cmp_LoadCompressionLibrary(LPCWSTR path)
{
  if (path == nullptr) return nullptr;
  // GPTR fills the block with zeros, so the compressor is null until loadCompress sets it.
  auto* binding = static_cast<CompressionBinding*>(GlobalAlloc(GPTR, sizeof(CompressionBinding)));
  if (binding == nullptr) return nullptr;
  binding->library = LoadLibraryW(path);
  if (binding->library == nullptr) {
    GlobalFree(binding);
    return nullptr;
  }
  HMODULE library = binding->library;
  binding->loadCompress = Entry<QvcmpLoadCompressFn>(library, "qvcmp_LoadCompress");
  binding->initBitmap = Entry<QvcmpInitBitmapFn>(library, "qvcmp_InitBitmap");
  binding->compressBitmap = Entry<QvcmpCompressBitmapFn>(library, "qvcmp_CompressBitmap");
  binding->getBitmap = Entry<QvcmpGetBitmapFn>(library, "qvcmp_GetBitmap");
  binding->finishBitmap = Entry<QvcmpFinishBitmapFn>(library, "qvcmp_FinishBitmap");
  binding->freeCompress = Entry<QvcmpFreeCompressFn>(library, "qvcmp_FreeCompress");
  const bool bound = binding->loadCompress != nullptr && binding->initBitmap != nullptr &&
                     binding->compressBitmap != nullptr && binding->getBitmap != nullptr &&
                     binding->finishBitmap != nullptr && binding->freeCompress != nullptr;
  // The compressor is made only when all six entries are bound. Otherwise it stays null, so the
  // one test below covers both a missing entry and a library that answers no compressor.
  if (bound) binding->compressor = binding->loadCompress();
  if (binding->compressor == nullptr) {
    FreeLibrary(library);
    GlobalFree(binding);
    return nullptr;
  }
  return binding;
}

int cmp_UnloadCompressionLibrary(CompressionBinding* binding)
{
  if (binding == nullptr) return 1;
  // The compressor goes first because freeCompress is code inside the library, and the binding
  // goes last because it holds the handle and the entry.
  const int result = binding->freeCompress(binding->compressor);
  FreeLibrary(binding->library);
  GlobalFree(binding);
  return result;
}

int cmp_MakeLibraryPath(LPCWSTR folder, LPCWSTR name, LPWSTR path, DWORD capacity)
{
  if (path == nullptr || capacity == 0) return 0;
  // Emptied first, so every later refusal leaves an empty path.
  path[0] = 0;
  if (folder == nullptr || !IsBareFileName(name)) return 0;
  const size_t folderLength = Length(folder);
  const bool separated = folderLength > 0 && (folder[folderLength - 1] == u'\\' || folder[folderLength - 1] == u'/');
  const size_t separator = separated || folderLength == 0 ? 0 : 1;
  const size_t nameLength = Length(name);
  // Summed in 64 bits; `>=` keeps a place for the terminator. "C:\drv" with "a.dll" needs 6 + 1 +
  // 5 = 12 characters, so a capacity of 12 is refused and 13 is enough.
  if (static_cast<std::uint64_t>(folderLength) + separator + nameLength >= capacity) return 0;
  std::memcpy(path, folder, folderLength * sizeof(WCHAR));
  if (separator != 0) path[folderLength] = u'\\';
  // The extra character copies the name's terminator, which ends the whole path.
  std::memcpy(path + folderLength + separator, name, (nameLength + 1) * sizeof(WCHAR));
  return 1;
}

CompressionBinding* cmp_LoadCompressionLibraryNamed(LPCWSTR folder, LPCWSTR name)
{
  // Declared outside the `if` because `folder` may point into it until the path has been joined.
  WCHAR driverFolder[SYS_MODULE_DIR_CHARS] = {};
  if (folder == nullptr) {
    // The size is passed in bytes, not in characters.
    if (!sys_GetModuleDirectory(driverFolder, sizeof driverFolder)) return nullptr;
    folder = driverFolder;
  }
  WCHAR path[MAX_PATH] = {};
  if (!cmp_MakeLibraryPath(folder, name, path, MAX_PATH)) return nullptr;
  return cmp_LoadCompressionLibrary(path);
}

CompressionBinding* cmp_BindJobCompression(DWORD pdlVersion, BOOL pluginMode, LPCWSTR folder, LPCWSTR name,
                                           CompressionBinding** glyphs, CompressionBinding** images)
{
  if (glyphs == nullptr || images == nullptr) return nullptr;
  CompressionBinding* binding = nullptr;
  // Version 0x01010805 lies between the two limits, so the library is bound for glyphs while the
  // image slot stays null. In plug-in mode, or below the first limit, both slots are null.
  if (!pluginMode && pdlVersion >= kPdlVersionGlyphCoder) binding = cmp_LoadCompressionLibraryNamed(folder, name);
  *glyphs = binding;
  *images = pdlVersion >= kPdlVersionImageCoder ? binding : nullptr;
  return binding;
}

int cmp_UnbindJobCompression(CompressionBinding** glyphs, CompressionBinding** images)
{
  // Both slots are read and cleared before anything is unloaded, so neither is left pointing at a
  // freed binding.
  CompressionBinding* glyph = glyphs != nullptr ? *glyphs : nullptr;
  CompressionBinding* image = images != nullptr ? *images : nullptr;
  if (glyphs != nullptr) *glyphs = nullptr;
  if (images != nullptr) *images = nullptr;
  int result = cmp_UnloadCompressionLibrary(glyph);
  // The slots normally hold the same binding, and the comparison keeps it from being freed twice.
  if (image != nullptr && image != glyph) result = cmp_UnloadCompressionLibrary(image);
  return result;
}

// First of the calls for one bitmap: init, compress, get, finish. cmp_CompressBitmapOutside
// finishes every bitmap whose init succeeded, also when a later step fails.
int cmp_InitBitmap(const CompressionBinding* binding, DWORD mode, DWORD width, DWORD height, DWORD rowBytes)
{
  return binding == nullptr ? 1 : binding->initBitmap(binding->compressor, mode, width, height, rowBytes);
}

int cmp_CompressBitmap(const CompressionBinding* binding, const BYTE* data, DWORD height, DWORD* compressedSize)
{
  return binding == nullptr ? 1 : binding->compressBitmap(binding->compressor, data, height, compressedSize);
}

int cmp_GetBitmap(const CompressionBinding* binding, BYTE* data)
{
  return binding == nullptr ? 1 : binding->getBitmap(binding->compressor, data);
}

int cmp_FinishBitmap(const CompressionBinding* binding)
{
  return binding == nullptr ? 1 : binding->finishBitmap(binding->compressor);
}

int cmp_CompressBitmapOutside(BYTE id, const CompressionBinding* binding, BYTE colourKind, BYTE bits, WORD width,
                              WORD height, BYTE* compression, DWORD* length, BYTE* data)
{
  if (binding == nullptr || compression == nullptr || length == nullptr || data == nullptr || width == 0 ||
      height == 0 || (id != kCompressionOutsideMode1 && id != kCompressionOutsideMode2) ||
      !OneBitPalette(colourKind, bits)) {
    return kCmpBadArguments;
  }
  // Rows are padded to whole bytes: a width of 9 gives 2 bytes.
  const DWORD rowBytes = (static_cast<DWORD>(width) + 7) / 8;
  // The library reads every row of the image, and may write back as much as the data holds.
  if (static_cast<std::uint64_t>(rowBytes) * height > *length) return kCmpBadArguments;
  // The numbers cross over: id 7 selects mode 1 and id 6 selects mode 2.
  const DWORD mode = id == kCompressionOutsideMode1 ? kOutsideMode1 : kOutsideMode2;
  if (cmp_InitBitmap(binding, mode, width, height, rowBytes) != 0) return kCmpCoderFailed;
  DWORD compressed = 0;
  if (cmp_CompressBitmap(binding, data, height, &compressed) != 0) {
    (void)cmp_FinishBitmap(binding);
    return kCmpCoderFailed;
  }
  // An equal size still counts as fitting. In the larger case the answer is also kCmpCompressed,
  // so only the untouched compression byte and length tell the caller that the data is still raw.
  if (compressed > *length) {
    // Larger than the raw bytes: the image goes out raw, which is no failure.
    return cmp_FinishBitmap(binding) == 0 ? kCmpCompressed : kCmpCoderFailed;
  }
  // The coding lands in a scratch first: a call that fails half-way must not leave the image, which then
  // goes out raw, partly overwritten.
  auto* scratch = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, compressed != 0 ? compressed : 1));
  if (scratch == nullptr) {
    (void)cmp_FinishBitmap(binding);
    return kCmpNoScratch;
  }
  const int got = cmp_GetBitmap(binding, scratch);
  // Called even when fetching failed, so that the bitmap is ended; the image is overwritten only
  // after both calls succeeded.
  const int finished = cmp_FinishBitmap(binding);
  if (got == 0 && finished == 0) std::memcpy(data, scratch, compressed);
  GlobalFree(scratch);
  if (got != 0 || finished != 0) return kCmpCoderFailed;
  *length = compressed;
  *compression = id;
  return kCmpCompressed;
}
