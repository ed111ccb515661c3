// The favourites store: favourites kept per user and printer under "Favorite", the presets of feature 36888,
// the settings comparison, the sheet's FavoritesContext and the last applied settings kept as favourite 2.
#include "ui/print/favorites_store.h"
#include "ui/print/favourite_items.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/constraint_engine.h"
#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/paper_margins.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/settings_validation.h"
#include "settings/user_store.h"
#include "settings/version_conversion.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/memory.h"
#include "win/spooler.h"
#include "win/text.h"

namespace {

// Key paths are formatted in local buffers of this many characters, terminator included, and the
// registry calls here get their path from such a buffer.
constexpr DWORD kKeyChars = 64;
// The exact size of one stored margin value. The margin readers refuse a value of another length
// instead of using part of it.
constexpr DWORD kMarginBytes = MARGIN_SIDES * sizeof(LONG);
constexpr WORD kPaperRecordType = 10;
constexpr WORD kPerUserRootItem = 30;
constexpr WCHAR kCarriageReturn = u'\r';
constexpr DWORD kPresetFormatVersion = 768;  // preset records exist from this format on

constexpr const WCHAR* kValueSettings = u"DEVMODE";
constexpr const WCHAR* kValueName = u"Name";
constexpr const WCHAR* kValueComment = u"Comment";
constexpr const WCHAR* kValueFlag = u"Flag";
constexpr const WCHAR* kValueSpInfo = u"SPInfo";
constexpr const WCHAR* kValueSpInfoSize = u"SPInfoSize";
constexpr const WCHAR* kValueMarginCount = u"Num";
constexpr const WCHAR* kMarginKeyName = u"PaperMargin";

// Ids the settings comparison leaves out: record bookkeeping, the device, the selection and the margins.
struct IdSpan {
  // Both ends belong to the span, so a single id is written with equal ends, such as {17, 17}.
  WORD first;
  WORD last;
};
constexpr IdSpan kUncompared[] = {
    {1, 6},       {9, 10},      {13, 14},     {17, 17},     {19, 22},     {24, 25},     {257, 258},
    {260, 261},   {266, 266},   {349, 349},   {365, 372},   {374, 374},   {439, 439},   {442, 442},
    {463, 463},   {1295, 1295}, {1339, 1339}, {1793, 1793}, {1824, 1828}, {1856, 1857},
};
// fav_SettingsMatch skips these ids when neither record names a stamp.
constexpr IdSpan kStampIds[] = {{297, 319}, {1286, 1288}};

bool InSpans(WORD id, const IdSpan* spans, size_t count)
{
  for (size_t i = 0; i < count; ++i) {
    if (id >= spans[i].first && id <= spans[i].last) return true;
  }
  return false;
}

// A setting read into a value slot; texts arrive as a pointer into the record.
bool ReadSlot(void* settings, void* printerData, WORD id, WORD* type, BYTE slot[kDdmValueSlotBytes])
{
  LONG size = 0;
  // Values narrower than the slot leave its remaining bytes zero instead of stack contents.
  std::memset(slot, 0, kDdmValueSlotBytes);
  return settings != nullptr && ddm_GetSettingById(id, settings, printerData, type, &size, slot) == DDM_OK;
}

// Refuses text and font values, whose slot holds no number. On failure *value keeps what the
// caller put there, so callers set their fallback before the call or after a 0 answer.
bool ReadNumber(void* settings, WORD id, LONG* value)
{
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  if (!ReadSlot(settings, nullptr, id, &type, slot) || type == DDM_WSTR || type == DDM_LOGFONT) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

// The result points into the settings record and is not a copy. It must not be used after the
// record is freed or overwritten; fav_ReadFavorite copies the model name first for that reason.
// Null means unreadable or not a text.
const WCHAR* ReadText(void* settings, WORD id)
{
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  if (!ReadSlot(settings, nullptr, id, &type, slot) || type != DDM_WSTR) return nullptr;
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  return text;
}

bool WriteByteSetting(void* settings, WORD id, BYTE value)
{
  return ddm_SetSettingById(id, settings, nullptr, DDM_BYTE, 1, &value) == DDM_OK;
}

// Copies at most capacity - 1 characters and always terminates.
void CopyWithin(WCHAR* destination, DWORD capacity, const WCHAR* source, size_t length)
{
  if (destination == nullptr || capacity == 0) return;
  // One character is kept for the terminator: with capacity 4 and length 6, three characters are
  // copied and destination[3] becomes 0.
  const size_t n = std::min<size_t>(length, capacity - 1);
  if (n > 0) std::memcpy(destination, source, n * sizeof(WCHAR));
  destination[n] = 0;
}

// A null text counts as empty, so callers can pass the result of a failed read without a test of
// their own.
size_t TextLength(const WCHAR* text)
{
  size_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

// A REG_SZ of the favourite's key into a buffer of `capacity` characters; a longer value is cut, a value
// without terminator ends at its last whole character. 0 ok, 1 absent, -1 error.
int ReadStoredText(HANDLE printer, DriverContext* context, LPCWSTR subkey, LPCWSTR name, WCHAR* out,
                   DWORD capacity, HANDLE transaction = nullptr)
{
  BYTE* bytes = nullptr;
  DWORD size = 0;
  const int read = store_ReadUserValueAlloc(printer, context, &bytes, &size, REG_SZ, subkey, name, transaction);
  if (read != 0) return read;
  // An odd trailing byte is dropped: 5 stored bytes give 2 characters.
  const size_t chars = size / sizeof(WCHAR);
  // The extra zero element ends the scan in TextLength even when the stored value has no
  // terminator of its own.
  std::vector<WCHAR> text(chars + 1, 0);
  if (chars > 0) std::memcpy(text.data(), bytes, chars * sizeof(WCHAR));
  GlobalFree(bytes);
  CopyWithin(out, capacity, text.data(), TextLength(text.data()));
  return 0;
}

// A REG_DWORD of exactly four bytes. 0 ok, 1 absent, -1 error.
int ReadStoredDword(HANDLE printer, DriverContext* context, LPCWSTR subkey, LPCWSTR name, DWORD* value,
                    HANDLE transaction = nullptr)
{
  DWORD size = 0;
  DWORD read = 0;
  const int status =
      store_ReadUserValue(printer, context, &read, sizeof read, REG_DWORD, subkey, name, &size, transaction);
  if (status != 0) return status;
  // The read itself can succeed with fewer than four bytes, which would leave part of the number
  // at its initial zero. Such a value is an error, not a small number.
  if (size != sizeof read) return -1;
  *value = read;
  return 0;
}

// Returns a block the caller releases with GlobalFree, or null when memory runs out. The
// terminator is not written because GPTR already zero-fills the extra character.
WCHAR* NewText(const WCHAR* text, size_t length)
{
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy != nullptr && length > 0) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

// The zero-filled working records of this unit, freed on scope exit.
struct Block {
  // Null when the allocation failed, which the constructor does not report. Users have to test p
  // before they touch the record.
  void* p = nullptr;
  explicit Block(size_t bytes) : p(GlobalAlloc(GPTR, bytes)) {}
  ~Block()
  {
    if (p != nullptr) GlobalFree(p);
  }
  // A copy would make two owners free the same block.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  template <typename T>
  T* As() const
  {
    return static_cast<T*>(p);
  }
};

// The name and comment of a preset option: the text before the last carriage return is the name.
void SplitPresetText(const WCHAR* text, WCHAR name[FAV_NAME_CHARS], WCHAR comment[FAV_COMMENT_CHARS])
{
  // Example: the text "A\rB\rC" has length 5 and its last carriage return at index 3, so the name
  // is "A\rB" and the comment is "C". Without a carriage return the whole text is the name and the
  // comment is empty; a null text leaves both empty.
  const size_t length = TextLength(text);
  size_t split = length;
  for (size_t i = length; i > 0; --i) {
    if (text[i - 1] == kCarriageReturn) {
      split = i - 1;
      break;
    }
  }
  // The capacity counts the terminator, hence the + 1 on the longest preset name. The smaller
  // limit wins, so the caller's buffer is not overrun.
  CopyWithin(name, std::min(FAV_NAME_CHARS, FAV_PRESET_NAME_MAX + 1), text, split);
  if (split < length) {
    CopyWithin(comment, FAV_COMMENT_CHARS, text + split + 1, length - split - 1);
  } else {
    comment[0] = 0;
  }
}

// The name part of option j of feature 36888 with the preset record id from its value. 1 ok.
int ReadPresetOption(DriverContext* context, WORD option, WCHAR name[FAV_NAME_CHARS],
                     WCHAR comment[FAV_COMMENT_CHARS], WORD* recordId)
{
  ModelOptionValue* element = nullptr;
  WORD error = 0;
  if (!mdb_GetOptionValue(context, FAV_FEATURE_ID, option, &element, &error)) return 0;
  const void* value = nullptr;
  const WCHAR* text = nullptr;
  WORD type = 0;
  int ok = mdb_UnpackOptionValue(element, &value, &text, &type, nullptr);
  // The record id is copied from the first two bytes of the value, so a missing or shorter value
  // cannot be used.
  if (ok && (value == nullptr || element->value.size < sizeof(WORD))) ok = 0;
  if (ok) {
    // The id and both texts are copied out here, before the reference on the element is given back
    // below.
    std::memcpy(recordId, value, sizeof(WORD));
    SplitPresetText(text, name, comment);
  }
  ModelRecord* record = element;
  (void)mdb_ReleaseRecordRef(&record);
  return ok;
}

// Sets every item of the preset record into the settings. 1, 0 at the first failure.
int ApplyPresetRecord(DriverContext* context, WORD recordId, void* settings)
{
  // Older model formats have no preset records to look up, so the call fails before the search.
  if (mdb_GetProcessFormatVersion() < kPresetFormatVersion) return 0;
  ModelRecord* record = nullptr;
  if (mdb_GetRecordById(MDB_FULL, context->model, context->linked, FAV_PRESET_RECORD_TYPE, recordId, 0, &record) !=
      MDB_OK) {
    return 0;
  }
  // The record is checked before the cast below, which relies on its type.
  int ok = record != nullptr && record->type == FAV_PRESET_RECORD_TYPE ? 1 : 0;
  const auto* list = ok ? static_cast<const MdbValueList*>(record) : nullptr;
  // The loop ends at the first failing item and does not undo the earlier ones. The caller
  // therefore passes a scratch copy of the defaults and drops it on failure.
  for (size_t i = 0; ok && i < list->items.size(); ++i) {
    const MdbSettingItem& item = list->items[i];
    const void* value = item.value.Data();
    BYTE slot[kDdmValueSlotBytes] = {};
    if (value == nullptr) {
      ok = 0;
    } else if (item.value.type == DDM_WSTR || item.value.type == DDM_LOGFONT) {
      // For these types the slot receives the address of the data, not its characters. The record
      // must stay loaded until ddm_SetSettingById has returned.
      std::memcpy(slot, &value, sizeof value);  // texts travel by pointer
    } else if (item.value.size <= sizeof slot) {
      std::memcpy(slot, value, item.value.size);
    } else {
      ok = 0;
    }
    ok = ok && ddm_SetSettingById(item.settingId, settings, nullptr, item.value.type,
                                  static_cast<LONG>(item.value.size), slot) == DDM_OK;
  }
  // Reached on success and on failure of an item, so the loaded record is released either way.
  mdb_FreeRecord(&record, MDB_TYPE_OWN);
  return ok;
}

// The printer's own name (level 1) for the settings it builds; empty when it cannot be had.
void PrinterName(HANDLE printer, WCHAR* name, DWORD capacity)
{
  name[0] = 0;
  DWORD needed = 0;
  (void)GetPrinterW(printer, 1, nullptr, 0, &needed);
  // The call above passes no buffer and merely asks for the size. A failed query leaves needed too
  // small for the structure, and the name stays empty.
  if (needed < sizeof(PRINTER_INFO_1W)) return;
  Block info(needed);
  if (info.p == nullptr || !GetPrinterW(printer, 1, info.As<BYTE>(), needed, &needed)) return;
  const auto* level1 = info.As<PRINTER_INFO_1W>();
  CopyWithin(name, capacity, level1->pName, TextLength(level1->pName));
}

// A number list ends at its first zero or at its capacity when it is full. Entries behind a zero
// do not count: {1, 3, 0, 5} with capacity 4 has 2 leading numbers.
LONG LeadingCount(const WORD* list, LONG capacity)
{
  LONG n = 0;
  while (n < capacity && list[n] != 0) ++n;
  return n;
}

// The comment is a block of its own and goes first. An entry whose comment could not be allocated
// is accepted too, which fav_LoadFavoriteList needs on its failure path.
void FreeEntry(FavoriteEntry* entry)
{
  if (entry == nullptr) return;
  if (entry->comment != nullptr) GlobalFree(entry->comment);
  GlobalFree(entry);
}

// Deletes the subkey `child` (which has no subkeys) of the printer's per-user subkey `parent`, in the transaction.
// 1 deleted or absent.
int DeleteChildKey(HANDLE printer, DriverContext* context, LPCWSTR parent, LPCWSTR child, HANDLE transaction)
{
  HKEY key = nullptr;
  if (!store_OpenUserSubkey(printer, context, parent, &key, transaction)) return 0;
  // This registry call refuses a key that still has subkeys, so the caller has to delete from the
  // innermost key outwards.
  const LONG rc = RegDeleteKeyTransactedW(key, child, 0, 0, transaction, nullptr);
  RegCloseKey(key);
  // An absent key counts as success, otherwise a favourite without stored margins could not be
  // deleted in a transaction.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

}  // namespace

// ---- Registry store ----------------------------------------------------------------------------------------------

int fav_FormatFavoriteKey(DWORD number, int margins, WCHAR* path, DWORD capacity)
{
  WCHAR text[kKeyChars];
  // Number 7 gives FAV_KEY followed by "\UserSel07", with "\PaperMargin" behind it when margins is
  // set. Two digits are a minimum width, so 120 gives "UserSel120". The last applied settings have
  // a fixed name instead of a number.
  const int length =
      number == FAV_NUMBER_LAST_APPLIED
          ? wsprintfW(text, margins ? u"%s\\LastApplied\\PaperMargin" : u"%s\\LastApplied", FAV_KEY)
          : wsprintfW(text, margins ? u"%s\\UserSel%02u\\PaperMargin" : u"%s\\UserSel%02u", FAV_KEY,
                      static_cast<unsigned>(number));
  // A length equal to the capacity leaves no room for the terminator and is refused. The caller's
  // buffer is unchanged on failure.
  if (path == nullptr || length <= 0 || static_cast<DWORD>(length) >= capacity) return 0;
  std::memcpy(path, text, (static_cast<size_t>(length) + 1) * sizeof(WCHAR));
  return 1;
}

// Deletes the subkey with everything below it, outside a transaction. When there is no such subkey
// the answer is 1, so a repeated deletion succeeds.
int fav_DeleteUserSubkey(HANDLE printer, DriverContext* context, LPCWSTR subkey)
{
  HKEY key = nullptr;
  if (subkey == nullptr || !store_OpenUserSubkey(printer, context, nullptr, &key)) return 0;
  HKEY probe = nullptr;
  int deleted = 1;
  // The probe handle is closed again before the deletion; it merely tells whether there is a tree
  // to delete.
  if (RegOpenKeyExW(key, subkey, 0, KEY_READ, &probe) == ERROR_SUCCESS) {
    RegCloseKey(probe);
    deleted = store_DeleteRegistryTree(key, subkey);
  }
  RegCloseKey(key);
  return deleted;
}

// Removes the SPInfo block together with its size value. The results of the two value deletions
// are ignored because a favourite may have been stored without them; 0 means that the key could
// not be reached.
int fav_DeleteSpInfo(HANDLE printer, DriverContext* context, DWORD number, HANDLE transaction)
{
  WCHAR path[kKeyChars];
  HKEY key = nullptr;
  if (!fav_FormatFavoriteKey(number, 0, path, kKeyChars) ||
      !store_OpenUserSubkey(printer, context, path, &key, transaction)) {
    return 0;
  }
  (void)RegDeleteValueW(key, kValueSpInfo);
  (void)RegDeleteValueW(key, kValueSpInfoSize);
  RegCloseKey(key);
  return 1;
}

// Removes the stored key but not the number in the index list, which the caller updates with
// fav_WriteIndexList. In the transacted branch the child name is the path behind FAV_KEY and its
// backslash, for example "UserSel07".
int fav_DeleteFavorite(HANDLE printer, DriverContext* context, DWORD number, HANDLE transaction)
{
  WCHAR path[kKeyChars];
  if (!fav_FormatFavoriteKey(number, 0, path, kKeyChars)) return 0;
  // The untransacted deletion takes the whole tree, so the margins below the favourite go with it.
  if (transaction == nullptr) return fav_DeleteUserSubkey(printer, context, path);
  // A transacted deletion takes one key without subkeys at a time: the margins first, then the favourite.
  return fav_DeleteMarginKey(printer, context, number, transaction) &&
         DeleteChildKey(printer, context, FAV_KEY, path + std::char_traits<WCHAR>::length(FAV_KEY) + 1,
                        transaction);
}

// A null argument leaves the stored value of that kind as it is. For SPInfo the size decides: null
// keeps the block, 0 deletes it, and another size writes spInfo when one is given. The values are
// written one after the other, so without a transaction a failure leaves the earlier ones stored.
int fav_WriteFavorite(HANDLE printer, DriverContext* context, DWORD number, const void* settings,
                      const WCHAR* name, const WCHAR* comment, const DWORD* flag, const void* spInfo,
                      const DWORD* spSize, HANDLE transaction)
{
  WCHAR path[kKeyChars];
  if (!fav_FormatFavoriteKey(number, 0, path, kKeyChars)) return 0;
  if (spSize != nullptr && *spSize == 0 && !fav_DeleteSpInfo(printer, context, number, transaction)) return 0;
  auto write = [&](const void* value, DWORD size, DWORD type, LPCWSTR valueName) {
    return store_WriteUserValue(printer, context, value, size, type, path, valueName, transaction);
  };
  auto text = [&](const WCHAR* value, LPCWSTR valueName) {
    // The size is in bytes and includes the terminator: "Draft" is written as 12 bytes.
    return write(value, static_cast<DWORD>((TextLength(value) + 1) * sizeof(WCHAR)), REG_SZ, valueName);
  };
  if (settings != nullptr && !write(settings, kSettingsRecordSize, REG_BINARY, kValueSettings)) return 0;
  if (name != nullptr && !text(name, kValueName)) return 0;
  if (comment != nullptr && !text(comment, kValueComment)) return 0;
  if (flag != nullptr && !write(flag, sizeof *flag, REG_DWORD, kValueFlag)) return 0;
  if (spInfo != nullptr && spSize != nullptr && *spSize != 0) {
    // The block is written before its size value. fav_ReadFavorite limits a declared size to the
    // stored bytes, so the two need not agree for a read to stay inside the block.
    if (!write(spInfo, *spSize, REG_BINARY, kValueSpInfo)) return 0;
    if (!write(spSize, sizeof *spSize, REG_DWORD, kValueSpInfoSize)) return 0;
  }
  return 1;
}

// Reads the parts whose output pointer is given and fails when a requested settings record, name,
// comment or flag is absent. The settings are read first because a preset from another model is
// rebuilt in the store at that point, and the name, comment and flag read afterwards come from the
// rebuilt favourite.
int fav_ReadFavorite(HANDLE printer, DriverContext* context, void* current, void* printerData, DWORD number,
                     void* settings, WCHAR* name, WCHAR* comment, DWORD* flag, BYTE** spInfo, DWORD* spSize,
                     LONG capacity, HANDLE transaction)
{
  (void)printerData;
  WCHAR path[kKeyChars];
  if (number == 0 || !fav_FormatFavoriteKey(number, 0, path, kKeyChars)) return 0;
  // The block outputs are cleared before the reads that can fail, so a caller may free *spInfo
  // after such a failure without receiving a stale pointer.
  if (spInfo != nullptr) *spInfo = nullptr;
  if (spSize != nullptr) *spSize = 0;
  if (settings != nullptr) {
    if (context == nullptr) return 0;
    BYTE* stored = nullptr;
    DWORD size = 0;
    if (store_ReadUserValueAlloc(printer, context, &stored, &size, REG_BINARY, path, kValueSettings) != 0) return 0;
    // The model the favourite was saved on, before the conversion stamps this driver's identity on it; settings
    // too short to convert read as this model's defaults.
    const WCHAR* saved = size >= kSettingsRecordSize ? ReadText(stored, FAV_ID_MODEL_NAME) : nullptr;
    // The model name is kept as a copy because the text lies inside the stored block, which is
    // freed before the comparison.
    const std::u16string theirs = saved != nullptr ? std::u16string(saved) : std::u16string();
    const int code = fav_UpgradeStoredSettings(printer, stored, size, settings);
    GlobalFree(stored);
    if (code == -1) return 0;
    // Without the current settings there is no model to compare with, and the favourite is
    // accepted whatever model it names.
    const WCHAR* ours = current != nullptr ? ReadText(current, FAV_ID_MODEL_NAME) : nullptr;
    if (ours != nullptr && saved != nullptr && theirs != ours) {
      // Only a preset may come from another model; its presets are rebuilt for this one, in place, so that
      // no listed favourite or number is lost.
      DWORD storedFlag = FAV_FLAG_USER;
      // An unreadable flag is treated like a user's favourite: the read fails and nothing is
      // rebuilt over it.
      if (ReadStoredDword(printer, context, path, kValueFlag, &storedFlag) != 0 || storedFlag != FAV_FLAG_PRESET) {
        return 0;
      }
      // The capacity is checked against the fixed array below before the index list is read into
      // it.
      if (capacity <= 0 || capacity > FAV_MAX_CAPACITY) return 0;
      WORD list[FAV_MAX_CAPACITY] = {};
      (void)fav_ReadIndexList(printer, context, list, capacity);
      const WCHAR* device = ReadText(current, FAV_ID_DEVICE_NAME);
      if (!fav_CreatePresetFavorites(printer, context, device, list, capacity)) return 0;
    }
  }
  if (name != nullptr &&
      ReadStoredText(printer, context, path, kValueName, name, FAV_NAME_CHARS, transaction) != 0) {
    return 0;
  }
  if (comment != nullptr &&
      ReadStoredText(printer, context, path, kValueComment, comment, FAV_COMMENT_CHARS, transaction) != 0) {
    return 0;
  }
  if (flag != nullptr && ReadStoredDword(printer, context, path, kValueFlag, flag, transaction) != 0) return 0;
  // The SPInfo block is read when spSize is given; spInfo alone yields nothing. A missing block is
  // no error and leaves size 0, and a missing size value falls back to the length of the stored
  // block.
  if (spSize != nullptr) {
    DWORD declared = 0;
    const int sized = ReadStoredDword(printer, context, path, kValueSpInfoSize, &declared);
    if (sized == -1) return 0;
    BYTE* block = nullptr;
    DWORD stored = 0;
    const int read = store_ReadUserValueAlloc(printer, context, &block, &stored, REG_BINARY, path, kValueSpInfo);
    if (read == -1) return 0;
    if (read == 0) {
      // The declared size never reaches beyond the stored bytes.
      const DWORD size = sized == 0 ? std::min(declared, stored) : stored;
      if (spInfo != nullptr && size > 0) {
        *spInfo = block;
        // The block now belongs to the caller, who releases it with GlobalFree. Clearing the local
        // pointer keeps the release below from freeing it.
        block = nullptr;
      }
      *spSize = spInfo != nullptr && *spInfo == nullptr ? 0 : size;
      if (block != nullptr) GlobalFree(block);
    }
  }
  return 1;
}

// A null list asks for nothing and answers 1. Otherwise 0 means that no stored list could be read,
// which fav_InitFavoriteList takes as the sign to create the presets from scratch.
int fav_ReadIndexList(HANDLE printer, DriverContext* context, WORD* list, LONG capacity, HANDLE transaction)
{
  if (list == nullptr) return 1;
  if (capacity <= 0) return 0;
  // Clearing the whole list first leaves it empty after a failed read and terminates it when fewer
  // numbers are stored than fit.
  std::memset(list, 0, static_cast<size_t>(capacity) * sizeof(WORD));
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (store_ReadUserValueAlloc(printer, context, &bytes, &size, REG_BINARY, FAV_KEY, FAV_VALUE_INDEX, transaction) !=
      0) {
    return 0;
  }
  // Numbers beyond the capacity are dropped, and so is an odd last byte: 7 stored bytes hold 3
  // numbers.
  const size_t entries = std::min<size_t>(size / sizeof(WORD), static_cast<size_t>(capacity));
  if (entries > 0) std::memcpy(list, bytes, entries * sizeof(WORD));
  GlobalFree(bytes);
  return 1;
}

// Writes the full capacity, not just the numbers in use: a list of 20 entries is stored as 40
// bytes. Its unused tail must therefore be initialised.
int fav_WriteIndexList(HANDLE printer, DriverContext* context, const WORD* list, LONG capacity, HANDLE transaction)
{
  if (list == nullptr || capacity <= 0) return 0;
  return store_WriteUserValue(printer, context, list, static_cast<DWORD>(capacity) * sizeof(WORD), REG_BINARY,
                              FAV_KEY, FAV_VALUE_INDEX, transaction);
}

// ---- Margins of a favourite --------------------------------------------------------------------------------------

int fav_DeleteMarginKey(HANDLE printer, DriverContext* context, DWORD number, HANDLE transaction)
{
  WCHAR path[kKeyChars];
  if (!fav_FormatFavoriteKey(number, 1, path, kKeyChars)) return 0;
  // The key is deleted by its full path here. The transacted way below needs the parent's path and
  // the child's name separately.
  if (transaction == nullptr) return fav_DeleteUserSubkey(printer, context, path);
  WCHAR parent[kKeyChars];
  return fav_FormatFavoriteKey(number, 0, parent, kKeyChars) &&
         DeleteChildKey(printer, context, parent, kMarginKeyName, transaction);
}

// On success the caller owns the key and closes it with RegCloseKey. It is the handle that
// fav_EnumMarginValue and fav_ReadMarginValue work on.
int fav_OpenMarginKey(HANDLE printer, DriverContext* context, DWORD number, HKEY* key)
{
  WCHAR path[kKeyChars];
  return fav_FormatFavoriteKey(number, 1, path, kKeyChars) && store_OpenUserSubkey(printer, context, path, key);
}

// The bytes are copied into a LONG array first because a byte buffer need not be aligned for LONG
// access. In this conversion and in the one of fav_WriteMarginValue the stored side is passed
// before the caller's side; the direction constant tells which of them is the result.
static int ToCallerOrder(const BYTE* bytes, int orientation, LONG margins[4])
{
  LONG stored[MARGIN_SIDES];
  std::memcpy(stored, bytes, sizeof stored);
  return store_ConvertMarginOrder(MARGIN_FROM_STORED, orientation, stored, margins) == MARGIN_OK ? 1 : 0;
}

// Answers 0 at the end of the values and also for a value that is no margin. The count "Num" lies
// in the same key as a REG_DWORD, so a 0 in the middle of an enumeration does not prove that the
// end is reached.
int fav_EnumMarginValue(HKEY key, DWORD index, int orientation, WCHAR name[FAV_MARGIN_NAME_CHARS], LONG margins[4])
{
  DWORD nameChars = FAV_MARGIN_NAME_CHARS;
  DWORD type = 0;
  BYTE bytes[kMarginBytes] = {};
  DWORD size = sizeof bytes;
  const LONG status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, bytes, &size);
  if (status != ERROR_SUCCESS || type != REG_BINARY || size != kMarginBytes) return 0;
  return ToCallerOrder(bytes, orientation, margins);
}

// A value longer than the buffer makes the query fail, and a shorter one is caught by the size
// test, so margins is not touched unless a full set was read.
int fav_ReadMarginValue(HKEY key, LPCWSTR name, int orientation, LONG margins[4])
{
  DWORD type = 0;
  BYTE bytes[kMarginBytes] = {};
  DWORD size = sizeof bytes;
  if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_BINARY ||
      size != kMarginBytes) {
    return 0;
  }
  return ToCallerOrder(bytes, orientation, margins);
}

// Writes one paper's margins under the given value name. It does not touch the count, which
// fav_WriteMarginCount stores separately.
int fav_WriteMarginValue(HANDLE printer, DriverContext* context, DWORD number, int orientation, LPCWSTR name,
                         const LONG margins[4], HANDLE transaction)
{
  WCHAR path[kKeyChars];
  LONG caller[MARGIN_SIDES];
  LONG stored[MARGIN_SIDES];
  std::memcpy(caller, margins, sizeof caller);
  if (!fav_FormatFavoriteKey(number, 1, path, kKeyChars) ||
      store_ConvertMarginOrder(MARGIN_TO_STORED, orientation, stored, caller) != MARGIN_OK) {
    return 0;
  }
  return store_WriteUserValue(printer, context, stored, kMarginBytes, REG_BINARY, path, name, transaction);
}

// A count of 0 stands both for a favourite without deviating margins and for a count that is
// absent or unreadable.
DWORD fav_ReadMarginCount(HANDLE printer, DriverContext* context, DWORD number)
{
  WCHAR path[kKeyChars];
  DWORD count = 0;
  if (!fav_FormatFavoriteKey(number, 1, path, kKeyChars) ||
      ReadStoredDword(printer, context, path, kValueMarginCount, &count) != 0) {
    return 0;
  }
  return count;
}

int fav_WriteMarginCount(HANDLE printer, DriverContext* context, DWORD number, DWORD count, HANDLE transaction)
{
  WCHAR path[kKeyChars];
  return fav_FormatFavoriteKey(number, 1, path, kKeyChars) &&
         store_WriteUserValue(printer, context, &count, sizeof count, REG_DWORD, path, kValueMarginCount,
                              transaction);
}

// Stores the margins of those papers whose margins differ from the defaults, each under its paper
// id, and then their count. With 30 papers of which 3 differ, the key ends up with three margin
// values and "Num" 3. A failure is not rolled back here; that is left to the caller's transaction.
int fav_SaveFavoriteMargins(HANDLE printer, DriverContext* context, BYTE perUserFirst, DWORD number,
                            int orientation, HANDLE transaction)
{
  if (context == nullptr || context->model == nullptr) return 0;
  const WORD papers = mdb_GetRecordCount(context->model, kPaperRecordType);
  LONG defaults[MARGIN_SIDES];
  // The defaults are fetched in the same orientation as the paper margins below, otherwise the
  // byte comparison would put different sides against each other.
  if (store_GetDefaultMarginsOriented(defaults, orientation) != MARGIN_OK) return 0;
  WCHAR* root = mdb_GetHeaderString(context->model, kPerUserRootItem, 0);
  PaperMarginList* list = store_LoadPaperMargins(printer);
  int ok = root != nullptr && list != nullptr ? 1 : 0;
  DWORD count = 0;
  // The old key goes first, so a paper that is back at its default margins leaves no value from an
  // earlier save.
  if (ok) (void)fav_DeleteMarginKey(printer, context, number, transaction);
  // Record positions start at 1, so the last paper is at the position equal to the count.
  for (WORD position = 1; ok && position <= papers; ++position) {
    ModelRecord* paper = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, context->model, context->linked, kPaperRecordType, position, &paper) != MDB_OK) {
      ok = 0;
      break;
    }
    // The id is taken out before the record is freed, as it is needed further down.
    const WORD code = paper->id;
    mdb_FreeRecord(&paper, MDB_TYPE_OWN);
    LONG margins[MARGIN_SIDES];
    if (store_GetPaperMargins(printer, context, code, margins, root, list, perUserFirst, orientation) !=
        MARGIN_OK) {
      ok = 0;
      break;
    }
    if (std::memcmp(margins, defaults, sizeof margins) == 0) continue;
    WCHAR name[16];
    // The value name is the decimal id: paper 9 is stored as "9". A WORD has at most five digits,
    // which fit the buffer.
    wsprintfW(name, u"%u", static_cast<unsigned>(code));
    if (!fav_WriteMarginValue(printer, context, number, orientation, name, margins, transaction)) ok = 0;
    // The count may include a value that could not be written. That does no harm, since ok is then
    // 0 and the count is not stored.
    ++count;
  }
  if (list != nullptr) store_FreePaperMargins(list);
  if (root != nullptr) mdb_FreeBlock(root);
  // The count is written last and not after a failure. The old key was deleted above, so an
  // incomplete save has no new count beside its values.
  return ok && fav_WriteMarginCount(printer, context, number, count, transaction) ? 1 : 0;
}

