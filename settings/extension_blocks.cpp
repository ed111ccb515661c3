// Extension and information blocks: their byte forms and their printer-data, per-user and file stores.
// The renderer reaches these stores through the data-access library only, so its build leaves them out.
#if !defined(MIREL_BUILD_RENDER)
#include "settings/extension_blocks.h"

#include <cstring>
#include <string>
#include <vector>

#include "joboutput/fax_send_list.h"  // declares the two whole-block operations its callers bind to
#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/printer_data_chunks.h"
#include "settings/user_store.h"
#include "win/error.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

// The three-digit tags and the two info tags fill at most 7 of the 8 character places in a stored
// tag, so the last place stays zero. TagMatches compares that padding too.
constexpr char16_t kNDevTag[] = u"NDEV001";
constexpr char16_t kTmbTag[] = u"TMBINFO";
constexpr char16_t kSpTag[] = u"SPINFO";
constexpr char16_t kFaxTag[] = u"FDRL001";

// Each block is stored as a pair of values, one for the bytes and one for their size. LoadValue
// treats a missing size value as nothing stored.
constexpr const WCHAR* kNDevName = u"N_Dev";
constexpr const WCHAR* kNDevSizeName = u"N_DevSize";
constexpr const WCHAR* kTmbName = u"TMBInfo";
constexpr const WCHAR* kTmbSizeName = u"TMBInfoSize";
constexpr const WCHAR* kSpName = u"SPInfo";
constexpr const WCHAR* kSpSizeName = u"SPInfoSize";

// GetTempFileNameW uses at most three characters of a prefix.
constexpr const WCHAR* kTempPrefix = u"ndp";
// GetTempFileNameW takes no buffer length and expects room for MAX_PATH characters.
constexpr DWORD kPathChars = MAX_PATH;
constexpr const WCHAR* kDefaultsPrinterName = u"DummyName";

// The names of one information block.
struct InfoKind {
  // The tag goes into the stored header, while the two value names only locate the pair in the
  // store.
  const char16_t* tag;
  const WCHAR* valueName;
  const WCHAR* sizeName;
};
constexpr InfoKind kTmbKind{kTmbTag, kTmbName, kTmbSizeName};
constexpr InfoKind kSpKind{kSpTag, kSpName, kSpSizeName};

// A tag as its 16 stored bytes: the characters, then zero bytes.
void TagBytes(const char16_t* tag, BYTE out[STORE_TAG_BYTES])
{
  // Clearing first supplies the padding: the six characters of SPINFO fill 12 bytes and the last 4
  // stay zero.
  std::memset(out, 0, STORE_TAG_BYTES);
  // The loop stops at 8 characters, so a longer tag would be cut without notice.
  for (size_t i = 0; tag[i] != 0 && i < STORE_TAG_BYTES / 2; ++i) {
    // The low byte goes first, so 'N' is stored as 4E 00 whatever the byte order of the machine.
    out[2 * i] = static_cast<BYTE>(tag[i] & 0xFF);
    out[2 * i + 1] = static_cast<BYTE>(tag[i] >> 8);
  }
}

// The caller must already know that STORE_TAG_BYTES bytes can be read at the stored address. The
// parsers here check for a full header first.
bool TagMatches(const BYTE* stored, const char16_t* tag)
{
  BYTE expected[STORE_TAG_BYTES];
  TagBytes(tag, expected);
  return std::memcmp(stored, expected, STORE_TAG_BYTES) == 0;
}

// Outside bytes with a running position; every read checks what remains.
class Cursor {
 public:
  // Null data counts as empty whatever size is given, so a read of one byte or more fails instead
  // of touching the pointer.
  Cursor(const BYTE* data, DWORD size) : data_(data), size_(data == nullptr ? 0 : size) {}
  // The position never passes the size, because Take and Skip test before they advance, so this
  // unsigned subtraction cannot wrap.
  DWORD Remaining() const { return size_ - pos_; }
  // Gives a view without moving or checking; callers compare Remaining with the bytes they want to
  // look at.
  const BYTE* Here() const { return data_ + pos_; }
  [[nodiscard]] bool Take(void* out, DWORD bytes)
  {
    // Comparing with the remainder avoids the sum pos_ + bytes, which could wrap for a length near
    // 0xFFFFFFFF and pass the test.
    if (bytes > Remaining()) return false;
    // A read of zero bytes succeeds without calling memcpy, whose pointers must be valid even for
    // length 0.
    if (bytes != 0) std::memcpy(out, data_ + pos_, bytes);
    pos_ += bytes;
    return true;
  }
  [[nodiscard]] bool Skip(DWORD bytes)
  {
    // A refused skip leaves the position where it was, as a refused Take does.
    if (bytes > Remaining()) return false;
    pos_ += bytes;
    return true;
  }

