// The private escapes of the user interface on a PDEV of their own: every code against its sizes and buffers,
// locked and unlocked; the batch lock; settings and printer data checked and kept; the header table checked
// whole; blobs; the job words; overlay queries over N-up sides; annotation texts out and in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_escape.h"
#include "render/pipeline/job_header.h"
#include "tests/render/esc_test_support.h"

namespace { namespace MIREL_UNITY_ID {

using esctest::EscapePdevTest;
using esctest::Bytes;
using drawtest::Lines;

constexpr LONG kSide = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS;

// Every private code with the input and output sizes it takes; 0 where it takes no buffer.
struct CodeSizes {
  ULONG code;
  ULONG in;
  ULONG out;
  bool lockable;   // a locked setter answers 1 without change
  bool refusedLocked;  // a locked blob setter answers -1
};
constexpr CodeSizes kFixedCodes[] = {
    {DRVESC_OVERLAY_QUERY, 0, 44, false, false},
    {DRVESC_GET_SETTINGS, 0, 5848, false, false},
    {DRVESC_SET_SETTINGS, 5848, 0, true, false},
    {DRVESC_GET_ANNOTATION, 0, 768, false, false},
    {DRVESC_SET_ANNOTATION, 768, 0, true, false},
    {DRVESC_QUERY_SIDES, 0, 4, false, false},
    {DRVESC_SET_PRINTER_DATA, 5440, 0, true, false},
    {DRVESC_GET_PRINTER_DATA, 0, 5440, false, false},
    {DRVESC_QUERY_PAGE_NUMBER, 0, 4, false, false},
    {DRVESC_SET_PAGE_MARGINS, 10, 0, false, false},
    {DRVESC_SET_JOB_HEADERS, 16, 0, true, false},
    {DRVESC_GET_APP_ESC_STATE, 0, 12, false, false},
    {DRVESC_SET_APP_ESC_STATE, 12, 0, false, false},
    {DRVESC_QUERY_JOB_STATE, 0, 4, false, false},
    {DRVESC_SET_WARNING_ACCEPTED, 4, 0, false, false},
    {DRVESC_SET_JOB_IDENTITY, 2112, 0, false, false},
    {DRVESC_SET_APP_VALUE, 8, 0, false, false},
    {DRVESC_GET_JOB_ID, 0, 4, false, false},
};

// A valid payload of the code's exact size: what the PDEV holds for the getters, a header table of one slot,
// a settings record and printer data of this driver.
Bytes ValidInput(EscapePdevTest& t, ULONG code, ULONG size)
{
  if (code == DRVESC_SET_SETTINGS) return t.OurSettings();
  if (code == DRVESC_SET_PRINTER_DATA) return t.OurPrinterData();
  if (code == DRVESC_SET_JOB_HEADERS) return esctest::HeaderTable({"@PJL X\n"}, 16, {0});
  return Bytes(size, 0);
}

// Each code: the exact size answers done; one byte less or more, and a missing buffer, answer -1 without a
// change; a locked setter answers 1 and changes nothing.
TEST_F(EscapePdevTest, EveryFixedSizeCodeChecksItsSizesAndBuffers)
{
  // A page open on the side: the overlay query at its end finds it drawn on.
  pdev_->job.state = kSide | JOB_LOGICAL_PAGE_OPEN;
  pdev_->snapshot.nup = 1;
  for (const CodeSizes& c : kFixedCodes) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    const bool input = c.in != 0;
    const ULONG exact = input ? c.in : c.out;
    Bytes valid = ValidInput(*this, c.code, exact);
    // The header table's size is "at least", and a u32 answer fits any larger output.
    const bool atLeast = c.code == DRVESC_SET_JOB_HEADERS || c.code == DRVESC_QUERY_SIDES ||
                         c.code == DRVESC_QUERY_PAGE_NUMBER || c.code == DRVESC_GET_JOB_ID;
    const std::vector<ULONG> wrong = atLeast ? std::vector<ULONG>{exact - 1} : std::vector<ULONG>{exact - 1, exact + 1};
    for (ULONG size : wrong) {
      SCOPED_TRACE(size);
      Bytes buffer = valid;
      buffer.resize(size);
      EXPECT_EQ(input ? In(c.code, buffer) : Out(c.code, buffer), -1);
    }
    EXPECT_EQ(input ? Escape(c.code, exact, nullptr, 0, nullptr) : Escape(c.code, 0, nullptr, exact, nullptr), -1)
        << "null buffer";
    if (c.code == DRVESC_QUERY_JOB_STATE) continue;  // answers by the job's state, below
    Bytes buffer = valid;
    const LONG expected = c.code == DRVESC_GET_ANNOTATION ? -1 : 1;  // -1 until a record arrives
    EXPECT_EQ(input ? In(c.code, buffer) : Out(c.code, buffer), expected);
  }
}

TEST_F(EscapePdevTest, LockableSettersKeepTheirStateWhileLockedAndBlobSettersRefuse)
{
  const Bytes settings = OurSettings();
  const Bytes before(reinterpret_cast<BYTE*>(&pdev_->settings),
                     reinterpret_cast<BYTE*>(&pdev_->settings) + sizeof(SettingsRecord));
  // Outside an open job the batch begin locks.
  ASSERT_EQ(Lock(0), 1);
  ASSERT_NE(pdev_->snapshot.escapeLock & SNAP_LOCK_REFUSING, 0);
  for (const CodeSizes& c : kFixedCodes) {
    if (!c.lockable) continue;
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    Bytes buffer = ValidInput(*this, c.code, c.in);
    EXPECT_EQ(In(c.code, buffer), 1);
  }
  EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(&pdev_->settings),
                  reinterpret_cast<BYTE*>(&pdev_->settings) + sizeof(SettingsRecord)),
            before);
  EXPECT_EQ(pdev_->jobHeaderTable, nullptr);
  EXPECT_EQ(pdev_->annotations, nullptr);
  Bytes name = esctest::Wide(u"locked name");
  EXPECT_EQ(In(DRVESC_SET_DOCUMENT_NAME, name), 1);
  EXPECT_EQ(pdev_->snapshot.documentName[0], 0);
  Bytes fax(1442, 0);
  EXPECT_EQ(In(DRVESC_SET_FAX_LIST, fax), 1);
  for (ULONG code : {DRVESC_SET_TMBINFO, DRVESC_SET_JOB_ID_RECORDS, DRVESC_SET_APP_BLOB, DRVESC_SET_SPINFO,
                     DRVESC_SET_FURTHER_BLOB}) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    Bytes blob = {1, 2, 3};
    EXPECT_EQ(In(code, blob), -1);
  }
  // The batch's end unlocks and records that a batch ended; the settings then change.
  ASSERT_EQ(Lock(1), 1);
  EXPECT_EQ(pdev_->snapshot.escapeLock, SNAP_LOCK_BATCH_ENDED);
  Bytes changed = settings;
  changed[offsetof(DEVMODEW, dmCopies)] = 7;
  EXPECT_EQ(In(DRVESC_SET_SETTINGS, changed), 1);
  EXPECT_EQ(pdev_->settings.devmode.dmPublic.dmCopies, 7);
}

