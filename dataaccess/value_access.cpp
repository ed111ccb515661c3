// The DMA_ exports that read and write single settings: numbers, texts, fonts and the fax header texts.
#include <cstring>
#include <iterator>

#include "dataaccess/dma_context.h"
#include "dataaccess/external_ids.h"
#include "settings/scramble_codec.h"
#include "settings/setting_dictionary.h"
#include "win/text.h"

namespace {

// Setting 329 keeps ANSI bytes in its field; every other text field holds UTF-16.
constexpr WORD kAnsiTextSetting = 329;

// Passcodes and passwords: stored scrambled, never read back, whatever external id names them. The limit is
// the caller's byte count of the text with its terminator.
struct ProtectedSetting {
  WORD settingId;
  DWORD inputLimit;
};
static constexpr ProtectedSetting kProtectedSettings[] = {
    {5159, 13}, {5160, 13}, {5161, 13}, {5175, 13}, {1858, 21}, {5181, 13}, {5182, 13}, {5185, 13},
};
constexpr DWORD kLongestProtectedInput = 21;
// Base64 of n bytes takes (n + 2) / 3 x 4 characters; one more for the terminator.
constexpr DWORD kProtectedEncodedCapacity = (kLongestProtectedInput + 2) / 3 * 4 + 1;

// The largest text field the call handles: the fax list's second header text.
constexpr size_t kLargestTextBytes = kDmaFaxHeader2Bytes;
constexpr size_t kLargestTextChars = kLargestTextBytes / 2;

constexpr DWORD kLogfontABytes = sizeof(LOGFONTA);
static_assert(kLogfontABytes == 60);
constexpr int kFaceChars = LF_FACESIZE;  // 32, the terminator included

static constexpr WCHAR kFaxListTag[kDmaFaxTagBytes / 2] = u"FDRL001";

// The slot of a setting as the dictionary describes it, and where its field lies in the caller's records.
struct Slot {
  WORD settingId = 0;
  WORD type = 0;
  WORD exchangeType = 0;
  LONG width = 0;
  LONG maxBytes = 0;
  BYTE* field = nullptr;
};

const ProtectedSetting* FindProtected(WORD settingId)
{
  for (const ProtectedSetting& p : kProtectedSettings) {
    if (p.settingId == settingId) return &p;
  }
  return nullptr;
}

bool IsFaxHeaderId(DWORD externalId) { return externalId == kDmaIdFaxHeader1 || externalId == kDmaIdFaxHeader2; }

// Maps the external id and looks up its slot: DMA_OK, DMA_ERR_UNMAPPED, or DMA_ERR_FAILED when the slot cannot
// be found or the record of its area is missing.
[[nodiscard]] LONG ResolveSlot(DmaContext* context, DWORD externalId, Slot* slot)
{
  slot->settingId = dma_SettingIdFromExternal(externalId);
  if (slot->settingId == 0) return DMA_ERR_UNMAPPED;
  ULONGLONG offset = 0;
  WORD area = 0;
  const WORD status = ddm_LookupSetting(slot->settingId, &slot->type, &slot->exchangeType, &slot->width,
                                        &slot->maxBytes, context->settings, context->printerData, &slot->field,
                                        &offset, &area);
  if (status != DDM_OK || slot->field == nullptr) return DMA_ERR_FAILED;
  return DMA_OK;
}

// The text slot checks shared by the text calls: a font gives -7, any other non-text type -3.
[[nodiscard]] LONG CheckTextSlot(const Slot& slot)
{
  if (slot.type == DDM_LOGFONT) return DMA_ERR_FONT_ID;
  if (slot.type != DDM_WSTR) return DMA_ERR_NOT_TEXT;
  // A text field holds at least a terminator and never more than the largest field this code buffers.
  if (slot.maxBytes < 2 || static_cast<size_t>(slot.maxBytes) > kLargestTextBytes) return DMA_ERR_FAILED;
  return DMA_OK;
}

// Copies a wide text out of a record field (which may sit at any alignment) into chars; answers its length in
// characters before the first zero, at most capacity - 1, and terminates it.
size_t ReadWideField(const BYTE* field, size_t fieldBytes, WCHAR* chars, size_t capacity)
{
  const size_t n = fieldBytes / 2 < capacity - 1 ? fieldBytes / 2 : capacity - 1;
  std::memcpy(chars, field, n * 2);
  size_t length = 0;
  while (length < n && chars[length] != 0) ++length;
  chars[length] = 0;
  return length;
}

// Clears a field and writes a wide text and its terminator into it; the caller has checked that it fits.
void WriteWideField(BYTE* field, size_t fieldBytes, const WCHAR* chars, size_t length)
{
  std::memset(field, 0, fieldBytes);
  std::memcpy(field, chars, length * 2);
}

// Bytes of the ANSI form of a wide text without terminator; -1 when it cannot be converted.
int AnsiSize(const WCHAR* chars, size_t length)
{
  if (length == 0) return 0;
  const int n = WideCharToMultiByte(CP_ACP, 0, chars, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  return n > 0 ? n : -1;
}

// Converts a wide text into ansi (room for `bytes` bytes, which the caller has sized from AnsiSize) and
// terminates it there.
bool ToAnsi(const WCHAR* chars, size_t length, CHAR* ansi, int bytes)
{
  if (length == 0) {
    ansi[0] = 0;
    return true;
  }
  const int n = WideCharToMultiByte(CP_ACP, 0, chars, static_cast<int>(length), ansi, bytes, nullptr, nullptr);
  if (n != bytes) return false;
  ansi[n] = 0;
  return true;
}

// Converts `bytes` ANSI bytes into chars (capacity in characters); -1 when it fails or does not fit.
int ToWide(const CHAR* ansi, size_t bytes, WCHAR* chars, size_t capacity)
{
  if (bytes == 0) return 0;
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(bytes), nullptr, 0);
  if (n <= 0 || static_cast<size_t>(n) > capacity) return -1;
  return MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(bytes), chars, n) == n ? n : -1;
}

