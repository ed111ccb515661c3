// The job-information block writer, its paged array of page records and the item formatters.
#include "joboutput/job_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds the job-information block as text lines that share one prefix, from values gathered in a
// JobInfoWriter and page records kept in a paged array. Setters store a value and turn on its
// switch, and jinf_AddPage appends a record. The first jinf_WriteBlock call runs StartBlock, which
// checks for needed items and counts the pages, then walks the items in numeric order, taking text
// from ItemText or, for page records, PageLine. The resume item and page cursor live in the
// writer, so a block can be fetched over several calls. Settings and pages belong before the first
// write, because the counts are taken once.
constexpr char kLinePrefix[] = "@PJL COMMENT QVJOBINFO ";
constexpr char kVersion[] = "1.2.0";

// Names by value; a value outside its table has no text.
struct Names {
  const char* const* names;
  size_t count;
  // Negative values are refused before the cast to size_t. Callers take null as the sign to leave
  // the field or the whole line out.
  const char* At(LONG v) const { return v >= 0 && static_cast<size_t>(v) < count ? names[v] : nullptr; }
};
// The array length is deduced, so the bound that At checks follows the table when names are added.
template <size_t N>
constexpr Names Table(const char* const (&names)[N])
{
  return {names, N};
}
// In this and the following tables the position is the numeric value held in the writer or page
// record. Inserting or reordering names changes the output for existing values.
static constexpr const char* kPdl[] = {"UNKNOWN", "KORSA", "POSTSCRIPT", "PCLXL"};
static constexpr const char* kJobTypes[] = {"PRINT", "FENDRAL", "INTERNETFAX", "FORMREGISTRATION"};
static constexpr const char* kStoredTypes[] = {"IMMEDIATE", "SECURITY", "PROOF", "DELAY", "QUICKCOPY", "PERSONALBOX"};
static constexpr const char* kDuplex[] = {"SIMPLEX", "DUPLEX", "TUMBLE"};
static constexpr const char* kBooklet[] = {"NOBOOKLET", "NONEDIVIDE", "AUTODIVIDE", "MANUALDIVIDE"};
static constexpr const char* kOutTray[] = {"MAINTRAY", "SIDETRAY", "OUTBIN", "BOOKLETTRAY", "FOLDERTRAY"};
static constexpr const char* kPageOrder[] = {"1TON", "NTO1"};
static constexpr const char* kStaple[] = {"NOSTAPLE",   "TOPLEFT",    "TOPDUAL",    "TOPRIGHT", "RIGHTDUAL",
                                          "BOTTOMRIGHT", "BOTTOMDUAL", "BOTTOMLEFT", "LEFTDUAL", "SADDLE"};
// Indexes 2 to 4 match the number of holes; 0 is the no-punch case that ItemText writes without a
// position.
static constexpr const char* kHoles[] = {"NOPUNCH", "UNKNOWN", "TWO", "THREE", "FOUR"};
static constexpr const char* kPunchPosition[] = {"TOP", "LEFT", "RIGHT", "BOTTOM"};
static constexpr const char* kFold[] = {"NOFOLD",         "BIFOLDINSIDE",    "BIFOLDOUTSIDE",
                                        "ZFOLDLEFT",      "ZFOLDRIGHT",      "TRIZFOLDINSIDE",
                                        "TRIZFOLDOUTSIDE", "TRICFOLDINSIDE", "TRICFOLDOUTSIDE"};
static constexpr const char* kSlipSheet[] = {"NOSLIPSHEET", "EMPTY", "COPY"};
static constexpr const char* kOnOff[] = {"OFF", "ON"};
static constexpr const char* kModes[] = {"UNKNOWN", "COLOR", "MONOCHROME", "EMPTY"};
static constexpr const char* kOrientation[] = {"UNKNOWN", "PORTRAIT", "LANDSCAPE", "REVPORTRAIT", "REVLANDSCAPE"};
constexpr LONG kModeColour = 1;
// Pages of this mode still get their PAGEINFO line, but StartBlock leaves them out of the physical
// page count.
constexpr LONG kModeEmpty = 3;
constexpr LONG kBookletWithThreshold = 2;
constexpr LONG kOutTrayBin = 2;
constexpr LONG kNoPunch = 0;

// The format attribute lets the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
  char buffer[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
  // result is therefore cut to 159 characters, and an error or empty result gives an empty string.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n)
                                                                          : sizeof buffer - 1)
               : std::string();
}

