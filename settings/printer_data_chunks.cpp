// Chunked printer data, the named kinds, the font substitution table, the installed TrueType list and the
// spooler query wrappers.
#include "settings/printer_data_chunks.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "win/error.h"
#include "win/fonts.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"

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

// Holds one batch of the spooler's printer data for a chunked value: the size and its chunks are read from one
// state and written in one commit, so a kill or another writer never leaves a size without its chunks or the
// chunks of two writers under one size.
class ChunkBatch {
 public:
  explicit ChunkBatch(HANDLE printer) : printer_(printer), open_(plat_BeginPrinterDataBatch(printer) == ERROR_SUCCESS) {}
  ChunkBatch(const ChunkBatch&) = delete;
  ChunkBatch& operator=(const ChunkBatch&) = delete;
  ~ChunkBatch()
  {
    if (open_) (void)plat_EndPrinterDataBatch(printer_, FALSE);
  }
  [[nodiscard]] bool Open() const { return open_; }
  // Writes the batch's changes; false (with the last error set to the store's code) when they are not stored.
  [[nodiscard]] bool Commit()
  {
    open_ = false;
    const DWORD rc = plat_EndPrinterDataBatch(printer_, TRUE);
    if (rc != ERROR_SUCCESS) SetLastError(rc);
    return rc == ERROR_SUCCESS;
  }

 private:
  HANDLE printer_;
  bool open_;
};

}  // namespace

// ---- Generic chunked values ---------------------------------------------------------------------------------

int store_SaveChunked(HANDLE printer, const void* data, DWORD size, LPCWSTR baseName, LPCWSTR sizeName)
{
  if (baseName == nullptr || sizeName == nullptr || (data == nullptr && size != 0)) return 0;
  if (ChunkCount(size) > STORE_MAX_CHUNKS) return 0;
  ChunkBatch batch(printer);
  if (!batch.Open()) return 0;
  if (SetPrinterDataW(printer, sizeName, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size) !=
      ERROR_SUCCESS)
    return 0;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  DWORD done = 0;
  for (DWORD i = 1; done < size; ++i) {
    WCHAR name[kChunkNameChars];
    if (!ChunkName(baseName, i, name)) return 0;
    const DWORD part = size - done < STORE_CHUNK_BYTES ? size - done : STORE_CHUNK_BYTES;
    if (SetPrinterDataW(printer, name, REG_BINARY, bytes + done, part) != ERROR_SUCCESS) return 0;
    done += part;
  }
  return batch.Commit() ? 1 : 0;
}

int store_LoadChunked(HANDLE printer, void** data, DWORD* size, LPCWSTR baseName, LPCWSTR sizeName)
{
  if (data == nullptr || size == nullptr || baseName == nullptr || sizeName == nullptr) return 0;
  *data = nullptr;
  *size = 0;
  ChunkBatch batch(printer);
  if (!batch.Open()) return 0;
  DWORD total = 0;
  if (!ReadSizeValue(printer, sizeName, &total) || ChunkCount(total) > STORE_MAX_CHUNKS) return 0;
  // A zero-size value still hands out a block, so that the caller's "found" always has memory behind it.
  BYTE* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, total != 0 ? total : 1));
  if (buffer == nullptr) return 0;
  if (ReadChunks(printer, baseName, buffer, total) != total) {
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
  ChunkBatch batch(printer);
  DWORD total = 0;
  if (row == nullptr || !batch.Open() || !ReadSizeValue(printer, row->sizeName, &total) || total == 0 ||
      ChunkCount(total) > STORE_MAX_CHUNKS) {
    *size = 0;
    return 0;
  }
  if (buffer == nullptr) {
    *size = total;
    return 1;
  }
  if (*size < total) {
    *size = 0;
    return 0;
  }
  const DWORD read = ReadChunks(printer, row->baseName, static_cast<BYTE*>(buffer), total);
  *size = read;
  return read == total ? 1 : 0;
}

int store_DeleteChunkedData(HANDLE printer, int kind)
{
  const ChunkKind* row = KindRow(kind);
  if (row == nullptr) return 0;
  ChunkBatch batch(printer);
  if (!batch.Open()) return 0;
  DWORD total = 0;
  const DWORD rc = ReadSizeStatus(printer, row->sizeName, &total);
  if (rc == ERROR_FILE_NOT_FOUND) return 1;
  if (rc != ERROR_SUCCESS || total == 0) return 0;
  const DWORD count = ChunkCount(total);
  if (count > STORE_MAX_CHUNKS) return 0;
  for (DWORD i = 1; i <= count; ++i) {
    WCHAR name[kChunkNameChars];
    if (!ChunkName(row->baseName, i, name) || DeletePrinterDataW(printer, name) != ERROR_SUCCESS) return 0;
  }
  return DeletePrinterDataW(printer, row->sizeName) == ERROR_SUCCESS && batch.Commit() ? 1 : 0;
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