// Converts the first `bytes` ANSI bytes of a text for a wide field of fieldBytes bytes, which must keep room
// for the terminator: DMA_OK with the characters in *n, DMA_ERR_TOO_LONG, or DMA_ERR_FAILED.
[[nodiscard]] LONG ConvertForField(const CHAR* text, size_t bytes, size_t fieldBytes, WCHAR* chars,
                                   size_t capacity, int* n)
{
  *n = 0;
  if (bytes == 0) return DMA_OK;
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), nullptr, 0);
  if (needed <= 0) return DMA_ERR_FAILED;
  if ((static_cast<size_t>(needed) + 1) * 2 > fieldBytes) return DMA_ERR_TOO_LONG;
  if (ToWide(text, bytes, chars, capacity) != needed) return DMA_ERR_FAILED;
  *n = needed;
  return DMA_OK;
}

// Scrambles and base64-encodes the first `bytes` bytes of a protected text and stores the result as wide text.
[[nodiscard]] LONG StoreProtected(const Slot& slot, const CHAR* text, size_t bytes)
{
  if (bytes == 0) {
    std::memset(slot.field, 0, static_cast<size_t>(slot.maxBytes));
    return DMA_OK;
  }
  BYTE scrambled[kLongestProtectedInput] = {};
  BYTE encoded[kProtectedEncodedCapacity] = {};
  DWORD written = 0;
  if (bytes > kLongestProtectedInput) return DMA_ERR_TOO_LONG;
  if (scr_XorScramble(reinterpret_cast<const BYTE*>(text), static_cast<int>(bytes), scrambled, &written,
                      static_cast<int>(sizeof scrambled)) != SCR_OK) {
    return DMA_ERR_FAILED;
  }
  if (scr_Base64Encode(scrambled, static_cast<int>(written), encoded, &written,
                       static_cast<int>(sizeof encoded - 1)) != SCR_OK) {
    return DMA_ERR_FAILED;
  }
  // The encoded text and its terminator must fit the field.
  if ((static_cast<size_t>(written) + 1) * 2 > static_cast<size_t>(slot.maxBytes)) return DMA_ERR_TOO_LONG;
  WCHAR wide[kProtectedEncodedCapacity] = {};
  for (DWORD i = 0; i < written; ++i) wide[i] = static_cast<WCHAR>(encoded[i]);  // base64 is plain ASCII
  WriteWideField(slot.field, static_cast<size_t>(slot.maxBytes), wide, written);
  return DMA_OK;
}