 private:
  // The bytes are borrowed, so the buffer must outlive the cursor; LoadInfo and store_LoadNDev
  // free theirs only after parsing.
  const BYTE* data_;
  DWORD size_;
  DWORD pos_ = 0;
};

// A new global block holding a copy of the bytes; null when out of memory.
void* CopyToGlobal(const void* bytes, DWORD size)
{
  // GPTR memory is fixed, so the returned handle is itself the pointer, and whoever receives the
  // block releases it with GlobalFree.
  void* block = GlobalAlloc(GPTR, size);
  if (block != nullptr) std::memcpy(block, bytes, size);
  return block;
}

// Accepts a null address or an already null block, so failure paths can call it for every block
// whether or not it was filled.
void FreeAndClear(void** block)
{
  if (block != nullptr && *block != nullptr) {
    GlobalFree(*block);
    *block = nullptr;
  }
}

// The byte size of a whole fax list, or 0 when the bytes are no whole list: the tag must match and the size
// must be exactly the header plus the counted recipients.
DWORD FaxListBytes(const void* list, DWORD size)
{
  if (list == nullptr || size < FAX_LIST_HEADER_BYTES) return 0;
  const auto* bytes = static_cast<const BYTE*>(list);
  if (!TagMatches(bytes, kFaxTag)) return 0;
  WORD count = 0;
  // The count is copied out because the list may start at an address not aligned for a WORD.
  std::memcpy(&count, bytes + FAX_LIST_COUNT_OFFSET, sizeof count);
  const DWORD expected = FAX_LIST_HEADER_BYTES + FAX_LIST_RECIPIENT_BYTES * count;  // at most 48.6 MB
  // Equality is required, so one missing or one extra byte makes the list invalid. A count of 0 is
  // valid when the size is the header alone.
  return expected == size ? size : 0;
}

// NDevHeader and extension block. An older version lies over the model's defaults (which need the printer); a
// current one must be whole; none may be longer than the block.
[[nodiscard]] bool ParseNDev(Cursor& in, HANDLE printer, void* extension)
{
  // The output may be partly written when this fails, so callers pass a scratch block and copy it
  // on after success.
  NDevHeader header;
  if (in.Remaining() < NDEV_HEADER_BYTES) return false;
  // The tag is tested while the cursor still stands at the header, and the size test above makes
  // that look-ahead possible.
  if (!TagMatches(in.Here(), kNDevTag) || !in.Take(&header, NDEV_HEADER_BYTES)) return false;
  // The stored length is bounded both by the target block and by the bytes left before anything is
  // copied. A version newer than the current one is refused.
  if (header.version > NDEV_VERSION || header.length > NDEV_BLOCK_BYTES || header.length > in.Remaining())
    return false;
  // Example for an older version: with a length of 100, the defaults fill the block first, then
  // bytes 0 to 99 are overwritten and the tail keeps the defaults.
  if (header.version == NDEV_VERSION) {
    if (header.length != NDEV_BLOCK_BYTES) return false;
  } else if (printer == nullptr || !dmx_BuildDefaultExtensionBlock(printer, extension)) {
    return false;
  }
  // This must follow the building of the defaults, which writes the whole block and would wipe out
  // the stored settings.
  if (!in.Take(extension, header.length)) return false;
  // The copied bytes may carry an older version in their first WORD, so it is set to the current
  // one to match the completed block.
  const WORD version = static_cast<WORD>(NDEV_VERSION);
  std::memcpy(extension, &version, sizeof version);
  return true;
}