// ---- Presets and the list ----------------------------------------------------------------------------------------

LONG fav_GetCapacity(DriverContext* context, WORD* optionCount)
{
  WORD shape = 0, count = 0, error = 0;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  // The count is cleared before the feature is looked up, so the caller sees 0 options on failure.
  // A returned capacity of 0 means that the feature could not be found for this model.
  if (optionCount != nullptr) *optionCount = 0;
  if (context == nullptr || !mdb_GetFeatureInfo(context, FAV_FEATURE_ID, &shape, &count, &name, &record, &error)) {
    return 0;
  }
  mdb_ReleaseRecord(record);
  if (optionCount != nullptr) *optionCount = count;
  // The list has room for the options plus some extra favourites, up to the fixed maximum that the
  // arrays of this unit are sized for.
  return std::min<LONG>(count + FAV_EXTRA_CAPACITY, FAV_MAX_CAPACITY);
}

// Returns the smallest number from 1 to the capacity that the list does not contain, or -1 when
// there is none. The list {1, 2, 4} with capacity 10 gives 3, so gaps left by deleted favourites
// are filled first.
LONG fav_FirstFreeNumber(const WORD* list, LONG capacity)
{
  if (list == nullptr) return capacity > 0 ? 1 : -1;
  const LONG used = LeadingCount(list, capacity);
  for (LONG number = 1; number <= capacity; ++number) {
    if (std::find(list, list + used, static_cast<WORD>(number)) == list + used) return number;
  }
  return -1;
}

