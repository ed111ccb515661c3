// The fax block of the settings snapshots, its send list written through the job-output writer, and the
// recipient entry settings read into and written from a recipient record.
#include "ui/fax/fax_send_block.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "ui/core/page_tables.h"
#include "ui/core/sheet_session.h"
#include "win/windows.h"

namespace {

constexpr ULONGLONG kRecipientKey = 0;
constexpr ULONGLONG kRecipientSubkey = 0xFFFF;
constexpr WCHAR kTempPrefix[] = u"fsl";

// The entry settings in the order they are written and read, each with its field in the record.
struct EntryField {
  WORD id;
  size_t offset;
  WORD chars;  // 0: an unsigned 16-bit number; else the text field's units with the terminator
};
constexpr EntryField kEntryFields[] = {
    {FAX_SET_KIND, offsetof(FaxRecipient, kind), 0},
    {FAX_SET_NUMBER, offsetof(FaxRecipient, number), FAX_NUMBER_CHARS},
    {FAX_SET_NAME, offsetof(FaxRecipient, name), FAX_NAME_CHARS},
    {FAX_SET_COMPANY, offsetof(FaxRecipient, company), FAX_COMPANY_CHARS},
    {FAX_SET_PREFIX, offsetof(FaxRecipient, prefixChoice), 0},
    {FAX_SET_SEND_OPTION, offsetof(FaxRecipient, sendOption), 0},
    {FAX_SET_BOX_MODE, offsetof(FaxRecipient, boxMode), 0},
    {FAX_SET_BOX_NUMBER, offsetof(FaxRecipient, boxNumber), 0},
    {FAX_SET_BOX_CODE, offsetof(FaxRecipient, boxCode), FAX_BOX_CODE_CHARS},
    {FAX_SET_CODE_LIST_NUMBER, offsetof(FaxRecipient, codeListNumber), 0},
    {FAX_SET_CODE_LIST_OPTION, offsetof(FaxRecipient, codeListOption), 0},
    {FAX_SET_CODE_LIST, offsetof(FaxRecipient, codeList), FAX_CODE_LIST_CHARS},
    {FAX_SET_EXTRA_TEXT1, offsetof(FaxRecipient, extraText1), FAX_EXTRA_TEXT_CHARS},
    {FAX_SET_EXTRA_TEXT2, offsetof(FaxRecipient, extraText2), FAX_EXTRA_TEXT_CHARS},
};

void FreeRecords(KeyedList* list)
{
  // From the newest index down, so that each removal leaves the lower indices in place.
  for (LONG i = lst_GetCount(list) - 1; i >= 0; --i) {
    if (void* record = lst_GetAt(list, i); record != nullptr) GlobalFree(record);
    (void)lst_RemoveAt(list, i);
  }
}

void CopyText(WCHAR* field, const WCHAR* text, size_t capacity)
{
  size_t n = 0;
  while (n + 1 < capacity && text[n] != 0) {
    field[n] = text[n];
    ++n;
  }
  for (; n < capacity; ++n) field[n] = 0;
}

bool WriteField(void* settings, void* printerData, const FaxRecipient& record, const EntryField& field)
{
  const BYTE* at = reinterpret_cast<const BYTE*>(&record) + field.offset;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (field.chars == 0) {
    std::memcpy(slot, at, sizeof(WORD));
    return ddm_SetSettingById(field.id, settings, printerData, DDM_USHORT, sizeof(WORD), slot) == DDM_OK;
  }
  // A terminated copy, so that a full field without its terminator cannot be read past.
  WCHAR text[FAX_NUMBER_CHARS + 1] = {};
  std::memcpy(text, at, field.chars * sizeof(WCHAR));
  const WCHAR* pointer = text;
  std::memcpy(slot, &pointer, sizeof pointer);
  const LONG bytes = static_cast<LONG>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return ddm_SetSettingById(field.id, settings, printerData, DDM_WSTR, bytes, slot) == DDM_OK;
}

bool ReadField(void* settings, FaxRecipient& record, const EntryField& field)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(field.id, settings, nullptr, &type, &size, slot) != DDM_OK) return false;
  BYTE* at = reinterpret_cast<BYTE*>(&record) + field.offset;
  if (field.chars == 0) {
    const WORD value = static_cast<WORD>(ddm_TypedValueAsUInt(type, slot));
    std::memcpy(at, &value, sizeof value);
    return true;
  }
  if (type != DDM_WSTR) return false;
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  if (text == nullptr) return false;
  // The setting's size bounds the read: a setting may be narrower than its record field (1813 holds 5 units,
  // the record 9) or, unterminated, as wide as its own field.
  const size_t available = size > 0 ? static_cast<size_t>(size) / sizeof(WCHAR) : 0;
  std::vector<WCHAR> field16(field.chars, 0);
  for (size_t i = 0; i + 1 < field.chars && i < available && text[i] != 0; ++i) field16[i] = text[i];
  std::memcpy(at, field16.data(), field.chars * sizeof(WCHAR));
  return true;
}

