// The fax cover-sheet layout: the layout tables, the text of each row, line splitting in the ANSI code page and
// the placement of every line.
#include "joboutput/fax_cover_layout.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/text_format.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/text.h"

namespace {

// A layout row. A row with source kEndSource ends a table.
struct CoverRow {
  // RowText reads this together with the row's group, so one value can stand for different fields;
  // only kSrcLabel means the same in each group.
  WORD source;
  // Rows of kSrcNumberLabel use it too; unlike plain labels, they disappear together with the
  // number.
  WORD stringId;      // for source 1
  WORD fontKind;
  // When set, x is the right edge of the text, and PlaceRow works out the left edge from the
  // length in bytes.
  WORD rightAligned;
  WORD baselineMode;  // 2: moved up by 0.86 of the font height (no row uses it)
  WORD fontSize;      // 0.1 pt
  WORD x;             // 0.1 mm
  WORD y;
  // Text is split at this width only in rows of two or more lines. In a one-line row it cuts
  // nothing, but for kSrcNumber it still decides between the narrow and the wide size rules.
  WORD lineWidth;     // bytes; 0 = one line of any length
  WORD maxLines;
  WORD lineStep;      // added to y per line
};

// The layout loop stops at nothing else, so a table without kEnd as its last row would be read
// past its end.
constexpr WORD kEndSource = 12;
constexpr WORD kBaselineRaised = 2;

// Sets fontKind to 1 and baselineMode to 0 for the rows built with it.
constexpr CoverRow Row(WORD source, WORD stringId, bool right, WORD size, WORD x, WORD y, WORD width, WORD lines,
                       WORD step) {
  return CoverRow{source, stringId, 1, static_cast<WORD>(right ? 1 : 0), 0, size, x, y, width, lines, step};
}
constexpr CoverRow kEnd = {kEndSource, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Sources.
constexpr WORD kSrcTitle = 0;
constexpr WORD kSrcLabel = 1;
constexpr WORD kSrcName = 2;          // group 2; sender A in group 3
constexpr WORD kSrcHonorificA = 3;
constexpr WORD kSrcCompany = 4;       // group 2; sender B in group 3
constexpr WORD kSrcHonorificB = 5;
constexpr WORD kSrcSenderC = 6;
constexpr WORD kSrcNumberLabel = 7;
constexpr WORD kSrcNumber = 8;        // group 2; sender D in group 3
constexpr WORD kSrcSenderE = 9;
constexpr WORD kSrcSubject = 10;
constexpr WORD kSrcComment = 11;

// Group 1, the title: the same in both layouts.
static constexpr CoverRow kTitle0[] = {
    Row(kSrcLabel, 1774, true, 100, 1750, 518, 0, 1, 0),
    Row(kSrcTitle, 0, true, 100, 1397, 518, 0, 1, 0),
    kEnd,
};
static constexpr CoverRow kTitle1[] = {
    Row(kSrcLabel, 1775, true, 100, 1750, 518, 0, 1, 0),
    Row(kSrcTitle, 0, true, 100, 1715, 518, 0, 1, 0),
    kEnd,
};

// Group 2, the recipient.
static constexpr CoverRow kRecipientNarrow0[] = {
    Row(kSrcLabel, 1776, false, 110, 350, 680, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 680, 669, 40, 1, 0),
    Row(kSrcHonorificA, 0, true, 120, 1750, 676, 0, 1, 0),
    Row(kSrcCompany, 0, false, 90, 680, 762, 40, 2, 40),
    Row(kSrcHonorificB, 0, true, 90, 1750, 762, 0, 1, 0),
    Row(kSrcNumberLabel, 1778, false, 90, 350, 870, 0, 1, 0),
    Row(kSrcNumber, 0, false, 120, 680, 864, 100, 1, 0),
    kEnd,
};
// There are no honorific rows here, so kindA and kindB have no effect when the selector is not 0.
static constexpr CoverRow kRecipientNarrow1[] = {
    Row(kSrcLabel, 1777, false, 110, 350, 680, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 680, 669, 40, 1, 0),
    Row(kSrcCompany, 0, false, 90, 680, 762, 40, 2, 40),
    Row(kSrcNumberLabel, 1779, false, 90, 350, 870, 0, 1, 0),
    Row(kSrcNumber, 0, false, 120, 680, 864, 100, 1, 0),
    kEnd,
};
// The wide tables keep the narrow ones' y values and move the text 15 mm outwards: left edges go
// from 350 and 680 to 200 and 530, right edges from 1750 to 1900. The number's width of 128
// instead of 100 also switches PlaceRow to its wide rules.
static constexpr CoverRow kRecipientWide0[] = {
    Row(kSrcLabel, 1776, false, 110, 200, 680, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 530, 669, 40, 1, 0),
    Row(kSrcHonorificA, 0, true, 120, 1900, 676, 0, 1, 0),
    Row(kSrcCompany, 0, false, 90, 530, 762, 40, 2, 40),
    Row(kSrcHonorificB, 0, true, 90, 1900, 762, 0, 1, 0),
    Row(kSrcNumberLabel, 1778, false, 90, 200, 870, 0, 1, 0),
    Row(kSrcNumber, 0, false, 120, 530, 864, 128, 1, 0),
    kEnd,
};
static constexpr CoverRow kRecipientWide1[] = {
    Row(kSrcLabel, 1777, false, 110, 200, 680, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 530, 669, 40, 1, 0),
    Row(kSrcCompany, 0, false, 90, 530, 762, 40, 2, 40),
    Row(kSrcNumberLabel, 1779, false, 90, 200, 870, 0, 1, 0),
    Row(kSrcNumber, 0, false, 120, 530, 864, 128, 1, 0),
    kEnd,
};

// Group 3, the sender.
static constexpr CoverRow kSenderNarrow0[] = {
    Row(kSrcLabel, 1780, false, 110, 350, 1021, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 680, 1010, 40, 1, 0),
    Row(kSrcCompany, 0, false, 90, 680, 1101, 40, 5, 40),
    Row(kSrcLabel, 1782, false, 90, 350, 1335, 0, 1, 0),
    Row(kSrcSenderC, 0, false, 140, 680, 1323, 30, 1, 0),
    Row(kSrcLabel, 1784, false, 90, 350, 1418, 0, 1, 0),
    Row(kSrcNumber, 0, false, 140, 680, 1406, 30, 1, 0),
    kEnd,
};
// The five lines of kSrcCompany start at 1101 and the last stands at 1101 + 4 x 40 = 1261, above
// the next row at 1323. A change of step or line count has to keep that gap.
static constexpr CoverRow kSenderNarrow1[] = {
    Row(kSrcLabel, 1781, false, 110, 350, 1021, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 680, 1010, 40, 1, 0),
    Row(kSrcCompany, 0, false, 90, 680, 1101, 40, 5, 40),
    Row(kSrcLabel, 1783, false, 90, 350, 1335, 0, 1, 0),
    Row(kSrcSenderC, 0, false, 140, 680, 1323, 30, 1, 0),
    Row(kSrcLabel, 1785, false, 90, 350, 1418, 0, 1, 0),
    Row(kSrcNumber, 0, false, 140, 680, 1406, 30, 1, 0),
    kEnd,
};
// Only the wide sender tables have a kSrcSenderE row, so senderE is not printed in the narrow
// layout.
static constexpr CoverRow kSenderWide0[] = {
    Row(kSrcLabel, 1780, false, 110, 200, 1021, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 530, 1010, 40, 1, 0),
    Row(kSrcCompany, 0, false, 90, 530, 1101, 40, 5, 40),
    Row(kSrcLabel, 1782, false, 90, 200, 1335, 0, 1, 0),
    Row(kSrcSenderC, 0, false, 140, 530, 1323, 30, 1, 0),
    Row(kSrcLabel, 1784, false, 90, 200, 1418, 0, 1, 0),
    Row(kSrcNumber, 0, false, 140, 530, 1406, 30, 1, 0),
    Row(kSrcLabel, 1816, false, 90, 200, 1501, 0, 1, 0),
    Row(kSrcSenderE, 0, false, 120, 530, 1495, 128, 1, 0),
    kEnd,
};
static constexpr CoverRow kSenderWide1[] = {
    Row(kSrcLabel, 1781, false, 110, 200, 1021, 0, 1, 0),
    Row(kSrcName, 0, false, 145, 530, 1010, 40, 1, 0),
    Row(kSrcCompany, 0, false, 90, 530, 1101, 40, 5, 40),
    Row(kSrcLabel, 1783, false, 90, 200, 1335, 0, 1, 0),
    Row(kSrcSenderC, 0, false, 140, 530, 1323, 30, 1, 0),
    Row(kSrcLabel, 1785, false, 90, 200, 1418, 0, 1, 0),
    Row(kSrcNumber, 0, false, 140, 530, 1406, 30, 1, 0),
    Row(kSrcLabel, 1817, false, 90, 200, 1501, 0, 1, 0),
    Row(kSrcSenderE, 0, false, 120, 530, 1495, 128, 1, 0),
    kEnd,
};

// Group 4, subject and comment.
static constexpr CoverRow kSubjectNarrow0[] = {
    Row(kSrcLabel, 1786, false, 100, 350, 1650, 0, 1, 0),
    Row(kSrcSubject, 0, false, 130, 680, 1640, 40, 1, 0),
    Row(kSrcLabel, 1788, false, 90, 350, 1744, 0, 1, 0),
    Row(kSrcComment, 0, false, 110, 680, 1744, 40, 16, 49),
    kEnd,
};
// The 16 comment lines run from 1744 to 1744 + 15 x 49 = 2479, that is 247.9 mm down the page.
static constexpr CoverRow kSubjectNarrow1[] = {
    Row(kSrcLabel, 1787, false, 100, 350, 1650, 0, 1, 0),
    Row(kSrcSubject, 0, false, 130, 680, 1640, 40, 1, 0),
    Row(kSrcLabel, 1789, false, 90, 350, 1744, 0, 1, 0),
    Row(kSrcComment, 0, false, 110, 680, 1744, 40, 16, 49),
    kEnd,
};
static constexpr CoverRow kSubjectWide0[] = {
    Row(kSrcLabel, 1786, false, 100, 200, 1650, 0, 1, 0),
    Row(kSrcSubject, 0, false, 130, 530, 1640, 40, 1, 0),
    Row(kSrcLabel, 1788, false, 90, 200, 1744, 0, 1, 0),
    Row(kSrcComment, 0, false, 110, 530, 1744, 40, 16, 49),
    kEnd,
};
static constexpr CoverRow kSubjectWide1[] = {
    Row(kSrcLabel, 1787, false, 100, 200, 1650, 0, 1, 0),
    Row(kSrcSubject, 0, false, 130, 530, 1640, 40, 1, 0),
    Row(kSrcLabel, 1789, false, 90, 200, 1744, 0, 1, 0),
    Row(kSrcComment, 0, false, 110, 530, 1744, 40, 16, 49),
    kEnd,
};

// [group][wide][selector not 0]
static constexpr const CoverRow* kTables[4][2][2] = {
    {{kTitle0, kTitle1}, {kTitle0, kTitle1}},
    {{kRecipientNarrow0, kRecipientNarrow1}, {kRecipientWide0, kRecipientWide1}},
    {{kSenderNarrow0, kSenderNarrow1}, {kSenderWide0, kSenderWide1}},
    {{kSubjectNarrow0, kSubjectNarrow1}, {kSubjectWide0, kSubjectWide1}},
};

// Honorific strings by kind 1, 2, 3.
static constexpr WORD kHonorificA[3] = {1770, 1771, 1769};
// As in kHonorificA, the entry for kind 3 has the lowest id, so the id cannot be computed from the
// kind and has to be looked up.
static constexpr WORD kHonorificB[3] = {1772, 1773, 1768};

// Size rules of long numbers: from `minLength` bytes the size becomes emWidth / n x 2 / (25.4 / 72) x 10.
constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr size_t kNumberCutBytes = 100;  // narrow number rows: longer numbers are cut and marked "..."
// The sender's number rows have a width of 30, so they count as narrow in both layouts.
constexpr WORD kNarrowNumberWidth = 100;

// Borrowed pointers, valid for one layout call. The entry point has checked all but `resources`,
// which may be null; labels and honorifics then come out empty.
struct Inputs {
  HMODULE resources;
  const CoverRecipient* recipient;
  const CoverSheetFields* fields;
  const DialPrefixRecord* prefixes;
};

// A field's text up to its terminator or the end of the field.
std::u16string Field(const WCHAR* field, size_t capacity) {
  size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return std::u16string(field, n);
}

// An empty result is not an error: the row is left out and the rest of the sheet is still laid
// out.
std::u16string Label(HMODULE resources, WORD id) {
  if (!resources || id == 0) return {};
  WCHAR text[COVER_LABEL_CHARS] = {};
  const int n = LoadStringW(resources, id, text, COVER_LABEL_CHARS);
  return n > 0 ? Field(text, COVER_LABEL_CHARS) : std::u16string();
}

// Kinds count from 1; 0 or a value above 3 means no honorific.
std::u16string Honorific(HMODULE resources, const WORD (&ids)[3], WORD kind) {
  return (kind >= 1 && kind <= 3) ? Label(resources, ids[kind - 1]) : std::u16string();
}

std::u16string RowText(int group, const CoverRow& row, const Inputs& in) {
  const CoverSheetFields& f = *in.fields;
  const FaxRecipient& r = in.recipient->recipient;
  // Only the value 1 hides the recipient. The hidden text then takes the place of the name, while
  // honorifics, company, number and number label become empty and their rows drop out.
  const bool hidden = f.hideRecipient == 1;
  if (row.source == kSrcLabel) return Label(in.resources, row.stringId);
  // Groups count from 0 here but from 1 in the comments on the tables: case 1 is the recipient,
  // and the default branch is subject and comment.
  switch (group) {
    case 0:
      return row.source == kSrcTitle ? Field(f.title, COVER_TITLE_CHARS) : std::u16string();
    case 1:
      switch (row.source) {
        case kSrcName:
          return hidden ? Field(f.hiddenText, COVER_HIDDEN_TEXT_CHARS) : Field(r.name, FAX_NAME_CHARS);
        case kSrcHonorificA: return hidden ? std::u16string() : Honorific(in.resources, kHonorificA, f.kindA);
        case kSrcCompany: return hidden ? std::u16string() : Field(r.company, FAX_COMPANY_CHARS);
        case kSrcHonorificB: return hidden ? std::u16string() : Honorific(in.resources, kHonorificB, f.kindB);
        case kSrcNumberLabel:
          // This condition must stay the same as the one for kSrcNumber, or a label would be
          // printed without its number, or a number without its label.
          return (hidden || r.kind == FAX_KIND_CODE) ? std::u16string() : Label(in.resources, row.stringId);
        case kSrcNumber: {
          if (hidden || r.kind == FAX_KIND_CODE) return {};
          std::u16string prefix;
          // A prefix needs both the sheet's flag and the recipient's own choice of A or B;
          // otherwise the number stands alone. Being part of the returned text, the prefix counts
          // towards the length by which PlaceRow shrinks or cuts the number.
          if (f.prefixFlag == 1 && r.prefixChoice == FAX_PREFIX_A) {
            prefix = Field(in.prefixes->prefixA, FAX_PREFIX_CHARS);
          } else if (f.prefixFlag == 1 && r.prefixChoice == FAX_PREFIX_B) {
            prefix = Field(in.prefixes->prefixB, FAX_PREFIX_CHARS);
          }
          return prefix + Field(r.number, FAX_NUMBER_CHARS);
        }
        default: return {};
      }
    case 2:
      switch (row.source) {
        case kSrcName: return Field(f.senderA, COVER_SENDER_A_CHARS);
        case kSrcCompany: return Field(f.senderB, COVER_SENDER_B_CHARS);
        case kSrcSenderC: return Field(f.senderC, COVER_SENDER_CD_CHARS);
        case kSrcNumber: return Field(f.senderD, COVER_SENDER_CD_CHARS);
        case kSrcSenderE: return Field(f.senderE, COVER_SENDER_E_CHARS);
        default: return {};
      }
    default:
      if (row.source == kSrcSubject) return Field(in.recipient->subject, FAX_TITLE_CHARS);
      if (row.source == kSrcComment) return Field(in.recipient->comment, FAX_COMMENT_CHARS);
      return {};
  }
}

// A line of a row: its text and its length in bytes as the system's code page counts it.
struct Line {
  std::u16string text;
  size_t bytes = 0;
};

// The bytes a character takes in the system's code page. A character that code page cannot hold counts as a
// double-byte character: it reaches the device through a double-byte code page (the cover's Japanese device
// font), and a round trip through the system's code page would have turned it into "?".
size_t AnsiBytes(const char16_t* c, int units) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, c, units, bytes, static_cast<int>(sizeof bytes), nullptr, &usedDefault);
  // The condition covers both a failed call and a replaced character. With code page 1252 a kana
  // letter would come back as a one-byte "?", but it is counted as 2, the same as under code page
  // 932.
  return n <= 0 || usedDefault ? 2 : static_cast<size_t>(n);
}

