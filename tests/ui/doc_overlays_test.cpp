// Page margins and page overlays on printer DCs of the sample model drawn by the recording stand-in driver, whose
// escape answers each test scripts: the margins record at every page start, and the GDI calls of the stamp, the
// annotation and the extra end sheet at the end of a page or of the document, escapes included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "settings/printer_data_store.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "tests/ui/sample_driver.h"
#include "tests/ui/standin_printer.h"
#include "ui/core/doc_overlays.h"
#include "ui/core/doc_start.h"
#include "ui/core/document_events.h"
#include "ui/core/setting_io.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/layer.h"
#include "win/memory.h"
#include "win/spooler.h"
#include "win/system.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SetSetting;

using uitest::kStandinPrinter;
constexpr WORD kIdStampName = 297;
constexpr WORD kIdAnnotateDocument = 1298;
constexpr WORD kCentre = kAlignCentre | kAlignMiddle;
constexpr LONG kResolution = 600;

void Recorder(void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

class DocOverlays : public uitest::StandinPrinterTest {
 protected:
  // A document started with no annotation in the settings, as the renderer holds them.
  void SetUp() override
  {
    StandinPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    for (WORD id = DOC_SETTING_ANNOTATE_USER; id <= DOC_SETTING_ANNOTATE_TIME; ++id) SetSetting(settings_.data(), id, 0);
    Rescript();
    DOCINFOW doc{sizeof(DOCINFOW), u"report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &doc), 0);
  }

  void TearDown() override
  {
    if (dc_ != nullptr) {
      plat_SetDcRecorder(dc_, nullptr, nullptr);
      (void)AbortDoc(dc_);
    }
    StandinPrinterTest::TearDown();
  }

  // The overlay query's answer: the flags and a page area of 100,100-4900,6900 pixels (printable area the same).
  void ScriptQuery(DWORD extraSheet, DWORD stamp, DWORD annotation)
  {
    OverlayQuery q{extraSheet, stamp, annotation, {100, 100, 4900, 6900}, {100, 100, 4900, 6900}};
    script_(DRVESC_OVERLAY_QUERY, 1, &q, sizeof q);
  }

  // A stamp in the renderer's settings: text, colour, frame, position, an italic font turned by 15 degrees.
  void SetStamp(const std::u16string& text, LONG frame, LONG position, LONG tiled)
  {
    ASSERT_TRUE(ui_WriteTextSetting(settings_.data(), kIdStampName, u"test"));
    ASSERT_TRUE(ui_WriteTextSetting(settings_.data(), DOC_SETTING_STAMP_TEXT, text));
    SetSetting(settings_.data(), DOC_SETTING_STAMP_COLOUR, 0x0000FF);
    SetSetting(settings_.data(), DOC_SETTING_STAMP_FRAME, frame);
    SetSetting(settings_.data(), DOC_SETTING_STAMP_POSITION, position);
    SetSetting(settings_.data(), DOC_SETTING_STAMP_TILED, tiled);
    LOGFONTW font{};
    font.lfHeight = 36;
    font.lfEscapement = 150;
    font.lfWeight = 400;
    font.lfItalic = 1;
    std::memcpy(font.lfFaceName, u"Sans", sizeof u"Sans");
    SetFont(DOC_SETTING_STAMP_FONT, font);
  }

  void SetFont(WORD id, const LOGFONTW& font)
  {
    SetSetting(settings_.data(), DOC_SETTING_RESOLUTION, kResolution);
    const LOGFONTW* pointer = &font;
    BYTE slot[kDdmValueSlotBytes] = {};
    std::memcpy(slot, &pointer, sizeof pointer);
    ASSERT_EQ(ddm_SetSettingById(id, settings_.data(), nullptr, DDM_LOGFONT, sizeof font, slot), DDM_OK);
  }

  void SetAnnotationFont()
  {
    LOGFONTW font{};
    font.lfHeight = 10;
    font.lfWeight = 400;
    std::memcpy(font.lfFaceName, u"Sans", sizeof u"Sans");
    SetFont(DOC_SETTING_ANNOTATION_FONT, font);
  }

  // The GDI calls (escapes included) of the page end, or of the end of the document, as the escapes are scripted.
  std::vector<std::string> RecordScripted(bool endOfDocument)
  {
    std::vector<std::string> lines;
    plat_SetDcRecorder(dc_, Recorder, &lines);
    if (endOfDocument) {
      EXPECT_GT(EndDoc(dc_), 0);
    } else {
      EXPECT_GT(EndPage(dc_), 0);
    }
    plat_SetDcRecorder(dc_, nullptr, nullptr);
    return lines;
  }

  static std::vector<std::string> Only(const std::vector<std::string>& lines, const char* prefix)
  {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }
};

// ---- Page margins ----------------------------------------------------------------------------------------------

TEST_F(DocOverlays, EveryPageStartSendsThePaperAndItsMargins)
{
  struct Case {
    const char* name;
    LONG paperSize;  // setting 8; 0: as the defaults have it
    bool custom;
  };
  // The pages are one job: the paper changed between pages is the one the next page start sends.
  const Case cases[] = {{"the default paper (no stored margins)", 0, false},
                        {"Letter on the next page", 1, false},
                        {"A4 on the next page", 9, false},
                        {"a custom size", 256, true}};
  WORD previousId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.paperSize != 0) SetSetting(settings_.data(), DOC_SETTING_PAPER_SIZE, c.paperSize);
    WORD expectedId = DOC_DEFAULT_PAPER_ID;
    if (!c.custom) {
      LONG paper = 0;
      ASSERT_TRUE(ui_ReadSetting(settings_.data(), nullptr, DOC_SETTING_PAPER_SIZE, &paper));
      ASSERT_EQ(cfg_PaperIdFromFormIndex(printer_, settings_.data(), nullptr, static_cast<DWORD>(paper), &expectedId), 1);
      ASSERT_NE(expectedId, DOC_DEFAULT_PAPER_ID);
      ASSERT_NE(expectedId, previousId);
    }
    previousId = expectedId;
    Rescript();
    ASSERT_GT(StartPage(dc_), 0);
    const std::vector<BYTE> sent = Sent(DRVESC_SET_PAGE_MARGINS);
    ASSERT_EQ(sent.size(), sizeof(PageMarginRecord));
    PageMarginRecord record{};
    std::memcpy(&record, sent.data(), sizeof record);
    EXPECT_EQ(record.paperId, expectedId);
    EXPECT_EQ((std::vector<WORD>{record.left, record.right, record.top, record.bottom}),
              (std::vector<WORD>{46, 46, 46, 46}));
    EXPECT_GT(EndPage(dc_), 0);
  }
}

