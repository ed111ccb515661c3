// Brightness, saturation and contrast matrix, its application to pixels, the ICC profile test and grey.
#include "settings/colour_adjust.h"

#include <cstring>

#include "win/files.h"
#include "win/handles.h"

namespace {

// Turns brightness, saturation and contrast into a fixed-point matrix, applies such a matrix to
// blue-green-red pixels, classifies ICC profile files by their header and reduces 3-byte pixels to
// one grey byte. The matrix goes from util_BuildColorAdjustMatrix to util_ApplyColorMatrix, so the
// two must agree on row and column order and on the fixed-point scale. The ICC test and the grey
// conversion work alone, and nothing is kept between calls.
constexpr double kFixedOne = 65536.0;
constexpr double kLuminance[3] = {0.3, 0.59, 0.11};  // weights of red, green and blue
constexpr long long kApplyShiftDivisor = 1LL << 22;  // (coefficient / 4) x (byte x 257) / 2^22 = value
constexpr size_t kIccHeaderBytes = 132;
constexpr size_t kIccClassOffset = 12;
constexpr size_t kIccColourSpaceOffset = 16;
constexpr size_t kIccConnectionSpaceOffset = 20;
constexpr size_t kIccSignatureOffset = 36;

SHORT Clamp(SHORT v) {
  if (v < -kColorAdjustLimit) return -kColorAdjustLimit;
  if (v > kColorAdjustLimit) return kColorAdjustLimit;
  return v;
}

LONG ToFixed(double v) { return static_cast<LONG>(v * kFixedOne); }  // conversion cuts toward zero

bool TagIs(const BYTE* header, size_t offset, const char* tag) { return std::memcmp(header + offset, tag, 4) == 0; }

// The range is tested before the cast, so 300 becomes 255 and -5 becomes 0 instead of wrapping.
BYTE ClampChannel(long long v) {
  if (v < 1) return 0;
  if (v > 254) return 255;
  return static_cast<BYTE>(v);
}

}  // namespace

LONG util_BuildColorAdjustMatrix(ColorAdjustMatrix* matrix, SHORT brightness, SHORT saturation, SHORT contrast) {
  if (!matrix) return -1;
  brightness = Clamp(brightness);
  saturation = Clamp(saturation);
  contrast = Clamp(contrast);
  // The two sides differ in slope: saturation 100 gives s = 2.0, but -100 gives s = 0.5, so
  // colours are weakened without ever reaching pure grey.
  const double s = saturation >= 0 ? 1.0 + saturation * 0.01 : 1.0 + saturation * 0.005;
  const double l = 1.0 + contrast * 0.003;
  // (1 - L) x 255 keeps white in place while contrast stretches or squeezes the scale below it.
  const double offset = brightness * 0.5 + (1.0 - l) * 255.0;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      // The weights add up to 1, so each row sums to l: a grey pixel reacts to contrast but not to
      // saturation. With s = l = 1 the weights cancel and leave 1 on the diagonal and 0 elsewhere.
      matrix->m[r][k] = ToFixed(l * kLuminance[k] + s * ((r == k ? 1.0 : 0.0) - kLuminance[k]));
    }
    matrix->offset[r] = ToFixed(offset);
  }
  return 0;
}

void util_ApplyColorMatrix(const ColorAdjustMatrix* matrix, const BYTE* source, BYTE* destination,
                           size_t pixelCount) {
  if (!source || !destination) return;
  // Keeps pixelCount * 3 from overflowing in the copy and in the pixel offsets below.
  if (pixelCount > static_cast<size_t>(-1) / 3) return;
  if (!matrix) {
    if (source != destination) std::memmove(destination, source, pixelCount * 3);
    return;
  }
  for (size_t i = 0; i < pixelCount; ++i) {
    const BYTE* in = source + 3 * i;
    // Inputs in matrix column order red, green, blue, widened from 8 to 16 bits.
    const long long rgb[3] = {in[2] * 257LL, in[1] * 257LL, in[0] * 257LL};
    BYTE out[3];
    for (int r = 0; r < 3; ++r) {
      long long sum = 0;
      for (int k = 0; k < 3; ++k) sum += static_cast<long long>(matrix->m[r][k] / 4) * rgb[k];
      // Example: coefficient 1.0 is 65536, a quarter of it 16384; times 200 x 257 = 51400 that is
      // 842137600, and divided by 2^22 it gives 200.
      out[r] = ClampChannel(matrix->offset[r] / 65536 + sum / kApplyShiftDivisor);
    }
    BYTE* o = destination + 3 * i;
    o[0] = out[2];
    o[1] = out[1];
    o[2] = out[0];
  }
}

LONG util_CheckIccProfileFile(LPCSTR path) {
  if (!path) return kIccNoPath;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return kIccCannotOpen;
  BYTE header[kIccHeaderBytes];
  size_t got = 0;
  // One read may deliver fewer bytes than asked for, so reading goes on until the header is full;
  // a read of 0 bytes is the end of the file.
  while (got < sizeof header) {
    DWORD read = 0;
    if (!ReadFile(file, header + got, static_cast<DWORD>(sizeof header - got), &read, nullptr) || read == 0) break;
    got += read;
  }
  CloseHandle(file);
  if (got < sizeof header) return kIccTooShort;

  LONG kind = 0;
  // The checks run from signature to class and the first that fails picks the error code, so a
  // file with several defects reports only one.
  if (TagIs(header, kIccSignatureOffset, "acsp")) {
    kind = kIccProfileAcsp;
  } else if (TagIs(header, kIccSignatureOffset, "nicc")) {
    kind = kIccProfileNicc;
  } else {
    return kIccBadSignature;
  }
  if (!TagIs(header, kIccColourSpaceOffset, "RGB ")) return kIccBadClassOrSpace;
  if (!TagIs(header, kIccConnectionSpaceOffset, "XYZ ") && !TagIs(header, kIccConnectionSpaceOffset, "Lab ")) {
    return kIccBadConnectionSpace;
  }
  // A wrong class shares its code with a wrong colour space.
  if (!TagIs(header, kIccClassOffset, "mntr") && !TagIs(header, kIccClassOffset, "scnr")) return kIccBadClassOrSpace;
  return kind;
}

void util_RgbToGrey(const BYTE* source, BYTE* destination, size_t pixelsPerRow, size_t rows) {
  if (!source || !destination || pixelsPerRow == 0) return;
  if (rows > static_cast<size_t>(-1) / 3 / pixelsPerRow) return;  // the pixel count would overflow
  const size_t count = pixelsPerRow * rows;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* p = source + 3 * i;
    // The weighted sum would give the same byte, since (2v x 85 + v x 86) >> 8 is v; the branch
    // only saves the arithmetic.
    if (p[0] == p[1] && p[1] == p[2]) {
      destination[i] = p[0];
    } else {
      // 85/256 + 86/256 + 85/256 = 1: green weighs one part more so the weights fill the byte.
      destination[i] = static_cast<BYTE>(((p[0] + p[2]) * 85 + p[1] * 86) >> 8);
    }
  }
}