// InfoBlockHeader and its data into a new block (none for length 0).
[[nodiscard]] bool ParseInfo(Cursor& in, const char16_t* tag, void** data, DWORD* length)
{
  *data = nullptr;
  *length = 0;
  InfoBlockHeader header;
  // The order matters: enough bytes for the header, then the tag, and only then does the cursor
  // move.
  if (in.Remaining() < INFO_HEADER_BYTES || !TagMatches(in.Here(), tag) || !in.Take(&header, INFO_HEADER_BYTES))
    return false;
  // The length comes from the stored bytes, so it is checked before it sizes an allocation or a
  // copy.
  if (header.length > in.Remaining()) return false;
  // Length 0 leaves the data null and still succeeds, so an empty block and a block with no data
  // look the same to the caller.
  if (header.length != 0) {
    *data = CopyToGlobal(in.Here(), header.length);
    if (*data == nullptr) return false;
  }
  *length = header.length;
  // Moves past the data so that the next parser starts at its own header.
  return in.Skip(header.length);
}

// The fax list: the rest of the bytes, when any remain. Nothing left is no list and no failure.
[[nodiscard]] bool ParseFax(Cursor& in, void** list, DWORD* size)
{
  *list = nullptr;
  *size = 0;
  if (in.Remaining() == 0) return true;
  // The list has no length field in front of it and claims everything left, so it has to be the
  // last block in any layout.
  const DWORD bytes = FaxListBytes(in.Here(), in.Remaining());
  if (bytes == 0) return false;
  *list = CopyToGlobal(in.Here(), bytes);
  if (*list == nullptr) return false;
  *size = bytes;
  return in.Skip(bytes);
}

// One buffer: an information header with the length, then the data.
std::vector<BYTE> InfoValue(const char16_t* tag, const void* data, DWORD length)
{
  // The sum is made in size_t so that a large length cannot wrap in 32 bits. SaveInfo bounds the
  // length before calling.
  std::vector<BYTE> value(INFO_HEADER_BYTES + static_cast<size_t>(length));
  InfoBlockHeader header{};
  TagBytes(tag, reinterpret_cast<BYTE*>(header.tag));
  header.length = length;
  std::memcpy(value.data(), &header, INFO_HEADER_BYTES);
  if (length != 0) std::memcpy(value.data() + INFO_HEADER_BYTES, data, length);
  return value;
}

// Writes the same version and length that ParseNDev demands of a current block, so a change to
// either constant affects both saving and loading.
NDevHeader CurrentNDevHeader()
{
  NDevHeader header{};
  TagBytes(kNDevTag, reinterpret_cast<BYTE*>(header.tag));
  header.version = NDEV_VERSION;
  header.length = NDEV_BLOCK_BYTES;
  return header;
}

// Writes one value to store 2 (chunked) or 3 (per-user, with its size value).
[[nodiscard]] bool SaveValue(HANDLE printer, DriverContext* context, int storeCode, const std::vector<BYTE>& value,
                             const WCHAR* valueName, const WCHAR* sizeName)
{
  // The limit covers the whole value with its headers, so data of exactly the maximum size passes
  // the test in SaveInfo but is refused here.
  if (printer == nullptr || value.size() > STORE_MAX_BLOCK_VALUE_BYTES) return false;
  const DWORD size = static_cast<DWORD>(value.size());
  if (storeCode == STORE_CODE_PRINTER_DATA) return store_SaveChunked(printer, value.data(), size, valueName, sizeName) == 1;
  if (storeCode == STORE_CODE_USER)
    return store_WriteUserBlock(printer, context, value.data(), size, valueName, sizeName) == 1;
  // Any other store code fails, and LoadValue answers such a code with STORE_BLOCK_BAD.
  return false;
}

