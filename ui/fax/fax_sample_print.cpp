// The sample print of the cover-sheet dialog: one page through the fax printer for the first recipient, with a
// one-recipient list file and a document-property file that exist only for the length of the job.
#include "ui/fax/fax_sample_print.h"

#include <cstring>
#include <string>

#include "settings/printer_data_chunks.h"
#include "ui/core/button_actions.h"
#include "ui/core/doc_start.h"
#include "ui/core/page_engine.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_cover_sheet.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_sender.h"
#include "ui/fax/recipient_dialogs.h"
#include "win/files.h"
#include "win/gdi_print.h"
#include "win/memory.h"
#include "win/spooler.h"
#include "win/text.h"
#include "win/user.h"

namespace {

constexpr LONG kCaptionString = 265;
constexpr WCHAR kDocumentName[] = u"SamplePrint";
constexpr int kMarkX = 100;
constexpr int kMarkY = 100;
constexpr WCHAR kFilePort[] = u"FILE:";

// A temporary file that is deleted when this goes, unless it was never made.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile()
  {
    if (path_[0] != 0) (void)DeleteFileW(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool Make() { return ui_MakeDocPropTempFileName(path_, UI_TEMP_KIND_FAX_SEND) != FALSE; }
  LPCWSTR Path() const { return path_; }

 private:
  WCHAR path_[MAX_PATH + 1] = {};
};

// The record a sample for an empty list goes to.
FaxRecipient DefaultRecipient()
{
  FaxRecipient record{};
  record.boxNumber = 1;
  record.codeListNumber = 1;
  return record;
}

std::u16string FieldText(const WCHAR* field, size_t capacity)
{
  size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return std::u16string(field, n);
}

bool PrinterNames(HANDLE printer, std::u16string* name, std::u16string* port)
{
  if (BYTE* info = util_AllocPrinterInfo(printer, 5); info != nullptr) {
    PRINTER_INFO_5W level5{};
    std::memcpy(&level5, info, sizeof level5);
    *name = level5.pPrinterName != nullptr ? level5.pPrinterName : u"";
    *port = level5.pPortName != nullptr ? level5.pPortName : u"";
    GlobalFree(info);
    return true;
  }
  BYTE* info = util_AllocPrinterInfo(printer, 2);
  if (info == nullptr) return false;
  PRINTER_INFO_2W level2{};
  std::memcpy(&level2, info, sizeof level2);
  *name = level2.pPrinterName != nullptr ? level2.pPrinterName : u"";
  *port = level2.pPortName != nullptr ? level2.pPortName : u"";
  GlobalFree(info);
  return true;
}

// The page: one space, so that the job has a page the renderer turns into the sample.
bool PrintSamplePage(const std::u16string& printer, const std::u16string& port, const BYTE* settings)
{
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(settings));
  if (dc == nullptr) return false;
  // A DEVMODE carries no extension block, where the sample's list and property file (375, 374) are: the whole
  // record goes to the renderer as the document events hand it, so that the start of the document finds them.
  if (!doc_SendEscape(dc, DRVESC_SET_SETTINGS, settings, SESSION_SETTINGS_BYTES, nullptr, 0)) {
    (void)DeleteDC(dc);
    return false;
  }
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = kDocumentName;
  // The printer's own port is where the job goes anyway; the print-to-file port would ask for a file instead of
  // sending the sample, so the job then keeps the printer's queue.
  info.lpszOutput = port.empty() || lstrcmpiW(port.c_str(), kFilePort) == 0 ? nullptr : port.c_str();
  bool printed = false;
  if (StartDocW(dc, &info) > 0) {
    const bool page = StartPage(dc) > 0 && ExtTextOutW(dc, kMarkX, kMarkY, ETO_CLIPPED, nullptr, u" ", 1, nullptr) &&
                      EndPage(dc) > 0;
    printed = page && EndDoc(dc) > 0;
    if (!printed) (void)AbortDoc(dc);
  }
  (void)DeleteDC(dc);
  return printed;
}

// Step 1 of the sample print: the sender checked against the saved senders. True when the print may go on.
bool SenderReady(ItemContext* context, const PageItemRecord* item)
{
  HWND dialog = context->pageWindow;
  const auto postSenderButton = [dialog] {
    (void)PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(FAX_IDC_SENDER_BUTTON, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, FAX_IDC_SENDER_BUTTON)));
  };
  switch (fax_ReconcileSender(context)) {
    case FAX_SENDER_FINE: return true;
    case FAX_SENDER_CONFIRMED: return fax_FillSenderCombo(context, FAX_IDC_COVER_SENDER, FAX_SENDER_COMBO_COVER) >= 0;
    case FAX_SENDER_NOT_SAVED: {
      // The notice first, then the sender dialog to complete the sender.
      static const SubDialogSpec kNotice{&kFaxNoticeDialog, 0, 0};
      static const ButtonSpec kNoticeButton{BUTTON_ACTION_SUBDIALOG, &kNotice};
      (void)ctl_OpenSubDialog(dialog, context, item, &kNoticeButton);
      (void)fax_FillSenderCombo(context, FAX_IDC_COVER_SENDER, FAX_SENDER_COMBO_COVER);
      postSenderButton();
      return false;
    }
    case FAX_SENDER_DECLINED: {
      if (SheetState* state = sheet_GetPageState(dialog); state != nullptr)
        state->faxRecipientEditState = FAX_PROMPT_EDIT_SENDER;
      postSenderButton();
      return false;
    }
    default: return false;
  }
}

}  // namespace