// An empty result makes jinf_WriteBlock skip the line, so a value outside the table drops the item
// without an error.
std::string Named(const char* key, Names names, LONG v)
{
  const char* name = names.At(v);
  return name != nullptr ? Format("%s=%s", key, name) : std::string();
}

// Zero and negative values give no text, so a count that was never set stays out of the block even
// when its switch is on.
std::string Positive(const char* key, LONG v) { return v > 0 ? Format("%s=%d", key, static_cast<int>(v)) : ""; }

// Joins the switched-on fields of one page with colons, for example
// PAGEINFO=SIZE[A4]:MODE[COLOR]:COLORS[4]:INTRAY[1]. The result is never empty, so each page gets
// a line even with all fields off. *hasSize tells the caller whether SIZE was written; without it
// the block counts as incomplete.
std::string PageLine(const JobInfoWriter* w, const JobInfoPage& page, bool* hasSize)
{
  std::string line = "PAGEINFO=";
  bool first = true;
  const auto add = [&](const std::string& field) {
    if (!first) line += ':';
    line += field;
    first = false;
  };
  *hasSize = false;
  // A length equal to the array size means there is no terminator; such a size is left out, like
  // an empty one.
  const size_t sizeLength = strnlen(page.paperSize, sizeof page.paperSize);
  if (w->switches[JINF_FIELD_SIZE] && sizeLength > 0 && sizeLength < sizeof page.paperSize) {
    add("SIZE[" + std::string(page.paperSize, sizeLength) + "]");
    *hasSize = true;
  }
  bool modeWritten = false;
  if (w->switches[JINF_FIELD_MODE] && Table(kModes).At(page.colourMode) != nullptr) {
    add(Format("MODE[%s]", Table(kModes).At(page.colourMode)));
    modeWritten = true;
  }
  // COLORS depends on MODE having been written as COLOR, so switching MODE off also removes the
  // colour count. A count of 0 is still written; a negative one is not.
  if (w->switches[JINF_FIELD_COLORS] && modeWritten && page.colourMode == kModeColour && page.colourCount >= 0) {
    add(Format("COLORS[%d]", static_cast<int>(page.colourCount)));
  }
  if (w->switches[JINF_FIELD_INTRAY]) add(Format("INTRAY[%u]", page.inputTray));
  if (w->switches[JINF_FIELD_DUPLEX] && Table(kDuplex).At(page.duplex) != nullptr) {
    add(Format("DUPLEX[%s]", Table(kDuplex).At(page.duplex)));
  }
  if (w->switches[JINF_FIELD_ORIENTATION] && Table(kOrientation).At(page.orientation) != nullptr) {
    add(Format("ORIENTATION[%s]", Table(kOrientation).At(page.orientation)));
  }
  if (w->switches[JINF_FIELD_POS]) add(Format("POS[%u]", page.position));
  return line;
}

