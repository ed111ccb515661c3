// Printer id, per-user key and values, purge of stale keys, and UserSettingInfo load, save and conversion.
#include "settings/user_store.h"

#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/crypt.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"
#include "win/sync.h"
#include "win/system.h"

namespace {

// The value name in the printer's own data. Reader, writer and purge share it, because the id
// stored there names the user's registry key for that printer.
constexpr const WCHAR* kPrinterIdName = u"PRNID";
constexpr const WCHAR* kUserSettingInfoName = u"UserSettingInfo";
// Length of the attributes in a key's default value. ReadAttributes rejects other lengths, so the
// writer in store_WriteUserValue has to use the same constant.
constexpr DWORD kAttributeBytes = 4;
// Registry key names have at most 255 characters, so 256 leaves room for the terminator.
constexpr DWORD kEnumNameChars = 256;
constexpr DWORD kCopyNameChars = 260;
constexpr size_t kTimeBytes = 8;
constexpr size_t kRandomBytes = 16;  // what keeps ids of printers made in the same second apart

// Threads of one process that find a printer without an id make and store one at a time.
std::mutex g_printerIdMutex;

// The kind decides how a field travels through the setting calls: Text goes as a pointer to a
// terminated string with its size in bytes, the others as a value of 2, 1 or 4 bytes held in the
// slot itself.
enum class FieldKind : BYTE { Text, U16, Byte, Bool };

// One setting's place in UserSettingInfo. The offset counts from the start of the whole record,
// not of its block, and the bytes of a text include its terminator.
struct UsiField {
  WORD id;
  WORD block;
  WORD offset;  // in the record
  WORD bytes;
  FieldKind kind;
  bool secret;  // kept out of the printer-wide copy that every user can read
};

// Collecting, defaulting, applying, terminating and hiding secrets all loop over this table, so a
// new row takes part in each of them. Setting 5129, for example, fills bytes 76 to 125: 25
// characters, of which 24 are text and the last is the terminator. Rows are applied in this order,
// and the first failure ends the loop.
static constexpr UsiField kFields[] = {
    {5129, USI_BLOCK_A, 76, 50, FieldKind::Text, false},
    {5130, USI_BLOCK_A, 126, 10, FieldKind::Text, true},
    {5146, USI_BLOCK_A, 136, 2, FieldKind::U16, false},
    {5147, USI_BLOCK_A, 138, 258, FieldKind::Text, false},
    {5159, USI_BLOCK_A, 396, 34, FieldKind::Text, true},
    {5150, USI_BLOCK_B, 432, 66, FieldKind::Text, false},
    {5148, USI_BLOCK_B, 498, 26, FieldKind::Text, false},
    {5161, USI_BLOCK_B, 524, 34, FieldKind::Text, true},
    {5167, USI_BLOCK_B, 558, 66, FieldKind::Text, false},
    {5165, USI_BLOCK_B, 624, 1, FieldKind::Byte, false},
    {5169, USI_BLOCK_B, 628, 4, FieldKind::Bool, false},
    {5171, USI_BLOCK_B, 632, 4, FieldKind::Bool, false},
    {5173, USI_BLOCK_B, 636, 4, FieldKind::Bool, false},
    {5178, USI_BLOCK_B, 640, 2, FieldKind::U16, false},
    {5180, USI_BLOCK_B, 642, 50, FieldKind::Text, false},
    {5182, USI_BLOCK_B, 692, 34, FieldKind::Text, true},
    {5174, USI_BLOCK_C, 730, 66, FieldKind::Text, false},
    {5175, USI_BLOCK_C, 796, 34, FieldKind::Text, true},
    {5176, USI_BLOCK_C, 830, 66, FieldKind::Text, false},
    {5184, USI_BLOCK_C, 896, 50, FieldKind::Text, false},
    {5185, USI_BLOCK_C, 946, 34, FieldKind::Text, true},
    {5183, USI_BLOCK_C, 980, 1, FieldKind::Byte, false},
};
// Checks at compile time that a field stays inside the block its row names, since CopyBlock moves
// whole blocks and would otherwise carry part of a neighbour. Setting 5159 ends at 396 + 34 = 430,
// so block A must span at least 354 bytes from 76. Overlaps between two rows are not checked here.
static_assert([] {
  for (const UsiField& f : kFields) {
    const WORD start = f.block == USI_BLOCK_A ? 76 : f.block == USI_BLOCK_B ? 432 : 730;
    const WORD size = f.block == USI_BLOCK_A ? USI_BLOCK_A_BYTES : f.block == USI_BLOCK_B ? USI_BLOCK_B_BYTES
                                                                                          : USI_BLOCK_C_BYTES;
    if (f.offset < start || f.offset + f.bytes > start + size) return false;
  }
  return true;
}());

// Must equal the offset in the 5178 row of kFields; conversion writes there directly without
// looking the row up.
constexpr WORD kSetting5178Offset = 640;
// Given to setting 5178 when a version 1 or 2 record is converted with the convert flag on. No
// move of those versions reaches offset 640, so without the flag the value already in the target
// record stays.
constexpr WORD kConvertedValue5178 = 7;

// Byte moves of the older record versions (old offset, new offset, length).
struct UsiMove {
  WORD version;
  WORD from;
  WORD to;
  WORD bytes;
};
// A field may need two moves: in version 1 the 10 bytes of setting 5130 come from 214 (8 bytes to
// 126) and 222 (2 bytes to 134). Version 3 holds the same fields in another order, so 642 goes to
// 730 while 808 goes to 642. Source and target are separate buffers, which is why such crossing
// moves need no particular order. Ranges no move names keep what the target held.
static constexpr UsiMove kMoves[] = {
    {1, 164, 76, 50}, {1, 214, 126, 8}, {1, 222, 134, 2}, {1, 226, 138, 258}, {1, 224, 136, 2},
    {1, 72, 432, 66}, {1, 138, 498, 24}, {1, 162, 522, 2},
    {2, 74, 76, 354}, {2, 430, 432, 126},
    {3, 74, 76, 354}, {3, 432, 432, 66}, {3, 498, 498, 24}, {3, 522, 522, 2}, {3, 524, 524, 100},
    {3, 624, 624, 1}, {3, 628, 628, 4}, {3, 632, 632, 4}, {3, 636, 636, 4}, {3, 640, 640, 2},
    {3, 808, 642, 50}, {3, 858, 692, 34}, {3, 642, 730, 66}, {3, 708, 796, 34}, {3, 742, 830, 66},
    {3, 894, 896, 50}, {3, 944, 946, 34}, {3, 892, 980, 1},
};

// The bytes a stored record of a version must hold for its moves.
constexpr DWORD MinimumBytes(WORD version)
{
  // The current version is copied whole, so it needs the full record rather than the end of its
  // last move.
  if (version == USI_VERSION) return USI_BYTES;
  DWORD end = 0;
  // The furthest source byte of the version's moves is the length needed. For version 1 that is
  // 226 + 258 = 484, from the move to offset 138, although it is not the last row.
  for (const UsiMove& m : kMoves)
    if (m.version == version && DWORD{m.from} + m.bytes > end) end = DWORD{m.from} + m.bytes;
  return end;
}
// Pins the three lengths, so an edited source offset or length that changes how much of an old
// record is required shows up at compile time.
static_assert(MinimumBytes(1) == 484 && MinimumBytes(2) == 556 && MinimumBytes(3) == 978);

// Base for the offsets in kFields and kMoves. They are plain numbers, so the layout of
// UserSettingInfo has to keep matching them.
BYTE* RecordBytes(UserSettingInfo* r) { return reinterpret_cast<BYTE*>(r); }
const BYTE* RecordBytes(const UserSettingInfo* r) { return reinterpret_cast<const BYTE*>(r); }

// Marks the record as current and complete, with the bits of every block set. A caller that knows
// only some blocks are backed by stored data must put its own flags back afterwards, as
// store_LoadUserSettingInfo does.
void SetBlockHeader(UserSettingInfo* r)
{
  r->version = USI_VERSION;
  r->sizeA = USI_BLOCK_A_BYTES;
  r->sizeB = USI_BLOCK_B_BYTES;
  r->sizeC = USI_BLOCK_C_BYTES;
  r->flags = USI_ALL_BLOCKS;
}

// The last character of every text field is its terminator.
void TerminateTexts(UserSettingInfo* r)
{
  // Clears the last two bytes, one UTF-16 unit: for setting 5129 these are bytes 124 and 125.
  // Stored records come in as raw bytes, and TextLength would run past a field that had no
  // terminator.
  for (const UsiField& f : kFields)
    if (f.kind == FieldKind::Text) std::memset(RecordBytes(r) + f.offset + f.bytes - 2, 0, 2);
}

void CopyBlock(UserSettingInfo* to, const UserSettingInfo* from, WORD block)
{
  // The bits are tested separately, so a combined mask copies several blocks and a mask without
  // block bits copies nothing. The header, flags included, is left alone.
  if (block == USI_BLOCK_A) std::memcpy(to->blockA, from->blockA, sizeof to->blockA);
  if (block == USI_BLOCK_B) std::memcpy(to->blockB, from->blockB, sizeof to->blockB);
  if (block == USI_BLOCK_C) std::memcpy(to->blockC, from->blockC, sizeof to->blockC);
}

void CopySecrets(UserSettingInfo* to, const UserSettingInfo* from)
{
  // Goes by the secret mark and not by block, so it overwrites the marked fields of blocks A, B
  // and C alike.
  for (const UsiField& f : kFields)
    if (f.secret) std::memcpy(RecordBytes(to) + f.offset, RecordBytes(from) + f.offset, f.bytes);
}

void ClearSecrets(UserSettingInfo* r)
{
  // Zeroes the full width of a secret field, so no tail of a longer earlier text is left behind
  // the terminator.
  for (const UsiField& f : kFields)
    if (f.secret) std::memset(RecordBytes(r) + f.offset, 0, f.bytes);
}

// Counts characters, not bytes, and leaves out the terminator. The text must be non-null and
// terminated.
size_t TextLength(const WCHAR* s)
{
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void ToHex(const BYTE id[STORE_PRINTER_ID_BYTES], WCHAR out[STORE_ID_HEX_CHARS + 1])
{
  // Upper case matters: store_PurgeUserKeys compares these digits exactly with the names of
  // existing keys, and a change of case would make live keys look stale.
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (DWORD i = 0; i < STORE_PRINTER_ID_BYTES; ++i) {
    // High half of the byte first, so 0x3A becomes "3A". The output takes two characters per id
    // byte plus the terminator.
    out[2 * i] = kDigits[id[i] >> 4];
    out[2 * i + 1] = kDigits[id[i] & 15];
  }
  out[STORE_ID_HEX_CHARS] = 0;
}

// The per-user root of the model (header item 33) as a string.
bool ReadRoot(DriverContext* context, std::u16string* root)
{
  if (context == nullptr || context->model == nullptr) return false;
  WCHAR* text = nullptr;
  // The model hands out a block that is freed below once the text is copied. An empty root counts
  // as failure, so no key path is ever built from the bare id.
  if (mdb_GetUserRegistryPath(context->model, 1, &text) != MDB_OK || text == nullptr) return false;
  *root = text;
  mdb_FreeBlock(text);
  return !root->empty();
}

bool KeyPath(DriverContext* context, const BYTE id[STORE_PRINTER_ID_BYTES], LPCWSTR subkey,
             WCHAR (&path)[STORE_KEY_PATH_CHARS])
{
  std::u16string root;
  // False covers both a model without a root and a path that does not fit the array; callers treat
  // the two alike.
  return ReadRoot(context, &root) && store_BuildUserKeyPath(root.c_str(), id, subkey, path, STORE_KEY_PATH_CHARS);
}

bool EnsurePrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES])
{
  return store_EnsurePrinterId(printer, id) == 1;
}

