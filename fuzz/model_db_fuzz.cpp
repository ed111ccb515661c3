// Fuzz target: arbitrary bytes as a model database pair, opened and walked through every query.
//
// Input: byte 0 selects the form. Bit 0 clear: the whole rest is the model file. Bit 0 set: a u16 split point
// follows, and the bytes after it are the linked file that the model may name. Bit 1 set: the records are fetched
// in their short form (head only) rather than whole; each input walks one form, so that an input costs one walk.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "settings/model_db.h"
#include "settings/model_db_format.h"

namespace {

constexpr WORD kMaxPositions = 6;

void Free(ModelRecord* r)
{
  mdb_FreeRecord(&r, MDB_TYPE_OWN);
}

void WalkRecord(ModelDatabase* model, ModelDatabase* linked, ModelRecord* r)
{
  WORD flags = 0;
  (void)mdb_GetRecordFlags(r, &flags);
  (void)mdb_RecordName(r);
  BYTE klass = 0;
  (void)mdb_GetType19Byte(r, &klass);
  MdbConditionValues values;
  switch (r->type) {
    case 3:
    case 4: {
      auto* f = static_cast<MdbFeature*>(r);
      for (WORD n = 1; n <= f->optionIds.size() + 1 && n <= kMaxPositions; ++n) {
        WORD t = 0;
        ModelRecord* o = nullptr;
        if (mdb_GetFeatureOption(MDB_FULL, 0, model, linked, f, n, &t, &o) == MDB_OK) {
          ModelRecord* target = nullptr;
          if (mdb_GetLinkedRecord(MDB_FULL, model, linked, o, &t, &target) == MDB_OK) Free(target);
          MdbPicture picture;
          (void)mdb_GetOptionPicture(model, linked, o, &picture);
          Free(o);
        }
      }
      break;
    }
    case 5:
    case 6: {
      MdbSizePair s;
      WORD v = 0;
      (void)mdb_GetTrayMinSize(r, &s);
      (void)mdb_GetTrayPaperEntry(r, 1, &v);
      (void)mdb_GetTrayPaperRule(r, 1, &v);
      break;
    }
    case 7:
    case 8:
      (void)mdb_ResolveConditionValues(model, static_cast<MdbConstraint*>(r)->trigger, &values);
      for (const auto& c : static_cast<MdbConstraint*>(r)->conditions) {
        (void)mdb_ResolveConditionValues(model, c, &values);
      }
      break;
    case 9: {
      WORD x = 0, y = 0;
      BYTE* data = nullptr;
      DWORD size = 0;
      if (mdb_GetPictureData(model, linked, r, &x, &y, &data, &size) == MDB_OK) mdb_FreeBlock(data);
      break;
    }
    case 11:
    case 22: {
      DWORD size = 0;
      WORD type = 0;
      const void* value = nullptr;
      (void)mdb_GetSettingItem(r, 1, &size, &type, &value);
      (void)mdb_GetAttributeName(r, 1);
      break;
    }
    case 15:
      for (const auto& c : static_cast<MdbCommand*>(r)->conditions) {
        (void)mdb_ResolveConditionValues(r->reader, c, &values);
      }
      break;
    case 24: {
      WORD id = 0, type = 0;
      DWORD size = 0;
      const void* value = nullptr;
      (void)mdb_GetAppItem(r, 1, &id, &size, &type, &value);
      break;
    }
    default:
      break;
  }
}

void Walk(ModelDatabase* model, ModelDatabase* linked, int full)
{
  for (WORD type : mdbfmt::kTypeOrder) {
    WORD count = mdb_GetRecordCount(model, type);
    for (WORD pos = 1; pos <= count + 1 && pos <= kMaxPositions; ++pos) {
      ModelRecord* r = nullptr;
      if (mdb_GetRecordAt(full, model, linked, type, pos, &r) == MDB_OK) {
        WalkRecord(model, linked, r);
        Free(r);
      }
    }
  }
  for (WORD item = 0; item <= mdbfmt::kLastHeaderItem + 1; ++item) {
    (void)mdb_GetHeaderItem(model, item, 4, 1);
    mdb_FreeBlock(mdb_GetHeaderString(model, item, 0));
  }
  for (WORD s = 0; s <= 26; ++s) {
    WCHAR* text = nullptr;
    if (mdb_GetModelFileName(model, s, &text) == MDB_OK) mdb_FreeBlock(text);
  }
  WORD v1 = 0, v2 = 0;
  DWORD size = 0;
  mdb_FreeBlock(mdb_GetHeaderDataBlock(model, linked, 1, &v1, &v2, &size));
  static constexpr WORD kSettings[] = {8, 259, 265, 327, 1804, 4097, 4356, 4358, 0x8001, 0x8002, 0x800B};
  for (WORD setting : kSettings) {
    MdbValueCopy* v = nullptr;
    WORD t = 0;
    if (mdb_ReadDefaultValue(model, linked, setting, &v, &t) == MDB_OK) Free(v);
    for (WORD index = 0; index <= 2; ++index) {
      ModelOptionValue* o = nullptr;
      if (mdb_ReadOptionValue(model, linked, setting, index, &o) == MDB_OK) Free(o);
    }
    WCHAR* name = nullptr;
    const DWORD value = 9;
    if (mdb_GetOptionName(model, linked, setting, &value, &name) == MDB_OK) mdb_FreeBlock(name);
    if (mdb_GetRecordName(model, linked, 4, setting, 1, &name) == MDB_OK) mdb_FreeBlock(name);
    (void)mdb_IsStandardOption(model, linked, setting);
  }
}

}  // namespace

// Use-after-free is caught while the freed block waits in the quarantine. One input frees well under a megabyte,
// so a quarantine of 32 MB holds every block freed during the input that freed it, as the default 256 MB does;
// the default only spreads the allocations over eight times the memory, and the page faults and cache misses
// that cost took about a third of this target's time. Out-of-bounds detection does not depend on it. An
// ASAN_OPTIONS setting still overrides this.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
  return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1) return 0;
  const BYTE* model = data + 1;
  size_t modelSize = size - 1;
  const BYTE* linked = nullptr;
  size_t linkedSize = 0;
  if ((data[0] & 1) != 0 && size >= 3) {
    size_t split = static_cast<size_t>(data[1] | (data[2] << 8));
    model = data + 3;
    modelSize = size - 3;
    if (split < modelSize) {
      linked = model + split;
      linkedSize = modelSize - split;
      modelSize = split;
    }
  }
  ModelDatabase m, l;
  if (mdb_OpenPairFromImages(model, static_cast<DWORD>(modelSize), linked, static_cast<DWORD>(linkedSize), &m, &l) ==
      MDB_OK) {
    Walk(&m, &l, (data[0] & 2) != 0 ? MDB_HEAD_ONLY : MDB_FULL);
  }
  (void)mdb_ClosePair(&m, &l);
  return 0;
}