// The text of an item (not 24); empty when it has none.
std::string ItemText(const JobInfoWriter* w, int item)
{
  switch (item) {
    case JINF_ITEM_VERSION: return Format("VERSION=%s", kVersion);
    case JINF_ITEM_BEGIN: return "BEGIN";
    case JINF_ITEM_PDLTYPE: {
      const char* name = Table(kPdl).At(w->pdlIndex);
      return name != nullptr ? Format("PDLTYPE=PDL[%s]:VERSION[%s]", name, w->pdlVersion) : "";
    }
    case JINF_ITEM_JOBTYPE: return Named("JOBTYPE", Table(kJobTypes), w->jobType);
    case JINF_ITEM_STOREDJOBTYPE: return Named("STOREDJOBTYPE", Table(kStoredTypes), w->storedJobType);
    case JINF_ITEM_JOBCOPIES: return Positive("JOBCOPIES", w->jobCopies);
    case JINF_ITEM_PAGECOPIES: return Positive("PAGECOPIES", w->pageCopies);
    case JINF_ITEM_DUPLEX: return Named("DUPLEXTYPE", Table(kDuplex), w->duplexType);
    case JINF_ITEM_NUP: return Positive("NUP", w->nup);
    case JINF_ITEM_POSTER: return Positive("POSTER", w->poster);
    case JINF_ITEM_BOOKLET: {
      const char* name = Table(kBooklet).At(w->bookletType);
      if (name == nullptr) return "";
      // Types 0 and 1 stand alone. Types 2 and 3 need a threshold above 0, otherwise the whole
      // line is dropped: type 2 with 20 gives BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[20].
      if (w->bookletType < kBookletWithThreshold) return Format("BOOKLETTYPE=TYPE[%s]", name);
      if (w->bookletThreshold <= 0) return "";
      return Format("BOOKLETTYPE=TYPE[%s]:THRESHOLD[%d]", name, static_cast<int>(w->bookletThreshold));
    }
    case JINF_ITEM_OUTTRAY: {
      const char* name = Table(kOutTray).At(w->outputTray);
      if (name == nullptr) return "";
      // Only tray 2 carries a bin number, appended directly to the name: tray 2 with bin 3 gives
      // OUTTRAY=OUTBIN3, and with bin 0 no line.
      if (w->outputTray != kOutTrayBin) return Format("OUTTRAY=%s", name);
      return w->binNumber > 0 ? Format("OUTTRAY=%s%d", name, static_cast<int>(w->binNumber)) : "";
    }
    case JINF_ITEM_PAGEORDER: return Named("PAGEORDER", Table(kPageOrder), w->pageOrder);
    case JINF_ITEM_STAPLE: return Named("STAPLE", Table(kStaple), w->staple);
    case JINF_ITEM_PUNCH: {
      const char* holes = Table(kHoles).At(w->punchHoles);
      if (holes == nullptr) return "";
      // NOPUNCH needs no position. With any other hole value an unknown position suppresses the
      // line, so holes are never reported without a place.
      if (w->punchHoles == kNoPunch) return Format("PUNCH=HOLES[%s]", holes);
      const char* position = Table(kPunchPosition).At(w->punchPosition);
      return position != nullptr ? Format("PUNCH=HOLES[%s]:POSITION[%s]", holes, position) : "";
    }
    case JINF_ITEM_FOLD: return Named("FOLD", Table(kFold), w->fold);
    case JINF_ITEM_SLIPSHEET: return Named("SLIPSHEET", Table(kSlipSheet), w->slipSheet);
    case JINF_ITEM_TONERSAVE: return Named("TONERSAVE", Table(kOnOff), w->tonerSave);
    case JINF_ITEM_PHYSICALPAGES: return Format("PHYSICALPAGES=%u", w->physicalPages);
    case JINF_ITEM_LOGICALPAGES: return Format("LOGICALPAGES=%u", w->logicalPages);
    case JINF_ITEM_ESTIMATEDSHEETS: return Format("ESTIMATEDSHEETS=%u", w->estimatedSheets);
    case JINF_ITEM_PASSTHROUGH: return w->passThrough ? "PASSTHROUGH=ON" : "PASSTHROUGH=OFF";
    case JINF_ITEM_PAGEINFOBEGIN: return "PAGEINFOBEGIN";
    case JINF_ITEM_PAGEINFOEND: return "PAGEINFOEND";
    case JINF_ITEM_END: return "END";
    default: return "";
  }
}

// Runs once per writer, while resume is still 0. Missing switches only set the incomplete flag and
// the block is written anyway. A job type outside 0 to 3 is not checked at all.
void StartBlock(JobInfoWriter* w)
{
  // Unlike the other job types, a print job must also have both copy counts switched on.
  static constexpr int kNeededPrint[] = {JINF_ITEM_PDLTYPE, JINF_ITEM_JOBTYPE, JINF_ITEM_JOBCOPIES,
                                         JINF_ITEM_PAGECOPIES, JINF_ITEM_PAGEINFO, JINF_FIELD_SIZE};
  static constexpr int kNeededOther[] = {JINF_ITEM_PDLTYPE, JINF_ITEM_JOBTYPE, JINF_ITEM_PAGEINFO, JINF_FIELD_SIZE};
  const auto check = [w](const auto& needed) {
    for (int item : needed) {
      if (!w->switches[item]) w->status |= JINF_STATUS_INCOMPLETE;
    }
  };
  if (w->jobType == 0) {
    check(kNeededPrint);
  } else if (w->jobType >= 1 && w->jobType <= 3) {
    check(kNeededOther);
  }
  // The count is fixed here so that calls resuming the block agree on where the page lines end.
  w->pageCount = pga_Count(w->pages);
  w->physicalPages = 0;
  for (DWORD n = 1; n <= w->pageCount; ++n) {
    JobInfoPage page{};
    // Seeking moves the array's current element, so a position the caller had set does not survive
    // the first write.
    if (pga_Seek(w->pages, n) && pga_CopyCurrent(w->pages, &page) && page.colourMode != kModeEmpty) {
      ++w->physicalPages;
    }
  }
  // jinf_SetItem refuses these three items; they are switched on here, and only when there are
  // pages.
  if (w->pageCount > 0) {
    w->switches[JINF_ITEM_PHYSICALPAGES] = 1;
    w->switches[JINF_ITEM_PAGEINFOBEGIN] = 1;
    w->switches[JINF_ITEM_PAGEINFOEND] = 1;
  }
  w->pageCursor = 1;
  w->resume = 1;
}

}  // namespace