// The folder part of a path, with its last separator; empty when the path has none.
std::u16string FolderOf(LPCWSTR path)
{
  const std::u16string text(path);
  const size_t slash = text.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

// The send list goes to a new file beside the target, which then replaces it: the target holds either the old
// list or the whole new one, never a cut one.
int WriteReplacing(HANDLE printer, const void* unused, LPCWSTR path, const BYTE* bytes, DWORD size)
{
  // The target must exist and nobody may hold it open; the writer never creates it.
  HANDLE target = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(target);
  const std::u16string folder = FolderOf(path);
  WCHAR temp[MAX_PATH] = {};
  if (folder.empty() || GetTempFileNameW(folder.c_str(), kTempPrefix, 0, temp) == 0) return 0;
  const bool ok = fjob_SaveSendList(printer, unused, temp, bytes, size) == 1 &&
                  MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) (void)DeleteFileW(temp);
  return ok ? 1 : 0;
}

}  // namespace

FaxSendBlock* fax_CreateFaxBlock()
{
  auto* block = static_cast<FaxSendBlock*>(GlobalAlloc(GPTR, sizeof(FaxSendBlock)));
  if (block == nullptr) return nullptr;
  block->recipients = lst_Create();
  if (block->recipients == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

int fax_FreeFaxBlock(FaxSendBlock* block)
{
  if (block == nullptr) return 1;
  FreeRecords(block->recipients);
  (void)lst_Destroy(&block->recipients);
  GlobalFree(block);
  return 1;
}

int fax_CopyFaxBlock(FaxSendBlock* destination, const FaxSendBlock* source)
{
  if (destination == nullptr || source == nullptr || source->recipients == nullptr) return 0;
  if (destination == source) return 1;
  CopyText(destination->title, source->title, FAX_TITLE_CHARS);
  CopyText(destination->comment, source->comment, FAX_COMMENT_CHARS);
  if (destination->recipients == nullptr) {
    destination->recipients = lst_Create();
    if (destination->recipients == nullptr) return 0;
  }
  FreeRecords(destination->recipients);
  // Index 0 is the oldest; adding at the head from the oldest on rebuilds the same order.
  const LONG count = lst_GetCount(source->recipients);
  for (LONG i = 0; i < count; ++i) {
    const void* record = lst_GetAt(source->recipients, i);
    if (record == nullptr) return 0;
    void* copy = GlobalAlloc(GPTR, FAX_RECIPIENT_BYTES);
    if (copy == nullptr) return 0;
    std::memcpy(copy, record, FAX_RECIPIENT_BYTES);
    if (!lst_AddHead(destination->recipients, kRecipientKey, kRecipientSubkey, copy)) {
      GlobalFree(copy);
      return 0;
    }
  }
  return 1;
}

int fax_SaveRecipientList(HANDLE printer, const void* unused, LPCWSTR path, const FaxSendBlock* block)
{
  if (block == nullptr || lst_GetCount(block->recipients) < 0) return FAX_SAVE_FAILED;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!fjob_PackSendList(block, &bytes, &size)) return FAX_SAVE_FAILED;
  const int written = path != nullptr ? WriteReplacing(printer, unused, path, bytes, size)
                                      : fjob_SaveSendList(printer, unused, nullptr, bytes, size);
  GlobalFree(bytes);
  return written == 1 ? FAX_SAVE_OK : FAX_SAVE_FAILED;
}

FaxSendBlock* fax_GetSessionFaxBlock(HWND window)
{
  const SheetSession* session = sheet_GetSession(window);
  return session != nullptr ? session->current.fax : nullptr;
}

int fax_StoreCurrentRecipient(ItemContext* context, const FaxRecipient* record)
{
  if (context == nullptr || record == nullptr || context->settings == nullptr) return 0;
  for (const EntryField& field : kEntryFields) {
    if (!WriteField(context->settings, context->printerData, *record, field)) return 0;
  }
  return 1;
}

int fax_ReadCurrentRecipient(void* settings, FaxRecipient* record)
{
  if (settings == nullptr || record == nullptr) return 0;
  std::memset(record, 0, sizeof *record);
  for (const EntryField& field : kEntryFields) {
    if (!ReadField(settings, *record, field)) return 0;
  }
  return 1;
}

int fax_BuildRecipientFromSettings(ItemContext* context, FaxRecipient* record)
{
  if (context == nullptr || !fax_ReadCurrentRecipient(context->settings, record)) return 0;
  return record->number[0] != 0 ? 1 : 0;
}