std::u16string fax_FitTextToBytes(const std::u16string& text, int bytes, int pad)
{
  const std::u16string line = text.substr(0, text.find(u'\r'));
  if (bytes <= 0) return {};
  std::string narrow;
  if (!line.empty()) {
    const int size = WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                         nullptr);
    if (size <= 0) return {};
    narrow.resize(static_cast<size_t>(size));
    (void)WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), narrow.data(), size, nullptr,
                              nullptr);
  }
  const auto limit = static_cast<size_t>(bytes);
  if (narrow.size() > limit) {
    // Whole characters up to where the dots begin.
    const size_t dots = limit >= 3 ? limit - 3 : 0;
    size_t kept = 0;
    while (kept < narrow.size()) {
      const size_t width = IsDBCSLeadByte(static_cast<BYTE>(narrow[kept])) && kept + 1 < narrow.size() ? 2 : 1;
      if (kept + width > dots) break;
      kept += width;
    }
    narrow.resize(kept);
    narrow += kept + 1 == dots ? ".." : "...";
    if (narrow.size() > limit) narrow.resize(limit);
  } else if (pad != 0) {
    narrow.append(limit - narrow.size(), ' ');
  }
  if (narrow.empty()) return {};
  const int wide = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
  if (wide <= 0) return {};
  std::u16string out(static_cast<size_t>(wide), u'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), out.data(), wide);
  return out;
}

int fax_FormatSampleQuestion(const FaxRecipient* recipient, const std::u16string& port, std::u16string* text)
{
  if (recipient == nullptr || text == nullptr) return 0;
  const std::u16string company = FieldText(recipient->company, FAX_COMPANY_CHARS);
  const size_t breakAt = company.find(u"\r\n");
  const std::u16string first = fax_FitTextToBytes(company.substr(0, breakAt), FAX_SAMPLE_FIELD_BYTES, 0);
  const std::u16string rest = breakAt == std::u16string::npos ? std::u16string() : company.substr(breakAt + 2);
  const std::u16string portText = fax_FitTextToBytes(port, FAX_SAMPLE_FIELD_BYTES, 0);
  const std::u16string destination =
      fax_FitTextToBytes(FieldText(recipient->number, FAX_NUMBER_CHARS), FAX_SAMPLE_FIELD_BYTES, 0);
  const std::u16string name = fax_FitTextToBytes(FieldText(recipient->name, FAX_NAME_CHARS), FAX_SAMPLE_FIELD_BYTES, 0);
  WCHAR* out = nullptr;
  if (!uiu_FormatResourceString(nullptr, &out, FAX_SAMPLE_QUESTION_CHARS, FAX_IDS_SAMPLE_QUESTION,
                                {portText.c_str(), destination.c_str(), name.c_str(), first.c_str(), rest.c_str()}) ||
      out == nullptr) {
    return 0;
  }
  *text = out;
  GlobalFree(out);
  return 1;
}

