// Printer DCs through the recording stand-in driver and a stand-in configuration module: the order of the
// document events and the Drv calls for DCs, documents, pages, resets, aborts and escapes, and the answers of
// the configuration module at CREATEDCPRE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_printer.h"
#include "win/error.h"
#include "win/gdi_print.h"
#include "win/spooler.h"

// The engine tests load and unload stand-in modules many times over; the leak checker's tracer has been seen
// to crash at exit after the tests passed, so this program runs without the exit-time leak check.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace { namespace MIREL_UNITY_ID {

// One script of GDI calls and the log it must leave. DocumentsInOrder empties the log after it
// creates the DC and compares before it deletes it, so expected holds neither creation nor
// teardown lines. run is a plain function pointer, so a script cannot capture anything and builds
// its own DOCINFOW and DEVMODE.
struct DocumentCase {
  const char* name;
  void (*run)(HDC dc);
  std::vector<std::string> expected;
};

// Names neither an output file nor a data type. The name is a string literal, so the returned
// struct stays valid after the call.
DOCINFOW Doc()
{
  return DOCINFOW{sizeof(DOCINFOW), u"doc", nullptr, nullptr, 0};
}

class PrinterDcTest : public GdiTestPrinter {};

// The log is compared once the DC is gone, so it covers the whole life: the CREATEDCPRE event
// comes before the driver is enabled, and DELETEDC comes before the surface, the PDEV and the
// driver are disabled in the reverse of the order they were enabled. The event lines show dc 0
// until the DC exists and dc 1 afterwards.
TEST_F(PrinterDcTest, CreateAndDeleteFollowTheEventAndDriverOrder)
{
  HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 100);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), static_cast<int>(DT_RASPRINTER));
  EXPECT_EQ(GetObjectType(dc), OBJ_DC);
  EXPECT_TRUE(DeleteDC(dc));
  // The handle is asked about again after the delete: 0 means it no longer names any object.
  EXPECT_EQ(GetObjectType(dc), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "event CREATEDCPRE dc 0 in 32",
                         "DrvEnableDriver",
                         "DrvEnablePDEV",
                         " devmode paper 9",  // the printer's stored DEVMODE
                         "DrvCompletePDEV",
                         "DrvEnableSurface",
                         "event CREATEDCPOST dc 1 in 8",
                         "event DELETEDC dc 1 in 0",
                         "DrvDisableSurface",
                         "DrvDisablePDEV",
                         "DrvDisableDriver",
                     }));
}

// Three different papers tell which DEVMODE reached DrvEnablePDEV: 9 is the printer's stored one,
// 5 the caller's and 11 the one the configuration module hands out. With DOCUMENTEVENT_SUCCESS and
// a handed DEVMODE the log must show 11 although the caller passed 5.
TEST_F(PrinterDcTest, CreateDcPreAnswers)
{
  struct Case {
    const char* name;
    int answer;
    bool handOut;
    bool created;
    int paper;  // the paper the driver was enabled with; 0 when it was not
  };
  const Case cases[] = {
      {"failure fails the DC", DOCUMENTEVENT_FAILURE, false, false, 0},
      {"not handled keeps the caller's DEVMODE", DOCUMENTEVENT_UNSUPPORTED, false, true, 5},
      {"a new DEVMODE replaces the caller's", DOCUMENTEVENT_SUCCESS, true, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the DC is created and in the same scope, so the pointer given to Answer
    // still points to a live DEVMODE while CreateDCW runs.
    DevmodeBlob handed = MakeDevmode(11);
    Answer(DOCUMENTEVENT_CREATEDCPRE, c.answer, c.handOut ? &handed.dm : nullptr);
    DevmodeBlob caller = MakeDevmode(5);
    // Drops what the case before has logged; otherwise its " devmode paper" line could satisfy the
    // search below.
    TakeLog();
    HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, &caller.dm);
    EXPECT_EQ(dc != nullptr, c.created);
    const std::string log = TakeLog();
    if (c.paper != 0) {
      EXPECT_NE(log.find(" devmode paper " + std::to_string(c.paper)), std::string::npos) << log;
    } else {
      // A failure at CREATEDCPRE ends the creation before the driver is asked for a PDEV.
      EXPECT_EQ(log.find("DrvEnablePDEV"), std::string::npos) << log;
    }
    if (dc != nullptr) {
      EXPECT_TRUE(DeleteDC(dc));
    }
  }
}

