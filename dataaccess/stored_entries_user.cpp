// The UserSettingInfo exchange with the PrinterData and the widening of an old settings record and its blob.
#include <cstdio>
#include <cstring>

#include "dataaccess/stored_entries.h"
#include "settings/setting_dictionary.h"
#include "settings/user_store.h"
#include "win/windows.h"

namespace {

// One PrinterData setting of the record: value type, byte offset and size in the record.
struct UserField {
  WORD settingId;
  WORD type;
  WORD offset;
  WORD size;
};

// The three blocks, in the order they are written back.
static constexpr UserField kUserFields[] = {
    // block A (from 74)
    {5129, DDM_WSTR, 76, 50}, {5130, DDM_WSTR, 126, 10}, {5146, DDM_USHORT, 136, 2}, {5147, DDM_WSTR, 138, 258},
    {5159, DDM_WSTR, 396, 34},
    // block B (from 430)
    {5150, DDM_WSTR, 432, 66}, {5148, DDM_WSTR, 498, 26}, {5161, DDM_WSTR, 524, 34}, {5167, DDM_WSTR, 558, 66},
    {5165, DDM_BYTE, 624, 1}, {5169, DDM_BOOL, 628, 4}, {5171, DDM_BOOL, 632, 4}, {5173, DDM_BOOL, 636, 4},
    {5178, DDM_USHORT, 640, 2}, {5180, DDM_WSTR, 642, 50}, {5182, DDM_WSTR, 692, 34},
    // block C (from 728)
    {5174, DDM_WSTR, 730, 66}, {5175, DDM_WSTR, 796, 34}, {5176, DDM_WSTR, 830, 66}, {5184, DDM_WSTR, 896, 50},
    {5185, DDM_WSTR, 946, 34}, {5183, DDM_BYTE, 980, 1},
};
constexpr bool FieldsInRecord()
{
  for (const UserField& f : kUserFields) {
    if (f.offset + f.size > USI_BYTES) return false;
  }
  return true;
}
static_assert(FieldsInRecord());
static_assert(kDmaUserSettingInfoBytes == USI_BYTES);

// The header numbers: PrinterData format version, driver version and model code.
static constexpr UserField kHeaderFields[] = {
    {8203, DDM_USHORT, 2, 2}, {8204, DDM_USHORT, 4, 2}, {5137, DDM_USHORT, 6, 2},
};
constexpr size_t kModelNameOffset = offsetof(UserSettingInfo, modelName);
constexpr size_t kModelNameChars = sizeof(UserSettingInfo::modelName) / 2;

// Bytes a record of each version occupies: the caller's record is read no further.
struct VersionSize {
  WORD version;
  DWORD bytes;
};
static constexpr VersionSize kVersionSizes[] = {{1, 484}, {2, 556}, {3, 978}, {4, USI_BYTES}};

// Setting 5163 at 1 asks for the conversion of older records' values.
constexpr WORD kConvertFlagSetting = 5163;

// The stored extension block: printer data "N_Dev" in chunks of 768 bytes named "N_Dev1", "N_Dev2", ...
constexpr const char* kNDevSizeName = "N_DevSize";
constexpr const char* kNDevName = "N_Dev";
constexpr DWORD kChunkBytes = 768;
constexpr DWORD kMaxChunks = 99;
constexpr DWORD kBlockVersion = 21016;
constexpr size_t kSettingsBytes = 5848;
constexpr size_t kExtensionOffset = 1592;
static constexpr WCHAR kNDevTag[8] = u"NDEV001";

[[nodiscard]] bool ReadNumber(const DmaContext* context, WORD id, BYTE* out, size_t size)
{
  WORD type = 0;
  LONG reported = 0;
  WORD area = 0;
  BYTE value[kDdmValueSlotBytes] = {};
  // Only the PrinterData is read: no settings record is passed.
  if (dma_GetValue(id, nullptr, context->printerData, &type, &reported, value, &area) != DDM_OK) return false;
  std::memcpy(out, value, size);
  return true;
}

// Fills a cleared record from the PrinterData. False when a setting cannot be read.
[[nodiscard]] bool CollectRecord(const DmaContext* context, BYTE* record)
{
  std::memset(record, 0, USI_BYTES);
  const WORD version = USI_VERSION;
  std::memcpy(record, &version, sizeof version);
  for (const UserField& f : kHeaderFields) {
    if (!ReadNumber(context, f.settingId, record + f.offset, f.size)) return false;
  }
  // The model name, cut to the field so that it keeps its terminator.
  const size_t ansi = strnlen(context->modelName, kDmaModelNameBytes);
  if (ansi > 0) {
    WCHAR name[kDmaModelNameBytes] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, context->modelName, static_cast<int>(ansi), name,
                                      static_cast<int>(kDmaModelNameBytes));
    if (n <= 0) return false;
    const size_t chars = static_cast<size_t>(n) < kModelNameChars - 1 ? static_cast<size_t>(n) : kModelNameChars - 1;
    std::memcpy(record + kModelNameOffset, name, chars * 2);
  }
  const WORD sizes[] = {USI_ALL_BLOCKS, USI_BLOCK_A_BYTES};
  std::memcpy(record + offsetof(UserSettingInfo, flags), &sizes[0], sizeof(WORD));
  std::memcpy(record + offsetof(UserSettingInfo, sizeA), &sizes[1], sizeof(WORD));
  const WORD sizeB = USI_BLOCK_B_BYTES, sizeC = USI_BLOCK_C_BYTES;
  std::memcpy(record + offsetof(UserSettingInfo, sizeB), &sizeB, sizeof sizeB);
  std::memcpy(record + offsetof(UserSettingInfo, sizeC), &sizeC, sizeof sizeC);