// Reads a 4-byte REG_BINARY default value.
bool ReadAttributes(HKEY key, DWORD* attributes)
{
  DWORD type = 0;
  DWORD bytes = kAttributeBytes;
  DWORD value = 0;
  // A null value name addresses the key's default value. Type and length must both match, and on
  // failure the caller's variable is not touched.
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
      type != REG_BINARY || bytes != kAttributeBytes)
    return false;
  *attributes = value;
  return true;
}

// Asks for level 4 first and falls back to level 5; both carry the attributes. The ok flag is
// needed because 0 is also a possible attribute value and must not be mistaken for a failed query.
DWORD PrinterAttributes(HANDLE printer, bool* ok)
{
  *ok = false;
  DWORD attributes = 0;
  if (BYTE* info = util_AllocPrinterInfo(printer, 4)) {
    PRINTER_INFO_4W p4;
    std::memcpy(&p4, info, sizeof p4);
    attributes = p4.Attributes;
    *ok = true;
    GlobalFree(info);
  } else if (BYTE* info5 = util_AllocPrinterInfo(printer, 5)) {
    PRINTER_INFO_5W p5;
    std::memcpy(&p5, info5, sizeof p5);
    attributes = p5.Attributes;
    *ok = true;
    GlobalFree(info5);
  }
  return attributes;
}