// Looks for a name among the favourites with the given flag, so a user's favourite and a preset
// may share a name. Unreadable entries are passed over. The read gets no settings buffer, which
// skips the model check; that check can rebuild the presets, and the rebuild itself calls this
// method.
LONG fav_FindFavoriteByName(HANDLE printer, DriverContext* context, const WORD* list, LONG capacity,
                            LPCWSTR name, DWORD flag)
{
  if (list == nullptr || name == nullptr) return -1;
  const LONG used = LeadingCount(list, capacity);
  for (LONG i = 0; i < used; ++i) {
    WCHAR stored[FAV_NAME_CHARS] = {};
    DWORD storedFlag = 0;
    if (fav_ReadFavorite(printer, context, nullptr, nullptr, list[i], nullptr, stored, nullptr, &storedFlag,
                         nullptr, nullptr, capacity) &&
        storedFlag == flag && lstrcmpW(stored, name) == 0) {
      return list[i];
    }
  }
  return -1;
}

// Stores the model's presets and adds new ones to the list. A preset already listed under its name
// is overwritten in place and keeps its number; a new one gets the first free number at the end.
// On failure the caller's list may hold numbers that were not saved, and presets written so far
// stay in the store.
int fav_CreatePresetFavorites(HANDLE printer, DriverContext* context, LPCWSTR defaultsName, WORD* list,
                              LONG capacity)
{
  if (context == nullptr || list == nullptr || capacity <= 0) return 0;
  LONG used = LeadingCount(list, capacity);
  Block defaults(kSettingsRecordSize);
  Block preset(kSettingsRecordSize);
  if (defaults.p == nullptr || preset.p == nullptr) return 0;
  (void)ddm_BuildDefaultSettings(context, defaults.p, nullptr, defaultsName != nullptr ? defaultsName : u"");
  WORD options = 0;
  if (fav_GetCapacity(context, &options) == 0) return 0;
  // Option 0 is not a preset here. With 5 options the presets are 1 to 4.
  for (WORD option = 1; option < options; ++option) {
    WCHAR name[FAV_NAME_CHARS] = {};
    WCHAR comment[FAV_COMMENT_CHARS] = {};
    WORD recordId = 0;
    if (!ReadPresetOption(context, option, name, comment, &recordId)) return 0;
    // Starting again from the defaults keeps the settings of the previous preset out of this one.
    std::memcpy(preset.p, defaults.p, kSettingsRecordSize);
    if (!ApplyPresetRecord(context, recordId, preset.p)) return 0;
    LONG number = fav_FindFavoriteByName(printer, context, list, capacity, name, FAV_FLAG_PRESET);
    if (number < 0) {
      number = fav_FirstFreeNumber(list, capacity);
      // A free number is not enough: the list also needs a free place to append it to.
      if (number < 0 || used >= capacity) return 0;
      list[used++] = static_cast<WORD>(number);
    }
    const DWORD flag = FAV_FLAG_PRESET;
    // No SPInfo size is passed, so a block stored under this number is left alone.
    if (!fav_WriteFavorite(printer, context, static_cast<DWORD>(number), preset.p, name, comment, &flag, nullptr,
                           nullptr)) {
      return 0;
    }
  }
  // A shorter list needs its closing zero. A full one has none, and its readers stop at the
  // capacity.
  if (used < capacity) list[used] = 0;
  // The index list is saved after the favourites themselves, so it does not name a new preset that
  // is not stored yet.
  return fav_WriteIndexList(printer, context, list, capacity);
}