// Reads one value from store 2 or 3: STORE_BLOCK_READ with a new block, STORE_BLOCK_ABSENT, or STORE_BLOCK_BAD.
[[nodiscard]] int LoadValue(HANDLE printer, DriverContext* context, int storeCode, const WCHAR* valueName,
                            const WCHAR* sizeName, BYTE** data, DWORD* size)
{
  *data = nullptr;
  *size = 0;
  if (printer == nullptr) return STORE_BLOCK_BAD;
  if (storeCode == STORE_CODE_USER) return store_ReadUserBlock(printer, context, data, size, valueName, sizeName);
  if (storeCode != STORE_CODE_PRINTER_DATA) return STORE_BLOCK_BAD;
  // Tell a missing value from a damaged one: only the size value's absence means "not stored".
  DWORD type = 0;
  DWORD needed = 0;
  // This is only a probe: with no buffer, an existing value reports that more room is needed,
  // which is not the status tested below. Other errors go on to the load, which decides.
  const DWORD status = GetPrinterDataW(printer, sizeName, &type, nullptr, 0, &needed);
  if (status == ERROR_FILE_NOT_FOUND) return STORE_BLOCK_ABSENT;
  void* block = nullptr;
  DWORD bytes = 0;
  // The size value exists at this point, so a failed load means damaged data and not an unset
  // block.
  if (!store_LoadChunked(printer, &block, &bytes, valueName, sizeName)) return STORE_BLOCK_BAD;
  *data = static_cast<BYTE*>(block);
  *size = bytes;
  return STORE_BLOCK_READ;
}

[[nodiscard]] int SaveInfo(HANDLE printer, DriverContext* context, int storeCode, const InfoKind& kind,
                           const void* data, DWORD length)
{
  // Null data is stored as a header with length 0, which replaces earlier data. A later load then
  // succeeds with a null block.
  if (data == nullptr) length = 0;
  // Refuses an oversized length before InfoValue allocates and copies that much.
  if (length > STORE_MAX_BLOCK_VALUE_BYTES) return 0;
  return SaveValue(printer, context, storeCode, InfoValue(kind.tag, data, length), kind.valueName, kind.sizeName)
             ? 1
             : 0;
}

[[nodiscard]] int LoadInfo(HANDLE printer, DriverContext* context, int storeCode, const InfoKind& kind, void** data,
                           DWORD* length)
{
  if (data == nullptr || length == nullptr) return 0;
  *data = nullptr;
  *length = 0;
  BYTE* value = nullptr;
  DWORD size = 0;
  const int read = LoadValue(printer, context, storeCode, kind.valueName, kind.sizeName, &value, &size);
  // A block never saved is a success with null data and length 0, unlike in store_LoadNDev, where
  // an absent value is a failure.
  if (read == STORE_BLOCK_ABSENT) return 1;
  if (read != STORE_BLOCK_READ) return 0;
  Cursor in(value, size);
  const bool ok = ParseInfo(in, kind.tag, data, length);
  // ParseInfo has made its own copy of the data, so the raw value is released on success and
  // failure alike.
  GlobalFree(value);
  return ok ? 1 : 0;
}

// The folder part of a path with its last backslash ("." when there is none).
std::u16string FolderOf(const WCHAR* path)
{
  const std::u16string text(path);
  const size_t slash = text.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string(u".") : text.substr(0, slash + 1);
}

[[nodiscard]] bool WriteAll(HANDLE file, const void* data, DWORD size)
{
  // An empty part succeeds without a call, so absent blocks can be passed as null with size 0.
  if (size == 0) return true;
  DWORD written = 0;
  // A short write counts as a failure even when WriteFile itself reports success.
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

}  // namespace

// ---- Whole saves and loads ---------------------------------------------------------------------------------

int dmx_BuildDefaultExtensionBlock(HANDLE printer, void* block)
{
  // The block must have room for NDEV_BLOCK_BYTES, and it is written only after every step has
  // succeeded.
  if (printer == nullptr || block == nullptr) return 0;
  DriverContext* context = mdb_OpenDriverContext(printer);
  if (context == nullptr) return 0;
  // Every default into a new settings record of a stand-in printer name; the answer is its extension part.
  std::vector<BYTE> record(kSettingsRecordSize);
  // The defaults builder also fills printer data, which is not needed here and is dropped with the
  // buffer.
  std::vector<BYTE> printerData(kPrinterDataSize);
  const int built = ddm_BuildDefaultSettings(context, record.data(), printerData.data(), kDefaultsPrinterName);
  (void)mdb_CloseDriverContext(context);
  // The result is tested after the close, so the context is released on both paths.
  if (!built) return 0;
  const WORD version = static_cast<WORD>(NDEV_VERSION);
  // The extension part follows the driver's DEVMODE part in the settings record, hence the offset.
  std::memcpy(block, record.data() + kDriverDevmodeSize, NDEV_BLOCK_BYTES);
  std::memcpy(block, &version, sizeof version);
  return 1;
}