// The value of a block setting from the PrinterData into its field of the record.
bool CollectField(const UsiField& f, void* printerData, UserSettingInfo* out)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // The slot receives the value itself or, for a text, a pointer to it, with the size in bytes.
  if (ddm_GetSettingById(f.id, nullptr, printerData, &type, &size, slot) != DDM_OK) return false;
  BYTE* field = RecordBytes(out) + f.offset;
  // Cleared first, so that a text shorter than the field leaves zeros behind it and not bytes of
  // an earlier value.
  std::memset(field, 0, f.bytes);
  if (f.kind == FieldKind::Text) {
    const BYTE* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    if (text == nullptr || size < 0) return false;
    // Copies the smaller of the text and the field. A 60-byte text in a 50-byte field gives 50
    // bytes, and clearing the last two then leaves 24 characters and a terminator.
    std::memcpy(field, text, static_cast<size_t>(size) < f.bytes ? static_cast<size_t>(size) : f.bytes);
    std::memset(field + f.bytes - 2, 0, 2);
  } else {
    std::memcpy(field, slot, f.bytes);
  }
  return true;
}

bool ApplyField(const UsiField& f, void* printerData, const UserSettingInfo* record)
{
  const BYTE* field = RecordBytes(record) + f.offset;
  if (f.kind == FieldKind::Text) {
    // The text is taken up to the field's last character, which is always its terminator.
    WCHAR text[160] = {};
    // The buffer starts zeroed and the field's last character is not copied, so the text ends
    // inside the buffer whatever the field holds. A 66-byte field gives at most 32 characters.
    std::memcpy(text, field, f.bytes - 2);
    const WCHAR* p = text;
    // The size counts the terminator: "AB" is passed as (2 + 1) * 2 = 6 bytes.
    const LONG bytes = static_cast<LONG>((TextLength(text) + 1) * sizeof(WCHAR));
    // Takes the address of the pointer, not the text, which mirrors how CollectField receives a
    // text in its slot.
    return ddm_SetSettingById(f.id, nullptr, printerData, DDM_WSTR, bytes, &p) == DDM_OK;
  }
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, field, f.bytes);
  const WORD type = f.kind == FieldKind::U16 ? DDM_USHORT : f.kind == FieldKind::Byte ? DDM_BYTE : DDM_BOOL;
  return ddm_SetSettingById(f.id, nullptr, printerData, type, f.bytes, slot) == DDM_OK;
}
// Guards the 160-character buffer of ApplyField, which holds 320 bytes. The widest field now is
// setting 5147 with 258.
static_assert([] {
  for (const UsiField& f : kFields)
    if (f.bytes > 2 * 160) return false;
  return true;
}());

// The model's default of one block setting into its field; true also when the model has none.
bool DefaultField(const UsiField& f, DriverContext* context, UserSettingInfo* out)
{
  ULONG_PTR value = 0;
  WORD type = 0;
  WORD error = CTX_ERR_NONE;
  // A setting the model has no default for is not an error: the field keeps what the record
  // already held, so the caller decides what that is by how it prepared the record. Other errors
  // do fail.
  if (!mdb_GetDefaultValue(context, f.id, &value, &type, &error)) return error == CTX_ERR_NOT_FOUND;
  BYTE* field = RecordBytes(out) + f.offset;
  if (type == DDM_WSTR) {
    const auto* text = reinterpret_cast<const WCHAR*>(value);
    std::memset(field, 0, f.bytes);
    if (text != nullptr) {
      const size_t n = TextLength(text);
      // Leaves one character for the terminator, which the clearing above supplies. The 10 bytes
      // of setting 5130 are 5 characters, so at most 4 are copied.
      const size_t chars = n < f.bytes / 2u - 1 ? n : f.bytes / 2u - 1;
      std::memcpy(field, text, chars * sizeof(WCHAR));
    }
    // Must follow the copy, since the value is a pointer to the text being copied. A null text
    // arrives here too and leaves the field blank.
    mdb_FreeDefaultValue(value, type);
    return true;
  }
  if (f.kind == FieldKind::Text) return true;  // a number for a text setting: keep the old bytes
  const DWORD number = static_cast<DWORD>(value);
  // Only the number kinds reach this line, and the widest of them is the 4-byte Bool, so the copy
  // stays within the DWORD.
  std::memcpy(field, &number, f.bytes);  // little-endian: the low bytes
  return true;
}

// Reads the user's stored record; 0 found, 1 missing, -1 error.
int ReadUserCopy(HANDLE printer, DriverContext* context, BYTE** data, DWORD* size)
{
  // With no subkey the record sits directly in the printer's main key. On 0 the caller owns the
  // block and releases it with GlobalFree.
  return store_ReadUserValueAlloc(printer, context, data, size, REG_BINARY, nullptr, kUserSettingInfoName);
}

// A stored record converted onto a defaults record; false when it is not convertible.
bool ConvertOntoDefaults(const UserSettingInfo& defaults, const BYTE* data, DWORD size, int convert,
                         UserSettingInfo* out)
{
  *out = defaults;
  // Conversion of an older version writes just the ranges its moves name, so the defaults must be
  // in place beforehand: they fill whatever the old layout did not have.
  if (store_ConvertUserSettingInfo(data, size, out, convert)) return true;
  *out = defaults;
  return false;
}

// Borrows its data: the pointers must stay valid until Md5Digest returns.
struct DigestPart {
  const void* data;
  size_t size;
};

// The MD5 digest of the parts in order, through a hash object of its own per call (so that threads never share
// one). False when the provider or the hash cannot be had.
bool Md5Digest(std::span<const DigestPart> parts, BYTE digest[STORE_PRINTER_ID_BYTES])
{
  HCRYPTPROV provider = 0;
  // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need, and
  // CRYPT_SILENT keeps the provider from showing any window inside a driver call.
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
    return false;
  }
  HCRYPTHASH hash = 0;
  // Failures are carried in ok instead of returning, so that the remaining steps are skipped but
  // the hash and the provider are still released below.
  bool ok = CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) != FALSE;
  for (const DigestPart& part : parts) {
    ok = ok && CryptHashData(hash, static_cast<const BYTE*>(part.data), static_cast<DWORD>(part.size), 0) != FALSE;
  }
  DWORD size = STORE_PRINTER_ID_BYTES;
  // The digest has to fill the id exactly; a different length counts as failure even when the call
  // succeeds.
  ok = ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) != FALSE && size == STORE_PRINTER_ID_BYTES;
  // The hash belongs to the provider and so goes first.
  if (hash != 0) (void)CryptDestroyHash(hash);
  (void)CryptReleaseContext(provider, 0);
  return ok;
}

