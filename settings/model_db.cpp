// The model database reader's core: opening and closing the pair, the checked cursor, header and header items,
// string fields with the string pool, typed values, lists and the type directory.
#include "settings/model_db.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "settings/model_db_format.h"
#include "settings/model_db_host.h"
#include "settings/model_db_internal.h"

namespace {

constexpr DWORD kScratchMin = 1024;              // a pool buffer is at least this large
constexpr int kResourceStringChars = 512;        // 511 characters and the terminator
constexpr size_t kMaxPathChars = 260;            // directory plus library name must stay below this
constexpr char16_t kExtension[] = u"DDD";

DWORD g_processFormatVersion = 0;  // under lock 0

// Only the address counts. An open reader's `open` points here and a closed one holds null, which
// is what the cursor functions test before touching the data.
const char kOpenMarker = 0;

// Little-endian fields at `p`.
WORD Le16(const BYTE* p)
{
  return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD Le32(const BYTE* p)
{
  // Each byte is widened before its shift. A plain BYTE promotes to signed int, and a top byte of
  // 0x80 or more shifted by 24 would land in the sign bit.
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

// Parses "<anything>:<major>?<minor>?<value>" as the header's version text.
int ParseVersionText(const BYTE* field, DWORD* major, DWORD* minor, DWORD* value)
{
  // One byte longer than the field and zeroed, so the search for ':' and the digit loops stop even
  // when the text fills its whole width.
  char text[mdbfmt::kVersionTextWidth + 1] = {};
  std::memcpy(text, field, mdbfmt::kVersionTextWidth);
  const char* p = std::strchr(text, ':');
  if (p == nullptr) return MDB_FAIL;
  ++p;
  DWORD numbers[3] = {};
  const DWORD limits[3] = {mdbfmt::kMaxVersionMajor, mdbfmt::kMaxVersionMinor, mdbfmt::kMaxVersionValue};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (*p == 0) return MDB_FAIL;  // ends before the next number
      ++p;                          // exactly one separator character
    }
    if (!IsDigit(*p)) return MDB_FAIL;
    DWORD n = 0;
    while (IsDigit(*p)) {
      n = n * 10 + static_cast<DWORD>(*p - '0');
      // Checked after each digit, so a long run of digits is refused as soon as it passes the
      // limit and cannot wrap round to a small number.
      if (n > limits[i]) return MDB_FAIL;
      ++p;
    }
    numbers[i] = n;
  }
  *major = numbers[0];
  *minor = numbers[1];
  *value = numbers[2];
  // "x:3.12.7" gives 3, 12 and 7, while "x:3..7" fails because a digit must follow the single
  // separator. Text behind the third number is not looked at.
  return MDB_OK;
}

// An ANSI field NUL-terminated within its width; a field without a terminator is malformed.
int ReadAnsiField(const ModelDatabase* r, DWORD offset, DWORD width, std::u16string* out)
{
  // The sum is made in 64 bits, so a large offset cannot wrap and appear to lie inside the file.
  if (static_cast<unsigned long long>(offset) + width > r->length) return MDB_FAIL;
  const BYTE* p = r->data + offset;
  if (std::memchr(p, 0, width) == nullptr) return MDB_FAIL;
  *out = mdbh_AnsiToWide(p, width);
  return MDB_OK;
}

// Names read from the file are appended to the model's directory. Refusing separators, the drive
// colon and the dot names keeps the joined path in that directory: "C:a.dll" and "..\a.dll" are
// both refused, and so are names with control characters.
bool IsBareFileName(const std::u16string& name)
{
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  }
  return true;
}

// Frees every slot's buffer whether or not it is marked in use, so no string may be in the middle
// of decoding on this pool.
void FreePool(StringPool* pool)
{
  if (pool == nullptr) return;
  for (auto& slot : pool->slots) mdbh_Free(slot.buffer);
  if (pool->mainLibrary != nullptr) mdbh_FreeStringLibrary(pool->mainLibrary);
  delete pool;
}

// The pair shares one pool, owned by the reader without a parent, so closing a linked reader
// leaves the pool alone. The final reset clears `open` and the pointers, which makes a second
// close harmless. It also clears the selector, so whoever closes a linked reader sets that again.
void CloseReader(ModelDatabase* r)
{
  if (r == nullptr) return;
  mdbh_Free(r->data);
  if (r->parent == nullptr) FreePool(r->pool);
  delete r->rows;
  *r = ModelDatabase{};
}

// Takes ownership of `data` (freed on failure too).
int mdb_OpenReader(ModelDatabase* r, BYTE* data, DWORD length, WORD selector, ModelDatabase* parent,
               const std::u16string& directory)
{
  *r = ModelDatabase{};
  r->data = data;
  r->length = length;
  r->selector = selector;
  r->parent = parent;
  // Nothing but `data` is held yet, so it is freed by hand. The strict limit leaves room for the
  // terminator: the copy below brings none and relies on the zeroed record.
  if (directory.size() >= MDB_MAX_PATH) {
    mdbh_Free(data);
    *r = ModelDatabase{};
    return MDB_FAIL;
  }
  std::memcpy(r->directory, directory.data(), directory.size() * sizeof(WCHAR));
  // A linked reader borrows its model's pool. A reader opened without a parent makes its own and
  // is the one to free it.
  if (parent != nullptr) {
    r->pool = parent->pool;
  } else {
    r->pool = new (std::nothrow) StringPool;
    if (r->pool == nullptr) {
      mdbh_Free(data);
      *r = ModelDatabase{};
      return MDB_NO_MEMORY;
    }
  }
  // Has to come before mdb_ReadHeader, which refuses a reader whose `open` is null. From here on
  // CloseReader can undo everything.
  r->open = &kOpenMarker;
  ModelHeader header;
  int status = mdb_ReadHeader(r, &header);
  if (status != MDB_OK) {
    CloseReader(r);
    return status;
  }
  r->packedVersion = mdb_PackVersion(header.major, header.minor, header.value);
  r->formatVersion = header.formatVersion;
  // Failing to get the row index is no error. With `rows` null, SeekItem and FindRowById walk the
  // file on every call instead, with the same answers but slower.
  r->rows = new (std::nothrow) mdbi::RowIndex;
  return MDB_OK;
}