  for (const UserField& f : kUserFields) {
    if (f.type != DDM_WSTR) {
      if (!ReadNumber(context, f.settingId, record + f.offset, f.size)) return false;
      continue;
    }
    WORD slotType = 0, exchange = 0, area = 0;
    LONG width = 0, maxBytes = 0;
    BYTE* field = nullptr;
    ULONGLONG offset = 0;
    if (ddm_LookupSetting(f.settingId, &slotType, &exchange, &width, &maxBytes, nullptr, context->printerData,
                          &field, &offset, &area) != DDM_OK ||
        field == nullptr || slotType != DDM_WSTR || area != DDM_AREA_PRINTERDATA || maxBytes <= 0) {
      return false;
    }
    const size_t bytes = static_cast<size_t>(maxBytes) < f.size ? static_cast<size_t>(maxBytes) : f.size;
    std::memcpy(record + f.offset, field, bytes);
  }
  return true;
}

DWORD RecordBytesOf(WORD version)
{
  for (const VersionSize& v : kVersionSizes) {
    if (v.version == version) return v.bytes;
  }
  return 0;
}

// Reads the printer's stored N_Dev value into a new global block (GlobalFree); null when it is missing, does
// not hold a whole current block, or a chunk cannot be read.
BYTE* ReadStoredBlock(HANDLE printer, DWORD* size)
{
  DWORD type = 0;
  DWORD total = 0;
  DWORD needed = 0;
  if (GetPrinterDataA(printer, kNDevSizeName, &type, reinterpret_cast<BYTE*>(&total), sizeof total, &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof total) {
    return nullptr;
  }
  if (total < kDmaMinimumBlobBytes || total > kChunkBytes * kMaxChunks) return nullptr;
  auto* data = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, total));
  if (data == nullptr) return nullptr;
  for (DWORD chunk = 0; chunk * kChunkBytes < total; ++chunk) {
    const DWORD at = chunk * kChunkBytes;
    const DWORD share = total - at < kChunkBytes ? total - at : kChunkBytes;
    char name[16];
    std::snprintf(name, sizeof name, "%s%u", kNDevName, static_cast<unsigned>(chunk + 1));
    if (GetPrinterDataA(printer, name, &type, data + at, share, &needed) != ERROR_SUCCESS || needed != share) {
      GlobalFree(data);
      return nullptr;
    }
  }
  // Only a current block is copied into the records.
  DWORD version = 0, length = 0;
  std::memcpy(&version, data + kDmaBlobVersionOffset, sizeof version);
  std::memcpy(&length, data + kDmaBlobLengthOffset, sizeof length);
  if (std::memcmp(data, kNDevTag, sizeof kNDevTag) != 0 || version != kBlockVersion || length < kDmaBlockBytes) {
    GlobalFree(data);
    return nullptr;
  }
  *size = total;
  return data;
}

}  // namespace