TEST_F(DocOverlays, ARefusedMarginsRecordFailsThePageStart)
{
  script_(DRVESC_SET_PAGE_MARGINS, 0, nullptr, 0);
  EXPECT_EQ(StartPage(dc_), SP_ERROR);
  EXPECT_EQ(doc_SendPageMargins(printer_, nullptr), -1);
}

// ---- Stamp -------------------------------------------------------------------------------------------------

TEST_F(DocOverlays, AFramedItalicStampIsAnEllipseOnTheTextsDiagonal)
{
  SetStamp(u"DRAFT", DOC_FRAME_ELLIPSE, kCentre, 0);
  Rescript();
  ASSERT_GT(StartPage(dc_), 0);
  ScriptQuery(0, 1, 0);
  const std::vector<std::string> lines = RecordScripted(false);
  std::vector<std::string> calls;
  for (const std::string& line : lines) {
    if (line.rfind("SelectObject", 0) != 0) calls.push_back(line);
  }
  ASSERT_GE(calls.size(), 14U);

  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 9), (std::vector<std::string>{
                                                                             "EndPage",
                                                                             "ExtEscape 5001 in 4 out 44",
                                                                             "ExtEscape 5002 in 0 out 5848",
                                                                             "ExtEscape 5003 in 4 out 4",
                                                                             "SaveDC",
                                                                             "SetMapMode 1",
                                                                             "SetTextAlign 0",
                                                                             "SetViewportOrgEx 0 0",
                                                                             "SetBkMode 1",
                                                                         }));
  EXPECT_EQ(calls[9], "SelectClipRgn none");
  EXPECT_EQ(calls[10].rfind("DrawTextW \"DRAFT\" 0 0 0 0 ", 0), 0U) << calls[10];
  EXPECT_EQ(calls[11], "SetROP2 13");
  EXPECT_EQ(calls[12], "SetTextColor 0000FF");
  EXPECT_EQ(calls[13].rfind("TextOutW ", 0), 0U) << calls[13];
  ASSERT_EQ(Only(calls, "Ellipse ").size(), 1U);
  EXPECT_EQ(calls.back(), "ExtEscape 5003 in 4 out 4");
  EXPECT_EQ(calls[calls.size() - 2], "RestoreDC 1");

  // The geometry: 36 points at 600 dpi is a 300-pixel em and a pen of 300 x 0.06 = 18 pixels; the ellipse is a
  // circle whose diameter is the text's diagonal plus twice the pen (less one pen: half inside on each side),
  // centred on the text's centre turned with it.
  const LONG resolution = kResolution;
  HDC measure = CreateDCW(nullptr, kStandinPrinter, nullptr, nullptr);
  ASSERT_NE(measure, nullptr);
  LOGFONTW font{};
  font.lfHeight = -MulDiv(36, resolution, 72);
  font.lfEscapement = 150;
  font.lfWeight = 400;
  font.lfItalic = 1;
  std::memcpy(font.lfFaceName, u"Sans", sizeof u"Sans");
  HFONT created = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(measure, created);
  RECT size{0, 0, 0, 0};
  ASSERT_GT(DrawTextW(measure, u"DRAFT", 5, &size, DT_CALCRECT | DT_NOCLIP), 0);
  SelectObject(measure, old);
  DeleteObject(created);
  DeleteDC(measure);
  const double h = size.bottom;
  const double w = size.right + h * 0.2679492;
  const double pen = MulDiv(36, resolution, 72) * 0.06;
  const double diameter = std::sqrt(w * w + h * h) + 2 * pen;
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(Only(calls, "Ellipse ")[0].c_str(), "Ellipse %d %d %d %d", &left, &top, &right, &bottom), 4);
  EXPECT_NEAR(right - left, diameter - pen, 1.5);
  EXPECT_NEAR(bottom - top, diameter - pen, 1.5);
  // Centred in the page area (100..4900 by 100..6900 is 4800 by 6800, whose centre is 2400, 3400 from the
  // area's origin; the placement keeps the turned frame's centre there).
  EXPECT_NEAR((left + right) / 2.0, 2400, 1.5);
  EXPECT_NEAR((top + bottom) / 2.0, 3400, 1.5);
  // The text starts where the frame's offset, turned by 15 degrees about the frame's centre, puts it.
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(calls[13].c_str(), "TextOutW %d %d", &x, &y), 2);
  const double a = 15 * 3.14159265358979 / 180;
  const double ox = (diameter - w) / 2 - diameter / 2;
  const double oy = (diameter - h) / 2 - diameter / 2;
  EXPECT_NEAR(x, 2400 + ox * std::cos(a) + oy * std::sin(a), 1.5);
  EXPECT_NEAR(y, 3400 - ox * std::sin(a) + oy * std::cos(a), 1.5);
}