int store_SaveDocPropBlocks(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                            const void* faxList, DWORD faxListSize, const void* extension, const void* tmbInfo,
                            DWORD tmbLength, const void* spInfo, DWORD spLength)
{
  if (extension == nullptr) return 0;
  // A block that is present must have a length; absence is expressed by a null pointer, whose
  // length is then ignored.
  if ((tmbInfo != nullptr && tmbLength == 0) || (spInfo != nullptr && spLength == 0)) return 0;
  if (tmbInfo == nullptr) tmbLength = 0;
  if (spInfo == nullptr) spLength = 0;
  // The given size must match the count inside the list exactly, so a list that could not be
  // loaded again is refused before anything is written.
  if (faxList != nullptr && FaxListBytes(faxList, faxListSize) == 0) return 0;
  if (faxList == nullptr) faxListSize = 0;
  // A file name takes precedence: the printer, context and store code are then not used.
  if (fileName != nullptr)
    return store_WriteDocPropFile(fileName, extension, tmbInfo, tmbLength, spInfo, spLength, faxList, faxListSize);
  if (printer == nullptr) return 0;
  // The three values are written one after another and the first failure ends the save, leaving
  // those already written in place.
  if (!store_SaveNDev(printer, context, storeCode, extension, faxList, faxListSize)) return 0;
  if (!store_SaveTmbInfo(printer, context, storeCode, tmbInfo, tmbLength)) return 0;
  return store_SaveSpInfo(printer, context, storeCode, spInfo, spLength);
}

int store_LoadDocPropBlocks(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                            void** faxList, void* extension, void** tmbInfo, DWORD* tmbLength, void** spInfo,
                            DWORD* spLength)
{
  // A block can only be handed out together with its length, so asking for one without the other
  // is refused.
  if (extension == nullptr || (tmbInfo != nullptr && tmbLength == nullptr) ||
      (spInfo != nullptr && spLength == nullptr))
    return 0;
  void* fax = nullptr;
  DWORD faxBytes = 0;
  void* tmb = nullptr;
  DWORD tmbBytes = 0;
  void* sp = nullptr;
  DWORD spBytes = 0;
  auto clearOutputs = [&] {
    if (faxList != nullptr) *faxList = nullptr;
    if (tmbInfo != nullptr) *tmbInfo = nullptr;
    if (tmbLength != nullptr) *tmbLength = 0;
    if (spInfo != nullptr) *spInfo = nullptr;
    if (spLength != nullptr) *spLength = 0;
  };
  // Outputs are cleared before any reading, so a caller may free them after a failure without
  // checking the result.
  clearOutputs();
  bool ok = false;
  if (fileName != nullptr) {
    // Without a place for the fax list, null is passed down and the list bytes are not parsed at
    // all.
    ok = store_ReadDocPropFile(fileName, extension, faxList != nullptr ? &fax : nullptr, &faxBytes, &tmb, &tmbBytes,
                               &sp, &spBytes) == 1;
  } else if (printer != nullptr) {
    ok = store_LoadNDev(printer, context, storeCode, extension, faxList != nullptr ? &fax : nullptr, &faxBytes) &&
         store_LoadTmbInfo(printer, context, storeCode, &tmb, &tmbBytes) &&
         store_LoadSpInfo(printer, context, storeCode, &sp, &spBytes);
  }
  if (!ok) {
    // Any of the three may already have been loaded when a later one failed.
    FreeAndClear(&fax);
    FreeAndClear(&tmb);
    FreeAndClear(&sp);
    return 0;
  }
  // From here the caller owns the blocks and frees them with GlobalFree.
  if (faxList != nullptr) *faxList = fax;
  // Blocks nobody asked for are not handed out.
  if (tmbInfo != nullptr) {
    *tmbInfo = tmb;
    *tmbLength = tmbBytes;
  } else {
    // The information blocks are loaded even when not wanted, so the unwanted copy has to be
    // released here.
    FreeAndClear(&tmb);
  }
  if (spInfo != nullptr) {
    *spInfo = sp;
    *spLength = spBytes;
  } else {
    FreeAndClear(&sp);
  }
  return 1;
}