// A key of HKEY_CURRENT_USER opened (or made) in the transaction when one is given.
LONG CreateUserKey(LPCWSTR path, HKEY* key, HANDLE transaction)
{
  // Opens the key when it exists and makes it, with missing parents, when it does not. The caller
  // closes the returned key.
  return transaction != nullptr
             ? RegCreateKeyTransactedW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                       nullptr, key, nullptr, transaction, nullptr)
             : RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               key, nullptr);
}

// Unlike CreateUserKey it fails on a key that does not exist, so looking for a value leaves no
// empty key behind.
LONG OpenUserKey(LPCWSTR path, REGSAM access, HKEY* key, HANDLE transaction)
{
  return transaction != nullptr ? RegOpenKeyTransactedW(HKEY_CURRENT_USER, path, 0, access, key, transaction, nullptr)
                                : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, key);
}

}  // namespace

// ---- Printer id and key ------------------------------------------------------------------------------------------

int store_ReadPrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES])
{
  if (id == nullptr) return 0;
  BYTE value[STORE_PRINTER_ID_BYTES] = {};
  DWORD type = 0;
  DWORD needed = 0;
  // The id is read into a local array and handed over only when type and length both fit, so a
  // failed call leaves the caller's id unchanged. An id of another length counts as none.
  if (GetPrinterDataW(printer, kPrinterIdName, &type, value, sizeof value, &needed) != ERROR_SUCCESS ||
      type != REG_BINARY || needed != sizeof value)
    return 0;
  std::memcpy(id, value, sizeof value);
  return 1;
}

// Hashes the time, part of the printer name and random bytes into an id, and stores nothing
// itself. Two calls for one printer give different ids, so callers go through
// store_EnsurePrinterId, which settles on the stored one.
int store_MakePrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES])
{
  if (id == nullptr) return 0;
  BYTE* info = util_AllocPrinterInfo(printer, 1);
  if (info == nullptr) return 0;
  PRINTER_INFO_1W p1;
  std::memcpy(&p1, info, sizeof p1);
  if (p1.pName == nullptr) {
    GlobalFree(info);
    return 0;
  }
  // Existing keys were named from the first half of the name's bytes: N bytes for N characters.
  const size_t nameBytes = TextLength(p1.pName);
  const __time64_t now = _time64(nullptr);
  BYTE time[kTimeBytes];
  // Lowest byte first: a time of 0x0102 gives 02, 01 and then six zeros.
  for (size_t i = 0; i < kTimeBytes; ++i) time[i] = static_cast<BYTE>(static_cast<ULONGLONG>(now) >> (8 * i));
  // Time and name alone give printers made in the same second the same id when their names share the first
  // half: random bytes follow them. An id is made once per printer and then read back, never made again.
  BYTE random[kRandomBytes] = {};
  if (!RtlGenRandom(random, sizeof random)) {
    const ULONGLONG fallback[] = {GetTickCount64(), GetCurrentProcessId(), GetCurrentThreadId(),
                                  reinterpret_cast<ULONG_PTR>(printer)};
    static_assert(sizeof fallback >= sizeof random);
    std::memcpy(random, fallback, sizeof random);
  }
  const DigestPart parts[] = {{time, sizeof time}, {p1.pName, nameBytes}, {random, sizeof random}};
  const bool made = Md5Digest(parts, id);
  // Freed only after the digest, because the name part points into this block.
  GlobalFree(info);
  return made ? 1 : 0;
}

// Never replaces an id that can be read, since existing user keys are named after it. The result
// is 1 in that case as well, even if the stored id differs from the one passed, so a caller must
// read the id back to know it.
int store_WritePrinterId(HANDLE printer, const BYTE id[STORE_PRINTER_ID_BYTES])
{
  if (id == nullptr) return 0;
  BYTE stored[STORE_PRINTER_ID_BYTES];
  if (store_ReadPrinterId(printer, stored)) return 1;
  // Missing, or stored in a form no reader accepts: either way a valid id is written.
  return SetPrinterDataW(printer, kPrinterIdName, REG_BINARY, id, STORE_PRINTER_ID_BYTES) == ERROR_SUCCESS ? 1 : 0;
}

// Most calls end at the first read, without the lock. The mutex orders threads of one process
// only; the final read covers writers in other processes.
int store_EnsurePrinterId(HANDLE printer, BYTE id[STORE_PRINTER_ID_BYTES])
{
  if (id == nullptr) return 0;
  if (store_ReadPrinterId(printer, id)) return 1;
  std::lock_guard<std::mutex> guard(g_printerIdMutex);
  BYTE made[STORE_PRINTER_ID_BYTES];
  // A thread that waited for the lock still makes an id of its own, but store_WritePrinterId finds
  // the one stored meanwhile and keeps it, so the new one is dropped.
  if (!store_MakePrinterId(printer, made) || !store_WritePrinterId(printer, made)) return 0;
  // Another writer may have come first, and then its id is the printer's: the stored id is the answer.
  return store_ReadPrinterId(printer, id);
}

// Joins root and hex id with no separator between them, then a backslash and the subkey if there
// is one. store_PurgeUserKeys relies on this form when it splits the root into a parent key and a
// name prefix.
int store_BuildUserKeyPath(LPCWSTR root, const BYTE id[STORE_PRINTER_ID_BYTES], LPCWSTR subkey, WCHAR* path,
                           DWORD capacity)
{
  if (root == nullptr || id == nullptr || path == nullptr || capacity == 0) return 0;
  path[0] = 0;
  const size_t rootChars = TextLength(root);
  // The 1 is the terminator; a subkey adds its own length and one backslash. With a root of 20
  // characters and the subkey "Ab" the need is 20 + STORE_ID_HEX_CHARS + 1 + 3, and a capacity of
  // just that many is enough.
  size_t need = rootChars + STORE_ID_HEX_CHARS + 1;
  if (subkey != nullptr && *subkey != 0) need += 1 + TextLength(subkey);
  // A path cut short would name the root or the main key that other printers or values share.
  if (need > capacity) return 0;
  std::memcpy(path, root, rootChars * sizeof(WCHAR));
  // Writes a terminator after the digits, which the backslash below overwrites when a subkey
  // follows.
  ToHex(id, path + rootChars);
  size_t at = rootChars + STORE_ID_HEX_CHARS;
  if (subkey != nullptr && *subkey != 0) {
    path[at++] = u'\\';
    const size_t n = TextLength(subkey);
    std::memcpy(path + at, subkey, n * sizeof(WCHAR));
    at += n;
  }
  path[at] = 0;
  return 1;
}