// The format version is stored after the presets were created successfully. If the creation fails
// the old version stays, and the next fav_InitFavoriteList tries again when it still finds the
// driver's version newer.
int fav_RefreshPresets(void* settings, void* printerData, DriverContext* context, HANDLE printer, WORD* list,
                       LONG capacity)
{
  (void)printerData;
  if (!fav_CreatePresetFavorites(printer, context, ReadText(settings, FAV_ID_DEVICE_NAME), list, capacity)) return 0;
  LONG version = 0;
  if (!ReadNumber(settings, FAV_ID_FORMAT_VERSION, &version)) return 0;
  // The version is narrowed to two bytes because fav_InitFavoriteList accepts a stored value of
  // exactly that size.
  const WORD stored = static_cast<WORD>(version);
  return store_WriteUserValue(printer, context, &stored, sizeof stored, REG_BINARY, FAV_KEY,
                              FAV_VALUE_DRIVER_VERSION);
}

// Tells whether the model still offers a preset of this name, and which option it is. Options that
// cannot be read are skipped, and *option is unchanged when the answer is 0, so
// fav_LoadFavoriteList can preset it.
int fav_FindPresetOption(DriverContext* context, LPCWSTR name, WORD* option)
{
  WORD options = 0;
  if (name == nullptr || fav_GetCapacity(context, &options) == 0) return 0;
  for (WORD j = 1; j < options; ++j) {
    WCHAR presetName[FAV_NAME_CHARS] = {};
    WCHAR comment[FAV_COMMENT_CHARS] = {};
    WORD recordId = 0;
    if (ReadPresetOption(context, j, presetName, comment, &recordId) && lstrcmpW(presetName, name) == 0) {
      if (option != nullptr) *option = j;
      return 1;
    }
  }
  return 0;
}

