// The sample print of the cover-sheet dialog on the sample printer: the texts of the question fitted in bytes,
// the one-recipient list file and the sample settings, the question with its destination, and no temporary
// file left behind whatever the user answers or the printer does.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/sample_renderer.h"
#include "tests/ui_fax/fax_dialog_fixture.h"
#include "ui/core/printer_interface.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "ui/fax/fax_cover_sheet.h"
#include "ui/fax/fax_page.h"
#include "ui/fax/fax_sample_print.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_sender.h"
#include "ui/fax/recipient_dialogs.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using faxtest::U16;

// Drops the high byte of each unit, so U+3042 comes out as 'B'. That is good enough for failure
// messages, the only place it is used.
std::string Narrow(const U16& text) { return std::string(text.begin(), text.end()); }

TEST(SampleQuestionText, FittedToFortyBytes)
{
  struct Case {
    UINT codePage;
    U16 text;
    // With 1, a text shorter than the limit is filled up with spaces: "abc" gets 37 of them to
    // reach 40 bytes. With 0 it keeps its length.
    int pad;
    U16 fitted;
  };
  const U16 kana(5, u'\u3042');  // two bytes each in code page 932
  // A text over 40 bytes keeps 37 and ends in three dots; exactly 40 bytes pass unchanged, and a
  // line break ends the text. In code page 932, 36 letters leave the first kana across the cut at
  // byte 37, so it is dropped and two dots follow, 38 bytes in all. With 35 letters the kana ends
  // at byte 37 and stays, giving 40.
  const Case cases[] = {
      {1252, U16(50, u'a'), 0, U16(37, u'a') + u"..."},
      {1252, U16(40, u'a'), 0, U16(40, u'a')},
      {1252, U16(41, u'a'), 1, U16(37, u'a') + u"..."},
      {1252, u"abc", 1, u"abc" + U16(37, u' ')},
      {1252, u"abc", 0, u"abc"},
      {1252, u"first\r\nsecond", 0, u"first"},
      {1252, u"", 0, u""},
      {932, U16(36, u'a') + kana, 0, U16(36, u'a') + u".."},  // a double-byte character where the dots begin
      {932, U16(35, u'a') + kana, 0, U16(35, u'a') + u"\u3042..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    SCOPED_TRACE(Narrow(c.text));
    // The same text can take a different number of bytes in each code page, so the page is set
    // before each fit and put back to 1252 after the loop.
    ASSERT_TRUE(plat_SetACP(c.codePage));
    EXPECT_EQ(fax_FitTextToBytes(c.text, FAX_SAMPLE_FIELD_BYTES, c.pad), c.fitted);
  }
  (void)plat_SetACP(1252);
}

// The record is zeroed first and the texts are copied without terminators, so each text must be
// shorter than its field.
FaxRecipient Recipient(const U16& number, const U16& name, const U16& company = u"")
{
  FaxRecipient r{};
  std::memcpy(r.number, number.c_str(), number.size() * sizeof(WCHAR));
  std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
  std::memcpy(r.company, company.c_str(), company.size() * sizeof(WCHAR));
  // Differs from the box number 1 of the record expected for an empty list, so the two cannot be
  // mistaken for each other.
  r.boxNumber = 7;
  return r;
}

// Adds to the dialog fixture what the sample print needs: recipients in the current snapshot, an
// open cover-sheet dialog, a direct call of the button's handler, and a listing of temporary files
// to compare before and after.
class SamplePrint : public faxtest::FaxDialog {
 protected:
  void TearDown() override
  {
    // A list file written by calling fax_WriteSampleList directly stays on disk, so the test
    // records its path and it is deleted here.
    for (const U16& path : made_) (void)DeleteFileW(path.c_str());
    FaxDialog::TearDown();
  }
  // The recipients in the order they were added.
  void Add(const std::vector<FaxRecipient>& recipients)
  {
    for (const FaxRecipient& r : recipients) {
      // Each record needs a GlobalAlloc block of its own, because the list holds the pointer and
      // records taken out of it are released with GlobalFree.
      auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof r));
      ASSERT_NE(copy, nullptr);
      *copy = r;
      // With these arguments the entries stay in the order they were added: the list-file test
      // expects the first one added to be at the front.
      ASSERT_TRUE(lst_AddHead(session_->current.fax->recipients, 0, 0xFFFF, copy));
    }
  }
  // The QVF files of the temporary folder.
  static std::vector<U16> TempFiles()
  {
    WCHAR folder[MAX_PATH] = {};
    EXPECT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    std::vector<U16> files;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((U16(folder) + u"QVF*.tmp").c_str(), &found);
    // No match is the normal state when nothing was left behind, and it gives an empty list.
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
      files.emplace_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
  }
  static std::vector<BYTE> Bytes(const U16& path)
  {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened looks the same as an empty one to the caller.
    if (file == INVALID_HANDLE_VALUE) return bytes;
    BYTE chunk[4096];
    // The loop below ends at the first read that succeeds with 0 bytes, which is the end of the
    // file, or at a read that fails.
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.insert(bytes.end(), chunk, chunk + read);
    CloseHandle(file);
    return bytes;
  }
  void OpenCover()
  {
    const PageDescriptor pages[] = {{30, &kPage30Items, nullptr}, {32, &kPage32Items, nullptr},
                                    {33, &kPage33Items, nullptr}, {FAX_PAGE_NOTICE, &kPage57Items, nullptr}};
    // The registry has to be in place before the dialog is created, since the dialog's pages are
    // described by it.
    state_->registry = sheet_CreatePageRegistry(pages, 4);
    ASSERT_NE(state_->registry, nullptr);
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(4100), frame_,
                                 kFaxCoverSheetDialog.dialogProc, reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    Pump();
  }
  // Calls the handler with the message of a button click instead of clicking the button, so that
  // the test can check its return value: 1 after a printed sample, 0 when nothing was printed.
  LONG_PTR PressSamplePrint()
  {
    ItemContext context{};
    EXPECT_EQ(sheet_InitItemContext(&context, dialog_, frame_, 30, WM_COMMAND, PAGE_KIND_SUBDIALOG), 1);
    const LONG_PTR printed =
        fax_SamplePrintProc(&context, WM_COMMAND, MAKEWPARAM(FAX_IDC_SAMPLE_PRINT, BN_CLICKED), 0, nullptr, nullptr);
    // The item context does not release this list itself, so the caller frees it once the handler
    // has returned.
    GlobalFree(context.changedIds);
    Pump();
    return printed;
  }

  std::vector<U16> made_;
};