size_t AnsiLength(const std::u16string& text) {
  size_t bytes = 0;
  for (size_t i = 0; i < text.size();) {
    // A high surrogate is measured together with the unit after it, and alone only at the very end
    // of the text. SplitLines has to step the same way, so that both count the same bytes.
    const int units = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
    bytes += AnsiBytes(&text[i], units);
    i += static_cast<size_t>(units);
  }
  return bytes;
}

// Splits the text as its ANSI form would be split: CR LF ends a line, a line ends before a character that
// would take it past `width` bytes, and a double-byte character is never split. At most maxLines lines.
std::vector<Line> SplitLines(const std::u16string& text, size_t width, size_t maxLines) {
  std::vector<Line> lines;
  Line line;
  size_t i = 0;
  while (i < text.size() && lines.size() < maxLines) {
    // An empty line is stored as well, so that blank lines keep their place: "a", CR LF, CR LF,
    // "b" gives three lines, and "b" lands two steps below "a". A CR or LF on its own is treated
    // as an ordinary character.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      lines.push_back(line);
      line = Line{};
      i += 2;
      continue;
    }
    const int units = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
    const size_t n = AnsiBytes(&text[i], units);
    // A double-byte character after 39 of 40 bytes would make 41, so the line ends at 39. The
    // index does not move, and the character is tried again on the new line. The test for an empty
    // line lets a character wider than `width` through; without it the loop would store empty
    // lines without getting any further.
    if (width > 0 && !line.text.empty() && line.bytes + n > width) {
      lines.push_back(line);
      line = Line{};
      continue;
    }
    line.text.append(text, i, static_cast<size_t>(units));
    line.bytes += n;
    i += static_cast<size_t>(units);
  }
  // Stores the last line, which no CR LF ended. Text that ends in CR LF gets no extra empty line,
  // and whatever lies beyond maxLines is dropped.
  if (!line.text.empty() && lines.size() < maxLines) lines.push_back(line);
  return lines;
}