// The batch begin locks when the job is not open or its pages have started; between them it leaves the lock.
TEST_F(EscapePdevTest, BatchBeginLocksOutsideTheWindowBeforeTheFirstPage)
{
  struct Case {
    const char* name;
    LONG state;
    bool locks;
  };
  const Case cases[] = {
      {"no job", 0, true},
      {"job open", JOB_OPEN, false},
      {"pages started", JOB_OPEN | JOB_PAGES_STARTED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->snapshot.escapeLock = 0;
    pdev_->job.state = c.state;
    EXPECT_EQ(Lock(0), 1);
    EXPECT_EQ((pdev_->snapshot.escapeLock & SNAP_LOCK_REFUSING) != 0, c.locks);
    EXPECT_EQ(Lock(7), 1);  // other values change nothing
    EXPECT_EQ((pdev_->snapshot.escapeLock & SNAP_LOCK_REFUSING) != 0, c.locks);
  }
  EXPECT_EQ(Escape(DRVESC_SETTINGS_LOCK, 1, Bytes{0}.data(), 0, nullptr), -1);  // a short input
}

TEST_F(EscapePdevTest, SettingsAndPrinterDataOfAnotherDriverAreRefused)
{
  struct Case {
    const char* name;
    size_t offset;
    BYTE value;
  };
  const Case cases[] = {
      {"public size", offsetof(DEVMODEW, dmSize), 200},
      {"driver extra", offsetof(DEVMODEW, dmDriverExtra), 3},
      {"driver version", kPublicDevmodeSize, 1},
      {"format version", kPublicDevmodeSize + 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes settings = OurSettings();
    settings[c.offset] = c.value;
    settings[offsetof(DEVMODEW, dmCopies)] = 9;
    EXPECT_EQ(In(DRVESC_SET_SETTINGS, settings), -1);
    EXPECT_NE(pdev_->settings.devmode.dmPublic.dmCopies, 9);
  }
  Bytes handover = OurSettings();
  const WORD extra = kHandoverDriverExtra;
  std::memcpy(handover.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, sizeof extra);
  EXPECT_EQ(In(DRVESC_SET_SETTINGS, handover), 1);
  EXPECT_EQ(pdev_->settings.devmode.dmPublic.dmDriverExtra, kPrivateDevmodeSize);

  Bytes foreign(kPrinterDataSize, 0x5A);
  EXPECT_EQ(In(DRVESC_SET_PRINTER_DATA, foreign), -1);
  EXPECT_NE(printerData_[100], 0x5A);
  Bytes ours = OurPrinterData();
  ours[kPrinterDataSize - 1] = 0x42;
  EXPECT_EQ(In(DRVESC_SET_PRINTER_DATA, ours), 1);
  Bytes back(kPrinterDataSize);
  EXPECT_EQ(Out(DRVESC_GET_PRINTER_DATA, back), 1);
  EXPECT_EQ(back, ours);
}

// A header table is taken only whole: sizes in 64 bits against the caps, each slot's length inside its slot and
// each placeholder offset inside the slot's header; a table that passes replaces the one held.
TEST_F(EscapePdevTest, HeaderTablesAreCheckedWholeBeforeTheyReplaceTheOneHeld)
{
  const Bytes good = esctest::HeaderTable({"@PJL A\n", "@PJL SET QTY=1  \n"}, 32, {0, 14});
  struct Case {
    const char* name;
    Bytes table;
  };
  auto patched = [&](size_t at, DWORD value) {
    Bytes b = good;
    std::memcpy(b.data() + at, &value, sizeof value);
    return b;
  };
  const Case cases[] = {
      {"no slots", patched(0, 0)},
      {"count over the cap", patched(0, kJobHeaderMaxSlots + 1)},
      {"count that wraps 32 bits", patched(0, 0x40000000)},
      {"slot below a length", patched(4, 3)},
      {"slot over the cap", patched(4, kJobHeaderMaxSlotSize + 1)},
      {"slot length past its slot", patched(16, 29)},
      {"placeholder past its header", patched(16 + 64 + 4, 17)},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes table = c.table;
    EXPECT_EQ(In(DRVESC_SET_JOB_HEADERS, table), -1);
    EXPECT_EQ(pdev_->jobHeaderTable, nullptr);
  }
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Bytes table(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_EQ(In(DRVESC_SET_JOB_HEADERS, table), -1) << cut;
  }
  Bytes table = good;
  ASSERT_EQ(In(DRVESC_SET_JOB_HEADERS, table), 1);
  ASSERT_NE(pdev_->jobHeaderTable, nullptr);
  JobHeaderTable kept{};
  std::memcpy(&kept, pdev_->jobHeaderTable, sizeof kept);
  EXPECT_EQ(kept.count, 2u);
  EXPECT_EQ(kept.slotSize, 32u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(kept.slots + 32 + 4), 17), "@PJL SET QTY=1  \n");
  EXPECT_EQ(kept.offsets[1], 14u);
  // The slot's bytes go out as the job's header.
  pdev_->snapshot.printerFolded = 0;
  ASSERT_EQ(job_WritePjlBlock(pdev_, 1, 1), 0);
  EXPECT_EQ(std::string(sink_.bytes.begin(), sink_.bytes.end()), "@PJL SET QTY=1  \n");
  EXPECT_EQ(job_WritePjlBlock(pdev_, 1, 2), -1);  // no third copy
}

TEST_F(EscapePdevTest, BlobsAreKeptReadBackAndCapped)
{
  Bytes blob = {9, 8, 7, 6, 5};
  ASSERT_EQ(In(DRVESC_SET_APP_BLOB, blob), 1);
  struct Case {
    const char* name;
    ULONG code;
    WORD ask;
    ULONG outSize;
    LONG result;
  };
  const Case cases[] = {
      {"length", DRVESC_GET_APP_BLOB, 0, 4, 1},
      {"length in 5 bytes", DRVESC_GET_APP_BLOB, 0, 5, -1},
      {"data", DRVESC_GET_APP_BLOB, 1, 5, 1},
      {"data one short", DRVESC_GET_APP_BLOB, 1, 4, -1},
      {"data one over", DRVESC_GET_APP_BLOB, 1, 6, -1},
      {"other ask", DRVESC_GET_APP_BLOB, 2, 5, -1},
      {"no further blob", DRVESC_GET_FURTHER_BLOB, 1, 0, -1},
      {"further length 0", DRVESC_GET_FURTHER_BLOB, 0, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes ask(2);
    std::memcpy(ask.data(), &c.ask, 2);
    Bytes out(c.outSize);
    EXPECT_EQ(Escape(c.code, 2, ask.data(), c.outSize, c.outSize != 0 ? out.data() : nullptr), c.result);
    if (c.result == 1 && c.ask == 1) {
      EXPECT_EQ(out, blob);
    }
    if (c.result == 1 && c.ask == 0) {
      EXPECT_EQ(out[0], c.code == DRVESC_GET_APP_BLOB ? 5 : 0);
    }
  }
  // A blob over the cap is refused and the one held stays.
  EXPECT_EQ(Escape(DRVESC_SET_APP_BLOB, kEscBlobMaxBytes + 1, blob.data(), 0, nullptr), -1);
  EXPECT_EQ(pdev_->applicationBlob.length, 5u);
  Bytes tmb = {1};
  ASSERT_EQ(In(DRVESC_SET_TMBINFO, tmb), 1);
  Bytes none;
  ASSERT_EQ(In(DRVESC_SET_TMBINFO, none), 1);
  EXPECT_EQ(pdev_->tmbInfo.length, 0u);
}

// Words: store request and held page count answer the value before the change; the page margins take the
// hand-over's for its paper; the job-open answer; names and identity texts always end.
TEST_F(EscapePdevTest, WordsAnswerThePreviousValueAndTextsAlwaysEnd)
{
  struct Exchange {
    ULONG code;
    DWORD set;
    DWORD kept;
  };
  for (const Exchange& e : {Exchange{DRVESC_STORE_REQUEST, 3, 0}, Exchange{DRVESC_EXTRA_SHEET, 5, 5}}) {
    SCOPED_TRACE(testing::Message() << std::hex << e.code);
    DWORD value = e.set, out = 77;
    EXPECT_EQ(Escape(e.code, 4, &value, 4, &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(Escape(e.code, 0, nullptr, 4, &out), 1);
    EXPECT_EQ(out, e.kept);
    EXPECT_EQ(Escape(e.code, 0, nullptr, 0, nullptr), 1);
  }
  EXPECT_EQ(pdev_->job.storeRequest, 0u);  // 3 is not 1

  pdev_->handoverMargins = HandoverMargins{9, 5, {11, 12, 13, 14}};
  for (WORD paper : {WORD{5}, WORD{6}}) {
    const PageMarginRecord record{paper, 1, 2, 3, 4};
    ASSERT_EQ(Escape(DRVESC_SET_PAGE_MARGINS, sizeof record, const_cast<PageMarginRecord*>(&record), 0, nullptr),
              1);
    EXPECT_EQ(pdev_->pageMargins.left, paper == 5 ? 11 : 1);
    EXPECT_EQ(pdev_->pageMargins.bottom, paper == 5 ? 14 : 4);
  }

  struct JobCase {
    DWORD ui;
    LONG state;
    DWORD answer;
    LONG result;
  };
  for (const JobCase& c : {JobCase{1, JOB_OPEN, 0, 1}, JobCase{1, 0, 1, 1}, JobCase{0, JOB_OPEN, 1, 1},
                           JobCase{0, 0, 0, -1}}) {
    pdev_->uiPresent = c.ui;
    pdev_->job.state = c.state;
    DWORD out = 9;
    EXPECT_EQ(Escape(DRVESC_QUERY_JOB_STATE, 0, nullptr, 4, &out), c.result);
    EXPECT_EQ(out, c.answer);
  }

  std::u16string longName(300, u'n');
  Bytes name = esctest::Wide(longName);
  name.resize(name.size() - 2);  // no terminator
  ASSERT_EQ(In(DRVESC_SET_DOCUMENT_NAME, name), 1);
  EXPECT_EQ(std::u16string(pdev_->snapshot.documentName), std::u16string(260, u'n'));
  Bytes odd = {'a', 0, 'b'};  // three bytes: one character read
  ASSERT_EQ(In(DRVESC_SET_DOCUMENT_NAME, odd), 1);
  EXPECT_EQ(std::u16string(pdev_->snapshot.documentName), u"a");
  Bytes identity(kJobIdentitySize, 'x');
  ASSERT_EQ(In(DRVESC_SET_JOB_IDENTITY, identity), 1);
  EXPECT_EQ(pdev_->identity.computer[kIdentityNameChars - 1], 0);
  EXPECT_EQ(pdev_->identity.user[kIdentityUserChars - 1], 0);
  EXPECT_EQ(pdev_->identity.printer[kIdentityNameChars - 1], 0);

  // The application-escape state: an override value out of range is refused.
  AppEscapeState state{1, 1, 3, 0};
  EXPECT_EQ(Escape(DRVESC_SET_APP_ESC_STATE, sizeof state, &state, 0, nullptr), -1);
  state.overrideValue = 2;
  EXPECT_EQ(Escape(DRVESC_SET_APP_ESC_STATE, sizeof state, &state, 0, nullptr), 1);
  AppEscapeState back{};
  EXPECT_EQ(Escape(DRVESC_GET_APP_ESC_STATE, 0, nullptr, sizeof back, &back), 1);
  EXPECT_EQ(back.protocolOn, 1u);
  EXPECT_EQ(back.overrideOn, 1u);
  EXPECT_EQ(back.overrideValue, 2);
  // With the colour mode enforced by the administrator the override stays off.
  pdev_->colorModeEnforced = 1;
  EXPECT_EQ(Escape(DRVESC_SET_APP_ESC_STATE, sizeof state, &state, 0, nullptr), 1);
  EXPECT_EQ(pdev_->appEscape.colourOn, 0u);
}

TEST_F(EscapePdevTest, QuerySupportAndTheInvalidPdev)
{
  for (const CodeSizes& c : kFixedCodes) EXPECT_EQ(Query(c.code), 1) << std::hex << c.code;
  for (ULONG code : {0x5003ul, 0x5004ul, 0x5009ul, 0x5020ul, 0x5021ul, 0x5023ul, 0x5024ul, 0x502Dul, 0x502Eul,
                     0x502Ful, 0x5031ul, 0x5032ul, 0x5040ul, 0x5041ul, 0x5042ul, 0x5044ul, 0x5100ul}) {
    EXPECT_EQ(Query(code), 1) << std::hex << code;
  }
  for (ULONG code : {0x5000ul, 0x5011ul, 0x5022ul, 0x5045ul, 0x5101ul, 0ul}) EXPECT_EQ(Query(code), 0);
  EXPECT_EQ(Escape(ESC_QUERYESCSUPPORT, 0, nullptr, 0, nullptr), -1);
  WORD code = 0x5010;
  EXPECT_EQ(Escape(ESC_QUERYESCSUPPORT, 1, &code, 0, nullptr), -1);  // a code needs two bytes
  EXPECT_EQ(static_cast<LONG>(esc_Escape(nullptr, DRVESC_UI_PRESENT, 0, nullptr, 0, nullptr)), -1);
  // A PDEV whose end tag is broken: 0 with ERROR_INVALID_PARAMETER; the query still answers.
  BYTE* end = block_ + kPdevBlockSize - sizeof(DWORD);
  end[0] ^= 0xFF;
  SetLastError(0);
  EXPECT_EQ(Escape(DRVESC_UI_PRESENT, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(pdev_->uiPresent, 0u);
  EXPECT_EQ(Query(DRVESC_UI_PRESENT), 1);
  end[0] ^= 0xFF;
  EXPECT_EQ(Escape(DRVESC_UI_PRESENT, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(pdev_->uiPresent, 1u);
  DWORD fax = 5;
  EXPECT_EQ(Escape(DRVESC_QUERY_FAX_MODEL, 0, nullptr, 3, &fax), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Escape(DRVESC_QUERY_FAX_MODEL, 0, nullptr, 8, &fax), 1);
  EXPECT_EQ(fax, 0u);
  EXPECT_EQ(Escape(0x5011, 0, nullptr, 0, nullptr), 0);
}

// The country class: stored process-wide; a substituted paper is read again for the other region, and a model
// that cannot give its default paper fails the call.
TEST_F(EscapePdevTest, CountryClassReadsTheSubstitutedPaperAgain)
{
  Bytes metric = {2, 0}, letter = {1, 0}, odd = {9};
  EXPECT_EQ(Escape(DRVESC_SET_COUNTRY_CLASS, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(In(DRVESC_SET_COUNTRY_CLASS, letter), 1);  // the paper was not substituted
  pdev_->physicalPaper.substituted = 1;
  pdev_->physicalPaper.width = 123;
  EXPECT_EQ(In(DRVESC_SET_COUNTRY_CLASS, metric), 1);  // the region's own class
  EXPECT_EQ(In(DRVESC_SET_COUNTRY_CLASS, odd), 1);     // ignored
  EXPECT_EQ(In(DRVESC_SET_COUNTRY_CLASS, letter), -1);  // no model to read the default paper from
  EXPECT_EQ(pdev_->physicalPaper.width, 123);
}

// ---- Overlays -------------------------------------------------------------------------------------------

// N-up 4: the stamp on top is due when a side completes, and at the document's end only for an incomplete
// last side; a first-page-only stamp is due on side 1 alone.
TEST_F(EscapePdevTest, OverlayQueryFollowsTheSidesOfAnNupJob)
{
  PrintSettingsSnapshot& snap = pdev_->snapshot;
  snap.nup = 4;
  snap.stampOnTop = 1;
  snap.annotation = 1;
  struct Case {
    const char* name;
    DWORD printed;  // logical pages placed before this one
    DWORD sides;
    DWORD from;     // 0 page end, 1 document end
    DWORD firstOnly;
    DWORD onTop;
    DWORD annotation;
  };
  const Case cases[] = {
      {"page 1 of 4", 0, 0, 0, 0, 0, 0},
      {"page 3 of 4", 2, 0, 0, 0, 0, 0},
      {"page 4 of 4", 3, 0, 0, 0, 1, 1},
      {"page 8 second side", 7, 1, 0, 0, 1, 1},
      {"page 8, first page only", 7, 1, 0, 1, 0, 1},
      {"page 4, first page only", 3, 0, 0, 1, 1, 1},
      {"document ended after 6", 6, 1, 1, 0, 1, 1},
      {"document ended after 8", 8, 2, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->job.state = kSide | JOB_LOGICAL_PAGE_OPEN | JOB_PAGE_DRAWN;
    pdev_->job.printedPages = c.printed;
    pdev_->job.sides = c.sides;
    snap.stampFirstPageOnly = c.firstOnly;
    const OverlayQuery q = QueryOverlay(c.from);
    EXPECT_EQ(q.stampOnTop, c.onTop);
    EXPECT_EQ(q.annotation, c.annotation);
    EXPECT_EQ(q.stampBelow, 0u);
  }
  // Nothing drawn on the page: no stamp on top.
  pdev_->job.state = kSide | JOB_LOGICAL_PAGE_OPEN;
  pdev_->job.printedPages = 3;
  EXPECT_EQ(QueryOverlay(0).stampOnTop, 0u);
  // Before the job's first drawing, at the document's end: all zero. (At a page's end the page is opened first,
  // as its end would open it: an empty page prints, and takes its stamp.)
  pdev_->job.state = JOB_OPEN;
  const OverlayQuery none = QueryOverlay(1);
  const OverlayQuery zero{};
  EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);
  // N-up 0 on a side is refused.
  pdev_->job.state = kSide;
  snap.nup = 0;
  OverlayQuery q{};
  EXPECT_EQ(Escape(DRVESC_OVERLAY_QUERY, 0, nullptr, sizeof q, &q), -1);
}

TEST_F(EscapePdevTest, OverlayQueryPlacesTheStampBelowAndThePositions)
{
  PrintSettingsSnapshot& snap = pdev_->snapshot;
  snap.nup = 1;
  snap.stampBelow = 1;
  pdev_->logicalPaper = PaperGeometry{};
  pdev_->logicalPaper.left = 18432;  // one inch
  pdev_->logicalPaper.top = 9216;
  pdev_->logicalPaper.right = 18432 * 8;
  pdev_->logicalPaper.bottom = 18432 * 10;
  pdev_->physicalPaper = pdev_->logicalPaper;
  pdev_->job.state = kSide | JOB_LOGICAL_PAGE_OPEN | JOB_PAGE_DRAWN;
  OverlayQuery q = QueryOverlay(0);
  EXPECT_EQ(q.stampBelow, 1u);
  EXPECT_FLOAT_EQ(q.logical[0], 600.0f);
  EXPECT_FLOAT_EQ(q.logical[1], 300.0f);
  EXPECT_FLOAT_EQ(q.logical[2], 4800.0f);
  EXPECT_FLOAT_EQ(q.physical[3], 6000.0f);
  // A turned sheet exchanges the physical values.
  pdev_->job.paperRotated = 1;
  q = QueryOverlay(0);
  EXPECT_FLOAT_EQ(q.physical[0], 300.0f);
  EXPECT_FLOAT_EQ(q.physical[1], 600.0f);
  EXPECT_FLOAT_EQ(q.physical[2], 6000.0f);
  EXPECT_FLOAT_EQ(q.physical[3], 4800.0f);
  // First-page-only: below only on the job's first page; at the document's end never.
  snap.stampFirstPageOnly = 1;
  pdev_->job.printedPages = 1;
  EXPECT_EQ(QueryOverlay(0).stampBelow, 0u);
  pdev_->job.printedPages = 0;
  EXPECT_EQ(QueryOverlay(1).stampBelow, 0u);
}

// The brackets need a side in progress; a stamp bracket that cannot begin changes nothing; the output tells
// whether drawing counts as overlay drawing.
TEST_F(EscapePdevTest, BracketsNeedASideAndAFailedBeginChangesNothing)
{
  DWORD on = 1, off = 0, out = 9;
  pdev_->job.state = JOB_OPEN;
  EXPECT_EQ(Escape(DRVESC_STAMP_BRACKET, 4, &on, 4, &out), -1);
  EXPECT_EQ(Escape(DRVESC_ANNOTATION_BRACKET, 4, &on, 4, &out), -1);
  EXPECT_EQ(Escape(DRVESC_STAMP_BRACKET, 0, nullptr, 4, &out), 1);  // the output alone
  EXPECT_EQ(out, 0u);
  pdev_->job.state = kSide | JOB_LOGICAL_PAGE_OPEN;
  Take();
  // No stamp and no annotation in the settings: refused, nothing sent, the bracket stays off.
  EXPECT_EQ(Escape(DRVESC_STAMP_BRACKET, 4, &on, 4, &out), -1);
  EXPECT_EQ(pdev_->job.stampBracket, 0);
  EXPECT_TRUE(Take().empty());
  pdev_->snapshot.annotation = 1;
  Set(1296, 1);  // an annotation item switched on: the bracket counts as overlay drawing
  EXPECT_EQ(Escape(DRVESC_ANNOTATION_BRACKET, 4, &on, 4, &out), 1);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(pdev_->job.annotationBracket, 1);
  EXPECT_EQ(Escape(DRVESC_STAMP_BRACKET, 4, &on, 4, &out), 1);
  EXPECT_EQ(pdev_->job.stampBracket, 1);
  EXPECT_EQ(pdev_->job.annotationBracket, 0);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(Escape(DRVESC_STAMP_BRACKET, 4, &off, 4, &out), 1);
  EXPECT_EQ(pdev_->job.stampBracket, 0);
  EXPECT_EQ(out, 0u);
}

TEST_F(EscapePdevTest, OverlayOriginResetsTheClipAndIgnoresOtherSizes)
{
  pdev_->job.state = kSide | JOB_LOGICAL_PAGE_OPEN;
  LONG origin[2] = {100, 200};
  Take();
  EXPECT_EQ(Escape(DRVESC_OVERLAY_TEXT_POS, 4, origin, 0, nullptr), 1);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Escape(DRVESC_OVERLAY_TEXT_POS, 8, origin, 0, nullptr), 1);
  EXPECT_EQ(Codes(), (Lines{"AR"}));
  pdev_->job.state = 0;
  EXPECT_EQ(Escape(DRVESC_OVERLAY_TEXT_POS, 8, origin, 0, nullptr), -1);
}

// Annotation texts: none held gives -1 with the page number; texts in are kept per item and come back for the
// items switched on; locked keeps them; the stored identity replaces item 2 when the settings ask for it.
TEST_F(EscapePdevTest, AnnotationTextsRoundTripAndTakeTheStoredIdentity)
{
  pdev_->job.sides = 3;
  pdev_->job.physicalPage = 4;
  AnnotationInfo out{};
  std::memset(&out, 0x55, sizeof out);
  EXPECT_EQ(Escape(DRVESC_GET_ANNOTATION, 0, nullptr, sizeof out, &out), -1);
  EXPECT_EQ(out.pageNumber, 3);
  EXPECT_EQ(out.user[0], 0);
  EXPECT_EQ(out.flag, 0u);

  AnnotationInfo in{};
  std::fill(std::begin(in.user), std::end(in.user), u'u');  // unterminated
  std::u16string(u"me").copy(in.identity, 2);
  std::u16string(u"2026-12-15").copy(in.date, 10);
  ASSERT_EQ(Escape(DRVESC_SET_ANNOTATION, sizeof in, &in, 0, nullptr), 1);
  PrintSettingsSnapshot& snap = pdev_->snapshot;
  snap.annotation = 1;
  const SHORT items[6] = {1, 2, 3, -1, 5, 6};
  std::memcpy(snap.annotationItems, items, sizeof items);
  std::u16string(u"doc").copy(snap.documentName, 3);
  ASSERT_EQ(Escape(DRVESC_GET_ANNOTATION, 0, nullptr, sizeof out, &out), 1);
  EXPECT_EQ(out.flag, 1u);
  EXPECT_EQ(out.pageNumber, 4);
  EXPECT_EQ(std::u16string(out.user), std::u16string(kAnnotationUserChars - 1, u'u'));
  EXPECT_EQ(std::u16string(out.identity), u"me");
  EXPECT_EQ(std::u16string(out.document), u"doc");
  EXPECT_EQ(std::u16string(out.date), u"2026-12-15");
  EXPECT_EQ(out.time[0], 0);  // never delivered
  snap.annotationItems[0] = -1;
  ASSERT_EQ(Escape(DRVESC_GET_ANNOTATION, 0, nullptr, sizeof out, &out), 1);
  EXPECT_EQ(out.user[0], 0);

  // Account mode 0 with the user id stored: item 2 comes from the setting, at most 31 characters.
  Set(5163, 0);
  Set(5127, 7);
  SetText(5121, std::u16string(32, u's'));  // the setting's longest text
  std::u16string(u"payload").copy(in.identity, 7);
  ASSERT_EQ(Escape(DRVESC_SET_ANNOTATION, sizeof in, &in, 0, nullptr), 1);
  snap.annotationItems[1] = 2;
  ASSERT_EQ(Escape(DRVESC_GET_ANNOTATION, 0, nullptr, sizeof out, &out), 1);
  EXPECT_EQ(std::u16string(out.identity), std::u16string(31, u's'));

  // Locked: 1 and the texts stay.
  snap.escapeLock = SNAP_LOCK_REFUSING;
  std::u16string(u"zz").copy(in.date, 2);
  EXPECT_EQ(Escape(DRVESC_SET_ANNOTATION, sizeof in, &in, 0, nullptr), 1);
  ASSERT_EQ(Escape(DRVESC_GET_ANNOTATION, 0, nullptr, sizeof out, &out), 1);
  EXPECT_EQ(std::u16string(out.date), u"2026-12-15");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