// Takes presets that the model no longer offers out of the list in memory and moves the selection
// along. The selection is a position in the list, not a favourite number. Neither the stored index
// list nor the dropped favourites' keys are changed here; the caller's following
// fav_RefreshPresets saves the list.
int fav_DropObsoletePresets(HANDLE printer, DriverContext* context, void* settings, void* printerData,
                            LONG capacity, WORD** list)
{
  (void)printerData;
  if (list == nullptr || *list == nullptr || capacity <= 0 || capacity > FAV_MAX_CAPACITY) return 0;
  // The new list is zero-filled, so it is terminated as soon as one number has been dropped.
  auto* kept = static_cast<WORD*>(GlobalAlloc(GPTR, static_cast<size_t>(capacity) * sizeof(WORD)));
  if (kept == nullptr) return 0;
  LONG selected = 0;
  if (!ReadNumber(settings, FAV_ID_SELECTION, &selected)) selected = 0;
  const WORD* old = *list;
  const LONG used = LeadingCount(old, capacity);
  LONG keptCount = 0, droppedBefore = 0;
  bool selectedDropped = false;
  for (LONG p = 0; p < used; ++p) {
    WCHAR name[FAV_NAME_CHARS] = {};
    DWORD flag = FAV_FLAG_USER;
    const bool readable = fav_ReadFavorite(printer, context, nullptr, nullptr, old[p], nullptr, name, nullptr,
                                           &flag, nullptr, nullptr, capacity) != 0;
    // A favourite that cannot be read may be the user's own: it stays, as do the presets still offered.
    if (!readable || flag != FAV_FLAG_PRESET || fav_FindPresetOption(context, name, nullptr)) {
      kept[keptCount++] = old[p];
    } else if (p < selected) {
      ++droppedBefore;
    } else if (p == selected) {
      selectedDropped = true;
    }
  }
  // With the list {1, 5, 6, 7}, position 3 selected and favourite 5 dropped, one entry before the
  // selection is gone. The selection moves to position 2 of {1, 6, 7} and still means favourite 7.
  LONG moved = selected - droppedBefore;
  // When the selected preset itself is gone, the selection goes to the fallback favourite if that
  // one was kept.
  if (selectedDropped) {
    moved = selected;
    for (LONG p = 0; p < keptCount; ++p) {
      if (kept[p] == FAV_NUMBER_FALLBACK) moved = p;
    }
  }
  if (moved != selected) {
    // The position is written to the settings and to the store. fav_LoadFavoriteList prefers the
    // stored position and would otherwise bring the old one back.
    const BYTE position = static_cast<BYTE>(moved);
    (void)WriteByteSetting(settings, FAV_ID_SELECTION, position);
    (void)store_WriteUserValue(printer, context, &position, 1, REG_BINARY, FAV_KEY, FAV_VALUE_SELECTION);
  }
  // The caller's list is replaced by the new block, which the caller then has to free. On the
  // failure returns above, the old list stays in place.
  GlobalFree(*list);
  *list = kept;
  return 1;
}