// ---- Paged array ------------------------------------------------------------------------------------------

namespace {

// Makes room for one more element: the short last block grows to a full block, or a new block of the growth
// step is added. False when memory runs out.
bool Grow(PagedArray* a)
{
  // Every block except the last must hold exactly perBlock elements, because pga_Seek locates
  // elements by division. A short last block is therefore filled up before another is added.
  if (a->blockCount > 0 && a->lastBlockElements < a->perBlock) {
    const DWORD grown = a->lastBlockElements + a->growth < a->perBlock ? a->lastBlockElements + a->growth : a->perBlock;
    BYTE*& last = a->blocks[a->blockCount - 1];
    // realloc may move the block, so element pointers from pga_Current or pga_Append must not be
    // kept across an append. On failure the old block stays valid and in the table.
    auto* bigger = static_cast<BYTE*>(std::realloc(last, static_cast<size_t>(grown) * a->elementSize));
    if (bigger == nullptr) return false;
    // realloc leaves the added part undefined; clearing it keeps the promise that appended
    // elements are zero-filled.
    std::memset(bigger + static_cast<size_t>(a->lastBlockElements) * a->elementSize, 0,
                static_cast<size_t>(grown - a->lastBlockElements) * a->elementSize);
    last = bigger;
    a->lastBlockElements = grown;
    return true;
  }
  if (a->blockCount == a->blocksAllocated) {
    const DWORD slots = a->blocksAllocated + 4;
    auto* table = static_cast<BYTE**>(std::realloc(a->blocks, slots * sizeof(BYTE*)));
    if (table == nullptr) return false;
    // Stored at once, since the old table may already be gone. If the block allocation below
    // fails, the array merely has spare slots.
    a->blocks = table;
    a->blocksAllocated = slots;
  }
  const DWORD elements = a->growth < a->perBlock ? a->growth : a->perBlock;
  BYTE* block = static_cast<BYTE*>(std::calloc(elements, a->elementSize));
  if (block == nullptr) return false;
  a->blocks[a->blockCount++] = block;
  a->lastBlockElements = elements;
  return true;
}

// Full blocks plus the last one: two blocks of 40-byte elements, the last with room for 100, hold
// 1600 + 100 = 1700.
DWORD Capacity(const PagedArray* a)
{
  return a->blockCount == 0 ? 0 : (a->blockCount - 1) * a->perBlock + a->lastBlockElements;
}

}  // namespace

PagedArray* pga_Create(DWORD capacity, DWORD elementSize, DWORD growth)
{
  if (elementSize == 0 || elementSize > kPagedBlockBytes) return nullptr;
  auto* a = static_cast<PagedArray*>(std::calloc(1, sizeof(PagedArray)));
  if (a == nullptr) return nullptr;
  a->elementSize = elementSize;
  a->perBlock = kPagedBlockBytes / elementSize;
  a->growth = growth == 0 ? 1 : growth;
  // Rounds up: with 1600 elements per block, a capacity of 1600 needs one block and 1601 needs
  // two, the second with room for one element.
  const DWORD blocks = capacity == 0 ? 0 : (capacity - 1) / a->perBlock + 1;
  if (blocks > 0) {
    a->blocks = static_cast<BYTE**>(std::calloc(blocks, sizeof(BYTE*)));
    if (a->blocks == nullptr) {
      std::free(a);
      return nullptr;
    }
    a->blocksAllocated = blocks;
    for (DWORD b = 0; b < blocks; ++b) {
      // The last block holds the remainder.
      const DWORD elements = b + 1 < blocks ? a->perBlock : capacity - b * a->perBlock;
      a->blocks[b] = static_cast<BYTE*>(std::calloc(elements, elementSize));
      if (a->blocks[b] == nullptr) {
        pga_Free(a);
        return nullptr;
      }
      // Advanced after each successful allocation, so that pga_Free releases exactly the blocks
      // obtained when a later one fails.
      a->blockCount = b + 1;
      a->lastBlockElements = elements;
    }
  }
  return a;
}