// A reader frees its data through mdbh_Free, so it gets a block of its own from mdbh_Alloc and the
// caller keeps its image.
BYTE* CopyImage(const BYTE* image, DWORD length)
{
  auto* copy = static_cast<BYTE*>(mdbh_Alloc(length));
  if (copy != nullptr && length > 0) std::memcpy(copy, image, length);
  return copy;
}

// Opens both readers; `loadLinked` supplies the linked file's bytes for a name.
template <typename LoadLinked>
int OpenPairFrom(BYTE* modelData, DWORD modelLength, const std::u16string& directory, ModelDatabase* model,
                 ModelDatabase* linked, LoadLinked loadLinked)
{
  *linked = ModelDatabase{};
  linked->selector = mdbfmt::kSelectorLinked;
  // The model goes first, as its header names the linked file and its pool serves both readers. On
  // failure mdb_OpenReader has already freed the data, so nothing is left to undo here.
  int status = mdb_OpenReader(model, modelData, modelLength, mdbfmt::kSelectorModel, nullptr, directory);
  if (status != MDB_OK) return status;
  std::u16string linkedName;
  status = ReadAnsiField(model, mdbfmt::kLinkedNameOffset, mdbfmt::kLinkedNameWidth, &linkedName);
  // An empty name means a model that stands alone: the pair still opens, with `model->linked` null
  // and the linked record closed.
  if (status == MDB_OK && !linkedName.empty()) {
    BYTE* data = nullptr;
    DWORD length = 0;
    // The joined path must stay below kMaxPathChars: a directory of 250 characters takes a name of
    // 9 but not one of 10.
    if (!IsBareFileName(linkedName) || directory.size() + linkedName.size() >= kMaxPathChars) {
      status = MDB_FAIL;
    } else {
      status = loadLinked(directory + linkedName, &data, &length);
    }
    if (status == MDB_OK) {
      status = mdb_OpenReader(linked, data, length, mdbfmt::kSelectorLinked, model, directory);
    }
    // Set only once the linked reader is open, so a non-null `linked` after a successful open
    // means a usable second file.
    if (status == MDB_OK) model->linked = linked;
  }
  if (status != MDB_OK) {
    // The linked reader goes before the model, which owns the pool they share. If it was never
    // opened, its record is empty and closing it frees nothing.
    CloseReader(linked);
    linked->selector = mdbfmt::kSelectorLinked;
    CloseReader(model);
    return status;
  }
  // One value for the whole process: each pair that opens replaces it, and a pair that fails
  // leaves the earlier one in place.
  mdbh_Lock0();
  g_processFormatVersion = model->formatVersion;
  mdbh_Unlock0();
  return MDB_OK;
}