// Bytes of a text the caller gave without a length, reading no more than `limit` bytes.
size_t BoundedLength(const CHAR* text, size_t limit) { return strnlen(text, limit); }

}  // namespace

bool dma_IsProtectedSetting(WORD settingId) { return FindProtected(settingId) != nullptr; }

MIREL_EXPORT DMARESULT DMA_GetValue(DmaContext* context, DWORD externalId, DWORD* value)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (IsFaxHeaderId(externalId)) return DMA_ERR_TEXT_ID;
  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (slot.type == DDM_WSTR) return DMA_ERR_TEXT_ID;
  if (slot.type == DDM_LOGFONT) return DMA_ERR_FONT_ID;
  if (value == nullptr) return DMA_ERR_FAILED;

  *value = 0;
  WORD type = 0;
  LONG size = 0;
  WORD area = 0;
  BYTE raw[kDdmValueSlotBytes] = {};
  if (dma_GetValue(slot.settingId, context->settings, context->printerData, &type, &size, raw, &area) != DDM_OK) {
    return DMA_ERR_FAILED;
  }
  const size_t bytes = size > 0 && size < 4 ? static_cast<size_t>(size) : sizeof(DWORD);
  std::memcpy(value, raw, bytes);
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_SetValue(DmaContext* context, DWORD externalId, DWORD value)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (IsFaxHeaderId(externalId)) return DMA_ERR_TEXT_ID;
  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (slot.type == DDM_WSTR) return DMA_ERR_TEXT_ID;
  if (slot.type == DDM_LOGFONT) return DMA_ERR_FONT_ID;

  // The value's low bytes in the slot type's own width.
  BYTE raw[kDdmValueSlotBytes] = {};
  std::memcpy(raw, &value, sizeof value);
  if (dma_SetValue(slot.settingId, context->settings, context->printerData, slot.type, slot.width, raw) !=
      DDM_OK) {
    return DMA_ERR_FAILED;
  }
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_GetStringData_StrLength(DmaContext* context, DWORD externalId, LPSTR buffer,
                                                   DWORD* length)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (const LONG status = CheckTextSlot(slot); status != DMA_OK) return status;
  if (length == nullptr) return DMA_ERR_FAILED;

  // A protected text is never read back; a size query learns the input limit.
  if (const ProtectedSetting* p = FindProtected(slot.settingId)) {
    if (buffer != nullptr || *length != 0) return DMA_ERR_FAILED;
    *length = p->inputLimit;
    return DMA_ERR_BUFFER;
  }

  const size_t maxBytes = static_cast<size_t>(slot.maxBytes);
  WCHAR chars[kLargestTextChars + 1] = {};
  size_t textLength = 0;
  size_t needed = 0;
  if (slot.settingId == kAnsiTextSetting) {
    needed = strnlen(reinterpret_cast<const CHAR*>(slot.field), maxBytes) + 1;
  } else {
    textLength = ReadWideField(slot.field, maxBytes, chars, std::size(chars));
    const int ansi = AnsiSize(chars, textLength);
    if (ansi < 0) return DMA_ERR_FAILED;
    needed = static_cast<size_t>(ansi) + 1;
  }
  if (needed > maxBytes) return DMA_ERR_FAILED;

  if (buffer == nullptr) {
    if (*length != 0) return DMA_ERR_FAILED;
    *length = static_cast<DWORD>(needed);
    return DMA_ERR_BUFFER;
  }
  if (*length < needed) {
    *length = static_cast<DWORD>(needed);
    return DMA_ERR_BUFFER;
  }
  if (slot.settingId == kAnsiTextSetting) {
    std::memcpy(buffer, slot.field, needed - 1);
    buffer[needed - 1] = 0;
    return DMA_OK;
  }
  return ToAnsi(chars, textLength, buffer, static_cast<int>(needed - 1)) ? DMA_OK : DMA_ERR_FAILED;
}