void pga_Free(PagedArray* array)
{
  if (array == nullptr) return;
  for (DWORD b = 0; b < array->blockCount; ++b) std::free(array->blocks[b]);
  std::free(array->blocks);
  std::free(array);
}

DWORD pga_Count(const PagedArray* array) { return array != nullptr ? array->count : 0; }
DWORD pga_Position(const PagedArray* array) { return array != nullptr ? array->current : 0; }

void* pga_Current(const PagedArray* array)
{
  if (array == nullptr || array->current == 0) return nullptr;
  return array->blocks[array->currentBlock] + static_cast<size_t>(array->currentIndex) * array->elementSize;
}

int pga_CopyCurrent(const PagedArray* array, void* out)
{
  const void* element = pga_Current(array);
  if (element == nullptr || out == nullptr) return 0;
  std::memcpy(out, element, array->elementSize);
  return 1;
}

int pga_Seek(PagedArray* array, DWORD n)
{
  if (array == nullptr || n == 0 || n > array->count) return 0;
  array->current = n;
  // With 1600 elements per block, element 1601 becomes block 1, index 0.
  array->currentBlock = (n - 1) / array->perBlock;
  array->currentIndex = (n - 1) % array->perBlock;
  return 1;
}

// The count is raised only once there is room, so a failed append leaves the array as it was.
void* pga_Append(PagedArray* array)
{
  if (array == nullptr || array->count == 0xFFFFFFFFu) return nullptr;
  if (array->count >= Capacity(array) && !Grow(array)) return nullptr;
  ++array->count;
  pga_Seek(array, array->count);
  return pga_Current(array);
}

// ---- Writer ---------------------------------------------------------------------------------------------

JobInfoWriter* jinf_Create(DWORD pageCapacity, DWORD growth)
{
  auto* w = static_cast<JobInfoWriter*>(std::calloc(1, sizeof(JobInfoWriter)));
  if (w == nullptr) return nullptr;
  w->pages = pga_Create(pageCapacity, sizeof(JobInfoPage), growth);
  if (w->pages == nullptr) {
    std::free(w);
    return nullptr;
  }
  w->lineEnd[0] = '\n';
  w->lineEndLength = 1;
  w->switches[JINF_ITEM_VERSION] = 1;
  w->switches[JINF_ITEM_BEGIN] = 1;
  w->switches[JINF_ITEM_END] = 1;
  return w;
}

void jinf_Destroy(JobInfoWriter* writer)
{
  if (writer == nullptr) return;
  pga_Free(writer->pages);
  std::free(writer);
}

void jinf_SetPdlType(JobInfoWriter* writer, LONG pdlIndex, const char* version)
{
  if (writer == nullptr) return;
  writer->pdlIndex = pdlIndex;
  // The field is one byte longer than the 64 characters copied at most, so clearing it first
  // guarantees a terminator. A null version is written as VERSION[].
  std::memset(writer->pdlVersion, 0, sizeof writer->pdlVersion);
  if (version != nullptr) std::memcpy(writer->pdlVersion, version, strnlen(version, JINF_PDL_VERSION_CHARS));
  writer->switches[JINF_ITEM_PDLTYPE] = 1;
}

void jinf_SetJobType(JobInfoWriter* writer, LONG jobType)
{
  if (writer == nullptr) return;
  writer->jobType = jobType;
  writer->switches[JINF_ITEM_JOBTYPE] = 1;
}

void jinf_SetLineEnd(JobInfoWriter* writer, int crlf)
{
  if (writer == nullptr) return;
  writer->lineEnd[0] = crlf ? '\r' : '\n';
  // With CR LF both bytes are used and no terminator remains, so readers must go by lineEndLength.
  writer->lineEnd[1] = crlf ? '\n' : '\0';
  writer->lineEndLength = crlf ? 2 : 1;
}