MIREL_EXPORT DMARESULT DMA_GetUserSettingInfo(DmaContext* context, void* record, DWORD* length)
{
  if (context == nullptr || length == nullptr) return DMA_ERR_FAILED;
  if (record == nullptr) {
    if (*length != 0) return DMA_ERR_FAILED;
    *length = USI_BYTES;
    return DMA_ERR_BUFFER;
  }
  if (*length < USI_BYTES) return DMA_ERR_BUFFER;
  if (context->printerData == nullptr) return DMA_ERR_FAILED;
  BYTE filled[USI_BYTES];
  if (!CollectRecord(context, filled)) return DMA_ERR_FAILED;
  // Passcodes and passwords are stored in a reversible form: like the value exports, this one never hands them
  // out.
  for (const UserField& f : kUserFields) {
    if (dma_IsProtectedSetting(f.settingId)) std::memset(filled + f.offset, 0, f.size);
  }
  std::memcpy(record, filled, sizeof filled);
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_SetUserSettingInfo(DmaContext* context, const void* record)
{
  if (context == nullptr || record == nullptr || context->printerData == nullptr) return DMA_ERR_FAILED;
  WORD version = 0;
  std::memcpy(&version, record, sizeof version);
  const DWORD bytes = RecordBytesOf(version);
  if (bytes == 0) return DMA_ERR_FAILED;

  // An older record moves only some fields: the others keep the PrinterData's current values.
  UserSettingInfo converted{};
  BYTE base[USI_BYTES];
  if (!CollectRecord(context, base)) return DMA_ERR_FAILED;
  std::memcpy(&converted, base, sizeof converted);
  BYTE convertFlag = 0;
  if (!ReadNumber(context, kConvertFlagSetting, &convertFlag, sizeof convertFlag)) return DMA_ERR_FAILED;
  if (!store_ConvertUserSettingInfo(record, bytes, &converted, convertFlag == 1 ? 1 : 0)) return DMA_ERR_FAILED;

  BYTE copy[USI_BYTES];
  std::memcpy(copy, &converted, sizeof copy);
  // A blank passcode or password is what DMA_GetUserSettingInfo handed out: the stored one stays.
  for (const UserField& f : kUserFields) {
    if (dma_IsProtectedSetting(f.settingId) && copy[f.offset] == 0 && copy[f.offset + 1] == 0) {
      std::memcpy(copy + f.offset, base + f.offset, f.size);
    }
  }
  for (const UserField& f : kUserFields) {
    WORD status = DDM_OK;
    if (f.type == DDM_WSTR) {
      // The conversion leaves every text terminated inside its field.
      const BYTE* text = copy + f.offset;
      status = dma_SetValue(f.settingId, nullptr, context->printerData, DDM_WSTR, f.size, &text);
    } else {
      BYTE value[kDdmValueSlotBytes] = {};
      std::memcpy(value, copy + f.offset, f.size);
      status = dma_SetValue(f.settingId, nullptr, context->printerData, f.type, f.size, value);
    }
    if (status != DDM_OK) return DMA_ERR_FAILED;
  }
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_CheckAndUpdateNonDev(HANDLE printer, DmaContext* context, BYTE** blob, DWORD* blobSize)
{
  if (context == nullptr || context->settings == nullptr || blob == nullptr || blobSize == nullptr) {
    return DMA_ERR_FAILED;
  }
  WORD recordVersion = 0;
  std::memcpy(&recordVersion, context->settings + kExtensionOffset, sizeof recordVersion);
  if (recordVersion >= kBlockVersion) return DMA_OK;

  // The blob's block length is trusted only when it fits both the current block and the blob.
  BYTE* oldBlob = *blob;
  const DWORD oldSize = *blobSize;
  if (oldBlob == nullptr || oldSize < kDmaMinimumBlobBytes) return DMA_ERR_FAILED;
  DWORD b = 0;
  std::memcpy(&b, oldBlob + kDmaBlobLengthOffset, sizeof b);
  if (b == kDmaBlockBytes) return DMA_OK;
  if (b > kDmaBlockBytes || ULONGLONG{kDmaBlobBlockOffset} + b > oldSize) return DMA_ERR_FAILED;

  DWORD storedSize = 0;
  BYTE* stored = ReadStoredBlock(printer, &storedSize);
  if (stored == nullptr) return DMA_ERR_FAILED;
  const ULONGLONG newSize = ULONGLONG{oldSize} - b + kDmaBlockBytes;
  if (newSize > 0xFFFFFFFFu) {
    GlobalFree(stored);
    return DMA_ERR_FAILED;
  }
  auto* record = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kSettingsBytes));
  auto* newBlob = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(newSize)));
  if (record == nullptr || newBlob == nullptr) {
    if (record != nullptr) GlobalFree(record);
    if (newBlob != nullptr) GlobalFree(newBlob);
    GlobalFree(stored);
    return DMA_ERR_FAILED;
  }

  // The stored block supplies what the old, shorter block lacks; the old bytes win where they exist.
  const BYTE* storedBlock = stored + kDmaBlobBlockOffset;
  std::memcpy(record + kExtensionOffset, storedBlock, kDmaBlockBytes);
  std::memcpy(record, context->settings, kExtensionOffset + b);
  const WORD blockVersion = static_cast<WORD>(kBlockVersion);
  std::memcpy(record + kExtensionOffset, &blockVersion, sizeof blockVersion);

  std::memcpy(newBlob + kDmaBlobBlockOffset, storedBlock, kDmaBlockBytes);
  std::memcpy(newBlob, oldBlob, kDmaBlobBlockOffset + b);
  std::memcpy(newBlob + kDmaMinimumBlobBytes, oldBlob + kDmaBlobBlockOffset + b, oldSize - kDmaBlobBlockOffset - b);
  const DWORD version = kBlockVersion, length = kDmaBlockBytes;
  std::memcpy(newBlob + kDmaBlobVersionOffset, &version, sizeof version);
  std::memcpy(newBlob + kDmaBlobLengthOffset, &length, sizeof length);
  std::memcpy(newBlob + kDmaBlobBlockOffset, &blockVersion, sizeof blockVersion);
  GlobalFree(stored);

  GlobalFree(context->settings);
  context->settings = record;
  GlobalFree(oldBlob);
  *blob = newBlob;
  *blobSize = static_cast<DWORD>(newSize);
  return DMA_OK;
}