// ---- Per-block operations -------------------------------------------------------------------------------------

int store_SaveNDev(HANDLE printer, DriverContext* context, int storeCode, const void* extension, const void* faxList,
                   DWORD faxListSize)
{
  if (extension == nullptr) return 0;
  if (faxList == nullptr) faxListSize = 0;
  // Bounds the list before the buffer for the whole value is allocated.
  if (faxListSize > STORE_MAX_BLOCK_VALUE_BYTES) return 0;
  std::vector<BYTE> value(NDEV_HEADER_BYTES + NDEV_BLOCK_BYTES + static_cast<size_t>(faxListSize));
  const NDevHeader header = CurrentNDevHeader();
  std::memcpy(value.data(), &header, NDEV_HEADER_BYTES);
  std::memcpy(value.data() + NDEV_HEADER_BYTES, extension, NDEV_BLOCK_BYTES);
  // The list follows the extension block directly, where ParseFax expects it as the rest of the
  // value.
  if (faxListSize != 0) std::memcpy(value.data() + NDEV_HEADER_BYTES + NDEV_BLOCK_BYTES, faxList, faxListSize);
  return SaveValue(printer, context, storeCode, value, kNDevName, kNDevSizeName) ? 1 : 0;
}

int store_LoadNDev(HANDLE printer, DriverContext* context, int storeCode, void* extension, void** faxList,
                   DWORD* faxListSize)
{
  if (extension == nullptr) return 0;
  if (faxList != nullptr) *faxList = nullptr;
  if (faxListSize != nullptr) *faxListSize = 0;
  BYTE* value = nullptr;
  DWORD size = 0;
  // An absent value fails just like a damaged one, since there would be no settings to put into
  // the block.
  if (LoadValue(printer, context, storeCode, kNDevName, kNDevSizeName, &value, &size) != STORE_BLOCK_READ) return 0;
  // Parse into a copy so that a failure leaves the caller's block as it was.
  std::vector<BYTE> block(NDEV_BLOCK_BYTES);
  Cursor in(value, size);
  void* fax = nullptr;
  DWORD faxBytes = 0;
  bool ok = ParseNDev(in, printer, block.data());
  // The list is looked at only on request, so bytes after the extension block do not matter to a
  // caller who wants the settings alone.
  if (ok && faxList != nullptr) ok = ParseFax(in, &fax, &faxBytes);
  GlobalFree(value);
  if (!ok) {
    FreeAndClear(&fax);
    return 0;
  }
  // The extension is replaced in one step, after the fax list has been accepted too.
  std::memcpy(extension, block.data(), NDEV_BLOCK_BYTES);
  if (faxList != nullptr) *faxList = fax;
  if (faxListSize != nullptr) *faxListSize = faxBytes;
  return 1;
}

int store_SaveTmbInfo(HANDLE printer, DriverContext* context, int storeCode, const void* data, DWORD length)
{
  return SaveInfo(printer, context, storeCode, kTmbKind, data, length);
}

int store_SaveSpInfo(HANDLE printer, DriverContext* context, int storeCode, const void* data, DWORD length)
{
  return SaveInfo(printer, context, storeCode, kSpKind, data, length);
}

int store_LoadTmbInfo(HANDLE printer, DriverContext* context, int storeCode, void** data, DWORD* length)
{
  return LoadInfo(printer, context, storeCode, kTmbKind, data, length);
}

int store_LoadSpInfo(HANDLE printer, DriverContext* context, int storeCode, void** data, DWORD* length)
{
  return LoadInfo(printer, context, storeCode, kSpKind, data, length);
}

// ---- Document-property file -------------------------------------------------------------------------------------