TEST_F(SamplePrint, ListFileHoldsOneRecordAndCountOne)
{
  struct Case {
    std::vector<FaxRecipient> list;
    // The expected recipient count in the settings. It is 1 for an empty list and 3 for three
    // recipients, while the header in the file says 1 in both cases.
    LONG count380;
  };
  // The record expected when there are no recipients: all zero except for the box number and the
  // code list number, which are both 1.
  FaxRecipient empty{};
  empty.boxNumber = 1;
  empty.codeListNumber = 1;
  const std::vector<FaxRecipient> three = {Recipient(u"0311112222", u"First"), Recipient(u"0322223333", u"Second"),
                                           Recipient(u"0333334444", u"Third")};
  // The 12 bytes are five letters and the terminator.
  std::memcpy(session_->current.fax->title, u"Title", 12);
  for (const Case& c : {Case{{}, 1}, Case{three, 3}}) {
    SCOPED_TRACE(c.count380);
    KeyedList* list = session_->current.fax->recipients;
    while (lst_GetCount(list) > 0) {
      // The pointer is fetched before the entry is removed, because lst_RemoveAt does not free the
      // record and it could not be reached afterwards.
      void* record = lst_GetAt(list, 0);
      ASSERT_EQ(lst_RemoveAt(list, 0), 1);
      GlobalFree(record);
    }
    Add(c.list);
    // The sample gets a settings block of its own, and the checks below read that block rather
    // than the one of the session.
    std::vector<BYTE> settings(SESSION_SETTINGS_BYTES);
    FaxRecipient chosen{};
    U16 port, printer;
    ASSERT_EQ(fax_WriteSampleList(page_, settings.data(), &chosen, &port, &printer), 1);
    const U16 path = ui_ReadTextSetting(settings.data(), SHEET_SETTING_FAX_JOB_FILE, UI_DOCPROP_PATH_CHARS);
    // Recorded before the first check that can end the test, so the file is deleted even after a
    // failure.
    made_.push_back(path);
    EXPECT_EQ(printer, uitest::kPrinter);
    EXPECT_EQ(port, u"FILE:");
    EXPECT_EQ(uitest::SettingOf(settings.data(), FAX_SET_SAMPLE_JOB), 1);
    EXPECT_EQ(uitest::SettingOf(settings.data(), FAX_SET_RECIPIENT_COUNT), c.count380);

    const std::vector<BYTE> bytes = Bytes(path);
    // One header and one record, also when the list has three recipients.
    ASSERT_EQ(bytes.size(), 2184u);
    FaxListHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    EXPECT_EQ(std::memcmp(header.tag, kFaxListTag, sizeof header.tag), 0);
    EXPECT_EQ(header.count, 1) << "the file says how many records it holds";
    EXPECT_EQ(U16(header.title), u"Title");
    // With several recipients the sample uses the first one, both in the file and in the record
    // handed back.
    const FaxRecipient& expected = c.list.empty() ? empty : c.list.front();
    EXPECT_EQ(std::memcmp(bytes.data() + FAX_HEADER_BYTES, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&chosen, &expected, sizeof expected), 0);
  }
}