MIREL_EXPORT DMARESULT DMA_SetStringData_StrLength(DmaContext* context, DWORD externalId, LPCSTR text)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (const LONG status = CheckTextSlot(slot); status != DMA_OK) return status;
  if (text == nullptr) return DMA_ERR_FAILED;
  const size_t maxBytes = static_cast<size_t>(slot.maxBytes);

  if (const ProtectedSetting* p = FindProtected(slot.settingId)) {
    const size_t bytes = BoundedLength(text, p->inputLimit);
    if (bytes >= p->inputLimit) return DMA_ERR_TOO_LONG;  // the terminator counts against the limit
    return StoreProtected(slot, text, bytes);
  }
  if (slot.settingId == kAnsiTextSetting) {
    const size_t bytes = BoundedLength(text, maxBytes);
    if (bytes >= maxBytes) return DMA_ERR_TOO_LONG;
    std::memset(slot.field, 0, maxBytes);
    std::memcpy(slot.field, text, bytes);
    return DMA_OK;
  }
  // No code page spends more than four bytes on one UTF-16 unit, so a longer text cannot fit the field.
  const size_t bytes = BoundedLength(text, maxBytes * 2 + 1);
  if (bytes > maxBytes * 2) return DMA_ERR_TOO_LONG;
  WCHAR chars[kLargestTextChars + 1] = {};
  int n = 0;
  if (const LONG status = ConvertForField(text, bytes, maxBytes, chars, std::size(chars), &n); status != DMA_OK) {
    return status;
  }
  WriteWideField(slot.field, maxBytes, chars, static_cast<size_t>(n));
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_GetStringData(DmaContext* context, DWORD externalId, LPSTR buffer, DWORD* length)
{
  if (context == nullptr || length == nullptr) return DMA_ERR_FAILED;

  if (IsFaxHeaderId(externalId)) {
    if (context->faxList == nullptr) return DMA_ERR_UNMAPPED;
    const bool first = externalId == kDmaIdFaxHeader1;
    WCHAR chars[kLargestTextChars + 1] = {};
    const size_t textLength =
        ReadWideField(context->faxList + (first ? kDmaFaxHeader1Offset : kDmaFaxHeader2Offset),
                      first ? kDmaFaxHeader1Bytes : kDmaFaxHeader2Bytes, chars, std::size(chars));
    const int ansi = AnsiSize(chars, textLength);
    if (ansi < 0) return DMA_ERR_FAILED;
    if (buffer == nullptr || *length < static_cast<DWORD>(ansi) + 1) {
      *length = static_cast<DWORD>(ansi) + 1;
      return DMA_ERR_BUFFER;
    }
    return ToAnsi(chars, textLength, buffer, ansi) ? DMA_OK : DMA_ERR_FAILED;
  }

  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (const LONG status = CheckTextSlot(slot); status != DMA_OK) return status;
  const size_t maxBytes = static_cast<size_t>(slot.maxBytes);

  if (const ProtectedSetting* p = FindProtected(slot.settingId)) {
    if (buffer != nullptr || *length != 0) return DMA_ERR_FAILED;
    *length = p->inputLimit;
    return DMA_ERR_BUFFER;
  }

  // The size a caller must offer: the field's capacity (bytes for 329, characters otherwise), or more when
  // the text's ANSI form is longer, as double-byte text is.
  WCHAR chars[kLargestTextChars + 1] = {};
  size_t textLength = 0;
  size_t needed = maxBytes;
  int ansi = 0;
  if (slot.settingId != kAnsiTextSetting) {
    textLength = ReadWideField(slot.field, maxBytes, chars, std::size(chars));
    ansi = AnsiSize(chars, textLength);
    if (ansi < 0) return DMA_ERR_FAILED;
    needed = maxBytes / 2;
    if (static_cast<size_t>(ansi) + 1 > needed) needed = static_cast<size_t>(ansi) + 1;
  }

  if (buffer == nullptr) {
    if (*length != 0) return DMA_ERR_FAILED;
    *length = static_cast<DWORD>(needed);
    return DMA_ERR_BUFFER;
  }
  if (*length < needed) {
    *length = static_cast<DWORD>(needed);
    return DMA_ERR_BUFFER;
  }
  if (slot.settingId == kAnsiTextSetting) {
    std::memcpy(buffer, slot.field, maxBytes);
    if (*length > maxBytes) buffer[maxBytes] = 0;
    return DMA_OK;
  }
  return ToAnsi(chars, textLength, buffer, ansi) ? DMA_OK : DMA_ERR_FAILED;
}