// A stamp text that fills its field to the last character has no terminator: the text ends with the field, and
// the bytes of the field after it never reach the page.
TEST_F(DocOverlays, AStampTextFillingItsFieldEndsAtTheFieldsEnd)
{
  SetStamp(u"X", DOC_FRAME_ELLIPSE, kCentre, 0);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  ASSERT_EQ(ddm_GetSettingById(DOC_SETTING_STAMP_TEXT, settings_.data(), nullptr, &type, &size, slot), DDM_OK);
  ASSERT_EQ(type, DDM_WSTR);
  WCHAR* field = nullptr;
  std::memcpy(&field, slot, sizeof field);
  const SettingIndexEntry entry = ddm_IndexOf(DOC_SETTING_STAMP_TEXT);
  ASSERT_GE(entry.row, 0);
  size = g_ddmSettingRanges[entry.row].slots[entry.slot].maxBytes;  // the field's capacity, not the text's size
  const BYTE* end = reinterpret_cast<const BYTE*>(field) + size;
  ASSERT_LT(end + sizeof(WCHAR), settings_.data() + settings_.size()) << "the field is not inside the record";
  const LONG chars = size / static_cast<LONG>(sizeof(WCHAR));
  for (LONG i = 0; i < chars; ++i) field[i] = u'A';
  std::memcpy(const_cast<BYTE*>(end), u"B", sizeof(WCHAR));  // the next field's first character
  Rescript();
  ASSERT_GT(StartPage(dc_), 0);
  ScriptQuery(0, 1, 0);
  const std::vector<std::string> drawn = Only(RecordScripted(false), "DrawTextW");
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].rfind("DrawTextW \"" + std::string(static_cast<size_t>(chars), 'A') + "\" ", 0), 0U) << drawn[0];
}