// Has side effects even for a caller that only wants to look: it gives the printer an id if it has
// none and creates the key if it does not exist. The caller closes the key.
int store_OpenUserSubkey(HANDLE printer, DriverContext* context, LPCWSTR subkey, HKEY* key, HANDLE transaction)
{
  if (key == nullptr) return 0;
  *key = nullptr;
  BYTE id[STORE_PRINTER_ID_BYTES];
  WCHAR path[STORE_KEY_PATH_CHARS];
  if (!EnsurePrinterId(printer, id) || !KeyPath(context, id, subkey, path)) return 0;
  return CreateUserKey(path, key, transaction) == ERROR_SUCCESS ? 1 : 0;
}

// Returns 0 when found, 1 when missing and -1 on bad arguments or lack of memory. A value of
// another type counts as missing. On 0 the caller frees the buffer with GlobalFree.
int store_ReadUserValueAlloc(HANDLE printer, DriverContext* context, BYTE** buffer, DWORD* size, DWORD type,
                             LPCWSTR subkey, LPCWSTR valueName, HANDLE transaction)
{
  if (buffer == nullptr || size == nullptr) return -1;
  *buffer = nullptr;
  *size = 0;
  if (context == nullptr || valueName == nullptr) return -1;
  BYTE id[STORE_PRINTER_ID_BYTES];
  WCHAR path[STORE_KEY_PATH_CHARS];
  // Reads the id without making one: a printer that has no id cannot have a user key yet, so the
  // answer is simply "missing".
  if (!store_ReadPrinterId(printer, id) || !KeyPath(context, id, subkey, path)) return 1;
  HKEY key = nullptr;
  if (OpenUserKey(path, KEY_READ, &key, transaction) != ERROR_SUCCESS) return 1;
  DWORD storedType = 0;
  DWORD bytes = 0;
  int result = 1;
  if (RegQueryValueExW(key, valueName, nullptr, &storedType, nullptr, &bytes) == ERROR_SUCCESS &&
      storedType == type) {
    // An empty value still gets a block of one byte, so a found value always comes with a non-null
    // buffer and a size of 0.
    BYTE* data = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes != 0 ? bytes : 1));
    if (data == nullptr) {
      result = -1;
    } else if (RegQueryValueExW(key, valueName, nullptr, &storedType, data, &bytes) == ERROR_SUCCESS &&
               storedType == type) {
      *buffer = data;
      *size = bytes;
      result = 0;
    } else {
      GlobalFree(data);
    }
  }
  RegCloseKey(key);
  return result;
}

// Same results as store_ReadUserValueAlloc, plus -1 for a value larger than the destination.
// Nothing is copied in part then and the size stays 0; a value that fills the capacity exactly is
// accepted.
int store_ReadUserValue(HANDLE printer, DriverContext* context, void* destination, DWORD capacity, DWORD type,
                        LPCWSTR subkey, LPCWSTR valueName, DWORD* size, HANDLE transaction)
{
  if (size != nullptr) *size = 0;
  if (destination == nullptr) return -1;
  BYTE* data = nullptr;
  DWORD bytes = 0;
  const int rc = store_ReadUserValueAlloc(printer, context, &data, &bytes, type, subkey, valueName, transaction);
  if (rc != 0) return rc;
  int result = -1;
  if (bytes <= capacity) {
    std::memcpy(destination, data, bytes);
    if (size != nullptr) *size = bytes;
    result = 0;
  }
  GlobalFree(data);
  return result;
}

// Writes the value, and on the way removes stale keys and marks the printer's main key with its
// attributes. Only the value itself decides the result; the purge and the marking may fail
// unnoticed.
int store_WriteUserValue(HANDLE printer, DriverContext* context, const void* data, DWORD size, DWORD type,
                         LPCWSTR subkey, LPCWSTR valueName, HANDLE transaction)
{
  if (context == nullptr || valueName == nullptr || (data == nullptr && size != 0)) return 0;
  BYTE id[STORE_PRINTER_ID_BYTES];
  WCHAR path[STORE_KEY_PATH_CHARS];
  WCHAR mainPath[STORE_KEY_PATH_CHARS];
  if (!EnsurePrinterId(printer, id) || !KeyPath(context, id, subkey, path) || !KeyPath(context, id, nullptr, mainPath))
    return 0;
  HKEY key = nullptr;
  if (CreateUserKey(path, &key, transaction) != ERROR_SUCCESS) return 0;
  // A null printer asks for the purge of every stale key. A key made just above has no attributes
  // yet, and the purge passes over keys without them.
  store_PurgeUserKeys(nullptr, context);
  const bool written =
      RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!written) return 0;
  HKEY main = nullptr;
  if (OpenUserKey(mainPath, KEY_ALL_ACCESS, &main, transaction) == ERROR_SUCCESS) {
    DWORD attributes = 0;
    bool known = false;
    // The attributes are written once, on the main key even when the value went into a subkey. The
    // purge later reads the LOCAL bit from here, because by then the printer may be gone and
    // cannot be asked.
    if (!ReadAttributes(main, &attributes)) {
      attributes = PrinterAttributes(printer, &known);
      // If neither info level could be read, nothing is stored and the next write tries again.
      // Storing 0 instead would mark the key for good as not local.
      if (known)
        (void)RegSetValueExW(main, nullptr, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&attributes),
                             kAttributeBytes);
    }
    RegCloseKey(main);
  }
  return 1;
}

// Removes the record's value only; the key, its attributes and its subkeys stay. A record that was
// not there gives 0, like a failure.
int store_DeleteUserSettingInfo(HANDLE printer, DriverContext* context)
{
  BYTE id[STORE_PRINTER_ID_BYTES];
  WCHAR path[STORE_KEY_PATH_CHARS];
  if (!store_ReadPrinterId(printer, id) || !KeyPath(context, id, nullptr, path)) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  const bool deleted = RegDeleteValueW(key, kUserSettingInfoName) == ERROR_SUCCESS;
  RegCloseKey(key);
  return deleted ? 1 : 0;
}

