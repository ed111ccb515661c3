// Fuzz target: arbitrary bytes as a document-property file read back by DMA_ReplaceDocProp, or as the blob that
// DMA_CheckAndUpdateNonDev widens against a printer's stored extension block.
//
// Input: byte 0 selects the form. Even: the rest is the file. Odd: the rest is the blob, and byte 1 also picks
// the extension version word of the settings record (old or current).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dataaccess/docprop_file.h"
#include "dataaccess/stored_entries.h"
#include "fuzz/layer_root_fuzz.h"
#include "fuzz/sample_defaults_fuzz.h"
#include "settings/printer_data_chunks.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/layer.h"
#include "win/windows.h"

namespace {

constexpr const WCHAR* kPrinterName = u"FuzzPrinter";
constexpr const WCHAR* kFileName = u"fuzz.dpf";
constexpr WORD kOldBlockVersion = 20484;
constexpr WORD kCurrentBlockVersion = 21016;

HANDLE g_printer = nullptr;

// A machine root of its own with one printer whose stored N_Dev value is current, so that the widening path
// reaches its copies.
bool SetUpMachine()
{
  (void)fuzzroot::Root();
  plat_SetAdministrator(TRUE);
  if (!fuzzsample::InstallPrinter(kPrinterName)) return false;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(kPrinterName, &g_printer, &all)) return false;

  std::vector<BYTE> value(kDmaMinimumBlobBytes, 0x5A);
  std::memcpy(value.data(), u"NDEV001", 16);
  const DWORD version = kCurrentBlockVersion, length = kDmaBlockBytes;
  std::memcpy(value.data() + kDmaBlobVersionOffset, &version, sizeof version);
  std::memcpy(value.data() + kDmaBlobLengthOffset, &length, sizeof length);
  if (store_SaveChunked(g_printer, value.data(), static_cast<DWORD>(value.size()), u"N_Dev", u"N_DevSize") != 1) {
    return false;
  }
  return true;
}

void SetPath(BYTE* settings, BYTE* printerData, const WCHAR* name)
{
  const WCHAR* p = name;
  LONG bytes = 2;
  while (*p++ != 0) bytes += 2;
  p = name;
  (void)ddm_SetSettingById(kDmaDocPropPathSetting, settings, printerData, DDM_WSTR, bytes, &p);
}

void FuzzFile(const uint8_t* data, size_t size)
{
  DocPropLayout layout;
  (void)dma_SplitDocProp(data, size, &layout);

  std::vector<BYTE> settings(kSettingsRecordSize, 0), printerData(kPrinterDataSize, 0);
  DmaContext context{};
  context.settings = settings.data();
  context.printerData = printerData.data();
  SetPath(settings.data(), printerData.data(), kFileName);

  // Write the bytes as the file through the export, then read them back as an outside program would.
  std::vector<BYTE> raw(data, data + size);
  std::vector<BYTE> emptyInfo(20, 0);
  DocPropParts out{};
  out.nDev = {raw.empty() ? emptyInfo.data() : raw.data(), static_cast<DWORD>(raw.size())};
  out.tmbInfo = {emptyInfo.data(), 0};
  out.spInfo = {emptyInfo.data(), 0};
  if (DMA_ExtractDocPropEx(&context, &out) != DMA_OK) return;

  DocPropParts query{};
  if (DMA_ReplaceDocProp(&context, &query) != DMA_ERR_BUFFER) return;
  // Exact sizes, so that the sanitizer sees any copy past a section.
  std::vector<BYTE> nDev(query.nDev.size), tmb(query.tmbInfo.size), sp(query.spInfo.size), fax(query.fax.size);
  DocPropParts in{};
  in.nDev = {nDev.empty() ? emptyInfo.data() : nDev.data(), query.nDev.size};
  in.tmbInfo = {tmb.empty() ? emptyInfo.data() : tmb.data(), query.tmbInfo.size};
  in.spInfo = {sp.empty() ? emptyInfo.data() : sp.data(), query.spInfo.size};
  in.fax = {fax.empty() ? nullptr : fax.data(), query.fax.size};
  (void)DMA_ReplaceDocProp(&context, &in);
}

void FuzzBlob(const uint8_t* data, size_t size)
{
  if (size == 0) return;
  const WORD recordVersion = (data[0] & 1) != 0 ? kCurrentBlockVersion : kOldBlockVersion;
  auto* record = static_cast<BYTE*>(GlobalAlloc(GPTR, kSettingsRecordSize));
  auto* blob = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
  if (record == nullptr || blob == nullptr) {
    if (record != nullptr) GlobalFree(record);
    if (blob != nullptr) GlobalFree(blob);
    return;
  }
  std::memcpy(record + 1592, &recordVersion, sizeof recordVersion);
  std::memcpy(blob, data, size);
  DmaContext context{};
  context.settings = record;
  DWORD blobSize = static_cast<DWORD>(size);
  (void)DMA_CheckAndUpdateNonDev(g_printer, &context, &blob, &blobSize);
  GlobalFree(context.settings);
  GlobalFree(blob);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  if (!SetUpMachine()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    FuzzFile(data + 1, size - 1);
  } else {
    FuzzBlob(data + 1, size - 1);
  }
  return 0;
}