// Frees the entries before the list through which they are reached. A missing context or list is
// accepted, so this can run before a first load.
void fav_FreeFavoriteList(FavoritesContext* favorites)
{
  if (favorites == nullptr || favorites->favorites == nullptr) return;
  const LONG count = lst_GetCount(favorites->favorites);
  for (LONG i = 0; i < count; ++i) FreeEntry(static_cast<FavoriteEntry*>(lst_GetAt(favorites->favorites, i)));
  (void)lst_Destroy(&favorites->favorites);
}

// Builds the sheet's list of favourites from the numbers and corrects the selected position for
// those left out. The position is corrected in the settings but not in the store. After a failure
// in the loop, the entries added so far stay in the context until fav_FreeFavoriteList runs.
int fav_LoadFavoriteList(void* settings, void* printerData, DriverContext* context, HANDLE printer,
                         const WORD* list, FavoritesContext* favorites)
{
  if (favorites == nullptr || list == nullptr) return 0;
  const LONG capacity = favorites->capacity;
  BYTE position = 0;
  DWORD size = 0;
  // A stored position of exactly one byte takes precedence over the one in the settings; otherwise
  // the settings keep theirs.
  if (store_ReadUserValue(printer, context, &position, 1, REG_BINARY, FAV_KEY, FAV_VALUE_SELECTION, &size) == 0 &&
      size == 1) {
    (void)WriteByteSetting(settings, FAV_ID_SELECTION, position);
  }
  LONG selected = -1;
  // With -1 no position counts as skipped before the selection, and the settings are not rewritten
  // at the end.
  if (!ReadNumber(settings, FAV_ID_SELECTION, &selected)) selected = -1;
  WORD options = 0;
  if (fav_GetCapacity(context, &options) == 0) return 0;
  fav_FreeFavoriteList(favorites);
  favorites->favorites = lst_Create();
  if (favorites->favorites == nullptr) return 0;
  Block record(kSettingsRecordSize);
  if (record.p == nullptr) return 0;
  // A favourite that cannot be read is left out, so that every other one can be chosen and managed; the
  // selection stays on the favourite it names (favourite 1 when that is the one left out).
  LONG k = 0;
  LONG skippedBefore = 0;
  bool selectedSkipped = false;
  for (LONG p = 0; p < capacity && list[p] != 0; ++p) {
    WCHAR name[FAV_NAME_CHARS] = {};
    WCHAR comment[FAV_COMMENT_CHARS] = {};
    DWORD flag = FAV_FLAG_USER;
    // A user's favourite keeps the option count as its picture, which is one past the last option.
    // For a preset the search below replaces it with the preset's own option.
    WORD picture = options;
    // The settings are read into a scratch record that is not used afterwards. Asking for them
    // makes the read fail for a record that cannot be converted or a user's favourite from another
    // model.
    const bool readable = fav_ReadFavorite(printer, context, settings, printerData, list[p], record.p, name, comment,
                                           &flag, nullptr, nullptr, capacity) != 0;
    const bool offered = readable && (flag != FAV_FLAG_PRESET || fav_FindPresetOption(context, name, &picture));
    if (!offered) {
      if (p < selected) ++skippedBefore;
      if (p == selected) selectedSkipped = true;
      continue;
    }
    auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
    if (entry == nullptr) return 0;
    entry->number = list[p];
    entry->pictureOption = picture;
    entry->flag = flag;
    CopyWithin(entry->name, FAV_ENTRY_NAME_CHARS, name, TextLength(name));
    entry->comment = NewText(comment, TextLength(comment));
    if (entry->comment == nullptr || !lst_AddHead(favorites->favorites, static_cast<ULONGLONG>(k), 0, entry)) {
      FreeEntry(entry);
      return 0;
    }
    // Counts the entries that were added, so the keys run without gaps even where numbers were
    // left out.
    ++k;
  }
  // With position 4 selected and positions 1 and 3 left out, the selection becomes position 2.
  LONG moved = selected - skippedBefore;
  if (selectedSkipped) {
    moved = selected;
    for (LONG i = 0; i < k; ++i) {
      const auto* entry = static_cast<const FavoriteEntry*>(lst_GetAt(favorites->favorites, i));
      if (entry != nullptr && entry->number == FAV_NUMBER_FALLBACK) {
        moved = i;
        break;
      }
    }
  }
  if (selected >= 0 && moved != selected) (void)WriteByteSetting(settings, FAV_ID_SELECTION, static_cast<BYTE>(moved));
  return 1;
}

