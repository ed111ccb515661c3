// Chunked printer data, the named kinds, the font substitution table, the installed TrueType list and the
// spooler query wrappers.
#include "settings/printer_data_chunks.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "win/error.h"
#include "win/fonts.h"
#include "win/memory.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/spooler.h"
#include "win/sync.h"

namespace {

struct ChunkKind {
  int kind;
  const WCHAR* sizeName;
  const WCHAR* baseName;
};

static constexpr ChunkKind kKinds[STORE_KIND_COUNT] = {
    {STORE_KIND_FONT_SUB_TABLE, u"FontSubTableSize", u"FontSubTable"},
    {STORE_KIND_SYS_TT_FONT_LIST, u"SysTTFontListSize", u"SysTTFontList"},
    {STORE_KIND_PRINTER_DATA, u"PrinterDataSize", u"PrinterData"},
    {STORE_KIND_USER_SETTING_INFO, u"UserSettingInfoSize", u"UserSettingInfo"},
    {STORE_KIND_PAPER_MARGINS, u"PaperMarginArraySize", u"PaperMarginArray"},
};
static_assert([] {
  for (int i = 0; i < STORE_KIND_COUNT; ++i)
    if (kKinds[i].kind != i) return false;
  return true;
}());

constexpr const WCHAR* kFaxSendListName = u"FaxSendList";
constexpr const WCHAR* kFaxSendListSizeName = u"FaxSendListSize";

// Room for a base name, up to two digits and the terminator.
constexpr size_t kChunkNameChars = 260;
constexpr DWORD kSpareTableBytes = 4;  // two zero characters after a table read from outside

const ChunkKind* KindRow(int kind)
{
  return kind >= 0 && kind < STORE_KIND_COUNT ? &kKinds[kind] : nullptr;
}

DWORD ChunkCount(DWORD size)
{
  return size / STORE_CHUNK_BYTES + (size % STORE_CHUNK_BYTES != 0 ? 1 : 0);
}

size_t TextLength(const WCHAR* s)
{
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// B followed by the chunk number in decimal; false when it does not fit.
bool ChunkName(LPCWSTR base, DWORD number, WCHAR (&name)[kChunkNameChars])
{
  const size_t n = TextLength(base);
  if (n + 3 > kChunkNameChars) return false;
  std::memcpy(name, base, n * sizeof(WCHAR));
  size_t at = n;
  if (number >= 10) name[at++] = static_cast<WCHAR>(u'0' + number / 10);
  name[at++] = static_cast<WCHAR>(u'0' + number % 10);
  name[at] = 0;
  return true;
}

// The size value, read into 4 zeroed bytes whatever its stored type: a shorter value leaves the high bytes
// zero, a longer one fails the read (the spooler has more data than asked for). The spooler's status.
DWORD ReadSizeStatus(HANDLE printer, LPCWSTR sizeName, DWORD* size)
{
  DWORD type = 0;
  DWORD needed = 0;
  DWORD value = 0;
  const DWORD rc = GetPrinterDataW(printer, sizeName, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed);
  if (rc == ERROR_SUCCESS && needed > sizeof value) return ERROR_MORE_DATA;
  *size = rc == ERROR_SUCCESS ? value : 0;
  return rc;
}

bool ReadSizeValue(HANDLE printer, LPCWSTR sizeName, DWORD* size)
{
  return ReadSizeStatus(printer, sizeName, size) == ERROR_SUCCESS;
}

// Reads chunk `number` into `bytes` bytes of `out`: a chunk longer than that fails the read; a shorter one, of
// whatever type, leaves the rest of its bytes zero.
bool ReadChunk(HANDLE printer, LPCWSTR base, DWORD number, BYTE* out, DWORD bytes)
{
  WCHAR name[kChunkNameChars];
  if (!ChunkName(base, number, name)) return false;
  std::memset(out, 0, bytes);
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataW(printer, name, &type, out, bytes, &needed);
  if (rc != ERROR_SUCCESS || needed > bytes) {
    std::memset(out, 0, bytes);
    return false;
  }
  return true;
}

// Reads N bytes of chunks into `out`; the bytes read before a failing chunk.
DWORD ReadChunks(HANDLE printer, LPCWSTR base, BYTE* out, DWORD size)
{
  DWORD done = 0;
  for (DWORD i = 1; done < size; ++i) {
    const DWORD part = size - done < STORE_CHUNK_BYTES ? size - done : STORE_CHUNK_BYTES;
    if (!ReadChunk(printer, base, i, out + done, part)) return done;
    done += part;
  }
  return done;
}

WCHAR* AllocText(size_t bytes)
{
  return static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
}

// Steps past one terminated string of a table.
const WCHAR* SkipString(const WCHAR* s)
{
  return s + TextLength(s) + 1;
}

bool Equal(const WCHAR* a, const WCHAR* b)
{
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Appends a terminated string at `at` (in characters); false when the buffer would overflow.
bool Put(WCHAR* table, size_t capacityChars, size_t* at, const WCHAR* text)
{
  const size_t n = TextLength(text) + 1;
  if (*at + n > capacityChars) return false;
  std::memcpy(table + *at, text, n * sizeof(WCHAR));
  *at += n;
  return true;
}

// Windows writes and reads each printer-data value on its own; a chunked value is several. Two things keep a
// reader from ever taking the size of one save with the chunks of another:
// - Every read and write of a chunked value holds one named mutex, shared by the processes that load the driver
//   (its user interface in each application, the renderer in the spooler's), so saves and reads never interleave.
// - A save first writes the whole value as one staging value (the base name followed by '~'), which a single
//   write stores whole or not at all; then the value itself, its size and chunks; then it drops the staging
//   value. A process killed during the save leaves either no staging value, and the value as it was, or the whole
//   new value staged. A reader takes the staged value when there is one; the next save puts it in place first.
// The mutex of a process that ended while holding it comes abandoned; that only tells that a save may have
// stopped, which the staging value already covers. A reader that cannot have the mutex (a store nobody may
// write, say) reads all the same; a save needs it.
constexpr const WCHAR* kChunkMutexName = u"Global\\MirelChunkedPrinterData";
constexpr WCHAR kStagingMark = u'~';

class ChunkLock {
 public:
  ChunkLock() : mutex_(CreateMutexW(nullptr, FALSE, kChunkMutexName))
  {
    const DWORD waited = mutex_ != nullptr ? WaitForSingleObject(mutex_, INFINITE) : WAIT_FAILED;
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ChunkLock(const ChunkLock&) = delete;
  ChunkLock& operator=(const ChunkLock&) = delete;
  ~ChunkLock()
  {
    if (held_) (void)ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  [[nodiscard]] bool Held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

std::u16string StagingName(LPCWSTR baseName)
{
  return std::u16string(baseName) + kStagingMark;
}

// One printer-data write; false with the spooler's code as the last error when it fails.
bool StoreValue(HANDLE printer, LPCWSTR name, DWORD type, const BYTE* bytes, DWORD size)
{
  const DWORD rc = SetPrinterDataW(printer, name, type, bytes, size);
  if (rc != ERROR_SUCCESS) SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

// Writes S, then the chunks in ascending order. False at the first write that fails.
bool WriteValue(HANDLE printer, const BYTE* bytes, DWORD size, LPCWSTR base, LPCWSTR sizeName)
{
  if (!StoreValue(printer, sizeName, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size)) return false;
  DWORD done = 0;
  for (DWORD i = 1; done < size; ++i) {
    WCHAR name[kChunkNameChars];
    if (!ChunkName(base, i, name)) return false;
    const DWORD part = size - done < STORE_CHUNK_BYTES ? size - done : STORE_CHUNK_BYTES;
    if (!StoreValue(printer, name, REG_BINARY, bytes + done, part)) return false;
    done += part;
  }
  return true;
}

bool DropStaged(HANDLE printer, LPCWSTR baseName)
{
  const DWORD rc = DeletePrinterDataW(printer, StagingName(baseName).c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
  SetLastError(rc);
  return false;
}

// Where a reader finds a value: the whole value a stopped save staged, or the size value and the chunks.
struct ValueSource {
  bool staged = false;
  DWORD size = 0;
};

// The value's source and size. False when there is no value (or no readable size); a staged value that needs
// more than 99 chunks counts as none.
bool FindSource(HANDLE printer, LPCWSTR baseName, LPCWSTR sizeName, ValueSource* source)
{
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataW(printer, StagingName(baseName).c_str(), &type, nullptr, 0, &needed);
  if ((rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS) && ChunkCount(needed) <= STORE_MAX_CHUNKS) {
    *source = {true, needed};
    return true;
  }
  *source = {false, 0};
  return ReadSizeValue(printer, sizeName, &source->size);
}

// Reads the source's `size` bytes into `out`; the bytes read (those before a failing chunk).
DWORD ReadSource(HANDLE printer, LPCWSTR baseName, const ValueSource& source, BYTE* out, DWORD size)
{
  if (!source.staged) return ReadChunks(printer, baseName, out, size);
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataW(printer, StagingName(baseName).c_str(), &type, out, size, &needed);
  return rc == ERROR_SUCCESS && needed == size ? size : 0;
}

// Puts a value a stopped save staged in its place and drops the staging value. True when there was none or it
// is done; a staged value that cannot be read is dropped (the value stays as it was).
bool FinishStoppedSave(HANDLE printer, LPCWSTR baseName, LPCWSTR sizeName)
{
  ValueSource source;
  if (!FindSource(printer, baseName, sizeName, &source) || !source.staged) return true;
  std::vector<BYTE> data(source.size);
  if (ReadSource(printer, baseName, source, data.data(), source.size) == source.size &&
      !WriteValue(printer, data.data(), source.size, baseName, sizeName)) {
    return false;
  }
  return DropStaged(printer, baseName);
}

}  // namespace

// ---- Generic chunked values ---------------------------------------------------------------------------------

int store_SaveChunked(HANDLE printer, const void* data, DWORD size, LPCWSTR baseName, LPCWSTR sizeName)
{
  if (baseName == nullptr || sizeName == nullptr || (data == nullptr && size != 0)) return 0;
  if (ChunkCount(size) > STORE_MAX_CHUNKS) return 0;
  ChunkLock lock;
  if (!lock.Held() || !FinishStoppedSave(printer, baseName, sizeName)) return 0;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (!StoreValue(printer, StagingName(baseName).c_str(), REG_BINARY, bytes, size)) return 0;
  // From here the new value is the stored one: were the rest to stop, readers take the staged copy.
  if (!WriteValue(printer, bytes, size, baseName, sizeName)) return 0;
  return DropStaged(printer, baseName) ? 1 : 0;
}

int store_LoadChunked(HANDLE printer, void** data, DWORD* size, LPCWSTR baseName, LPCWSTR sizeName)
{
  if (data == nullptr || size == nullptr || baseName == nullptr || sizeName == nullptr) return 0;
  *data = nullptr;
  *size = 0;
  const ChunkLock lock;
  ValueSource source;
  if (!FindSource(printer, baseName, sizeName, &source) || ChunkCount(source.size) > STORE_MAX_CHUNKS) return 0;
  const DWORD total = source.size;
  // A zero-size value still hands out a block, so that the caller's "found" always has memory behind it.
  BYTE* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, total != 0 ? total : 1));
  if (buffer == nullptr) return 0;
  if (ReadSource(printer, baseName, source, buffer, total) != total) {
    GlobalFree(buffer);
    return 0;
  }
  *data = buffer;
  *size = total;
  return 1;
}

// ---- Named kinds ----------------------------------------------------------------------------------------------

int store_PutChunkedData(HANDLE printer, const void* data, DWORD size, int kind)
{
  const ChunkKind* row = KindRow(kind);
  if (row == nullptr || size == 0 || data == nullptr) return 0;
  return store_SaveChunked(printer, data, size, row->baseName, row->sizeName);
}

int store_GetChunkedData(HANDLE printer, int kind, void* buffer, DWORD* size)
{
  if (size == nullptr) return 0;
  const ChunkKind* row = KindRow(kind);
  const ChunkLock lock;
  ValueSource source;
  if (row == nullptr || !FindSource(printer, row->baseName, row->sizeName, &source) || source.size == 0 ||
      ChunkCount(source.size) > STORE_MAX_CHUNKS) {
    *size = 0;
    return 0;
  }
  const DWORD total = source.size;
  if (buffer == nullptr) {
    *size = total;
    return 1;
  }
  if (*size < total) {
    *size = 0;
    return 0;
  }
  const DWORD read = ReadSource(printer, row->baseName, source, static_cast<BYTE*>(buffer), total);
  *size = read;
  return read == total ? 1 : 0;
}

int store_DeleteChunkedData(HANDLE printer, int kind)
{
  const ChunkKind* row = KindRow(kind);
  if (row == nullptr) return 0;
  ChunkLock lock;
  // A staged value goes first, so that it cannot bring the value back.
  if (!lock.Held() || !DropStaged(printer, row->baseName)) return 0;
  DWORD total = 0;
  const DWORD rc = ReadSizeStatus(printer, row->sizeName, &total);
  if (rc == ERROR_FILE_NOT_FOUND) return 1;
  if (rc != ERROR_SUCCESS || total == 0) return 0;
  const DWORD count = ChunkCount(total);
  if (count > STORE_MAX_CHUNKS) return 0;
  // The size first: a deletion that stops half way leaves the value absent, never a size without its chunks; a
  // chunk already gone is no failure.
  if (DeletePrinterDataW(printer, row->sizeName) != ERROR_SUCCESS) return 0;
  for (DWORD i = 1; i <= count; ++i) {
    WCHAR name[kChunkNameChars];
    if (!ChunkName(row->baseName, i, name)) return 0;
    const DWORD deleted = DeletePrinterDataW(printer, name);
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return 0;
  }
  return 1;
}

int store_SaveFaxSendList(HANDLE printer, const void* block, DWORD size)
{
  if (printer == nullptr && block == nullptr) return 0;
  return store_SaveChunked(printer, block, size, kFaxSendListName, kFaxSendListSizeName);
}

int store_LoadFaxSendList(HANDLE printer, void** block, DWORD* size)
{
  return store_LoadChunked(printer, block, size, kFaxSendListName, kFaxSendListSizeName);
}

// ---- Font substitution table ---------------------------------------------------------------------------------

DWORD store_FontSubTableBytes(const WCHAR* table)
{
  if (table == nullptr) return 0;
  const WCHAR* p = table;
  while (*p != 0) p = SkipString(SkipString(p));
  return static_cast<DWORD>((p - table + 1) * sizeof(WCHAR));
}

WCHAR* store_BuildDefaultFontSubTable(DriverContext* context)
{
  if (context == nullptr || context->model == nullptr) return nullptr;
  size_t capacityBytes = STORE_FONT_SUB_INITIAL_BYTES;
  WCHAR* table = AllocText(capacityBytes);
  if (table == nullptr) return nullptr;
  size_t at = 0;  // characters used before the final empty string
  const WORD count = mdb_GetRecordCount(context->model, 11);
  for (WORD position = 1; position <= count; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_HEAD_ONLY, context->model, context->linked, 11, position, &record) != MDB_OK) {
      GlobalFree(table);
      return nullptr;
    }
    const WCHAR* device = mdb_RecordName(record);
    bool ok = device != nullptr && device[0] != 0;
    for (WORD index = 1; ok; ++index) {
      const WCHAR* face = nullptr;
      const int status = mdb_GetFontName(record, index, &face);
      if (status == MDB_NOT_FOUND) break;
      if (status != MDB_OK || face == nullptr) {
        ok = false;
        break;
      }
      const size_t pairChars = TextLength(face) + 1 + TextLength(device) + 1;
      // Grow by whole steps until the pair and the final zero character fit.
      while ((at + pairChars + 1) * sizeof(WCHAR) > capacityBytes) {
        WCHAR* bigger = AllocText(capacityBytes + STORE_FONT_SUB_GROW_BYTES);
        if (bigger == nullptr) {
          ok = false;
          break;
        }
        std::memcpy(bigger, table, at * sizeof(WCHAR));
        GlobalFree(table);
        table = bigger;
        capacityBytes += STORE_FONT_SUB_GROW_BYTES;
      }
      if (!ok) break;
      const size_t capacityChars = capacityBytes / sizeof(WCHAR);
      ok = Put(table, capacityChars, &at, face) && Put(table, capacityChars, &at, device);
    }
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (!ok) {
      GlobalFree(table);
      return nullptr;
    }
  }
  table[at] = 0;
  return table;
}

const WCHAR* store_FindFontSubEntry(const WCHAR* table, LPCWSTR faceName)
{
  if (table == nullptr || faceName == nullptr) return nullptr;
  for (const WCHAR* p = table; *p != 0;) {
    const WCHAR* device = SkipString(p);
    if (Equal(p, faceName)) return device;
    p = SkipString(device);
  }
  return nullptr;
}

WCHAR* store_ReplaceFontSubEntry(const WCHAR* table, LPCWSTR faceName, LPCWSTR deviceFont)
{
  if (table == nullptr || faceName == nullptr) return nullptr;
  const size_t oldChars = store_FontSubTableBytes(table) / sizeof(WCHAR);
  const bool present = store_FindFontSubEntry(table, faceName) != nullptr;
  size_t extraChars = 0;
  if (deviceFont != nullptr) {
    extraChars = TextLength(faceName) + 1 + TextLength(deviceFont) + 1;
  }
  const size_t capacityChars = oldChars + extraChars + kSpareTableBytes / sizeof(WCHAR);
  WCHAR* out = AllocText(capacityChars * sizeof(WCHAR));
  if (out == nullptr) return nullptr;
  size_t at = 0;
  bool ok = true;
  for (const WCHAR* p = table; *p != 0 && ok;) {
    const WCHAR* device = SkipString(p);
    if (Equal(p, faceName)) {
      if (deviceFont != nullptr) ok = Put(out, capacityChars, &at, p) && Put(out, capacityChars, &at, deviceFont);
    } else {
      ok = Put(out, capacityChars, &at, p) && Put(out, capacityChars, &at, device);
    }
    p = SkipString(device);
  }
  if (ok && !present && deviceFont != nullptr)
    ok = Put(out, capacityChars, &at, faceName) && Put(out, capacityChars, &at, deviceFont);
  if (!ok || at >= capacityChars) {
    GlobalFree(out);
    return nullptr;
  }
  out[at] = 0;
  return out;
}

WCHAR* store_ReadFontSubTable(HANDLE printer)
{
  DWORD size = 0;
  if (!store_GetChunkedData(printer, STORE_KIND_FONT_SUB_TABLE, nullptr, &size) || size % sizeof(WCHAR) != 0)
    return nullptr;
  // The spare zero characters end every walk even when the stored table lost its final empty string.
  WCHAR* table = AllocText(size + kSpareTableBytes);
  if (table == nullptr) return nullptr;
  DWORD read = size;
  if (!store_GetChunkedData(printer, STORE_KIND_FONT_SUB_TABLE, table, &read)) {
    GlobalFree(table);
    return nullptr;
  }
  return table;
}

WCHAR* store_LoadFontSubTable(HANDLE printer)
{
  WCHAR* table = store_ReadFontSubTable(printer);
  if (table != nullptr) return table;
  DriverContext* context = mdb_OpenDriverContext(printer);
  if (context == nullptr) return nullptr;
  table = store_BuildDefaultFontSubTable(context);
  (void)mdb_CloseDriverContext(context);
  return table;
}

int store_SaveFontSubTable(HANDLE printer, const void*, const WCHAR* table)
{
  if (printer == nullptr || table == nullptr) return 0;
  // An empty table is its single zero character: 2 bytes.
  return store_PutChunkedData(printer, table, store_FontSubTableBytes(table), STORE_KIND_FONT_SUB_TABLE);
}

int store_EnsureFontSubTable(HANDLE printer, const void* unused, DriverContext* context)
{
  DWORD size = 0;
  if (store_GetChunkedData(printer, STORE_KIND_FONT_SUB_TABLE, nullptr, &size)) return 1;
  WCHAR* table = store_BuildDefaultFontSubTable(context);
  if (table == nullptr) return 0;
  const int saved = store_SaveFontSubTable(printer, unused, table);
  GlobalFree(table);
  return saved;
}

// ---- Installed TrueType faces --------------------------------------------------------------------------------

int CALLBACK util_EnumTrueTypeFamilyProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM lParam)
{
  if ((fontType & TRUETYPE_FONTTYPE) == 0 || logFont == nullptr) return 1;
  WCHAR family[LF_FACESIZE + 1] = {};
  std::memcpy(family, logFont->lfFaceName, sizeof logFont->lfFaceName);
  return EnumFontFamiliesW(nullptr, family, &util_CollectTrueTypeFaceProc, lParam);
}

// The list holds family names, each once: the renderer looks a font's substitute up by its family, so a row
// for one style of a family ("Arial Bold") would be a choice that never takes effect.
int CALLBACK util_CollectTrueTypeFaceProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD, LPARAM lParam)
{
  auto* list = reinterpret_cast<InstalledFontList*>(lParam);
  if (list == nullptr || logFont == nullptr) return 0;
  WCHAR family[LF_FACESIZE + 1] = {};
  std::memcpy(family, logFont->lfFaceName, sizeof logFont->lfFaceName);
  for (const InstalledFontNode* n = list->head; n != nullptr; n = n->next)
    if (Equal(n->name, family)) return 1;
  const size_t bytes = (TextLength(family) + 1) * sizeof(WCHAR);
  auto* node = static_cast<InstalledFontNode*>(GlobalAlloc(GPTR, sizeof(InstalledFontNode)));
  WCHAR* name = node != nullptr ? AllocText(bytes) : nullptr;
  if (name == nullptr) {
    if (node != nullptr) GlobalFree(node);
    list->ok = FALSE;
    return 0;
  }
  std::memcpy(name, family, bytes);
  node->name = name;
  if (list->tail != nullptr) {
    list->tail->next = node;
  } else {
    list->head = node;
  }
  list->tail = node;
  ++list->count;
  list->totalBytes += static_cast<DWORD>(bytes);
  return 1;
}

InstalledFontList* util_BuildInstalledFontList()
{
  auto* list = static_cast<InstalledFontList*>(GlobalAlloc(GPTR, sizeof(InstalledFontList)));
  if (list == nullptr) return nullptr;
  list->ok = TRUE;
  EnumFontFamiliesW(nullptr, nullptr, &util_EnumTrueTypeFamilyProc, reinterpret_cast<LPARAM>(list));
  if (!list->ok) util_FreeInstalledFontList(&list);
  return list;
}

void util_FreeInstalledFontList(InstalledFontList** owner)
{
  if (owner == nullptr || *owner == nullptr) return;
  InstalledFontList* list = *owner;
  for (InstalledFontNode* n = list->head; n != nullptr;) {
    InstalledFontNode* next = n->next;
    GlobalFree(n->name);
    GlobalFree(n);
    n = next;
  }
  if (list->fontSubTable != nullptr) GlobalFree(list->fontSubTable);
  if (list->deviceFonts != nullptr) {
    for (DWORD i = 0; i < list->deviceFontCount; ++i)
      if (list->deviceFonts[i] != nullptr) GlobalFree(list->deviceFonts[i]);
    GlobalFree(list->deviceFonts);
  }
  GlobalFree(list);
  *owner = nullptr;
}

// ---- Spooler wrappers ------------------------------------------------------------------------------------------

BYTE* util_AllocPrinterInfo(HANDLE printer, DWORD level)
{
  DWORD needed = 0;
  if (GetPrinterW(printer, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (buffer == nullptr) return nullptr;
  if (!GetPrinterW(printer, level, buffer, needed, &needed)) {
    GlobalFree(buffer);
    return nullptr;
  }
  return buffer;
}

BYTE* util_AllocDriverInfo(HANDLE printer, DWORD level)
{
  DWORD needed = 0;
  if (GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (buffer == nullptr) return nullptr;
  if (!GetPrinterDriverW(printer, nullptr, level, buffer, needed, &needed)) {
    GlobalFree(buffer);
    return nullptr;
  }
  return buffer;
}