int store_WriteDocPropFile(LPCWSTR path, const void* extension, const void* tmbInfo, DWORD tmbLength,
                           const void* spInfo, DWORD spLength, const void* faxList, DWORD faxListSize)
{
  if (path == nullptr || path[0] == 0 || extension == nullptr) return 0;
  if (tmbInfo == nullptr) tmbLength = 0;
  if (spInfo == nullptr) spLength = 0;
  if (faxList == nullptr) faxListSize = 0;
  // The target must exist and nobody may hold it open; it is never created.
  HANDLE target = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return 0;
  // The probe handle shares nothing, so it must be closed before the replacement at the end can
  // succeed.
  CloseHandle(target);

  // A new file beside the target takes the bytes and then replaces it, so the target is either the old file or
  // the whole new one.
  WCHAR temp[kPathChars] = {};
  // Using the target's own folder keeps both files on one volume, which the final move needs
  // because it does not allow copying.
  const std::u16string folder = FolderOf(path);
  // With the number 0 the call picks a unique name and creates the file, which is why the next
  // open expects an existing one. From here each failure has to delete it.
  if (GetTempFileNameW(folder.c_str(), kTempPrefix, 0, temp) == 0) return 0;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    (void)DeleteFileW(temp);
    return 0;
  }
  const NDevHeader header = CurrentNDevHeader();
  // Both information headers are written even for length 0, because store_ParseDocPropBytes
  // expects each of them in turn.
  InfoBlockHeader tmbHeader{};
  TagBytes(kTmbTag, reinterpret_cast<BYTE*>(tmbHeader.tag));
  tmbHeader.length = tmbLength;
  InfoBlockHeader spHeader{};
  TagBytes(kSpTag, reinterpret_cast<BYTE*>(spHeader.tag));
  spHeader.length = spLength;
  // The order is fixed by the parser: extension, TMBINFO, SPINFO, then the fax list. The first
  // failed write skips the rest, and the flush comes before the move.
  bool ok = WriteAll(file, &header, NDEV_HEADER_BYTES) && WriteAll(file, extension, NDEV_BLOCK_BYTES) &&
            WriteAll(file, &tmbHeader, INFO_HEADER_BYTES) && WriteAll(file, tmbInfo, tmbLength) &&
            WriteAll(file, &spHeader, INFO_HEADER_BYTES) && WriteAll(file, spInfo, spLength) &&
            WriteAll(file, faxList, faxListSize) && FlushFileBuffers(file);
  // The temporary file was opened without sharing, so it has to be closed before it can be moved
  // or deleted.
  CloseHandle(file);
  ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
  // After a successful move the temporary name no longer exists, so only a failure leaves
  // something to delete.
  if (!ok) (void)DeleteFileW(temp);
  return ok ? 1 : 0;
}

int store_ReadDocPropFile(LPCWSTR path, void* extension, void** faxList, DWORD* faxListSize, void** tmbInfo,
                          DWORD* tmbLength, void** spInfo, DWORD* spLength)
{
  if (path == nullptr || extension == nullptr) return 0;
  // Other readers are allowed, but the open fails while someone holds the file open for writing.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  std::vector<BYTE> bytes;
  // The size is bounded before it sizes the buffer and is narrowed to a DWORD for the read.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= STORE_MAX_DOCPROP_FILE_BYTES;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips the read and is then refused by the parser for lack of a header.
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  CloseHandle(file);
  if (!ok) return 0;
  // No printer is passed, so the defaults for an older version cannot be built and only a file of
  // the current version is accepted.
  return store_ParseDocPropBytes(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), extension, faxList,
                                 faxListSize, tmbInfo, tmbLength, spInfo, spLength);
}