TEST_F(SamplePrint, CancelledQuestionPrintsNothingAndLeavesNoFile)
{
  const U16 name = U16(50, u'n');
  Add({Recipient(u"0311112222", name, u"Company\r\nFloor 3")});
  OpenCover();
  // Taken before the button is pressed, so that files already in the folder do not count and only
  // a change is reported.
  const std::vector<U16> before = TempFiles();
  plat_ResetMessageBoxes();
  Answers({IDCANCEL});
  EXPECT_EQ(PressSamplePrint(), 0);
  const std::vector<U16> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const U16& question = boxes[0];
  // The 50-letter name must appear cut to 37 letters and three dots. The next check, that 38
  // letters in a row are nowhere in the question, shows that the full name is not there as well.
  EXPECT_NE(question.find(U16(37, u'n') + u"..."), U16::npos) << Narrow(question);
  EXPECT_EQ(question.find(U16(38, u'n')), U16::npos);
  EXPECT_NE(question.find(u"0311112222"), U16::npos);
  EXPECT_NE(question.find(u"FILE:"), U16::npos);
  EXPECT_NE(question.find(u"Company"), U16::npos);
  EXPECT_NE(question.find(u"Floor 3"), U16::npos);
  EXPECT_EQ(TempFiles(), before);
}

TEST_F(SamplePrint, PrinterThatCannotPrintLeavesNoFile)
{
  // The driver's renderer is not in the driver folder of these tests, so the DC cannot be made.
  OpenCover();
  const std::vector<U16> before = TempFiles();
  plat_ResetMessageBoxes();
  Answers({IDOK});
  EXPECT_EQ(PressSamplePrint(), 0);
  // Only the question was shown; the failed print brings up no second message box.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(TempFiles(), before);
}