int fax_WriteSampleList(HWND dialog, BYTE* settings, FaxRecipient* recipient, std::u16string* port,
                        std::u16string* printer)
{
  const SheetSession* session = sheet_GetSession(dialog);
  const SheetState* state = sheet_GetPageState(dialog);
  if (session == nullptr || state == nullptr || session->current.settings == nullptr || settings == nullptr ||
      recipient == nullptr || port == nullptr || printer == nullptr) {
    return 0;
  }
  std::memcpy(settings, session->current.settings, SESSION_SETTINGS_BYTES);
  const FaxSendBlock* fax = session->current.fax;
  const LONG count = fax != nullptr ? lst_GetCount(fax->recipients) : 0;
  const auto* first = count > 0 ? static_cast<const FaxRecipient*>(lst_GetAt(fax->recipients, 0)) : nullptr;
  *recipient = first != nullptr ? *first : DefaultRecipient();
  if (!PrinterNames(state->printer, printer, port)) return 0;

  // The file holds one record, so its count says one; setting 380 keeps the size of the real list.
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, FAX_SAMPLE_LIST_BYTES));
  if (block == nullptr) return 0;
  FaxListHeader header{};
  std::memcpy(header.tag, kFaxListTag, sizeof header.tag);
  header.count = 1;
  if (fax != nullptr) {
    std::memcpy(header.title, fax->title, sizeof header.title);
    std::memcpy(header.comment, fax->comment, sizeof header.comment);
  }
  std::memcpy(block, &header, FAX_HEADER_BYTES);
  std::memcpy(block + FAX_HEADER_BYTES, recipient, FAX_RECIPIENT_BYTES);

  WCHAR path[MAX_PATH + 1] = {};
  bool ok = ui_MakeDocPropTempFileName(path, UI_TEMP_KIND_FAX_SEND) != FALSE;
  ok = ok && ui_WriteTextSetting(settings, SHEET_SETTING_FAX_JOB_FILE, path, UI_DOCPROP_PATH_CHARS) &&
       ui_WriteSettingOwnType(settings, nullptr, FAX_SET_SAMPLE_JOB, 1) &&
       ui_WriteSettingOwnType(settings, nullptr, FAX_SET_RECIPIENT_COUNT, count > 0 ? count : 1) &&
       fjob_SaveSendList(nullptr, nullptr, path, block, FAX_SAMPLE_LIST_BYTES) != 0;
  GlobalFree(block);
  if (!ok && path[0] != 0) (void)DeleteFileW(path);
  return ok ? 1 : 0;
}

LONG_PTR fax_SamplePrintProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord* item,
                             const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  if (!SenderReady(context, item)) return 0;
  SheetState* state = sheet_GetPageState(dialog);
  if (state == nullptr) return 0;

  auto* settings = static_cast<BYTE*>(GlobalAlloc(GPTR, SESSION_SETTINGS_BYTES));
  if (settings == nullptr) return 0;
  FaxRecipient recipient{};
  std::u16string port;
  std::u16string printer;
  if (!fax_WriteSampleList(dialog, settings, &recipient, &port, &printer)) {
    GlobalFree(settings);
    return 0;
  }
  const std::u16string listPath = ui_ReadTextSetting(settings, SHEET_SETTING_FAX_JOB_FILE, UI_DOCPROP_PATH_CHARS);
  bool printed = false;
  std::u16string question;
  if (fax_FormatSampleQuestion(&recipient, port, &question) &&
      uiu_ShowMessage(dialog, kCaptionString, nullptr, MB_ICONINFORMATION | MB_OKCANCEL, UIU_NO_STRING,
                      question.c_str()) == IDOK) {
    TempFile properties;
    if (properties.Make() &&
        ui_WriteTextSetting(settings, SHEET_SETTING_DOCPROP_FILE, properties.Path(), UI_DOCPROP_PATH_CHARS) &&
        fjob_SaveBlocksWithSendList(nullptr, state->driver, properties.Path(), SHEET_STORE_FILE, nullptr,
                                    settings + UI_DEVMODE_BYTES, nullptr, 0, nullptr, 0) != 0) {
      printed = PrintSamplePage(printer, port, settings);
    }
  }
  // The renderer may have taken the list file already; whatever is left goes.
  (void)DeleteFileW(listPath.c_str());
  GlobalFree(settings);
  return printed ? 1 : 0;
}