// Fractions are cut off, not rounded, and large values stop at 65535, since converting a double
// outside the range of WORD is undefined. The negated comparison also sends a NaN to 0.
WORD ToWord(double value) {
  if (!(value > 0)) return 0;  // right-aligned text wider than its x starts at the page edge
  return value >= 65535.0 ? 65535 : static_cast<WORD>(value);
}

// The item text: cut to its field, never between the halves of a surrogate pair.
void SetItemText(CoverLayoutItem* item, const std::u16string& text) {
  size_t n = text.size();
  if (n > COVER_ITEM_CHARS - 1) {
    n = COVER_ITEM_CHARS - 1;
    // The cut would separate this high half from its low half, so it is dropped too and the text
    // becomes one unit shorter.
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  }
  std::memcpy(item->text, text.data(), n * sizeof(WCHAR));
  item->text[n] = 0;
}

// Appends one item for each line that is not empty; `count` is both the number of items so far and
// the next free index. Once COVER_MAX_ITEMS is reached, further lines are dropped without an
// error.
void PlaceRow(const CoverRow& row, const std::u16string& text, CoverLayoutItem* items, DWORD* count) {
  std::vector<Line> lines;
  // A one-line row skips SplitLines, so its text stays whole, with any CR LF still in it.
  if (row.maxLines < 2) {
    lines.push_back(Line{text, AnsiLength(text)});
  } else {
    lines = SplitLines(text, row.lineWidth, row.maxLines);
  }
  for (size_t k = 0; k < lines.size() && *count < COVER_MAX_ITEMS; ++k) {
    const Line& line = lines[k];
    if (line.text.empty()) continue;
    const double n = static_cast<double>(line.bytes);
    // For example, size 90 is 9 pt: 9 x 0.3528 mm x 10 gives 31.75 units.
    const double em = row.fontSize / 10.0 * kMmPerPoint * 10.0;  // one em in 0.1 mm

    std::u16string out = line.text;
    double size = row.fontSize;
    if (row.source == kSrcNumber) {
      const bool narrow = row.lineWidth <= kNarrowNumberWidth;
      // Only the printed text is shortened. `n` keeps the full byte count, so the size below is
      // still worked out from the uncut number.
      if (narrow && line.bytes > kNumberCutBytes) {
        out = out.substr(0, kNumberCutBytes) + u"...";
      }
      // With each byte half an em wide, 107 mm / n x 2 is the em at which n bytes fill 107 mm; the
      // rest turns it into tenths of a point. At size 120, 50 bytes take about 105.8 mm and fit,
      // while 51 would take 108 mm, so the narrow rule starts there and gives 118.9, stored as
      // 118.
      if (line.bytes >= (narrow ? 51u : 52u)) size = 107.0 / n * 2.0 / kMmPerPoint * 10.0;
    } else if (row.source == kSrcSenderE && line.bytes >= 66) {
      // The same rule for a line of 137 mm: 66 bytes give 117.7, stored as 117 in place of the
      // row's 120.
      size = 137.0 / n * 2.0 / kMmPerPoint * 10.0;
    }

    double x = row.x;
    // A label of 10 bytes at size 100 and x 1750 starts at 1750 - 35.28 x 5 = 1573.6, stored as
    // 1573. The em is that of the unshrunk size, which suffices because the rows that can shrink
    // are left-aligned.
    if (row.rightAligned) x -= em * (n * 0.5);  // each byte is half an em of the row's own size
    // `k` also counts the empty lines skipped above, which is what leaves their gap on the page.
    double y = row.y + static_cast<double>(k) * row.lineStep;
    if (row.baselineMode == kBaselineRaised) y -= em * 0.86;

    CoverLayoutItem* item = &items[*count];
    item->x = ToWord(x);
    item->y = ToWord(y);
    item->fontSize = ToWord(size);
    item->fontKind = row.fontKind;
    SetItemText(item, out);
    ++*count;
  }
}

}  // namespace