MIREL_EXPORT DMARESULT DMA_SetStringData(DmaContext* context, DWORD externalId, LPCSTR text, DWORD length)
{
  if (context == nullptr) return DMA_ERR_FAILED;

  if (IsFaxHeaderId(externalId)) {
    if (context->faxList == nullptr) return DMA_ERR_UNMAPPED;
    if (text == nullptr) return DMA_ERR_FAILED;
    const bool first = externalId == kDmaIdFaxHeader1;
    const size_t fieldBytes = first ? kDmaFaxHeader1Bytes : kDmaFaxHeader2Bytes;
    const size_t bytes = BoundedLength(text, length);
    WCHAR chars[kLargestTextChars + 1] = {};
    int n = 0;
    if (const LONG status = ConvertForField(text, bytes, fieldBytes, chars, std::size(chars), &n);
        status != DMA_OK) {
      return status;
    }
    WriteWideField(context->faxList + (first ? kDmaFaxHeader1Offset : kDmaFaxHeader2Offset), fieldBytes, chars,
                   static_cast<size_t>(n));
    std::memcpy(context->faxList + kDmaFaxTagOffset, kFaxListTag, kDmaFaxTagBytes);
    return DMA_OK;
  }

  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (const LONG status = CheckTextSlot(slot); status != DMA_OK) return status;
  if (text == nullptr) return DMA_ERR_FAILED;
  const size_t maxBytes = static_cast<size_t>(slot.maxBytes);

  if (const ProtectedSetting* p = FindProtected(slot.settingId)) {
    if (length > p->inputLimit) return DMA_ERR_TOO_LONG;
    // Only the bytes the caller counted are encoded, even when the text runs on.
    return StoreProtected(slot, text, BoundedLength(text, length));
  }
  if (slot.settingId == kAnsiTextSetting) {
    if (length > maxBytes) return DMA_ERR_TOO_LONG;
    const size_t bytes = BoundedLength(text, length);
    if (bytes >= maxBytes) return DMA_ERR_TOO_LONG;  // no room left for the terminator
    std::memset(slot.field, 0, maxBytes);
    std::memcpy(slot.field, text, bytes);
    return DMA_OK;
  }
  if (length > maxBytes / 2) return DMA_ERR_TOO_LONG;
  const size_t bytes = BoundedLength(text, length);
  // The text keeps its terminator: at most maxBytes / 2 - 1 characters.
  WCHAR chars[kLargestTextChars + 1] = {};
  int n = 0;
  if (const LONG status = ConvertForField(text, bytes, maxBytes, chars, std::size(chars), &n); status != DMA_OK) {
    return status;
  }
  WriteWideField(slot.field, maxBytes, chars, static_cast<size_t>(n));
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_GetLogFontData(DmaContext* context, DWORD externalId, LOGFONTA* font, DWORD* length)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (IsFaxHeaderId(externalId)) return DMA_ERR_TEXT_ID;
  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (slot.type == DDM_WSTR) return DMA_ERR_TEXT_ID;
  if (slot.type != DDM_LOGFONT) return DMA_ERR_NOT_TEXT;
  if (length == nullptr) return DMA_ERR_FAILED;
  if (font == nullptr) {
    if (*length != 0) return DMA_ERR_FAILED;
    *length = kLogfontABytes;
    return DMA_ERR_BUFFER;
  }
  if (*length < kLogfontABytes) {
    *length = kLogfontABytes;
    return DMA_ERR_BUFFER;
  }

  LOGFONTW wide;
  std::memcpy(&wide, slot.field, sizeof wide);
  WCHAR face[kFaceChars + 1] = {};
  size_t faceLength = 0;
  while (faceLength < static_cast<size_t>(kFaceChars) && wide.lfFaceName[faceLength] != 0) {
    face[faceLength] = wide.lfFaceName[faceLength];
    ++faceLength;
  }
  // The ANSI face name has 32 bytes with its terminator; double-byte names are cut at a character boundary.
  int ansi = AnsiSize(face, faceLength);
  while (ansi > kFaceChars - 1 && faceLength > 0) ansi = AnsiSize(face, --faceLength);
  if (ansi < 0) return DMA_ERR_FAILED;
  CHAR faceName[kFaceChars] = {};
  if (!ToAnsi(face, faceLength, faceName, ansi)) return DMA_ERR_FAILED;

  LOGFONTA out = {};
  out.lfHeight = wide.lfHeight;
  out.lfWidth = wide.lfWidth;
  out.lfEscapement = wide.lfEscapement;
  out.lfOrientation = wide.lfOrientation;
  out.lfWeight = wide.lfWeight;
  out.lfItalic = wide.lfItalic;
  out.lfUnderline = wide.lfUnderline;
  out.lfStrikeOut = wide.lfStrikeOut;
  out.lfCharSet = wide.lfCharSet;
  out.lfOutPrecision = wide.lfOutPrecision;
  out.lfClipPrecision = wide.lfClipPrecision;
  out.lfQuality = wide.lfQuality;
  out.lfPitchAndFamily = wide.lfPitchAndFamily;
  std::memcpy(out.lfFaceName, faceName, sizeof faceName);
  std::memcpy(font, &out, sizeof out);
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_SetLogFontData(DmaContext* context, DWORD externalId, const LOGFONTA* font,
                                          DWORD length)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (IsFaxHeaderId(externalId)) return DMA_ERR_TEXT_ID;
  Slot slot;
  if (const LONG status = ResolveSlot(context, externalId, &slot); status != DMA_OK) return status;
  if (slot.type == DDM_WSTR) return DMA_ERR_TEXT_ID;
  if (slot.type != DDM_LOGFONT) return DMA_ERR_NOT_TEXT;
  if (font == nullptr) return DMA_ERR_FAILED;
  if (length > kLogfontABytes) return DMA_ERR_TOO_LONG;
  // A shorter record would be read past its end.
  if (length < kLogfontABytes) return DMA_ERR_BUFFER;

  LOGFONTA in;
  std::memcpy(&in, font, sizeof in);
  WCHAR face[kFaceChars + 1] = {};
  const size_t faceBytes = strnlen(in.lfFaceName, kFaceChars);
  int n = ToWide(in.lfFaceName, faceBytes, face, std::size(face) - 1);
  if (n < 0) return DMA_ERR_FAILED;
  if (n > kFaceChars - 1) n = kFaceChars - 1;  // the wide face name keeps its terminator

  LOGFONTW out = {};
  out.lfHeight = in.lfHeight;
  out.lfWidth = in.lfWidth;
  out.lfEscapement = in.lfEscapement;
  out.lfOrientation = in.lfOrientation;
  out.lfWeight = in.lfWeight;
  out.lfItalic = in.lfItalic;
  out.lfUnderline = in.lfUnderline;
  out.lfStrikeOut = in.lfStrikeOut;
  out.lfCharSet = in.lfCharSet;
  out.lfOutPrecision = in.lfOutPrecision;
  out.lfClipPrecision = in.lfClipPrecision;
  out.lfQuality = in.lfQuality;
  out.lfPitchAndFamily = in.lfPitchAndFamily;
  std::memcpy(out.lfFaceName, face, static_cast<size_t>(n) * 2);
  const LOGFONTW* record = &out;
  if (dma_SetValue(slot.settingId, context->settings, context->printerData, DDM_LOGFONT, kDdmLogfontBytes,
                   &record) != DDM_OK) {
    return DMA_ERR_FAILED;
  }
  return DMA_OK;
}