// Prepares the favourites when the sheet needs them. Without a stored list the presets are
// created; with a list from an older format version the obsolete presets are dropped and the rest
// refreshed; otherwise the list is used as stored. All three ways end in fav_LoadFavoriteList.
int fav_InitFavoriteList(HANDLE printer, DriverContext* context, void* settings, void* printerData,
                          FavoritesContext* favorites)
{
  if (favorites == nullptr) return 0;
  favorites->modified = 0;
  const LONG capacity = fav_GetCapacity(context, nullptr);
  // A model without the favourites feature is no error: the context simply gets no list.
  if (capacity == 0) return 1;
  favorites->capacity = capacity;
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, static_cast<size_t>(capacity) * sizeof(WORD)));
  if (list == nullptr) return 0;
  int ok = 1;
  if (!fav_ReadIndexList(printer, context, list, capacity)) {
    (void)WriteByteSetting(settings, FAV_ID_SELECTION, 0);
    ok = fav_RefreshPresets(settings, printerData, context, printer, list, capacity);
  } else {
    WORD stored = 0;
    DWORD size = 0;
    if (store_ReadUserValue(printer, context, &stored, sizeof stored, REG_BINARY, FAV_KEY, FAV_VALUE_DRIVER_VERSION,
                            &size) != 0 ||
        size != sizeof stored) {
      // A missing or malformed version counts as the oldest, so a positive version in the settings
      // leads to a refresh.
      stored = 0;
    }
    LONG version = 0;
    if (ReadNumber(settings, FAV_ID_FORMAT_VERSION, &version) && version > stored) {
      // Dropping comes first because it frees places and numbers that the refresh may need for new
      // presets. It may also replace the list block, which is why it gets the address of the
      // pointer.
      ok = fav_DropObsoletePresets(printer, context, settings, printerData, capacity, &list) &&
           fav_RefreshPresets(settings, printerData, context, printer, list, capacity);
    }
  }
  if (ok) ok = fav_LoadFavoriteList(settings, printerData, context, printer, list, favorites);
  // This frees whichever block the pointer now holds, the original or its replacement. The
  // favourites context has its own entries and does not use it.
  GlobalFree(list);
  return ok;
}

// ---- Settings ----------------------------------------------------------------------------------------------------

int fav_IsStampSettingId(WORD id)
{
  return InSpans(id, kStampIds, std::size(kStampIds)) ? 1 : 0;
}

// Returns 0 for equal values. For texts a and b are slots that hold pointers; the result is 1 or
// -1 by the first differing character code, without regard to language rules, and 2 when a pointer
// is null and there is no order.
int fav_CompareSettingValues(WORD type, const void* a, const void* b)
{
  if (type != DDM_WSTR) return ddm_CompareSettingValue(type, a, b);
  // Text fields of the record may sit at odd offsets: read them a character at a time.
  const BYTE* x = nullptr;
  const BYTE* y = nullptr;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if (x == nullptr || y == nullptr) return 2;
  for (;; x += sizeof(WCHAR), y += sizeof(WCHAR)) {
    WCHAR cx = 0, cy = 0;
    std::memcpy(&cx, x, sizeof cx);
    std::memcpy(&cy, y, sizeof cy);
    if (cx != cy) return cx > cy ? 1 : -1;
    if (cx == 0) return 0;
  }
}

// Compares two records setting by setting through the range table. Answers 0 at the first
// difference and also when a setting cannot be read, so 1 means that the compared settings were
// readable and equal.
int fav_SettingsMatch(void* a, void* b, void* printerData)
{
  if (a == nullptr || b == nullptr) return 0;
  const WCHAR* stampA = ReadText(a, FAV_ID_STAMP_NAME);
  const WCHAR* stampB = ReadText(b, FAV_ID_STAMP_NAME);
  if (stampA == nullptr || stampB == nullptr) return 0;
  // One named stamp is enough to compare the stamp settings. When both names are empty, leftover
  // stamp details do not make two records differ.
  const bool stamps = stampA[0] != 0 || stampB[0] != 0;
  // The table ends at a row without slots, and a row ends at the slot with id 0.
  for (const SettingRange* row = g_ddmSettingRanges; row->slots != nullptr; ++row) {
    if (row->area != DDM_AREA_DEVMODE && row->area != DDM_AREA_EXTENSION) continue;
    for (const SettingSlot* slot = row->slots; slot->id != 0; ++slot) {
      const WORD id = static_cast<WORD>(slot->id);
      if (InSpans(id, kUncompared, std::size(kUncompared))) continue;
      if (!stamps && fav_IsStampSettingId(id)) continue;
      WORD typeA = 0, typeB = 0;
      BYTE valueA[kDdmValueSlotBytes], valueB[kDdmValueSlotBytes];
      if (!ReadSlot(a, printerData, id, &typeA, valueA) || !ReadSlot(b, printerData, id, &typeB, valueB)) return 0;
      // Fonts are left out of the comparison, so two records that differ just in a font setting
      // still match.
      if (typeA == DDM_LOGFONT) continue;
      if (fav_CompareSettingValues(typeA, valueA, valueB) != 0) return 0;
    }
  }
  return 1;
}

