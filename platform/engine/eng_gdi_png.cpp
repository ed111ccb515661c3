// A raster DC's bitmap written as a PNG file (8-bit RGB), for renderings a person looks at.
#include <csetjmp>
#include <vector>

#include <png.h>

#include "eng_gdi_raster.h"
#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// libpng calls this repeatedly with pieces of the stream, so each piece is appended to the vector
// that Encode registered as the io pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
  auto* out = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A null flush callback would select libpng's default one, which treats the io pointer as a FILE*.
void NoFlush(png_structp) {}

// Encodes RGB rows; false when libpng fails.
bool Encode(LONG width, LONG height, std::vector<BYTE>& rgb, std::vector<BYTE>& out)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // Rows are packed without padding, as raster_ReadRgb lays them out: at width 5, row 2 starts at
  // byte 30.
  for (LONG y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * width * 3;
  volatile bool ok = false;  // read after libpng's long jump
  // A libpng error jumps back here with a nonzero value and falls through to the cleanup with ok
  // still false. The row table is built before this point, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

WINBASEAPI BOOL plat_WriteDcPng(HDC dc, LPCWSTR path)
{
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG width = 0;
  LONG height = 0;
  std::vector<BYTE> rgb;
  {
    // The lock covers only the pixel copy; encoding and file output work on that copy without
    // holding up other drawing.
    Guard guard(front_Lock());
    if (!raster_ReadRgb(dc, width, height, rgb)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  std::vector<BYTE> png;
  if (!Encode(width, height, rgb, png)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // CREATE_ALWAYS truncates an existing file, so it is opened only once encoding has succeeded.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr) &&
                  written == png.size();
  // CloseHandle may change the last error, so it is saved first.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) SetLastError(error);
  return ok;
}