// The last dot of the whole path decides, and exactly three characters must follow it.
// "C:\M\x.ddd" passes in any case of letters. "C:\a.ddd\x" fails, because what follows its last
// dot is "ddd\x".
bool HasDddExtension(const std::u16string& path)
{
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  std::u16string ext = path.substr(dot + 1);
  if (ext.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    char16_t c = ext[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// Keeps the trailing separator so that a file name can be appended directly: "C:\M\x.ddd" gives
// "C:\M\". A bare file name gives an empty directory.
std::u16string DirectoryOf(const std::u16string& path)
{
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// Takes the first free slot and grows its buffer if it is too small, without keeping the old
// contents. MDB_NO_MEMORY also means that all slots are taken, so each success must be paired with
// ReleaseSlot on every way out.
int AcquireSlot(StringPool* pool, DWORD need, int* index)
{
  if (pool == nullptr) return MDB_FAIL;
  if (need < kScratchMin) need = kScratchMin;
  for (int i = 0; i < StringPool::kSlots; ++i) {
    StringPool::Slot& s = pool->slots[i];
    if (s.inUse != 0) continue;
    if (s.buffer == nullptr || s.capacity < need) {
      mdbh_Free(s.buffer);
      s.buffer = static_cast<BYTE*>(mdbh_Alloc(need));
      // The capacity is a WORD, so larger buffers are recorded as 0xFFFF. Understating it costs at
      // most a needless reallocation, while a cut-off value could be wrong in either direction.
      s.capacity = s.buffer != nullptr ? static_cast<WORD>(need > 0xFFFF ? 0xFFFF : need) : 0;
      if (s.buffer == nullptr) return MDB_NO_MEMORY;
    }
    s.inUse = 1;
    *index = i;
    return MDB_OK;
  }
  return MDB_NO_MEMORY;
}

// The buffer stays with the slot for the next string and is freed when it has to grow or when the
// pool goes.
void ReleaseSlot(StringPool* pool, int index)
{
  pool->slots[index].inUse = 0;
}

// Stored text has every bit inverted: 0xBE stands for 0x41, 'A', and a stored 0xFF for the NUL.
// `scratch` must hold at least n bytes.
std::u16string DecodeStored(const BYTE* bytes, DWORD n, BYTE* scratch)
{
  for (DWORD i = 0; i < n; ++i) scratch[i] = static_cast<BYTE>(~bytes[i]);
  return mdbh_AnsiToWide(scratch, n);
}

// Name of string library `element` of item 35 of `r`, decoded as stored text. The cursor is kept.
bool LibraryPath(ModelDatabase* r, WORD element, std::u16string* path)
{
  // Looking up the name moves the cursor to the item area. Without restoring it, a caller in the
  // middle of a list would go on reading from the wrong place.
  DWORD saved = r->cursor;
  std::u16string name;
  // References are not resolved here. A library name that looked like a reference would otherwise
  // need a library to be decoded and lead back into this function.
  int status = mdbi::ReadItemString(r, mdbfmt::kItemStringLibraries, element, false, &name);
  r->cursor = saved;
  if (status != MDB_OK || !IsBareFileName(name)) return false;
  const std::u16string dir(mdbi::ModelOf(r)->directory);
  if (dir.size() + name.size() >= kMaxPathChars) return false;
  *path = dir + name;
  return true;
}

// Loads a referenced string; false when the library cannot be had (the caller decodes stored text).
bool LoadReferencedString(ModelDatabase* r, WORD source, WORD id, WCHAR* buffer, std::u16string* out)
{
  StringPool* pool = r->pool;
  HMODULE library = nullptr;
  bool temporary = false;
  // The main library is element 0 of the model's item, even for a string of the linked file, and
  // stays loaded as long as the pool. Any other library is found through the reader's own item and
  // is loaded for this one string.
  if (source == mdbfmt::kMainStringSource) {
    if (pool->mainLibrary == nullptr) {
      std::u16string path;
      if (!pool->mainTried) {
        // Set before the attempt, so a failure is not repeated for every string. The failure also
        // clears `resourceStrings`, after which DecodeString ignores references to the other
        // libraries too.
        pool->mainTried = TRUE;
        if (LibraryPath(mdbi::ModelOf(r), 0, &path)) pool->mainLibrary = mdbh_LoadStringLibrary(path);
      }
      if (pool->mainLibrary == nullptr) {
        pool->resourceStrings = FALSE;  // for the rest of the pair's life
        return false;
      }
    }
    library = pool->mainLibrary;
  } else {
    std::u16string path;
    // Sources count from 1 and elements from 0, so source 3 is element 2. The caller has ruled out
    // source 0, which would wrap to 65535.
    if (!LibraryPath(r, static_cast<WORD>(source - 1), &path)) return false;
    library = mdbh_LoadStringLibrary(path);
    if (library == nullptr) return false;
    temporary = true;
  }
  int n = mdbh_LoadString(library, id, buffer, kResourceStringChars);
  // A negative count becomes an empty text and the function still answers true, so the caller does
  // not fall back to the stored bytes.
  if (n < 0) n = 0;
  out->assign(buffer, static_cast<size_t>(n));
  // The text is already copied into `out`, so nothing depends on the library any more.
  if (temporary) mdbh_FreeStringLibrary(library);
  return true;
}

}  // namespace

// ---- Cursor ------------------------------------------------------------------------------------------------

namespace mdbi {

// The end of the file itself is a valid position. Only a later read of one or more bytes fails
// there.
int Seek(ModelDatabase* r, DWORD position)
{
  if (r == nullptr || r->open == nullptr || position > r->length) return MDB_FAIL;
  r->cursor = position;
  return MDB_OK;
}

int Skip(ModelDatabase* r, DWORD bytes)
{
  // Compares with what is left instead of adding to the cursor, as a sum could wrap. This relies
  // on the cursor never lying past the length, which Seek, Skip and Take maintain.
  if (r == nullptr || r->open == nullptr || bytes > r->length - r->cursor) return MDB_FAIL;
  r->cursor += bytes;
  return MDB_OK;
}

// The bounds check behind the field readers. With length 100 and cursor 98, a request for 2 bytes
// succeeds and one for 4 gives null with the cursor unmoved. The pointer leads into the reader's
// own data and ends with the reader.
const BYTE* Take(ModelDatabase* r, DWORD count)
{
  if (r == nullptr || r->open == nullptr || r->cursor > r->length || count > r->length - r->cursor) {
    return nullptr;
  }
  const BYTE* p = r->data + r->cursor;
  r->cursor += count;
  return p;
}

int Read8(ModelDatabase* r, BYTE* v)
{
  const BYTE* p = Take(r, 1);
  if (p == nullptr) return MDB_FAIL;
  *v = p[0];
  return MDB_OK;
}

// When the bytes are not there, neither the cursor nor `*v` changes. Read8 and Read32 do the same.
int Read16(ModelDatabase* r, WORD* v)
{
  const BYTE* p = Take(r, 2);
  if (p == nullptr) return MDB_FAIL;
  *v = Le16(p);
  return MDB_OK;
}

int Read32(ModelDatabase* r, DWORD* v)
{
  const BYTE* p = Take(r, 4);
  if (p == nullptr) return MDB_FAIL;
  *v = Le32(p);
  return MDB_OK;
}

int mdb_ReadBytes(ModelDatabase* r, DWORD count, std::vector<BYTE>* out)
{
  const BYTE* p = Take(r, count);
  if (p == nullptr) return MDB_FAIL;
  out->assign(p, p + count);
  return MDB_OK;
}

// Only a linked reader has a parent, so this gives the model whichever file of the pair it is
// asked about.
ModelDatabase* ModelOf(ModelDatabase* r)
{
  return r->parent != nullptr ? r->parent : r;
}

// ---- Strings -----------------------------------------------------------------------------------------------

int DecodeString(ModelDatabase* r, const BYTE* bytes, WORD n, std::u16string* out)
{
  out->clear();
  // An empty string needs neither a slot nor a library, so it succeeds even when the pool is used
  // up.
  if (n == 0) return MDB_OK;
  int slot = 0;
  int status = AcquireSlot(r->pool, n, &slot);
  if (status != MDB_OK) return status;
  BYTE* scratch = r->pool->slots[slot].buffer;
  bool done = false;
  // The bytes are tested as stored, before inversion. A raw 0 at the end marks a possible
  // reference, since the NUL of stored text would be 0xFF here. Before it come the source and the
  // id, low byte first: a field ending in 02 00 10 00 00 names string 16 of source 2.
  if (r->pool->resourceStrings && n >= mdbfmt::kResourceRefMinLength && bytes[n - 1] == 0) {
    WORD source = static_cast<WORD>(bytes[n - 5] | (bytes[n - 4] << 8));
    WORD id = static_cast<WORD>(bytes[n - 3] | (bytes[n - 2] << 8));
    // A zero in either half means there is no reference, and the whole field is decoded as stored
    // text.
    if (source != 0 && id != 0) {
      // The resource text goes through a pool slot of its own, as the stored bytes still occupy this one.
      int textSlot = 0;
      status = AcquireSlot(r->pool, kResourceStringChars * sizeof(WCHAR), &textSlot);
      if (status != MDB_OK) {
        // Both slots must be given back on every path, or this one would stay taken until the pool
        // is freed.
        ReleaseSlot(r->pool, slot);
        return status;
      }
      WCHAR buffer[kResourceStringChars] = {};
      done = LoadReferencedString(r, source, id, buffer, out);
      ReleaseSlot(r->pool, textSlot);
    }
  }
  // Reached without a reference or when its library could not be had. All n bytes are decoded,
  // including the five of an unresolved reference.
  if (!done) *out = DecodeStored(bytes, n, scratch);
  ReleaseSlot(r->pool, slot);
  return MDB_OK;
}

int ReadStringField(ModelDatabase* r, std::u16string* out)
{
  WORD n = 0;
  int status = Read16(r, &n);
  if (status != MDB_OK) return status;
  const BYTE* p = Take(r, n);
  if (p == nullptr) return MDB_FAIL;
  // The cursor is already behind the field, so the next one can be read however decoding ends.
  return DecodeString(r, p, n, out);
}

// Moves past the field without decoding it, so no slot is taken and no library is loaded.
int SkipStringField(ModelDatabase* r)
{
  WORD n = 0;
  int status = Read16(r, &n);
  return status != MDB_OK ? status : Skip(r, n);
}

// ---- Typed values and lists ---------------------------------------------------------------------------------

int ReadValue(ModelDatabase* r, MdbValue* out)
{
  *out = MdbValue{};
  BYTE type = 0;
  WORD size = 0;
  int status = Read8(r, &type);
  if (status == MDB_OK) status = Read16(r, &size);
  if (status != MDB_OK) return status;
  out->type = type;
  // A value without data ends after its type and size, three bytes in all, whatever the type.
  // ReadValueList relies on that minimum.
  if (size == 0) return MDB_OK;
  switch (type) {
    // One byte is read whatever nonzero size is stated, and it is held as a 4-byte 0 or 1: a
    // stored 5 becomes 1.
    case mdbfmt::kValueBool: {
      BYTE b = 0;
      if ((status = Read8(r, &b)) != MDB_OK) return status;
      DWORD v = b != 0 ? 1 : 0;
      out->bytes.resize(4);
      std::memcpy(out->bytes.data(), &v, 4);
      out->size = 4;
      return MDB_OK;
    }
    // Takes four bytes whatever nonzero size is stated, so the width checks further down do not
    // apply to it.
    case mdbfmt::kValueFLong: {
      if ((status = mdb_ReadBytes(r, 4, &out->bytes)) != MDB_OK) return status;
      out->size = 4;
      return MDB_OK;
    }
    case mdbfmt::kValueFloat: {
      // Held with the size it states. Readers take a float as 4 bytes, so a shorter one is held zero-padded
      // behind its stated size.
      if ((status = mdb_ReadBytes(r, size, &out->bytes)) != MDB_OK) return status;
      if (out->bytes.size() < sizeof(float)) out->bytes.resize(sizeof(float), 0);
      out->size = size;
      return MDB_OK;
    }
    case mdbfmt::kValueWString: {
      const BYTE* p = Take(r, size);
      if (p == nullptr) return MDB_FAIL;
      if ((status = DecodeString(r, p, size, &out->text)) != MDB_OK) return status;
      // The size in bytes as UTF-16 with the terminator, not the size in the file: a text of 3
      // characters gives 8.
      out->size = static_cast<DWORD>(out->text.size() * 2 + 2);
      return MDB_OK;
    }
    default:
      break;
  }
  // Fixed-width types must store exactly their width, or a reader of the value would pass its end.
  DWORD expected = 0;
  switch (type) {
    case mdbfmt::kValueShort:
    case mdbfmt::kValueUShort: expected = 2; break;
    case mdbfmt::kValueLong:
    case mdbfmt::kValueULong: expected = 4; break;
    case mdbfmt::kValueByte: expected = 1; break;
    case mdbfmt::kValueFont: expected = 92; break;
    // Varies in length, so only the minimum of two bytes is checked. Unknown types are not checked
    // at all and are kept as raw bytes with the size they state.
    case mdbfmt::kValueTableRef:
      if (size < 2) return MDB_FAIL;
      break;
    default: break;
  }
  if (expected != 0 && size != expected) return MDB_FAIL;
  if ((status = mdb_ReadBytes(r, size, &out->bytes)) != MDB_OK) return status;
  out->size = size;
  return MDB_OK;
}

// The fields come in the file's order: flags, match mode, setting id, value, and for operator
// conditions one more byte behind the value. A wrong `kind` would leave the cursor a byte off for
// the next condition.
int ReadCondition(ModelDatabase* r, WORD kind, MdbCondition* out)
{
  *out = MdbCondition{};
  out->kind = kind;
  int status = Read16(r, &out->flags);
  if (status == MDB_OK) status = Read8(r, &out->matchMode);
  if (status == MDB_OK) status = Read16(r, &out->settingId);
  if (status == MDB_OK) status = ReadValue(r, &out->value);
  if (status == MDB_OK && kind == mdbfmt::kKindOperatorCondition) status = Read8(r, &out->op);
  return status;
}

namespace {

// The byte length is read to get past it and then dropped. List readers go by the count, and
// SkipList goes by the length.
int ReadListHead(ModelDatabase* r, WORD* count)
{
  DWORD length = 0;
  int status = Read32(r, &length);
  return status != MDB_OK ? status : Read16(r, count);
}

// Elements take at least `minBytes` each: a count that the rest of the file cannot hold is refused early.
template <typename T>
int ReserveFor(ModelDatabase* r, WORD count, DWORD minBytes, std::vector<T>* out)
{
  // With 5000 bytes left, 1000 elements of at least 8 bytes are refused here, before any memory is
  // reserved for them.
  if (static_cast<unsigned long long>(count) * minBytes > r->length - r->cursor) return MDB_FAIL;
  out->clear();
  out->reserve(count);
  return MDB_OK;
}

}  // namespace

int ReadIdList(ModelDatabase* r, std::vector<WORD>* out)
{
  WORD count = 0;
  int status = ReadListHead(r, &count);
  if (status == MDB_OK) status = ReserveFor(r, count, 2, out);
  if (status != MDB_OK) return status;
  // ReserveFor saw room for every id: they are decoded in one pass over their bytes.
  const BYTE* p = Take(r, static_cast<DWORD>(count) * 2);
  if (p == nullptr) return MDB_FAIL;
  out->resize(count);
  for (WORD& v : *out) {
    v = Le16(p);
    p += 2;
  }
  return MDB_OK;
}

int ReadConditionList(ModelDatabase* r, WORD kind, std::vector<MdbCondition>* out)
{
  WORD count = 0;
  int status = ReadListHead(r, &count);
  // Eight bytes is the smallest condition: flags 2, match mode 1, setting id 2, and 3 for a value
  // without data.
  if (status == MDB_OK) status = ReserveFor(r, count, 8, out);
  for (WORD i = 0; status == MDB_OK && i < count; ++i) {
    // The element is added before it is read, so after a failure the list ends with a partly
    // filled one. Callers must go by the status and not by the size.
    out->emplace_back();
    status = ReadCondition(r, kind, &out->back());
  }
  return status;
}

int ReadNameList(ModelDatabase* r, std::vector<std::u16string>* out)
{
  WORD count = 0;
  int status = ReadListHead(r, &count);
  // Two bytes is an empty string, which is just its length field.
  if (status == MDB_OK) status = ReserveFor(r, count, 2, out);
  for (WORD i = 0; status == MDB_OK && i < count; ++i) {
    out->emplace_back();
    status = ReadStringField(r, &out->back());
  }
  return status;
}

int ReadTripleList(ModelDatabase* r, std::vector<std::array<WORD, 3>>* out)
{
  WORD count = 0;
  int status = ReadListHead(r, &count);
  if (status == MDB_OK) status = ReserveFor(r, count, 6, out);
  for (WORD i = 0; status == MDB_OK && i < count; ++i) {
    std::array<WORD, 3> t{};
    for (auto& w : t) {
      // After a failed read the remaining words stay 0 and the triple is still added, so the
      // status alone tells whether the list is complete.
      if (status == MDB_OK) status = Read16(r, &w);
    }
    out->push_back(t);
  }
  return status;
}

int ReadValueList(ModelDatabase* r, std::vector<MdbValue>* out)
{
  WORD count = 0;
  int status = ReadListHead(r, &count);
  if (status == MDB_OK) status = ReserveFor(r, count, 3, out);
  for (WORD i = 0; status == MDB_OK && i < count; ++i) {
    out->emplace_back();
    status = ReadValue(r, &out->back());
  }
  return status;
}

// The stored length counts from just behind itself and so covers the count field too. The elements
// are passed over unchecked.
int SkipList(ModelDatabase* r)
{
  DWORD length = 0;
  int status = Read32(r, &length);
  return status != MDB_OK ? status : Skip(r, length);
}

// ---- Header items -------------------------------------------------------------------------------------------

namespace {

// Walks the header items from the first, recording where each one's entries start, up to the wanted item (or
// through the last one); answers the walk's status.
int WalkItems(ModelDatabase* r, WORD last, std::vector<RowIndex::ItemStart>* items)
{
  // The items lie back to back with no table of their positions, so one can be found only by
  // measuring all those before it.
  int status = Seek(r, mdbfmt::kItemAreaOffset);
  for (WORD i = 0; status == MDB_OK && i <= last; ++i) {
    const mdbfmt::HeaderItemShape& shape = mdbfmt::kHeaderItems[i];
    WORD n = shape.count;
    // kInFile as the count means a count word comes before the entries, and kInFile as the width
    // means each entry has its own length word. An item with both, holding entries of 3 and 5
    // bytes, takes 2 + (2 + 3) + (2 + 5) = 14 bytes.
    if (n == mdbfmt::kInFile) status = Read16(r, &n);
    if (status != MDB_OK) break;
    items->push_back({r->cursor, n});
    // The last item's entries are not walked, so damage inside them does not show in this status.
    if (i == last) break;
    for (WORD e = 0; status == MDB_OK && e < n; ++e) {
      WORD w = shape.width;
      if (w == mdbfmt::kInFile) status = Read16(r, &w);
      if (status == MDB_OK) status = Skip(r, w);
    }
  }
  return status;
}

}  // namespace

// On success the cursor stands at the item's first entry, behind any count word, and callers read
// on from there.
int SeekItem(ModelDatabase* r, WORD item, WORD* count)
{
  if (r == nullptr || r->open == nullptr) return MDB_FAIL;
  if (item > mdbfmt::kLastHeaderItem) return MDB_NOT_FOUND;
  // Without the index the walk runs again on each call and ends at the wanted item, which is
  // therefore the last one recorded.
  if (r->rows == nullptr) {
    std::vector<RowIndex::ItemStart> items;
    const int status = WalkItems(r, item, &items);
    if (status != MDB_OK) return status;
    *count = items.back().count;
    return MDB_OK;
  }
  RowIndex& known = *r->rows;
  // One walk records all the items it can reach, and its status is kept with them, so a damaged
  // file is not walked again either.
  if (!known.itemsRead) {
    known.itemsStatus = WalkItems(r, mdbfmt::kLastHeaderItem, &known.items);
    known.itemsRead = true;
  }
  // Only a walk that failed leaves items out, so the status given here is an error. Items before
  // the damage stay readable: if the entries of item 20 run past the end, item 20 is still found
  // and item 21 fails.
  if (item >= known.items.size()) return known.itemsStatus;
  r->cursor = known.items[item].cursor;
  *count = known.items[item].count;
  return MDB_OK;
}

int ReadItemString(ModelDatabase* r, WORD item, WORD index, bool resolveReferences, std::u16string* out)
{
  out->clear();
  // Only items whose entries carry their own lengths hold strings. Fixed-width ones are read
  // through mdb_ReadHeaderItem.
  if (item > mdbfmt::kLastHeaderItem || mdbfmt::kHeaderItems[item].width != mdbfmt::kInFile) return MDB_FAIL;
  WORD count = 0;
  int status = SeekItem(r, item, &count);
  if (status != MDB_OK) return status;
  if (index >= count) return MDB_FAIL;
  // Entries differ in length, so the earlier ones have to be passed one by one.
  for (WORD e = 0; e < index; ++e) {
    if ((status = SkipStringField(r)) != MDB_OK) return status;
  }
  if (resolveReferences) return ReadStringField(r, out);
  WORD n = 0;
  if ((status = Read16(r, &n)) != MDB_OK) return status;
  const BYTE* p = Take(r, n);
  if (p == nullptr) return MDB_FAIL;
  // A buffer of its own instead of a pool slot: LibraryPath comes here while DecodeString is still
  // holding slots.
  std::vector<BYTE> scratch(n);
  *out = DecodeStored(p, n, scratch.data());
  return MDB_OK;
}

// ---- Directory ----------------------------------------------------------------------------------------------

namespace {

// Seeks to the first row of the type's index block and reads its count.
int SeekIndex(ModelDatabase* dir, WORD type, WORD* count)
{
  *count = 0;
  if (dir == nullptr || dir->open == nullptr) return MDB_FAIL;
  int position = mdbfmt::TypePosition(type);
  if (position < 0) return MDB_NOT_FOUND;
  DWORD itemLength = 0;
  int status = Seek(dir, mdbfmt::kItemAreaOffset);
  if (status == MDB_OK) status = Read32(dir, &itemLength);
  if (status != MDB_OK) return status;
  // The directory lies behind the header items, whose total length varies by file. The sum is made
  // in 64 bits, as a large stored length could otherwise wrap to a position inside the file.
  unsigned long long row = static_cast<unsigned long long>(mdbfmt::kItemsStart) + itemLength +
                           mdbfmt::kDirectoryHead + static_cast<unsigned>(position) * mdbfmt::kDirectoryRow +
                           mdbfmt::kDirectoryRowOffsetAt;
  if (row > dir->length) return MDB_FAIL;
  DWORD indexOffset = 0;
  status = Seek(dir, static_cast<DWORD>(row));
  if (status == MDB_OK) status = Read32(dir, &indexOffset);
  // The directory row holds the index block's offset from the start of the file. Seek refuses one
  // past the end, and the count is read after the block's head.
  if (status == MDB_OK) status = Seek(dir, indexOffset);
  if (status == MDB_OK) status = Skip(dir, mdbfmt::kIndexHead);
  if (status == MDB_OK) status = Read16(dir, count);
  return status;
}

// A row is selector (1 byte), id (2) and offset (4). ReadTypeRows decodes the same layout directly
// from the bytes, so the two must change together.
int ReadRow(ModelDatabase* dir, IndexRow* row)
{
  int status = Read8(dir, &row->selector);
  if (status == MDB_OK) status = Read16(dir, &row->id);
  if (status == MDB_OK) status = Read32(dir, &row->offset);
  return status;
}

// Orders rows by id, equal ids in their order in the file: by the low byte, then (stable) by the high byte, which
// takes two passes over the rows where a comparison sort takes many.
void SortById(std::vector<IndexRow>* rows)
{
  std::vector<IndexRow> sorted(rows->size());
  for (const int shift : {0, 8}) {
    size_t start[257] = {};
    // Counts go one place up, so that after the next line start[b] is the number of rows with a
    // smaller byte, which is where the first row with byte b belongs.
    for (const IndexRow& r : *rows) ++start[((r.id >> shift) & 0xFF) + 1];
    for (size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
    // Going forward keeps rows with equal bytes in order, which the second pass needs. Ids 0x0102,
    // 0x0201, 0x0101 become 0x0201, 0x0101, 0x0102 by the low byte and then 0x0101, 0x0102, 0x0201
    // by the high one.
    for (const IndexRow& r : *rows) sorted[start[(r.id >> shift) & 0xFF]++] = r;
    rows->swap(sorted);
  }
}

// Every readable row of the type, ordered by id, and the status the walk over them ended with.
void ReadTypeRows(ModelDatabase* dir, WORD type, RowIndex::Type* t)
{
  WORD count = 0;
  t->status = SeekIndex(dir, type, &count);
  if (t->status == MDB_OK) {
    // The rows the file holds are decoded in one pass over their bytes; a count that runs past the end fails
    // on the first row it cannot hold, and leaves the cursor where reading that row field by field stops.
    const DWORD left = dir->length - dir->cursor;
    // If the index claims 10 rows and the file has room for 6, those six are kept and usable, and
    // the status becomes the failure of reading the seventh.
    const DWORD whole = std::min<DWORD>(count, left / mdbfmt::kIndexRow);
    const BYTE* p = Take(dir, whole * mdbfmt::kIndexRow);
    if (p == nullptr) {
      t->status = MDB_FAIL;  // not reached: the rows were measured against the file
    } else {
      t->rows.resize(whole);
      for (IndexRow& row : t->rows) {
        row.selector = p[0];
        row.id = Le16(p + 1);
        row.offset = Le32(p + 3);
        p += mdbfmt::kIndexRow;
      }
      IndexRow partial;
      if (whole < count) t->status = ReadRow(dir, &partial);
    }
  }
  // Directories are written in id order; only another order needs the sort.
  const auto byId = [](const IndexRow& a, const IndexRow& b) { return a.id < b.id; };
  if (!std::is_sorted(t->rows.begin(), t->rows.end(), byId)) SortById(&t->rows);
  // Set after a failure too, so a damaged index is read once and its status is given from memory
  // afterwards.
  t->read = true;
}

}  // namespace

// The count as the file states it. It may be higher than the number of rows the file really holds.
int RowCount(ModelDatabase* dir, WORD type, WORD* count)
{
  return SeekIndex(dir, type, count);
}

int FindRowById(ModelDatabase* dir, WORD type, WORD id, IndexRow* row)
{
  const int position = mdbfmt::TypePosition(type);
  if (dir != nullptr && dir->open != nullptr && dir->rows != nullptr && position >= 0) {
    RowIndex::Type& t = dir->rows->types[position];
    if (!t.read) ReadTypeRows(dir, type, &t);
    // The first of several rows with the same id wins. The sort keeps file order among them, so
    // this is the same row the plain walk below would find.
    const auto found = std::lower_bound(t.rows.begin(), t.rows.end(), id,
                                        [](const IndexRow& r, WORD wanted) { return r.id < wanted; });
    if (found != t.rows.end() && found->id == id) {
      *row = *found;
      return MDB_OK;
    }
    // If the index was cut short, the missing id may be in the part that could not be read, so the
    // walk's error is given instead of MDB_NOT_FOUND.
    return t.status != MDB_OK ? t.status : MDB_NOT_FOUND;
  }
  // Taken when there is no row index, and for a closed reader or unknown type, where SeekIndex
  // gives the error. `*row` is overwritten by every row tried, so it means something only on
  // MDB_OK.
  WORD count = 0;
  int status = SeekIndex(dir, type, &count);
  for (WORD i = 0; status == MDB_OK && i < count; ++i) {
    status = ReadRow(dir, row);
    if (status == MDB_OK && row->id == id) return MDB_OK;
  }
  return status != MDB_OK ? status : MDB_NOT_FOUND;
}

// Positions count from 1 in the order of the file, not by id, so this reads the file and not the
// sorted rows. Position 3 skips two rows.
int FindRowAt(ModelDatabase* dir, WORD type, WORD position, IndexRow* row)
{
  if (position == 0) return MDB_FAIL;
  WORD count = 0;
  int status = SeekIndex(dir, type, &count);
  if (status != MDB_OK) return status;
  if (position > count) return MDB_NOT_FOUND;
  status = Skip(dir, static_cast<DWORD>(position - 1) * mdbfmt::kIndexRow);
  return status != MDB_OK ? status : ReadRow(dir, row);
}

// Tells which file a row's offset refers to. A selector other than the model's means the linked
// file, which is `dir` itself when it has a parent and otherwise the file linked to it. Null when
// that file is not open. `dir` must not be null.
ModelDatabase* RowFile(ModelDatabase* dir, const IndexRow& row)
{
  ModelDatabase* file = nullptr;
  if (row.selector == mdbfmt::kSelectorModel) {
    file = ModelOf(dir);
  } else {
    file = dir->parent != nullptr ? dir : dir->linked;
  }
  return (file != nullptr && file->open != nullptr) ? file : nullptr;
}

}  // namespace mdbi

// ---- Opening and closing -----------------------------------------------------------------------------------

int mdb_OpenPair(LPCWSTR modelPath, ModelDatabase* model, ModelDatabase* linked)
{
  // The close that follows reads `open` in both records, so they have to be initialized before
  // their first use here. A pair still open in them is closed first.
  if (model == nullptr || linked == nullptr) return MDB_FAIL;
  (void)mdb_ClosePair(model, linked);
  *model = ModelDatabase{};
  *linked = ModelDatabase{};
  linked->selector = mdbfmt::kSelectorLinked;
  if (modelPath == nullptr) return MDB_FAIL;
  std::u16string path(modelPath);
  if (!HasDddExtension(path)) return MDB_FAIL;
  BYTE* data = nullptr;
  DWORD length = 0;
  int status = mdbh_LoadFile(path.c_str(), &data, &length);
  if (status != MDB_OK) return status;
  // From here the data belongs to the reader, which frees it on failure as well.
  return OpenPairFrom(data, length, DirectoryOf(path), model, linked,
                      [](const std::u16string& p, BYTE** d, DWORD* n) { return mdbh_LoadFile(p.c_str(), d, n); });
}

int mdb_OpenPairFromImages(const BYTE* modelImage, DWORD modelLength, const BYTE* linkedImage, DWORD linkedLength,
                           ModelDatabase* model, ModelDatabase* linked)
{
  if (model == nullptr || linked == nullptr) return MDB_FAIL;
  (void)mdb_ClosePair(model, linked);
  *model = ModelDatabase{};
  *linked = ModelDatabase{};
  linked->selector = mdbfmt::kSelectorLinked;
  if (modelImage == nullptr) return MDB_FAIL;
  BYTE* data = CopyImage(modelImage, modelLength);
  if (data == nullptr) return MDB_NO_MEMORY;
  // There is no directory, but the linked name in the header must still be a bare file name to get
  // as far as the image.
  return OpenPairFrom(data, modelLength, std::u16string(), model, linked,
                      [&](const std::u16string&, BYTE** d, DWORD* n) {
                        // A model that names a linked file fails without its image. An image
                        // passed for a model that names none is ignored.
                        if (linkedImage == nullptr) return static_cast<int>(MDB_FAIL);
                        *d = CopyImage(linkedImage, linkedLength);
                        *n = linkedLength;
                        return *d != nullptr ? static_cast<int>(MDB_OK) : static_cast<int>(MDB_NO_MEMORY);
                      });
}

int mdb_ClosePair(ModelDatabase* model, ModelDatabase* linked)
{
  // Noted before anything is closed, because CloseReader clears the very fields they come from.
  // The result is MDB_FAIL when the model was not open, or when it had a linked file and the
  // record passed for it was not open.
  bool modelOpen = model != nullptr && model->open != nullptr;
  bool linkedNamed = modelOpen && model->linked != nullptr;
  bool linkedOpen = linked != nullptr && linked->open != nullptr;
  if (linked != nullptr && linkedOpen) {
    CloseReader(linked);
    linked->selector = mdbfmt::kSelectorLinked;
  }
  if (model != nullptr && modelOpen) CloseReader(model);
  // A model that names no linked file closes cleanly on its own.
  return (modelOpen && (linkedOpen || !linkedNamed)) ? MDB_OK : MDB_FAIL;
}

// The format version of the pair opened last, and 0 before the first. Closing a pair does not
// reset it.
DWORD mdb_GetProcessFormatVersion()
{
  mdbh_Lock0();
  DWORD v = g_processFormatVersion;
  mdbh_Unlock0();
  return v;
}

void mdb_FreeBlock(void* block)
{
  mdbh_Free(block);
}

// ---- Header --------------------------------------------------------------------------------------------------

DWORD mdb_PackVersion(DWORD major, DWORD minor, DWORD value)
{
  // Version 3, 12, 7 gives 0x030C0007, so packed versions compare as plain numbers. That holds
  // while major and minor fit in 8 bits and value in 16, as larger parts would run into each
  // other.
  return (major << 24) | (minor << 16) | value;
}

int mdb_ReadHeader(ModelDatabase* r, ModelHeader* header)
{
  if (r == nullptr || header == nullptr || r->open == nullptr) return MDB_FAIL;
  *header = ModelHeader{};
  // The version text and the format version are read straight from the data without the cursor's
  // checks, so the fixed part of the header has to be present first.
  if (r->length < mdbfmt::kItemsStart) return MDB_FAIL;
  DWORD major = 0, minor = 0, value = 0;
  int status = ParseVersionText(r->data + mdbfmt::kVersionTextOffset, &major, &minor, &value);
  if (status == MDB_OK) status = ReadAnsiField(r, mdbfmt::kTitleOffset, mdbfmt::kTitleWidth, &header->title);
  if (status == MDB_OK) {
    status = ReadAnsiField(r, mdbfmt::kModelNameOffset, mdbfmt::kModelNameWidth, &header->modelName);
  }
  if (status == MDB_OK) {
    status = ReadAnsiField(r, mdbfmt::kLinkedNameOffset, mdbfmt::kLinkedNameWidth, &header->linkedName);
  }
  if (status != MDB_OK) {
    *header = ModelHeader{};
    return status;
  }
  const BYTE* v = r->data + mdbfmt::kFormatVersionOffset;
  header->type = MDB_TYPE_HEADER;
  header->selector = r->selector;
  header->reader = r;
  header->major = static_cast<WORD>(major);
  header->minor = static_cast<WORD>(minor);
  header->value = static_cast<WORD>(value);
  // High byte first, unlike the other numbers in the file: 01 02 03 04 gives 0x01020304.
  header->formatVersion = (static_cast<DWORD>(v[0]) << 24) | (static_cast<DWORD>(v[1]) << 16) |
                          (static_cast<DWORD>(v[2]) << 8) | v[3];
  return MDB_OK;
}

// 0 stands for an empty item as well as for one that cannot be read.
WORD mdb_GetHeaderItemCount(ModelDatabase* r, WORD item)
{
  WORD count = 0;
  return mdbi::SeekItem(r, item, &count) == MDB_OK ? count : 0;
}

// Leaves the cursor at the item's first entry and returns its shape, from which the caller learns
// how wide the entries are.
const mdbfmt::HeaderItemShape* mdb_SeekHeaderItem(ModelDatabase* r, WORD item)
{
  WORD count = 0;
  return mdbi::SeekItem(r, item, &count) == MDB_OK ? &mdbfmt::kHeaderItems[item] : nullptr;
}

int mdb_ReadHeaderItem(ModelDatabase* r, WORD item, WORD width, WORD index, void* buffer)
{
  if (buffer == nullptr || width == 0) return MDB_FAIL;
  // Entries that carry their own length cannot be reached by multiplying, so those items are
  // refused.
  if (item > mdbfmt::kLastHeaderItem || mdbfmt::kHeaderItems[item].width == mdbfmt::kInFile) return MDB_FAIL;
  WORD count = 0;
  int status = mdbi::SeekItem(r, item, &count);
  if (status != MDB_OK) return status;
  // An index past the count would otherwise read element 0 and hand a wrong element off as success.
  if (index >= count) return MDB_NOT_FOUND;
  // The caller's width is the step between entries, so it has to be the item's own: width 4 and
  // index 3 start 12 bytes in.
  status = mdbi::Skip(r, static_cast<DWORD>(index) * width);
  const BYTE* p = status == MDB_OK ? mdbi::Take(r, width) : nullptr;
  if (p == nullptr) return MDB_FAIL;
  std::memcpy(buffer, p, width);
  return MDB_OK;
}

// Bytes not read stay 0, so a 2-byte entry 34 12 gives 0x1234. A failure also gives 0, and callers
// that must tell the two apart use mdb_ReadHeaderItem.
DWORD mdb_GetHeaderItem(ModelDatabase* r, WORD item, WORD width, WORD index)
{
  if (width != 1 && width != 2 && width != 4) return 0;
  BYTE b[4] = {};
  if (mdb_ReadHeaderItem(r, item, width, index, b) != MDB_OK) return 0;
  return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
         (static_cast<DWORD>(b[3]) << 24);
}

// The caller gets a new string of its own, and `*text` is null after any failure.
int mdb_ReadHeaderString(ModelDatabase* r, WORD item, WORD index, WCHAR** text)
{
  if (text == nullptr) return MDB_FAIL;
  *text = nullptr;
  std::u16string s;
  int status = mdbi::ReadItemString(r, item, index, true, &s);
  if (status != MDB_OK) return status;
  *text = mdbh_CopyText(s);
  return *text != nullptr ? MDB_OK : MDB_NO_MEMORY;
}

WCHAR* mdb_GetHeaderString(ModelDatabase* r, WORD item, WORD index)
{
  WCHAR* text = nullptr;
  return mdb_ReadHeaderString(r, item, index, &text) == MDB_OK ? text : nullptr;
}

int mdb_GetModelFileName(ModelDatabase* r, WORD selector, WCHAR** text)
{
  if (text == nullptr) return MDB_FAIL;
  *text = nullptr;
  // 0-5: items 17-22; 6-11: item 36 elements 0-5; 14-22: elements 6-14; 24, 25: elements 15, 16.
  if (selector <= 5) return mdb_ReadHeaderString(r, static_cast<WORD>(17 + selector), 0, text);
  WORD element = 0;
  if (selector >= 6 && selector <= 11) {
    element = static_cast<WORD>(selector - 6);
  } else if (selector >= 14 && selector <= 22) {
    element = static_cast<WORD>(selector - 8);
  } else if (selector == 24 || selector == 25) {
    element = static_cast<WORD>(selector - 9);
  } else {
    // Selectors 12, 13, 23 and everything above 25 have no string and end here.
    return MDB_FAIL;
  }
  return mdb_ReadHeaderString(r, mdbfmt::kItemModelStrings, element, text);
}

int mdb_GetUserRegistryPath(ModelDatabase* r, WORD which, WCHAR** text)
{
  if (text == nullptr) return MDB_FAIL;
  *text = nullptr;
  if (which > 1) return MDB_FAIL;
  return mdb_ReadHeaderString(r, which == 0 ? mdbfmt::kItemRegistryPathOld : mdbfmt::kItemRegistryPath, 0, text);
}

BOOL mdb_HasCapability(ModelDatabase* model, int bit)
{
  if (model == nullptr || model->open == nullptr || bit < 0 || bit >= 96) return FALSE;
  // Bits 0 to 31 are in an item of their own. Higher ones are in 32-bit elements of a second item,
  // so bit 70 is bit 6 of element 1.
  if (bit < 32) return (mdb_GetHeaderItem(model, mdbfmt::kItemCapability0, 4, 0) >> bit) & 1u;
  // Files of an older format are not asked for the higher bits and answer FALSE for them, as do
  // files whose item has too few elements.
  if (model->formatVersion < mdbfmt::kGate5632) return FALSE;
  WORD element = static_cast<WORD>(bit / 32 - 1);
  if (element >= mdb_GetHeaderItemCount(model, mdbfmt::kItemCapability12)) return FALSE;
  return (mdb_GetHeaderItem(model, mdbfmt::kItemCapability12, 4, element) >> (bit % 32)) & 1u;
}