// Converts a stored record to this driver's layout in out, first the device mode and then the
// extension block behind it. Returns -1 on failure; 2 also covers a record too short or
// inconsistent to convert, which is replaced by the defaults. Callers treat codes other than -1 as
// usable settings.
int fav_UpgradeStoredSettings(HANDLE printer, const BYTE* stored, DWORD size, void* out)
{
  if (stored == nullptr || out == nullptr) return -1;
  DriverContext* context = mdb_OpenDriverContext(printer);
  if (context == nullptr) return -1;
  WCHAR name[STORE_KEY_PATH_CHARS];
  PrinterName(printer, name, STORE_KEY_PATH_CHARS);
  int code = -1;
  Block defaults(kSettingsRecordSize);
  DEVMODEW head{};
  // The header is copied, as the byte block need not be aligned for it. For a record that is too
  // short it stays zero, and the test below turns to the defaults.
  if (size >= kSettingsRecordSize) std::memcpy(&head, stored, sizeof head);
  // Widening to DWORD keeps the sum of the two 16-bit sizes from wrapping before it is compared
  // with the stored size.
  const DWORD devmodeBytes = static_cast<DWORD>(head.dmSize) + head.dmDriverExtra;
  if (defaults.p != nullptr) {
    (void)ddm_BuildDefaultSettings(context, defaults.p, nullptr, name);
    if (size < kSettingsRecordSize || devmodeBytes > size || head.dmSize < sizeof(DEVMODEW)) {
      // Too short or inconsistent to convert: the favourite reads as the defaults.
      std::memcpy(out, defaults.p, kSettingsRecordSize);
      code = 2;
    } else {
      code = dmx_UpgradeDevMode(reinterpret_cast<const DEVMODEW*>(stored), out, name, context);
    }
  }
  auto* extension = static_cast<BYTE*>(out) + kDriverDevmodeSize;
  if (code == 1) {
    // With this code the extension block is taken over from the same offset that it has in the
    // current layout.
    std::memcpy(extension, stored + kDriverDevmodeSize, kExtensionBlockSize);
  } else if (code == 0 || code == 2) {
    // The defaults fill the whole block first, so whatever the stored record does not supply still
    // has a defined value.
    std::memcpy(extension, defaults.As<BYTE>() + kDriverDevmodeSize, kExtensionBlockSize);
    if (code == 0 && size > devmodeBytes) {
      // In an older record the extension starts right behind its own device mode, whose length may
      // differ from today's. A shorter extension overwrites just the start of the defaults: 100
      // stored bytes replace the first 100. These bytes also bring their old version number, which
      // the next step resets.
      std::memcpy(extension, stored + devmodeBytes, std::min<DWORD>(size - devmodeBytes, kExtensionBlockSize));
      (void)ddm_ResetSettingToDefault(context, out, FAV_ID_EXTENSION_VERSION, nullptr);
    }
  }
  (void)mdb_CloseDriverContext(context);
  return code;
}

// ---- Sheet -------------------------------------------------------------------------------------------------------

int fav_CreateFavoritesContext(SheetState* state)
{
  if (state == nullptr) return 0;
  // The context starts zero-filled. Its null pointers are what the release functions test for
  // parts that were not created.
  auto* context = static_cast<FavoritesContext*>(GlobalAlloc(GPTR, sizeof(FavoritesContext)));
  if (context == nullptr) return 0;
  // The previous context is destroyed after the new one has been allocated, so running out of
  // memory leaves the sheet with the context it had.
  fav_DestroyFavoritesContext(state);
  (void)sheet_SetFavoritesContext(state, context);
  return 1;
}

// Releases the context with the buffers it owns and clears the sheet's pointer last. A second call
// finds no context and returns.
void fav_DestroyFavoritesContext(SheetState* state)
{
  FavoritesContext* context = sheet_GetFavoritesContext(state);
  if (context == nullptr) return;
  fav_FreeFavoriteList(context);
  if (context->treeSettings != nullptr) GlobalFree(context->treeSettings);
  if (context->deletedPositions != nullptr) GlobalFree(context->deletedPositions);
  GlobalFree(context);
  (void)sheet_SetFavoritesContext(state, nullptr);
}

FavoritesContext* fav_GetFavoritesContext(HWND pageWindow)
{
  return sheet_GetFavoritesContext(sheet_GetPageState(pageWindow));
}

// Keeps the settings just applied under the number reserved for them, which is not entered in the
// index list here. Nothing is reported back: a failed write merely leaves out the margin step. The
// favourites context is destroyed in every case, so callers must not use it afterwards.
void fav_StoreLastAppliedSettings(SheetState* state, void* settings, void* printerData, const void* spInfo,
                                  DWORD spLength, DWORD applied)
{
  if (state != nullptr && settings != nullptr && applied != 0) {
    // Pending margin edits are written before the margins are read back for the copy below, so
    // that the copy can include them.
    DriverContext* context = sheet_GetDriverContext(state);
    (void)fav_WritePendingMargins(state, context, settings, printerData);
    const ResolveContext rc{context, settings, printerData};
    (void)cst_MapFormToModelPaper(state->printer, &rc);
    // Without a block the size is 0, which makes fav_WriteFavorite delete the SPInfo of an earlier
    // apply instead of leaving it beside the new settings.
    const DWORD size = spInfo != nullptr ? spLength : 0;
    if (fav_WriteFavorite(state->printer, context, FAV_NUMBER_LAST_APPLIED, settings, nullptr, nullptr, nullptr,
                          spInfo, &size)) {
      // These values stand when a setting cannot be read: no own margins, no per-user preference,
      // portrait.
      LONG own = 0, perUser = 0, orientation = MARGIN_PORTRAIT;
      // When the settings do not use their own margins, the other branch removes the key, so
      // margins from an earlier apply do not stay attached to these settings.
      if (ReadNumber(settings, FAV_ID_OWN_MARGINS, &own) && own == 1) {
        (void)ReadNumber(settings, FAV_ID_MARGINS_PER_USER_FIRST, &perUser);
        (void)ReadNumber(settings, FAV_ID_ORIENTATION, &orientation);
        (void)fav_SaveFavoriteMargins(state->printer, context, static_cast<BYTE>(perUser), FAV_NUMBER_LAST_APPLIED,
                                      static_cast<int>(orientation));
      } else {
        (void)fav_DeleteMarginKey(state->printer, context, FAV_NUMBER_LAST_APPLIED);
      }
    }
  }
  fav_DestroyFavoritesContext(state);
}