TEST_F(SamplePrint, UnsavedSenderShowsTheNoticeThenTheSenderDialog)
{
  SetText(FAX_SET_SENDER_NAME, u"Nobody saved", 40);
  OpenCover();
  const std::vector<U16> before = TempFiles();
  plat_ResetMessageBoxes();
  // Leaves only the faults of this test for the loop below to report.
  plat_ClearUiFaults();
  // Both steps are queued before the button is pressed, because the dialogs open and close inside
  // that call and the test gets no chance to act in between. The notice is closed with OK and the
  // sender dialog is cancelled.
  const PLAT_UI_STEP notice{PLAT_UI_CLICK, MAKEINTRESOURCEW(3880), PAGE_CONTROL_OK, nullptr, 0, nullptr, nullptr};
  const PLAT_UI_STEP sender{PLAT_UI_CLICK, MAKEINTRESOURCEW(4300), PAGE_CONTROL_CANCEL, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&notice);
  plat_QueueUiStep(&sender);
  // The sender dialog's own questions about the unsaved sender.
  Answers({IDOK, IDOK, IDOK});
  EXPECT_EQ(PressSamplePrint(), 0);
  EXPECT_EQ(plat_GetPendingUiSteps(), 0u) << "the notice and then the sender dialog were shown";
  for (DWORD i = 0; i < plat_GetUiFaultCount(); ++i) {
    WCHAR fault[300] = {};
    (void)plat_GetUiFault(i, fault, 300);
    ADD_FAILURE() << Narrow(fault);
  }
  EXPECT_EQ(TempFiles(), before);
  plat_ClearUiSteps();
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// The sample printed through the driver: a printer of the sample model whose port is a file, so that the
// spooler's output of the job can be read.
class SamplePrintedJob : public SamplePrint {
 protected:
  void SetUp() override
  {
    SamplePrint::SetUp();
    // A fatal assertion inside a called function returns from that function only, so each setup
    // step is followed by this check before the next one builds on it.
    if (HasFatalFailure()) return;
    rendertest::InstallRenderer(driver_);
    if (HasFatalFailure()) return;
    // The fax-send sheet at StartDoc runs through the host, looked for beside the driver.
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIREL_TEST_DRIVER_DIR) + "/compstui.so", driver_.Host() + "/compstui.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "build compstui first";
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = kPortPrinter;
    setup.pPortName = kPort;
    setup.pDriverName = u"mirel sample driver";
    setup.pDriverPath = u"mirelrd.dll";
    setup.pDataFile = uitest::kModelFile;
    setup.pConfigFile = u"mirelfu.dll";
    ASSERT_TRUE(plat_AddPrinter(&setup));
    // Full access, since the device data is written through this handle just below.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPortPrinter, &printer_, &all));
    rendertest::StoreDevicePrinterData(printer_, u"mirelfu.dll");
    if (HasFatalFailure()) return;
    // The session prints on whatever printer its state names, so the new handle is swapped in and
    // the old one is kept for TearDown.
    sampleHandle_ = state_->printer;
    state_->printer = printer_;
  }
  void TearDown() override
  {
    // Null when SetUp stopped before the printer was opened; there is then nothing to close.
    if (printer_ != nullptr) {
      // The sample handle goes back before the other is closed, so the base TearDown does not find
      // a closed handle in the state.
      state_->printer = sampleHandle_;
      ClosePrinter(printer_);
    }
    plat_ClearUiSteps();
    SamplePrint::TearDown();
  }
  static constexpr char16_t kPortPrinter[] = u"Mirel Sample Fax";
  static constexpr char16_t kPort[] = u"C:\\spool\\sample_fax.prn";
  HANDLE printer_ = nullptr;
  HANDLE sampleHandle_ = nullptr;
};