int jinf_SetItem(JobInfoWriter* w, int item, LONG value, LONG second)
{
  // The range check protects the switches index. Items without a case, such as PHYSICALPAGES or
  // PDLTYPE, return 0 before their switch is touched.
  if (w == nullptr || item < 1 || item > JINF_SWITCHES) return 0;
  switch (item) {
    case JINF_ITEM_STOREDJOBTYPE: w->storedJobType = value; break;
    case JINF_ITEM_JOBCOPIES: w->jobCopies = value; break;
    case JINF_ITEM_PAGECOPIES: w->pageCopies = value; break;
    case JINF_ITEM_DUPLEX: w->duplexType = value; break;
    case JINF_ITEM_NUP: w->nup = value; break;
    case JINF_ITEM_POSTER: w->poster = value; break;
    case JINF_ITEM_BOOKLET: w->bookletType = value; w->bookletThreshold = second; break;
    case JINF_ITEM_OUTTRAY: w->outputTray = value; w->binNumber = second; break;
    case JINF_ITEM_PAGEORDER: w->pageOrder = value; break;
    case JINF_ITEM_STAPLE: w->staple = value; break;
    case JINF_ITEM_PUNCH: w->punchHoles = value; w->punchPosition = second; break;
    case JINF_ITEM_FOLD: w->fold = value; break;
    case JINF_ITEM_SLIPSHEET: w->slipSheet = value; break;
    case JINF_ITEM_TONERSAVE: w->tonerSave = value; break;
    case JINF_ITEM_LOGICALPAGES: w->logicalPages = static_cast<DWORD>(value); break;
    case JINF_ITEM_ESTIMATEDSHEETS: w->estimatedSheets = static_cast<DWORD>(value); break;
    case JINF_ITEM_PASSTHROUGH: w->passThrough = value; break;
    case JINF_ITEM_JOBTYPE: w->jobType = value; break;
    case JINF_ITEM_PAGEINFO:
    case JINF_FIELD_SIZE:
    case JINF_FIELD_MODE:
    case JINF_FIELD_COLORS:
    case JINF_FIELD_INTRAY:
    case JINF_FIELD_DUPLEX:
    case JINF_FIELD_ORIENTATION:
    case JINF_FIELD_POS: break;
    default: return 0;
  }
  w->switches[item] = 1;
  return 1;
}

int jinf_AddPage(JobInfoWriter* writer, const JobInfoPage* page)
{
  if (writer == nullptr || page == nullptr) return 0;
  void* element = pga_Append(writer->pages);
  if (element == nullptr) return 0;
  std::memcpy(element, page, sizeof *page);
  return 1;
}

LONG jinf_WriteBlock(JobInfoWriter* w, char* out, DWORD capacity, DWORD* more, WORD* status)
{
  if (more != nullptr) *more = 0;
  if (w == nullptr || out == nullptr) return JINF_ERR_NO_ROOM;
  if (w->resume == 0) StartBlock(w);
  DWORD written = 0;
  for (int item = w->resume; item <= JINF_ITEM_END; ++item) {
    // Recorded before anything is written, so that a line that does not fit is produced again by
    // the next call.
    w->resume = item;
    if (!w->switches[item]) continue;
    const bool pages = item == JINF_ITEM_PAGEINFO;
    if (pages && w->pageCursor > w->pageCount) continue;
    do {
      std::string text;
      bool hasSize = true;
      if (pages) {
        JobInfoPage page{};
        if (pga_Seek(w->pages, w->pageCursor)) pga_CopyCurrent(w->pages, &page);
        text = PageLine(w, page, &hasSize);
      } else {
        text = ItemText(w, item);
      }
      if (!text.empty()) {
        const std::string line = kLinePrefix + text + std::string(w->lineEnd, w->lineEndLength);
        // written never exceeds capacity, so the subtraction cannot wrap. With 100 bytes of
        // capacity and 80 written, a 30-byte line is held back and the call returns 80 with *more
        // set to 1.
        if (line.size() > capacity - written) {
          if (status != nullptr) *status = w->status;
          // A line no buffer of this capacity can take would be asked for again forever.
          if (written == 0) return JINF_ERR_NO_ROOM;
          if (more != nullptr) *more = 1;
          return static_cast<LONG>(written);
        }
        std::memcpy(out + written, line.data(), line.size());
        written += static_cast<DWORD>(line.size());
        // Flagged only once the line has been copied; a page held back is judged when it is
        // retried.
        if (!hasSize) w->status |= JINF_STATUS_INCOMPLETE;
      }
      // Advances only after the page is done, so a resumed call starts at the exact page that did
      // not fit.
      if (pages) ++w->pageCursor;
    } while (pages && w->pageCursor <= w->pageCount);
  }
  // Set to 1 rather than 0, so StartBlock does not run again: a further call repeats the block
  // with the counts and status already gathered.
  w->resume = 1;
  w->pageCursor = 1;
  if (status != nullptr) *status = w->status;
  return static_cast<LONG>(written);
}
