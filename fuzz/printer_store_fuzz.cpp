// Fuzz target: arbitrary printer data and per-user values (chunked sizes and chunks, the document-property blocks,
// the printer id), read back through every reader of the stores: the five chunked kinds, the fax send list, the
// font substitution table, the printer's settings record, the document-property blocks of both stores and the
// user's setting record.
//
// Input: records of u8 name, u8 type, u16 size, then the bytes (cut at the input's end). Names below 32 are
// printer data, the others per-user values. The printer data is written in one batch that is dropped after the
// reads, and the per-user values are deleted, so that every input starts from the same stores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/layer_root_fuzz.h"
#include "fuzz/sample_defaults_fuzz.h"
#include "settings/extension_blocks.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/user_store.h"
#include "win/windows.h"

namespace {

constexpr WCHAR kPrinter[] = u"Fuzz";
constexpr size_t kRecordHead = 4;
constexpr size_t kFirstUserName = 32;
constexpr DWORD kMaxReadBytes = 128 * 1024;

constexpr const WCHAR* kPrinterNames[] = {
    u"FontSubTableSize", u"FontSubTable1", u"FontSubTable2", u"SysTTFontListSize", u"SysTTFontList1",
    u"PrinterDataSize", u"PrinterData1", u"PrinterData2", u"PrinterData7", u"PrinterData8",
    u"UserSettingInfoSize", u"UserSettingInfo1", u"UserSettingInfo2", u"PaperMarginArraySize",
    u"PaperMarginArray1", u"FaxSendListSize", u"FaxSendList1", u"FaxSendList2", u"N_DevSize", u"N_Dev1",
    u"N_Dev6", u"TMBInfoSize", u"TMBInfo1", u"SPInfoSize", u"SPInfo1", u"PRNID", u"PrinterData99",
    u"PrinterData100", u"FontSubTable", u"PrinterData", u"N_Dev", u"SPInfo"};
static_assert(std::size(kPrinterNames) == kFirstUserName);
constexpr const WCHAR* kUserNames[] = {u"UserSettingInfo", u"N_DevSize", u"N_Dev", u"TMBInfoSize", u"TMBInfo",
                                       u"SPInfoSize", u"SPInfo", u""};
constexpr DWORD kTypes[] = {REG_BINARY, REG_DWORD, REG_SZ, REG_MULTI_SZ, REG_QWORD, REG_NONE, REG_EXPAND_SZ, 99};

fuzzsample::Sample* g_sample = nullptr;
HANDLE g_printer = nullptr;

template <typename T>
void FreeBlock(T*& block)
{
  if (block != nullptr) GlobalFree(block);
  block = nullptr;
}

void ReadEverything(DriverContext* context)
{
  for (int kind = -1; kind <= STORE_KIND_COUNT; ++kind) {
    DWORD size = 0;
    if (store_GetChunkedData(g_printer, kind, nullptr, &size) == 1 && size <= kMaxReadBytes) {
      std::vector<BYTE> buffer(size);
      (void)store_GetChunkedData(g_printer, kind, buffer.data(), &size);
    }
  }
  void* list = nullptr;
  DWORD listSize = 0;
  if (store_LoadFaxSendList(g_printer, &list, &listSize) == 1) FreeBlock(list);
  if (WCHAR* table = store_ReadFontSubTable(g_printer)) {
    (void)store_FindFontSubEntry(table, u"Arial");
    WCHAR* changed = store_ReplaceFontSubEntry(table, u"Arial", u"Device");
    FreeBlock(changed);
    FreeBlock(table);
  }
  std::vector<BYTE> printerData(kPrinterDataSize);
  (void)store_LoadPrinterData(g_printer, printerData.data(), context);
  for (int store : {STORE_CODE_PRINTER_DATA, STORE_CODE_USER}) {
    std::vector<BYTE> extension(NDEV_BLOCK_BYTES);
    void* fax = nullptr;
    void* tmb = nullptr;
    void* sp = nullptr;
    DWORD tmbLength = 0, spLength = 0;
    if (store_LoadDocPropBlocks(g_printer, context, nullptr, store, &fax, extension.data(), &tmb, &tmbLength, &sp,
                                &spLength) == 1) {
      FreeBlock(fax);
      FreeBlock(tmb);
      FreeBlock(sp);
    }
  }
  for (WORD selector : {USI_ALL_BLOCKS, USI_PRINTER_WIDE, WORD{USI_BLOCK_A}}) {
    UserSettingInfo info{};
    (void)store_LoadUserSettingInfo(g_printer, context, &info, selector, 1);
  }
  BYTE id[STORE_PRINTER_ID_BYTES];
  (void)store_ReadPrinterId(g_printer, id);
}

void DeleteUserValues(DriverContext* context)
{
  HKEY key = nullptr;
  if (!store_OpenUserSubkey(g_printer, context, nullptr, &key)) return;
  for (const WCHAR* name : kUserNames) (void)RegDeleteValueW(key, name);
  RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  (void)fuzzroot::Root();
  g_sample = fuzzsample::Load(kPrinter);
  fuzzsample::AddPrinter(kPrinter);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &g_printer, &all)) std::abort();
  // The id is stored once, so that the per-user key stays the same whatever an input writes in the batch.
  BYTE id[STORE_PRINTER_ID_BYTES];
  if (!store_EnsurePrinterId(g_printer, id)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  DriverContext* context = &g_sample->context;
  if (plat_BeginPrinterDataBatch(g_printer) != ERROR_SUCCESS) return 0;
  size_t at = 0;
  while (size - at >= kRecordHead) {
    const BYTE name = data[at];
    const DWORD type = kTypes[data[at + 1] % std::size(kTypes)];
    std::uint16_t length = 0;
    std::memcpy(&length, data + at + 2, sizeof length);
    at += kRecordHead;
    const size_t bytes = std::min<size_t>(length, size - at);
    // An exact-size copy, so that a read past the value is caught.
    std::vector<BYTE> value(data + at, data + at + bytes);
    at += bytes;
    if (name < kFirstUserName) {
      (void)SetPrinterDataW(g_printer, const_cast<LPWSTR>(kPrinterNames[name]), type, value.data(),
                            static_cast<DWORD>(value.size()));
    } else {
      (void)store_WriteUserValue(g_printer, context, value.data(), static_cast<DWORD>(value.size()), type, nullptr,
                                 kUserNames[name % std::size(kUserNames)]);
    }
  }
  ReadEverything(context);
  (void)plat_EndPrinterDataBatch(g_printer, FALSE);
  DeleteUserValues(context);
  return 0;
}