// Tests for the value's presence alone. Its type and version are not looked at, so 1 does not
// promise that the record can be loaded.
int store_HasUserSettingInfo(HANDLE printer, DriverContext* context)
{
  BYTE id[STORE_PRINTER_ID_BYTES];
  WCHAR path[STORE_KEY_PATH_CHARS];
  if (!store_ReadPrinterId(printer, id) || !KeyPath(context, id, nullptr, path)) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD bytes = 0;
  const bool present = RegQueryValueExW(key, kUserSettingInfoName, nullptr, nullptr, nullptr, &bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present ? 1 : 0;
}

// With a printer it deletes that printer's key, if marked local, and returns 1 or 0. Without one
// it deletes the keys of local printers that no longer exist and returns how many trees went.
int store_PurgeUserKeys(HANDLE printer, DriverContext* context)
{
  std::u16string root;
  if (!ReadRoot(context, &root)) return 0;
  if (printer != nullptr) {
    BYTE id[STORE_PRINTER_ID_BYTES];
    WCHAR path[STORE_KEY_PATH_CHARS];
    if (!store_ReadPrinterId(printer, id) || !KeyPath(context, id, nullptr, path)) return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD attributes = 0;
    const bool local = ReadAttributes(key, &attributes) && (attributes & PRINTER_ATTRIBUTE_LOCAL) != 0;
    RegCloseKey(key);
    return local && store_DeleteRegistryTree(HKEY_CURRENT_USER, path) ? 1 : 0;
  }

  // The ids of every local printer. A printer that cannot be opened or whose id cannot be read stops the
  // purge: its key would otherwise look stale.
  DWORD needed = 0;
  DWORD count = 0;
  std::vector<std::u16string> live;
  // The first call has no buffer and is expected to fail with the size needed. If it succeeds
  // there are no local printers: the live list stays empty, and every key marked local below is
  // stale.
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) return 0;
    for (DWORD i = 0; i < count; ++i) {
      PRINTER_INFO_4W p4;
      std::memcpy(&p4, buffer.data() + i * sizeof(PRINTER_INFO_4W), sizeof p4);
      HANDLE other = nullptr;
      if (p4.pPrinterName == nullptr || !OpenPrinterW(p4.pPrinterName, &other, nullptr)) return 0;
      BYTE id[STORE_PRINTER_ID_BYTES];
      DWORD type = 0;
      DWORD bytes = 0;
      // Asks for the size only, to tell a printer that has no id (ERROR_FILE_NOT_FOUND) from one
      // whose id exists but cannot be read. The first has no key to protect and is passed over;
      // the second ends the purge.
      const DWORD query = GetPrinterDataW(other, kPrinterIdName, &type, nullptr, 0, &bytes);
      const bool hasId = store_ReadPrinterId(other, id) != 0;
      ClosePrinter(other);
      if (hasId) {
        WCHAR hex[STORE_ID_HEX_CHARS + 1];
        ToHex(id, hex);
        live.emplace_back(hex);
      } else if (query != ERROR_FILE_NOT_FOUND) {
        return 0;
      }
    }
  }

  // Keys are named root + id: the parent is the root up to its last separator, the rest a name prefix.
  const size_t cut = root.find_last_of(u'\\');
  const std::u16string parentPath = cut == std::u16string::npos ? std::u16string() : root.substr(0, cut);
  const std::u16string prefix = cut == std::u16string::npos ? root : root.substr(cut + 1);
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, parentPath.c_str(), 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) return 0;
  // Names are gathered first and deleted after the loop, because deleting during the enumeration
  // would shift the indices and skip keys.
  std::vector<std::u16string> stale;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kEnumNameChars];
    DWORD chars = kEnumNameChars;
    const LONG rc = RegEnumKeyExW(parent, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    const std::u16string keyName(name, chars);
    // The length test drops other keys of the parent cheaply and guarantees that the prefix and
    // digit comparisons below stay inside the name.
    if (keyName.size() != prefix.size() + STORE_ID_HEX_CHARS) continue;
    bool prefixMatches = true;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t a = keyName[i], b = prefix[i];
      // Registry names ignore case, so the prefix is compared with ASCII letters folded to upper
      // case: 'p' (112) becomes 112 - 32 = 80, 'P'.
      if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
      if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
      prefixMatches = prefixMatches && a == b;
    }
    if (!prefixMatches) continue;
    const std::u16string hex = keyName.substr(prefix.size());
    bool isLive = false;
    for (const auto& l : live) isLive = isLive || l == hex;
    if (isLive) continue;
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    DWORD attributes = 0;
    // Keys of printer connections carry no LOCAL bit and stay.
    if (ReadAttributes(key, &attributes) && (attributes & PRINTER_ATTRIBUTE_LOCAL) != 0) stale.push_back(keyName);
    RegCloseKey(key);
  }
  int deleted = 0;
  // Each call gives 1 or 0, so the sum counts the trees actually removed; one that fails does not
  // stop the others.
  for (const auto& s : stale) deleted += store_DeleteRegistryTree(parent, s.c_str());
  RegCloseKey(parent);
  return deleted;
}