TEST_F(SamplePrintedJob, OnePageGoesToThePortAndBothFilesGo)
{
  // Two recipients: setting 380 says 2 while the sample's list holds the one record it prints.
  Add({Recipient(u"0311112222", u"First"), Recipient(u"0322223333", u"Second")});
  OpenCover();
  const std::vector<U16> before = TempFiles();
  (void)CreateDirectoryW(u"C:\\spool", nullptr);
  plat_ResetMessageBoxes();
  Answers({IDOK});
  EXPECT_EQ(PressSamplePrint(), 1);
  for (DWORD i = 0; i < plat_GetUiFaultCount(); ++i) {
    WCHAR fault[300] = {};
    (void)plat_GetUiFault(i, fault, 300);
    ADD_FAILURE() << Narrow(fault);
  }
  const std::vector<BYTE> output = Bytes(kPort);
  EXPECT_FALSE(output.empty());
  // The output is searched as plain bytes, so a string has to stand in it as single-byte
  // characters to be found.
  const std::string text(output.begin(), output.end());
  EXPECT_NE(text.find("SamplePrint"), std::string::npos);
  // The recipient reached the renderer through the hand-over after StartDoc: the job names the sample's
  // destination and no other.
  EXPECT_NE(text.find("0311112222"), std::string::npos) << text.substr(0, 2000);
  EXPECT_EQ(text.find("0322223333"), std::string::npos);
  // Neither the list file nor any other QVF file of the job may remain after a successful print.
  EXPECT_EQ(TempFiles(), before);
}

// The fax-send sheet at the start of the job: a fax number is typed on its fax page, added, and the sheet closed
// with its send button. The sample has no features for the entry's kind and destination, so the entry settings
// get a fax number (kind 0) as the edit would have stored it.
void AddRecipientAndSend(void*, HWND window)
{
  // This runs as a queued step while StartDocW is still waiting for the sheet. If the window has
  // no destination field, the session stays null and the failure is reported without touching the
  // sheet.
  HWND edit = plat_FindControlIn(window, FAX_IDC_DESTINATION);
  SheetSession* session = edit != nullptr ? sheet_GetSession(GetParent(edit)) : nullptr;
  if (session == nullptr) {
    ADD_FAILURE() << "no fax page in front";
    return;
  }
  (void)ui_WriteSettingOwnType(session->current.settings, session->current.printerData, FAX_SET_KIND, 0);
  (void)ui_WriteTextSetting(session->current.settings, FAX_SET_NUMBER, u"0311112222", 128);
  (void)plat_TypeText(edit, u"0311112222");
  (void)plat_Click(plat_FindControlIn(window, FAX_IDC_ADD_BUTTON));
  (void)plat_Click(plat_FindControlIn(window, IDOK));
}

TEST_F(SamplePrintedJob, AFaxJobTakesItsRecipientAtTheStartAndNamesIt)
{
  (void)CreateDirectoryW(u"C:\\spool", nullptr);
  (void)DeleteFileW(kPort);
  plat_ResetMessageBoxes();
  plat_ClearUiFaults();
  const PLAT_UI_STEP step{PLAT_UI_CALL, nullptr, 0, nullptr, 0, AddRecipientAndSend, nullptr};
  // Queued before StartDocW because the sheet opens inside that call.
  plat_QueueUiStep(&step);
  HDC dc = CreateDCW(u"WINSPOOL", kPortPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Fax job";
  doc.lpszOutput = kPort;  // the job's output read back from the file of the port
  EXPECT_GT(StartDocW(dc, &doc), 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_TRUE(ExtTextOutW(dc, 100, 100, ETO_CLIPPED, nullptr, u"Fax", 3, nullptr));
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  // The output is read only after the job has ended and the DC is gone.
  DeleteDC(dc);
  EXPECT_EQ(plat_GetPendingUiSteps(), 0u) << "the fax-send sheet was shown";
  for (DWORD i = 0; i < plat_GetUiFaultCount(); ++i) {
    WCHAR fault[300] = {};
    (void)plat_GetUiFault(i, fault, 300);
    ADD_FAILURE() << Narrow(fault);
  }
  const std::vector<BYTE> output = Bytes(kPort);
  const std::string text(output.begin(), output.end());
  // The port's file was deleted at the start, and the number was entered only in the sheet, so
  // finding it here shows that the recipient chosen at StartDocW reached this job.
  EXPECT_NE(text.find("0311112222"), std::string::npos) << text.substr(0, 2000);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