TEST_F(DocOverlays, ATiledStampSendsItsPositionBeforeEachTile)
{
  SetStamp(u"COPY", DOC_FRAME_BOX, kCentre, 1);
  const std::vector<std::string> lines = [&] {
    Rescript();
    EXPECT_GT(StartPage(dc_), 0);
    ScriptQuery(0, 1, 0);
    return RecordScripted(false);
  }();
  // Before every tile its offset from the first goes to the renderer, then its text and its box.
  std::vector<std::string> tiles;
  for (const std::string& line : lines) {
    if (line.rfind("ExtEscape 5004", 0) == 0 || line.rfind("TextOutW", 0) == 0 || line.rfind("Polygon", 0) == 0) {
      tiles.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    }
  }
  ASSERT_GE(tiles.size(), 6U);
  ASSERT_EQ(tiles.size() % 3, 0U);
  for (size_t i = 0; i < tiles.size(); i += 3) {
    SCOPED_TRACE(i / 3);
    EXPECT_EQ(tiles[i], "ExtEscape 5004");
    EXPECT_EQ(tiles[i + 1].rfind("TextOutW", 0), 0U);
    EXPECT_EQ(tiles[i + 2], "Polygon 4");
  }
  // Tiled over the printable area, each tile sends the first tile's point (turned about its corner by 15
  // degrees the box starts below the area's top by sin 15 x its width) and is drawn relative to it, each in
  // its own cell.
  const std::vector<BYTE> last = Sent(DRVESC_OVERLAY_TEXT_POS);
  ASSERT_EQ(last.size(), 8U);
  LONG offset[2] = {};
  std::memcpy(offset, last.data(), sizeof offset);
  EXPECT_EQ(offset[0], 0);
  EXPECT_GT(offset[1], 0);
  const std::vector<std::string> texts = Only(lines, "TextOutW ");
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
}

// ---- Annotation ----------------------------------------------------------------------------------------------