// Goes through the four groups in order, picks one table for each, and lets RowText and PlaceRow
// turn its rows into items. On success it answers 1 and the caller owns the array, to be released
// with GlobalFree; the count may be 0. On 0 neither output has been touched. `resources` and
// `caps` may be null, the other pointers may not.
int fjob_LayoutCoverSheetFrom(HMODULE resources, const CoverRecipient* recipient, const CoverSheetFields* fields,
                              const DialPrefixRecord* prefixes, CoverLayoutItem** items, DWORD* count,
                              WORD setting377, const ModelCapabilities* caps) {
  if (!recipient || !fields || !prefixes || !items || !count) return 0;
  // The array has its full size from the start, so PlaceRow never has to grow it; its limit on
  // `count` has to match this size.
  auto* out = static_cast<CoverLayoutItem*>(GlobalAlloc(GPTR, COVER_MAX_ITEMS * sizeof(CoverLayoutItem)));
  if (!out) return 0;
  // Null capabilities, a missing capability bit or a setting377 of 1 each lead to the narrow
  // layout.
  const bool wide = caps && mdb_TestCapabilityBit(caps, CapBit(COVER_WIDE_CAPABILITY)) && setting377 != 1;
  // Any selector other than 0 becomes 1, as the tables have just two columns to index.
  const int selector = fields->titleSelector != 0 ? 1 : 0;
  const Inputs in{resources, recipient, fields, prefixes};
  DWORD n = 0;
  for (int group = 0; group < 4; ++group) {
    for (const CoverRow* row = kTables[group][wide ? 1 : 0][selector]; row->source != kEndSource; ++row) {
      const std::u16string text = RowText(group, *row, in);
      if (!text.empty()) PlaceRow(*row, text, out, &n);
    }
  }
  *items = out;
  *count = n;
  return 1;
}

// Differs from fjob_LayoutCoverSheetFrom only in taking labels and honorifics from the module that
// sys_GetResourceModule gives; results and ownership are the same.
int fjob_LayoutCoverSheet(const CoverRecipient* recipient, const CoverSheetFields* fields,
                          const DialPrefixRecord* prefixes, CoverLayoutItem** items, DWORD* count, WORD setting377,
                          const ModelCapabilities* caps) {
  return fjob_LayoutCoverSheetFrom(sys_GetResourceModule(), recipient, fields, prefixes, items, count, setting377,
                                   caps);
}