// Copies the values of a key, then its subkeys by recursion. Values of the same name are
// overwritten and others in the destination stay. The first failure returns 0 and leaves what was
// copied so far.
int store_CopyRegistryTree(HKEY destination, HKEY source)
{
  if (destination == nullptr || source == nullptr) return 0;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kCopyNameChars];
    DWORD chars = kCopyNameChars;
    DWORD type = 0;
    DWORD bytes = 0;
    // Fetches name, type and size without the data, which is then read by name into a buffer of
    // that size. A name that does not fit the array fails the whole copy.
    LONG rc = RegEnumValueW(source, index, name, &chars, nullptr, &type, nullptr, &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return 0;
    // At least one byte, so that an empty value still has a buffer to pass.
    std::vector<BYTE> data(bytes != 0 ? bytes : 1);
    if (RegQueryValueExW(source, name, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) return 0;
    if (RegSetValueExW(destination, name, 0, type, data.data(), bytes) != ERROR_SUCCESS) return 0;
  }
  for (DWORD index = 0;; ++index) {
    WCHAR name[kCopyNameChars];
    DWORD chars = kCopyNameChars;
    LONG rc = RegEnumKeyExW(source, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return 0;
    HKEY from = nullptr;
    HKEY to = nullptr;
    if (RegOpenKeyExW(source, name, 0, KEY_READ, &from) != ERROR_SUCCESS) return 0;
    if (RegCreateKeyExW(destination, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &to,
                        nullptr) != ERROR_SUCCESS) {
      RegCloseKey(from);
      return 0;
    }
    const int ok = store_CopyRegistryTree(to, from);
    // Both keys are closed before the result is looked at, so a failure deep in the tree leaves no
    // handle open on the way up.
    RegCloseKey(to);
    RegCloseKey(from);
    if (!ok) return 0;
  }
  return 1;
}

// Empties the subkey and then deletes it, because RegDeleteKeyW refuses a key that still has
// subkeys. Returns 1 only when the subkey itself is gone.
int store_DeleteRegistryTree(HKEY key, LPCWSTR subkey)
{
  if (key == nullptr || subkey == nullptr) return 0;
  HKEY child = nullptr;
  if (RegOpenKeyExW(key, subkey, 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) return 0;
  // Depth first: always the first remaining subkey, since a deletion shifts the indices.
  for (;;) {
    WCHAR name[kCopyNameChars];
    DWORD chars = kCopyNameChars;
    if (RegEnumKeyExW(child, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // A child that cannot be deleted must end the loop: it would stay at index 0 and be found
    // again forever. The final delete then fails on the remaining child and reports 0.
    if (!store_DeleteRegistryTree(child, name)) break;
  }
  // Closed before the delete, since an open handle would keep the deleted key around until it is
  // closed.
  RegCloseKey(child);
  return RegDeleteKeyW(key, subkey) == ERROR_SUCCESS ? 1 : 0;
}

// ---- UserSettingInfo -----------------------------------------------------------------------------------------------

int store_IsUserSettingId(WORD id)
{
  for (const UsiField& f : kFields)
    if (f.id == id) return 1;
  return 0;
}

// Builds the record in a local copy and hands it over at the end, so the caller's record is
// unchanged when any setting cannot be read.
int store_CollectUserSettings(HANDLE, DriverContext* context, const void* printerData, UserSettingInfo* out)
{
  if (printerData == nullptr || out == nullptr) return 0;
  UserSettingInfo r{};
  void* pd = const_cast<void*>(printerData);  // get by id only reads
  // Runs parallel to the header array below: 8203 goes to formatVersion, 8204 to driverVersion and
  // 5137 to modelCode. The two must keep the same order.
  const WORD ids[3] = {8203, 8204, 5137};
  WORD* header[3] = {&r.formatVersion, &r.driverVersion, &r.modelCode};
  for (int i = 0; i < 3; ++i) {
    BYTE slot[kDdmValueSlotBytes] = {};
    WORD type = 0;
    LONG size = 0;
    if (ddm_GetSettingById(ids[i], nullptr, pd, &type, &size, slot) != DDM_OK) return 0;
    std::memcpy(header[i], slot, sizeof(WORD));
  }
  if (context != nullptr) {
    WORD error = 0;
    if (WCHAR* name = mdb_GetModelName(context, &error)) {
      const size_t n = TextLength(name);
      // Takes at most 31 characters; the record was zeroed, so a shorter name is followed by
      // zeros. A null context or a model without a name leaves the name empty and is no failure.
      std::memcpy(r.modelName, name, (n < 31 ? n : 31) * sizeof(WCHAR));
      GlobalFree(name);
    }
  }
  SetBlockHeader(&r);
  for (const UsiField& f : kFields)
    if (!CollectField(f, pd, &r)) return 0;
  *out = r;
  return 1;
}

// Fills the record in place. Fields the model has no default for, as well as modelCode and
// modelName, keep what the caller had there, so start from a zeroed record. On failure the record
// may be partly filled.
int store_DefaultUserSettings(HANDLE, DriverContext* context, UserSettingInfo* out)
{
  if (out == nullptr || context == nullptr) return 0;
  SetBlockHeader(out);
  out->formatVersion = kFormatVersion;
  out->driverVersion = kDriverVersion;
  for (const UsiField& f : kFields)
    if (!DefaultField(f, context, out)) return 0;
  TerminateTexts(out);
  return 1;
}

// Applies the fields whose block bit is in the selector, which may name several blocks. It stops
// at the first setting that is refused, and those before it stay changed. A selector without block
// bits changes nothing and succeeds.
int store_ApplyUserSettings(void* printerData, const UserSettingInfo* record, WORD selector)
{
  if (printerData == nullptr || record == nullptr) return 0;
  for (const UsiField& f : kFields)
    if ((selector & f.block) != 0 && !ApplyField(f, printerData, record)) return 0;
  return 1;
}

// Writes a stored record of any known version over the one in out. The checks come before the
// first write, so a refused record leaves out as it was.
int store_ConvertUserSettingInfo(const void* old, DWORD bytes, UserSettingInfo* out, int convert)
{
  if (old == nullptr || out == nullptr || bytes < sizeof(WORD)) return 0;
  const BYTE* source = static_cast<const BYTE*>(old);
  WORD version = 0;
  std::memcpy(&version, source, sizeof version);
  // The length is tested against the version's own minimum: a version 1 record of 484 bytes
  // passes, one of 483 is refused. Without this the moves would read past the stored data.
  if (version < 1 || version > USI_VERSION || bytes < MinimumBytes(version)) return 0;
  if (version == USI_VERSION) {
    // Brings the stored header and flags along, so flags may name fewer than all blocks. Older
    // versions have no move for the flags and keep those already in out. Bytes beyond the record
    // are ignored.
    std::memcpy(out, source, USI_BYTES);
  } else {
    for (const UsiMove& m : kMoves)
      if (m.version == version) std::memcpy(RecordBytes(out) + m.to, source + m.from, m.bytes);
    if (convert && version <= 2) {
      const WORD value = kConvertedValue5178;
      std::memcpy(RecordBytes(out) + kSetting5178Offset, &value, sizeof value);
    }
    out->version = USI_VERSION;
  }
  // Runs for every version, the current one included, because the bytes come from storage and need
  // not end their texts.
  TerminateTexts(out);
  return 1;
}

// Looks for the user's copy first, then the printer-wide one, then settles for the model's
// defaults. The result is 1 even with defaults alone; 0 means bad arguments, a failed read of the
// user's copy or no defaults.
int store_LoadUserSettingInfo(HANDLE printer, DriverContext* context, UserSettingInfo* out, WORD selector,
                              int convert)
{
  if (out == nullptr || context == nullptr) return 0;
  BYTE* data = nullptr;
  DWORD size = 0;
  if ((selector & USI_PRINTER_WIDE) == 0) {
    const int rc = ReadUserCopy(printer, context, &data, &size);
    // Only an error ends the load. A missing copy (1) goes on to the printer-wide data.
    if (rc < 0) return 0;
  }
  UserSettingInfo defaults{};
  if (!store_DefaultUserSettings(printer, context, &defaults)) {
    if (data != nullptr) GlobalFree(data);
    return 0;
  }
  UserSettingInfo result = defaults;
  bool haveSource = false;
  if (data != nullptr) {
    // A per-user copy of another version or too short for its layout counts as missing.
    haveSource = ConvertOntoDefaults(defaults, data, size, convert, &result);
    GlobalFree(data);
    data = nullptr;
  }
  if (!haveSource) {
    DWORD stored = 0;
    // Called without a buffer to learn the stored size. The second call passes the capacity in
    // read and gets back the number of bytes, which the conversion then checks.
    if (store_GetChunkedData(printer, STORE_KIND_USER_SETTING_INFO, nullptr, &stored)) {
      const DWORD capacity = stored > USI_BYTES ? stored : USI_BYTES;
      std::vector<BYTE> buffer(capacity);
      DWORD read = capacity;
      if (store_GetChunkedData(printer, STORE_KIND_USER_SETTING_INFO, buffer.data(), &read) &&
          ConvertOntoDefaults(defaults, buffer.data(), read, convert, &result)) {
        haveSource = true;
        // The printer-wide copy serves block A only, and never its secret fields.
        result.flags = USI_BLOCK_A;
        // Puts the defaults over the secret fields, so the result does not depend on what the
        // printer-wide data holds there.
        CopySecrets(&result, &defaults);
      }
    }
  }
  if (haveSource) {
    // Kept aside because SetBlockHeader sets the bits of every block. With flags naming only block
    // A, blocks B and C are taken from the defaults, and the caller still sees from the flags that
    // just A was stored.
    const WORD flags = result.flags;
    for (WORD b : {USI_BLOCK_A, USI_BLOCK_B, USI_BLOCK_C})
      if ((flags & b) == 0) CopyBlock(&result, &defaults, b);
    SetBlockHeader(&result);
    result.flags = flags;
  }
  if ((selector & USI_BLOCK_A) != 0 && (result.flags & USI_BLOCK_A) == 0) {
    UserSettingInfo wide{};
    // Goes one level deep at most: the printer-wide load returns with the block A bit set, whether
    // it found data or fell back to defaults, and so does not come here again.
    if (store_LoadUserSettingInfo(printer, context, &wide, USI_PRINTER_WIDE | USI_BLOCK_A, convert)) {
      CopyBlock(&result, &wide, USI_BLOCK_A);
      result.flags = static_cast<WORD>(result.flags | USI_BLOCK_A);
    }
  }
  *out = result;
  return 1;
}

// Saves either the printer-wide copy or the user's. It works on a local copy, so clearing secrets
// or merging blocks does not reach the caller's record.
int store_SaveUserSettingInfo(HANDLE printer, DriverContext* context, const UserSettingInfo* record, WORD selector)
{
  if (record == nullptr) return 0;
  UserSettingInfo r = *record;
  if ((selector & USI_PRINTER_WIDE) != 0) {
    // The low byte of the selector becomes the stored flags, and the secret fields are blanked
    // before the data leaves for the printer.
    r.flags = static_cast<WORD>(selector & 0xFF);
    ClearSecrets(&r);
    return store_PutChunkedData(printer, &r, USI_BYTES, STORE_KIND_USER_SETTING_INFO);
  }
  const WORD blocks = static_cast<WORD>(selector & USI_ALL_BLOCKS);
  // The record is stored as one value, so saving some blocks means reading the others back first.
  // Saving block A alone takes B and C from the user's stored copy; without that they would be
  // overwritten by whatever the caller's record holds.
  if (blocks != USI_ALL_BLOCKS) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (ReadUserCopy(printer, context, &data, &size) == 0) {
      UserSettingInfo defaults{};
      UserSettingInfo stored{};
      const bool haveDefaults = store_DefaultUserSettings(printer, context, &defaults) != 0;
      if (haveDefaults) {
        // Convert is 0 here, so merging an older copy does not force the conversion value on
        // setting 5178; its default is kept.
        ConvertOntoDefaults(defaults, data, size, 0, &stored);  // an unconvertible copy counts as defaults
        for (WORD b : {USI_BLOCK_A, USI_BLOCK_B, USI_BLOCK_C})
          if ((blocks & b) == 0) CopyBlock(&r, &stored, b);
        r.flags = static_cast<WORD>(r.flags | stored.flags);
      }
      GlobalFree(data);
    }
  }
  return store_WriteUserValue(printer, context, &r, USI_BYTES, REG_BINARY, nullptr, kUserSettingInfoName);
}

// Compares settings 5168 and 5169 with the stored printer data and, if either differs, sets the
// settings of block C in printerData to their defaults. Nothing is saved here; changed tells the
// caller that printerData was altered.
int store_ResyncUserIdentity(HANDLE printer, DriverContext* context, void* printerData, int* changed)
{
  if (printerData == nullptr || changed == nullptr) return 0;
  *changed = 0;
  std::vector<BYTE> stored(kPrinterDataSize);
  if (!store_LoadPrinterData(printer, stored.data(), context)) return 0;
  bool differs = false;
  for (WORD id : {WORD{5168}, WORD{5169}}) {
    // Both slots start zeroed and are compared over their full size, so bytes a shorter value does
    // not fill are equal and cannot cause a difference.
    BYTE a[kDdmValueSlotBytes] = {};
    BYTE b[kDdmValueSlotBytes] = {};
    WORD type = 0;
    LONG size = 0;
    if (ddm_GetSettingById(id, nullptr, printerData, &type, &size, a) != DDM_OK ||
        ddm_GetSettingById(id, nullptr, stored.data(), &type, &size, b) != DDM_OK)
      return 0;
    differs = differs || std::memcmp(a, b, sizeof a) != 0;
  }
  if (!differs) return 1;
  UserSettingInfo defaults{};
  // Only block C is applied. Setting 5169 lies in block B and 5168 is not in the table, so the two
  // compared settings keep the values they had.
  if (!store_DefaultUserSettings(printer, context, &defaults) ||
      !store_ApplyUserSettings(printerData, &defaults, USI_BLOCK_C))
    return 0;
  *changed = 1;
  return 1;
}