TEST_F(DocOverlays, ItemsAtOnePositionPrintOnceJoined)
{
  SetAnnotationFont();
  AnnotationInfo info{};
  info.flag = 1;
  // User, user and computer (empty) and document at position 5, the time at 6.
  const SHORT items[6] = {5, 5, 5, -1, -1, 6};
  std::memcpy(info.items, items, sizeof items);
  std::memcpy(info.user, u"alice", sizeof u"alice");
  std::memcpy(info.document, u"report", sizeof u"report");
  std::memcpy(info.time, u"09:30", sizeof u"09:30");
  Rescript();
  ASSERT_GT(StartPage(dc_), 0);
  script_(DRVESC_GET_ANNOTATION, 1, &info, sizeof info);
  ScriptQuery(0, 0, 1);
  const std::vector<std::string> lines = RecordScripted(false);
  std::vector<std::string> texts;
  for (const std::string& line : Only(lines, "TextOutW ")) texts.push_back(line.substr(line.find('"')));
  EXPECT_EQ(texts, (std::vector<std::string>{"\"alice : report\"", "\"09:30\""}));
  const std::vector<std::string> brackets = Only(lines, "ExtEscape 5008");
  EXPECT_EQ(brackets.size(), 2U);
  EXPECT_EQ(Sent(DRVESC_ANNOTATION_BRACKET), (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(DocOverlays, WithoutAnyAnnotationTheSpoolersJobFillsIt)
{
  // The renderer holds no annotation and the start of the document filled none: the user, the document and the
  // submission time come from the spooler's job of the renderer.
  SetAnnotationFont();
  SetSetting(settings_.data(), DOC_SETTING_ANNOTATE_USER, 1);
  SetSetting(settings_.data(), kIdAnnotateDocument, 1);
  SetSetting(settings_.data(), DOC_SETTING_ANNOTATE_TIME, 1);
  SetSetting(settings_.data(), DOC_SETTING_ANNOTATION_POSITION, 1);
  SetSetting(settings_.data(), DOC_SETTING_ANNOTATION_POSITION + 2, 1);
  SetSetting(settings_.data(), DOC_SETTING_ANNOTATION_POSITION + 5, 3);
  std::string log = log_();
  Rescript();
  const size_t at = log.find("DrvStartDoc job ");
  ASSERT_NE(at, std::string::npos);
  const DWORD job = static_cast<DWORD>(std::stoul(log.substr(at + 16)));
  ASSERT_NE(job, 0U);
  ASSERT_GT(StartPage(dc_), 0);
  script_(DRVESC_GET_ANNOTATION, 0, nullptr, 0);
  script_(DRVESC_GET_JOB_ID, 1, &job, sizeof job);
  ScriptQuery(0, 0, 1);
  const std::vector<std::string> lines = RecordScripted(false);
  std::vector<std::string> texts;
  for (const std::string& line : Only(lines, "TextOutW ")) texts.push_back(line.substr(line.find('"')));
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_EQ(texts[0], "\"alice : report\"");
  // The time of the job's submission, hours and minutes.
  EXPECT_EQ(texts[1].size(), 7U) << texts[1];
  EXPECT_EQ(texts[1][3], ':');

  // Job id 0 from the renderer: no job to read.
  BYTE* found = doc_GetSpoolJobInfo(printer_, dc_, 1);
  EXPECT_NE(found, nullptr);
  if (found != nullptr) GlobalFree(found);
  const DWORD none = 0;
  script_(DRVESC_GET_JOB_ID, 1, &none, sizeof none);
  EXPECT_EQ(doc_GetSpoolJobInfo(printer_, dc_, 1), nullptr);
}

// ---- Extra end sheet -----------------------------------------------------------------------------------------

TEST_F(DocOverlays, AnExtraEndSheetIsAPageOfItsOwnBetweenItsEscapes)
{
  SetStamp(u"END", DOC_FRAME_NONE, kCentre, 0);
  Rescript();
  ASSERT_GT(StartPage(dc_), 0);
  ASSERT_GT(EndPage(dc_), 0);
  ScriptQuery(1, 0, 0);
  clearLog_();
  const std::vector<std::string> lines = RecordScripted(true);
  std::vector<std::string> frame;
  for (const std::string& line : lines) {
    if (line == "StartPage" || line == "EndPage" || line.rfind("ExtEscape", 0) == 0 || line.rfind("TextOutW", 0) == 0) {
      frame.push_back(line.rfind("TextOutW", 0) == 0 ? "TextOutW" : line);
    }
  }
  EXPECT_EQ(frame, (std::vector<std::string>{
                       "ExtEscape 5001 in 4 out 44",    // the overlay query at the end of the document
                       "ExtEscape 5002 in 0 out 5848",  // the settings
                       "StartPage",
                       "ExtEscape 5002 in 0 out 5848",  // the extra sheet's own page start: its margins
                       "ExtEscape 5010 in 10 out 0",
                       "ExtEscape 5044 in 4 out 0",     // the extra sheet begins
                       "ExtEscape 5003 in 4 out 4",
                       "TextOutW",
                       "ExtEscape 5003 in 4 out 4",
                       "EndPage",
                       "ExtEscape 5001 in 4 out 44",    // its own page end asks again (nothing due on a page)
                       "ExtEscape 5002 in 0 out 5848",
                       "ExtEscape 5003 in 4 out 4",
                       "TextOutW",
                       "ExtEscape 5003 in 4 out 4",
                       "ExtEscape 5044 in 4 out 0",     // and ends
                   }));
  EXPECT_EQ(Sent(DRVESC_EXTRA_SHEET), (std::vector<BYTE>{0, 0, 0, 0}));
  // The driver saw a page of its own.
  const std::string log = log_();
  EXPECT_NE(log.find("DrvStartPage"), std::string::npos);
  EXPECT_NE(log.find("DrvSendPage"), std::string::npos);
  EXPECT_LT(log.find("DrvSendPage"), log.find("DrvEndDoc"));
}

TEST_F(DocOverlays, NothingDueOrNoAnswerDrawsNothing)
{
  SetStamp(u"DRAFT", DOC_FRAME_BOX, kCentre, 0);
  struct Case {
    const char* name;
    LONG answer;  // of the overlay query
    DWORD stamp;
  };
  const Case cases[] = {{"nothing due", 1, 0}, {"the query refused", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rescript();
    ASSERT_GT(StartPage(dc_), 0);
    OverlayQuery q{0, c.stamp, 0, {100, 100, 4900, 6900}, {100, 100, 4900, 6900}};
    script_(DRVESC_OVERLAY_QUERY, c.answer, &q, sizeof q);
    const std::vector<std::string> lines = RecordScripted(false);
    EXPECT_EQ(lines, (std::vector<std::string>{"EndPage", "ExtEscape 5001 in 4 out 44"}));
  }
  EXPECT_EQ(doc_DrawPageOverlays(printer_, nullptr, 0), -1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