// Each case runs on a DC of its own, so a document left aborted or a DEVMODE changed by a reset
// does not reach the next case. The whole list is compared, which also catches calls that should
// not have been made.
TEST_F(PrinterDcTest, DocumentsInOrder)
{
  const DocumentCase cases[] = {
      {"two pages",
       [](HDC dc) {
         DOCINFOW doc = Doc();
         EXPECT_GT(StartDocW(dc, &doc), 0);
         for (int page = 0; page < 2; ++page) {
           EXPECT_GT(StartPage(dc), 0);
           EXPECT_GT(EndPage(dc), 0);
         }
         EXPECT_GT(EndDoc(dc), 0);
       },
       {"event STARTDOC dc 1 in 8", " docinfo named", "DrvStartDoc job", "event STARTDOCPOST dc 1 in 4",
        "event STARTPAGE dc 1 in 0", "DrvStartPage", "event ENDPAGE dc 1 in 0", "DrvSendPage",
        "event STARTPAGE dc 1 in 0", "DrvStartPage", "event ENDPAGE dc 1 in 0", "DrvSendPage",
        "event ENDDOC dc 1 in 0", "DrvEndDoc 0", "event ENDDOCPOST dc 1 in 0"}},
      {"abort in a page",
       [](HDC dc) {
         DOCINFOW doc = Doc();
         EXPECT_GT(StartDocW(dc, &doc), 0);
         EXPECT_GT(StartPage(dc), 0);
         EXPECT_GT(AbortDoc(dc), 0);
         // The abort has already ended the page, so this EndPage fails without a trace: the
         // expected list has no ENDPAGE event and no DrvSendPage. It also ends in DrvEndDoc 1,
         // where a document ended by EndDoc gives DrvEndDoc 0.
         EXPECT_EQ(EndPage(dc), SP_ERROR);
       },
       {"event STARTDOC dc 1 in 8", " docinfo named", "DrvStartDoc job", "event STARTDOCPOST dc 1 in 4",
        "event STARTPAGE dc 1 in 0", "DrvStartPage", "event ABORTDOC dc 1 in 0", "DrvEndDoc 1"}},
      {"reset between pages",
       [](HDC dc) {
         DOCINFOW doc = Doc();
         EXPECT_GT(StartDocW(dc, &doc), 0);
         EXPECT_GT(StartPage(dc), 0);
         DevmodeBlob next = MakeDevmode(8);
         // The refused reset leaves no line in the expected list: no RESETDCPRE stands between
         // DrvStartPage and the ENDPAGE event.
         EXPECT_EQ(ResetDCW(dc, &next.dm), nullptr);  // not inside a page
         EXPECT_GT(EndPage(dc), 0);
         // A reset that works returns the same handle. The log shows the order it keeps: a PDEV
         // with paper 8 is enabled and given its surface, DrvResetPDEV follows, and only then are
         // a surface and a PDEV disabled. DrvStartDoc comes a second time within the one document,
         // without another STARTDOC event.
         EXPECT_EQ(ResetDCW(dc, &next.dm), dc);
         EXPECT_GT(StartPage(dc), 0);
         EXPECT_GT(EndPage(dc), 0);
         EXPECT_GT(EndDoc(dc), 0);
       },
       {"event STARTDOC dc 1 in 8", " docinfo named", "DrvStartDoc job", "event STARTDOCPOST dc 1 in 4",
        "event STARTPAGE dc 1 in 0", "DrvStartPage", "event ENDPAGE dc 1 in 0", "DrvSendPage",
        "event RESETDCPRE dc 1 in 8", "DrvEnablePDEV", " devmode paper 8", "DrvCompletePDEV", "DrvEnableSurface",
        "DrvResetPDEV", "DrvDisableSurface", "DrvDisablePDEV", "DrvStartDoc job", "event RESETDCPOST dc 1 in 8",
        "event STARTPAGE dc 1 in 0", "DrvStartPage", "event ENDPAGE dc 1 in 0", "DrvSendPage",
        "event ENDDOC dc 1 in 0", "DrvEndDoc 0", "event ENDDOCPOST dc 1 in 0"}},
      {"escapes reach the driver",
       [](HDC dc) {
         const DWORD asked = 0x1234;
         // QUERYESCSUPPORT is escape 8 and its input is the number asked about, four bytes, hence
         // "DrvEscape 8 in 4 out 0". The driver's answer of 1 comes back as the return value.
         EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 1);
         char out[4] = {};
         EXPECT_EQ(ExtEscape(dc, 0x3000, 2, "ab", sizeof out, out), 1);
         // Escape without buffers takes the same way as ExtEscape: an ESCAPE event, then DrvEscape
         // with both sizes 0.
         EXPECT_EQ(Escape(dc, 0x3001, 0, nullptr, nullptr), 1);
       },
       {"event ESCAPE dc 1 in 16", "DrvEscape 8 in 4 out 0", "event ESCAPE dc 1 in 16", "DrvEscape 3000 in 2 out 4",
        "event ESCAPE dc 1 in 16", "DrvEscape 3001 in 0 out 0"}},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    TakeLog();
    c.run(dc);
    EXPECT_EQ(Calls(), c.expected);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// A refused STARTDOC event leaves no document, so StartDocW returns no job number and DrvStartDoc
// is not called. A refused STARTPAGE event costs only that page: the document stays open and
// EndDoc still succeeds.
TEST_F(PrinterDcTest, EventFailuresFailOnlyTheirCall)
{
  struct Case {
    const char* name;
    int event;
    bool docStarts;
    bool pageStarts;
  };
  const Case cases[] = {
      {"STARTDOC -1 fails StartDoc before the spooler", DOCUMENTEVENT_STARTDOC, false, false},
      {"STARTPAGE -1 fails StartPage only", DOCUMENTEVENT_STARTPAGE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.event, DOCUMENTEVENT_FAILURE, nullptr);
    HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc = Doc();
    TakeLog();
    const int job = StartDocW(dc, &doc);
    EXPECT_EQ(job > 0, c.docStarts);
    if (job > 0) {
      EXPECT_EQ(StartPage(dc) > 0, c.pageStarts);
      EXPECT_GT(EndDoc(dc), 0);
    }
    const std::string log = TakeLog();
    EXPECT_EQ(log.find("DrvStartDoc") != std::string::npos, c.docStarts) << log;
    // Holds in both cases: the first has no document to start a page in, and the second is stopped
    // at the event before the driver's call.
    EXPECT_EQ(log.find("DrvStartPage"), std::string::npos) << log;
    EXPECT_TRUE(DeleteDC(dc));
    // Takes the failing answer back, so the next case meets only its own.
    Answer(c.event, DOCUMENTEVENT_UNSUPPORTED, nullptr);
  }
}

// The driver's end of the document decides the job: a whole end marks it printed; an end the driver fails (its
// last write taken only in part, though the spooler answered success) fails EndDoc and drops the job and its
// file, never marked printed.
TEST_F(PrinterDcTest, AnEndTheDriverFailsDropsTheJob)
{
  struct Case {
    const char* name;
    bool shortWrite;
  };
  const Case cases[] = {{"whole end", false}, {"end written short", true}};
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  // OpenPrinterW takes a non-const string, hence the cast. This handle serves GetJobW below and is
  // independent of the DCs made in the loop.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer, &access));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc = Doc();
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    char path[4096] = {};
    // The path is fetched while the job is there, because the check for a removed file needs it
    // after the job has been dropped.
    ASSERT_TRUE(plat_GetJobFilePath(static_cast<DWORD>(job), path, sizeof path));
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    // Set after the page has ended and just before EndDoc, so the page's writes go through whole
    // and the short write hits the end of the document.
    if (c.shortWrite) plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_SHORT, 0, 1);
    EXPECT_EQ(EndDoc(dc) > 0, !c.shortWrite);
    // The first GetJobW call has no buffer and only asks for the size. needed stays 0 when the job
    // is gone, and the second call is then skipped.
    DWORD needed = 0;
    (void)GetJobW(printer, static_cast<DWORD>(job), 1, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    const bool present = needed != 0 && GetJobW(printer, static_cast<DWORD>(job), 1, info.data(), needed, &needed);
    EXPECT_EQ(present, !c.shortWrite) << "the job is dropped";
    if (present) {
      // Copied out of the byte buffer into a real JOB_INFO_1W, so the field is not read through a
      // cast pointer.
      JOB_INFO_1W record{};
      std::memcpy(&record, info.data(), sizeof record);
      EXPECT_EQ(record.Status, static_cast<DWORD>(JOB_STATUS_PRINTED));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_TRUE(DeleteDC(dc));
  }
  // The fault setting belongs to the spooler and not to a DC, so it would outlast the loop and
  // could reach later tests.
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
  ClosePrinter(printer);
}

// An information context answers the same device questions as a printer DC, but StartDocW refuses
// it with ERROR_INVALID_HANDLE. A printer name that does not exist gives no DC at all.
TEST_F(PrinterDcTest, InformationContextTakesNoDocument)
{
  HDC ic = CreateICW(nullptr, kPrinterName, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 200);
  DOCINFOW doc = Doc();
  EXPECT_EQ(StartDocW(ic, &doc), SP_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(DeleteDC(ic));
  EXPECT_EQ(CreateDCW(nullptr, u"no such printer", nullptr, nullptr), nullptr);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