int store_ParseDocPropBytes(HANDLE printer, const BYTE* data, DWORD size, void* extension, void** faxList,
                            DWORD* faxListSize, void** tmbInfo, DWORD* tmbLength, void** spInfo, DWORD* spLength)
{
  // The information outputs are required, while the fax list and its size are optional.
  if (extension == nullptr || tmbInfo == nullptr || tmbLength == nullptr || spInfo == nullptr ||
      spLength == nullptr)
    return 0;
  *tmbInfo = *spInfo = nullptr;
  *tmbLength = *spLength = 0;
  if (faxList != nullptr) *faxList = nullptr;
  if (faxListSize != nullptr) *faxListSize = 0;
  // Everything is parsed into local blocks first, so a failure in a late part leaves the caller's
  // extension untouched.
  std::vector<BYTE> block(NDEV_BLOCK_BYTES);
  void* tmb = nullptr;
  void* sp = nullptr;
  void* fax = nullptr;
  DWORD tmbBytes = 0;
  DWORD spBytes = 0;
  DWORD faxBytes = 0;
  Cursor in(data, size);
  // Each parser starts where the one before it stopped, so the calls must keep the order in which
  // the blocks were written.
  bool ok = ParseNDev(in, printer, block.data()) && ParseInfo(in, kTmbTag, &tmb, &tmbBytes) &&
            ParseInfo(in, kSpTag, &sp, &spBytes);
  if (ok && faxList != nullptr) ok = ParseFax(in, &fax, &faxBytes);
  if (!ok) {
    FreeAndClear(&tmb);
    FreeAndClear(&sp);
    FreeAndClear(&fax);
    return 0;
  }
  // All requested parts are valid at this point, and ownership of the new blocks passes to the
  // caller.
  std::memcpy(extension, block.data(), NDEV_BLOCK_BYTES);
  *tmbInfo = tmb;
  *tmbLength = tmbBytes;
  *spInfo = sp;
  *spLength = spBytes;
  if (faxList != nullptr) *faxList = fax;
  if (faxListSize != nullptr) *faxListSize = faxBytes;
  return 1;
}

// ---- Per-user values --------------------------------------------------------------------------------------------

int store_WriteUserBlock(HANDLE printer, DriverContext* context, const void* data, DWORD size, LPCWSTR valueName,
                         LPCWSTR sizeName)
{
  if (printer == nullptr || data == nullptr || valueName == nullptr || sizeName == nullptr ||
      size > STORE_MAX_BLOCK_VALUE_BYTES)
    return 0;
  // The size goes in first as its own DWORD value, and a failure here leaves the data value
  // unwritten.
  if (!store_WriteUserValue(printer, context, &size, sizeof size, REG_DWORD, nullptr, sizeName)) return 0;
  return store_WriteUserValue(printer, context, data, size, REG_BINARY, nullptr, valueName) ? 1 : 0;
}

int store_ReadUserBlock(HANDLE printer, DriverContext* context, BYTE** data, DWORD* size, LPCWSTR valueName,
                        LPCWSTR sizeName)
{
  if (data == nullptr || size == nullptr) return STORE_BLOCK_BAD;
  *data = nullptr;
  *size = 0;
  if (printer == nullptr || valueName == nullptr || sizeName == nullptr) return STORE_BLOCK_BAD;
  DWORD recorded = 0;
  DWORD recordedBytes = 0;
  const int sizeRead =
      store_ReadUserValue(printer, context, &recorded, sizeof recorded, REG_DWORD, nullptr, sizeName, &recordedBytes);
  // The reader's result 1 means the value does not exist and 0 means it was read; anything else is
  // treated as damage below.
  if (sizeRead == 1) return STORE_BLOCK_ABSENT;
  // The size value is the user's to change: it must be a whole DWORD and within bounds before it sizes a buffer.
  if (sizeRead != 0 || recordedBytes != sizeof recorded || recorded > STORE_MAX_BLOCK_VALUE_BYTES)
    return STORE_BLOCK_BAD;
  // A recorded size of 0 still allocates one byte, so that a successful read always hands out a
  // block to free.
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, recorded == 0 ? 1 : recorded));
  if (buffer == nullptr) return STORE_BLOCK_BAD;
  const int valueRead = store_ReadUserValue(printer, context, buffer, recorded, REG_BINARY, nullptr, valueName);
  if (valueRead != 0) {
    GlobalFree(buffer);
    // A size value without its data value also counts as absent, and the buffer has been released
    // by then.
    return valueRead == 1 ? STORE_BLOCK_ABSENT : STORE_BLOCK_BAD;
  }
  *data = buffer;
  *size = recorded;
  return STORE_BLOCK_READ;
}

#endif  // !MIREL_BUILD_RENDER
