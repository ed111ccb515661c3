// The layout preview composer: the settings snapshot, the index steps, the rules of the normal, poster and booklet
// layouts and the summary icons, and the builder and item handler of the preview picture.
#include "ui/core/pic_preview.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "settings/constraint_engine.h"
#include "settings/driver_context.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_summary.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_fonts.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

// Settings of the snapshot.
constexpr WORD kOrientation = 7;
constexpr WORD kDuplex = 16;
constexpr WORD kCollate = 18;
constexpr WORD kColorMode = 270;
constexpr WORD kStampName = 297;
constexpr WORD kSetting445 = 445;
constexpr WORD kSetting446 = 446;
constexpr WORD kSetting441 = 441;
constexpr WORD kJointSetting = 1328;
constexpr WORD kJointModelSetting = 465;
constexpr LONG kJointModelValue = 2;
constexpr DWORD kJointCapability = 0xFFFF002D;  // capability bit 45
constexpr DWORD kFinishingExCapability = 0x8000000;
constexpr WORD kAnnotationFirst = 1296;
constexpr WORD kAnnotationLast = 1301;

// The preview of models of type 3 and 4 is created without the sunken edge.
constexpr DWORD kNoClientEdgeStyle = 0;

// How a field of the snapshot is read, in the order of the table.
enum class Read : BYTE { Evaluated, Direct, Flag, Text, SheetDirection, Joint, Annotation };

// One row ties a setting to a member of PreviewSnapshot. ReadField uses `read` to pick the way of
// reading, and StoreField writes through `offset` and `width`, so a row needs no code of its own
// unless its kind is computed.
struct FieldRow {
  WORD settingId;
  Read read;
  size_t offset;
  size_t width;
};
// Offset and width come from the same member, so a change of a field's type carries over to
// StoreField without touching the table. The rows with id 0 are computed kinds whose branches in
// ReadField never look at the id.
#define PREVIEW_FIELD(id, read, field) \
  FieldRow { id, read, offsetof(PreviewSnapshot, field), sizeof(PreviewSnapshot::field) }
// The rows are read from top to bottom and the order matters: the SheetDirection row works from
// orientation and pagesPerSheet as already stored in the snapshot, so it must stay below both.
// Moved above them it would be computed from the defaults.
constexpr FieldRow kFields[] = {
    PREVIEW_FIELD(294, Read::Evaluated, setting294),
    PREVIEW_FIELD(kOrientation, Read::Evaluated, orientation),
    PREVIEW_FIELD(kCollate, Read::Flag, collate),
    PREVIEW_FIELD(kDuplex, Read::Evaluated, duplex),
    PREVIEW_FIELD(kColorMode, Read::Direct, colorMode),
    PREVIEW_FIELD(1313, Read::Evaluated, setting1313),
    PREVIEW_FIELD(295, Read::Evaluated, pagesPerSheet),
    PREVIEW_FIELD(264, Read::Evaluated, pageOrder),
    PREVIEW_FIELD(321, Read::Direct, layout),
    PREVIEW_FIELD(296, Read::Direct, posterGrid),
    PREVIEW_FIELD(1285, Read::Evaluated, setting1285),
    PREVIEW_FIELD(kStampName, Read::Text, stampName),
    PREVIEW_FIELD(320, Read::Evaluated, staplePosition),
    PREVIEW_FIELD(341, Read::Evaluated, punchPosition),
    PREVIEW_FIELD(kSetting445, Read::Direct, setting445),
    PREVIEW_FIELD(322, Read::Evaluated, setting322),
    PREVIEW_FIELD(kSetting446, Read::Evaluated, setting446),
    PREVIEW_FIELD(0, Read::SheetDirection, sheetDirection),
    PREVIEW_FIELD(437, Read::Evaluated, binding),
    PREVIEW_FIELD(kSetting441, Read::Evaluated, setting441),
    PREVIEW_FIELD(0, Read::Joint, jointFlag),
    PREVIEW_FIELD(332, Read::Evaluated, setting332),
    PREVIEW_FIELD(458, Read::Evaluated, setting458),
    PREVIEW_FIELD(404, Read::Evaluated, setting404),
    PREVIEW_FIELD(1340, Read::Evaluated, setting1340),
    PREVIEW_FIELD(405, Read::Evaluated, setting405),
    PREVIEW_FIELD(406, Read::Evaluated, setting406),
    PREVIEW_FIELD(339, Read::Evaluated, setting339),
    PREVIEW_FIELD(1330, Read::Evaluated, setting1330),
    PREVIEW_FIELD(448, Read::Evaluated, setting448),
    PREVIEW_FIELD(449, Read::Evaluated, setting449),
    PREVIEW_FIELD(450, Read::Evaluated, setting450),
    PREVIEW_FIELD(0, Read::Annotation, annotationFlag),
};
#undef PREVIEW_FIELD

// These values survive for settings that answer PREVIEW_READ_DEFAULT. They select the plain
// picture: orientation 1, no duplex layers, one page per sheet. setting458 starts at 2 because the
// finishing rules only test it for 1, so the default gives a low digit of 0. Members not named
// here start at zero.
constexpr PreviewSnapshot kDefaults = [] {
  PreviewSnapshot s{};
  s.orientation = 1;
  s.duplex = 1;
  s.pagesPerSheet = 1;
  s.posterGrid = 514;
  s.sheetDirection = 1;
  s.setting458 = 2;
  return s;
}();

// Stores the value cut to the field's width (the fields are little-endian as the value is).
void StoreField(PreviewSnapshot* snapshot, const FieldRow& row, LONG value)
{
  // Only the low bytes that fit are copied, without a range check: 514 fits a two-byte field
  // whole, while a one-byte field would keep just 2. The size test keeps a field wider than four
  // bytes from reading past `bits`.
  const DWORD bits = static_cast<DWORD>(value);
  std::memcpy(reinterpret_cast<BYTE*>(snapshot) + row.offset, &bits, row.width < sizeof bits ? row.width : sizeof bits);
}

// True for 2, 8 and 32 pages, where the sheet lies the other way round than the pages on it. Any
// other count outside 1, 4 and 16 also answers true; the layer rules reject such counts later
// through their own checks.
bool TurnsSheet(WORD pagesPerSheet) { return pagesPerSheet != 1 && pagesPerSheet != 4 && pagesPerSheet != 16; }

WORD SheetDirection(const PreviewSnapshot& s)
{
  // The comparison works as an exclusive or: landscape pages and a turning page count cancel each
  // other. Portrait 2-up gives false != true, so 2; landscape 2-up gives true != true, so 1;
  // landscape 4-up gives true != false, so 2.
  return (s.orientation != 1) != TurnsSheet(s.pagesPerSheet) ? 2 : 1;
}

// The value slot of a setting, read directly.
int ReadSlot(void* settings, HWND page, WORD id, BYTE slot[kDdmValueSlotBytes], WORD* type)
{
  // `current` is fetched only because sheet_GetSettingsStores hands out both stores together. The
  // value is read from the `settings` the caller passed, which need not be the page's current
  // store; only printerData is taken from the page.
  void* current = nullptr;
  void* printerData = nullptr;
  if (settings == nullptr || !sheet_GetSettingsStores(page, &current, &printerData) ||
      sheet_GetPageState(page) == nullptr) {
    return PREVIEW_READ_NO_STORES;
  }
  LONG size = 0;
  // Every failure of the lookup becomes PREVIEW_READ_ERROR. The size is not passed on, since
  // callers interpret the slot by its type alone.
  return ddm_GetSettingById(id, settings, printerData, type, &size, slot) == DDM_OK ? PREVIEW_READ_OK
                                                                                   : PREVIEW_READ_ERROR;
}

// The evaluation of a setting's current value: PREVIEW_READ_OK when it is available, PREVIEW_READ_DEFAULT when
// dimmed, hidden or unavailable (or the evaluation fails), PREVIEW_READ_NO_STORES.
int Evaluate(void* settings, HWND page, WORD id)
{
  void* current = nullptr;
  void* printerData = nullptr;
  const SheetState* state = sheet_GetPageState(page);
  if (settings == nullptr || state == nullptr || !sheet_GetSettingsStores(page, &current, &printerData)) {
    return PREVIEW_READ_NO_STORES;
  }
  // The change set lives only for this one evaluation. From here on each path has to go through
  // cst_FreeChangeSet, which is why the result is judged only after the set is released.
  ChangeSet* set = cst_CreateChangeSet();
  if (set == nullptr) return PREVIEW_READ_NO_STORES;
  const int result = cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, settings, printerData, nullptr,
                                       id, 0, nullptr, set, nullptr, 0);
  // Copied out before the set is freed, because the tests below still need the outcome.
  const SHORT outcome = set->outcome;
  (void)cst_FreeChangeSet(set);
  // A failed evaluation is treated like an unavailable setting, not as an error: the field keeps
  // its default and the preview can still be drawn. Only missing stores, missing state or a
  // missing change set stop the snapshot.
  if (result != CST_OK || outcome == CST_OUTCOME_ERROR || outcome == CST_OUTCOME_NOT_APPLICABLE ||
      outcome == CST_OUTCOME_CONFLICTING) {
    return PREVIEW_READ_DEFAULT;
  }
  return PREVIEW_READ_OK;
}

// The evaluation acts as a gate in front of the read. When the setting is not available the slot
// and the type stay as the caller set them, and the gate's answer is returned in place of a value.
int ReadEvaluatedSlot(void* settings, HWND page, WORD id, BYTE slot[kDdmValueSlotBytes], WORD* type)
{
  const int evaluated = Evaluate(settings, page, id);
  if (evaluated != PREVIEW_READ_OK) return evaluated;
  return ReadSlot(settings, page, id, slot, type);
}

// The joint flag: on models with the joint capability, setting 465 equal to 2; elsewhere setting 1328.
int ReadJointFlag(void* settings, HWND page, PreviewSnapshot* snapshot)
{
  // The start value matters: a PREVIEW_READ_DEFAULT answer leaves it untouched and is accepted
  // below, so an unavailable setting yields a flag of 0 on both kinds of model.
  LONG value = 0;
  if (uiu_HasModelFlag(sheet_GetPageState(page), kJointCapability)) {
    const int read = pic_ReadPreviewSetting(settings, page, kJointModelSetting, &value);
    // The test relies on the numeric order of the read codes: OK and DEFAULT pass, whatever is
    // greater is a failure and goes back to the caller. Renumbering the codes would break it here
    // and in ReadAnnotationFlag.
    if (read > PREVIEW_READ_DEFAULT) return read;
    snapshot->jointFlag = value == kJointModelValue ? 1 : 0;
    return PREVIEW_READ_OK;
  }
  const int read = pic_ReadPreviewSetting(settings, page, kJointSetting, &value);
  if (read > PREVIEW_READ_DEFAULT) return read;
  snapshot->jointFlag = static_cast<DWORD>(value);
  return PREVIEW_READ_OK;
}

// The first annotation flag that is on.
int ReadAnnotationFlag(void* settings, HWND page, PreviewSnapshot* snapshot)
{
  // The range is inclusive and the search stops at the first non-zero value, so later settings are
  // not read once one is on. If none is on, annotationFlag keeps its default of 0.
  for (WORD id = kAnnotationFirst; id <= kAnnotationLast; ++id) {
    // Reset for each id, because a setting that answers PREVIEW_READ_DEFAULT does not write the
    // value and must count as off.
    LONG value = 0;
    const int read = pic_ReadPreviewSetting(settings, page, id, &value);
    if (read > PREVIEW_READ_DEFAULT) return read;
    if (value != 0) {
      snapshot->annotationFlag = static_cast<DWORD>(value);
      break;
    }
  }
  return PREVIEW_READ_OK;
}

// Fills one field, or leaves it as it is. A PREVIEW_READ_DEFAULT answer means that nothing was
// stored, so the value from kDefaults stands; pic_TakePreviewSnapshot depends on this when it goes
// on after such an answer.
int ReadField(void* settings, HWND page, const FieldRow& row, PreviewSnapshot* snapshot)
{
  switch (row.read) {
    case Read::SheetDirection:
      snapshot->sheetDirection = SheetDirection(*snapshot);
      return PREVIEW_READ_OK;
    case Read::Joint:
      return ReadJointFlag(settings, page, snapshot);
    case Read::Annotation:
      return ReadAnnotationFlag(settings, page, snapshot);
    case Read::Text: {
      BYTE slot[kDdmValueSlotBytes] = {};
      WORD type = 0;
      const int read = ReadEvaluatedSlot(settings, page, row.settingId, slot, &type);
      // The slot holds a pointer to the text, and only that pointer is copied, so the snapshot
      // does not own the string and must not free it. A value of another type leaves stampName
      // null, which AddStampSummaryIcon takes as no stamp.
      if (read == PREVIEW_READ_OK && type == DDM_WSTR) std::memcpy(&snapshot->stampName, slot, sizeof(WCHAR*));
      return read;
    }
    case Read::Direct: {
      LONG value = 0;
      const int read = pic_ReadPreviewSettingDirect(settings, page, row.settingId, &value);
      if (read == PREVIEW_READ_OK) StoreField(snapshot, row, value);
      // Any failure is folded into PREVIEW_READ_ERROR, missing stores included. A direct read has
      // no default answer, so a setting read this way either stores its value or ends the
      // snapshot.
      return read == PREVIEW_READ_OK ? PREVIEW_READ_OK : PREVIEW_READ_ERROR;
    }
    case Read::Flag:
    case Read::Evaluated: {
      LONG value = 0;
      const int read = pic_ReadPreviewSetting(settings, page, row.settingId, &value);
      // A flag is on for the value 1 alone: 2 or -1 stores 0. Evaluated settings go in as they are
      // and are checked later by the rule or index step that uses them.
      if (read == PREVIEW_READ_OK) StoreField(snapshot, row, row.read == Read::Flag ? (value == 1 ? 1 : 0) : value);
      return read;
    }
  }
  return PREVIEW_READ_ERROR;
}

// ---- Index chains ----------------------------------------------------------------------------------------------

// Runs the steps on the start value: 0 with the index, 1 at the first step outside its domain.
int Chain(const PreviewSnapshot* s, WORD start, std::initializer_list<PreviewIndexStep> steps, WORD* index)
{
  *index = start;
  // Each step multiplies the index by its number of choices and adds its own digit, so the start
  // value becomes the most significant digit and the order of steps must match the order of the
  // block's entries. Start 1 with orientation 2 and binding 0, through the landscape and binding
  // steps, goes 1, 3, 6. After a failure the index is not usable.
  for (PreviewIndexStep step : steps) {
    if (step(s, index) != 0) return 1;
  }
  return 0;
}

// The common failure exit of the index steps: the index still gets its shift, with zero as the new
// digit, and the answer 1 makes Chain stop.
int Fail(WORD* index, WORD shifted)
{
  *index = shifted;
  return 1;
}

// The N-up sub-block of 2-, 4-, 8-, 16-, 32-up (0-4); -1 for 1-up and other values.
int NupBlock(WORD pagesPerSheet)
{
  switch (pagesPerSheet) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 2;
    case 16: return 3;
    case 32: return 4;
    default: return -1;
  }
}

// ---- Candidates ------------------------------------------------------------------------------------------------

// Appends the block's entry: 1 for an index outside the block or a full list. Empty entries are copied unless
// `skipEmpty` (then nothing is added).
int AddEntry(PreviewBlock block, WORD index, bool skipEmpty, LayerChoice* list, WORD* count)
{
  const std::span<const LayerChoice> entries = pic_GetLayerBlock(block);
  // Both limits are checked before anything is written, so `list` must have room for
  // PREVIEW_MAX_CANDIDATES entries. On failure the list and the count stay unchanged.
  if (index >= entries.size() || *count >= PREVIEW_MAX_CANDIDATES) return 1;
  // Tested after the bounds, so a wrong index still fails even for rules that skip empty entries.
  if (skipEmpty && entries[index].bitmapId == 0) return 0;
  // An empty entry copied here uses up a place and counts in *count, but pic_LoadLayerChoices
  // passes over bitmap id 0, so it draws nothing.
  list[(*count)++] = entries[index];
  return 0;
}

// Chains the steps and adds the entry it selects.
int AddChained(const PreviewSnapshot* s, PreviewBlock block, WORD start, std::initializer_list<PreviewIndexStep> steps,
               bool skipEmpty, LayerChoice* list, WORD* count)
{
  // Fails before the list is touched, so a setting outside a step's domain never adds a layer
  // chosen by a half-built index.
  WORD index = 0;
  if (Chain(s, start, steps, &index) != 0) return 1;
  return AddEntry(block, index, skipEmpty, list, count);
}

// The rules use all three pointers without a check of their own, so the compositions call this
// before they run any rule.
bool BadRuleArguments(const PreviewSnapshot* s, const LayerChoice* list, const WORD* count)
{
  return s == nullptr || list == nullptr || count == nullptr;
}

// Runs every rule in order; the last non-zero answer.
using PreviewRule = int (*)(const PreviewSnapshot* s, LayerChoice* list, WORD* count);
// A failing rule does not stop the later ones, so a non-zero result can come with a partly filled
// list; callers have to go by the result and not by the count. The order of the rules is the
// drawing order, the first one at the bottom, so moving a rule changes what covers what.
int RunRules(std::initializer_list<PreviewRule> rules, const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  int result = 0;
  for (PreviewRule rule : rules) {
    const int r = rule(s, list, count);
    if (r != 0) result = r;
  }
  return result;
}

// ---- The normal layout -------------------------------------------------------------------------------------

int AddSheetLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Direction 1 selects entry 0 and direction 2 entry 1. Anything else is refused here, because
  // the subtraction below would turn 0 into a huge WORD.
  if (s->sheetDirection != 1 && s->sheetDirection != 2) return 1;
  return AddEntry(PreviewBlock::Sheet, static_cast<WORD>(s->sheetDirection - 1), false, list, count);
}

int pic_AddPageGridLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  using enum PreviewBlock;
  // The digits differ by page count because the order of pages means nothing at 1-up and has its
  // own layer at 32-up. Page counts other than these six make the rule fail.
  switch (s->pagesPerSheet) {
    case 1: return AddChained(s, Grid1, 0, {pic_AddLandscapeBit, pic_AddBindingBit}, false, list, count);
    case 2:
      // Example for 2-up with orientation 2, pageOrder 2, setting294 0 and binding 3: the index
      // runs 0, 1, 3, 6, 13. The order step takes one bit here, so the block spans 16 entries.
      return AddChained(s, Grid2, 0,
                        {pic_AddLandscapeBit, pic_AddNupOrderBits, pic_AddSetting294Bit, pic_AddBindingBit}, false,
                        list, count);
    case 4:
    case 8:
    case 16:
      // The page count is the leading digit, 0, 1 or 2 for 4-, 8- and 16-up, each with 32 entries
      // below it. For 8-up with orientation 1, pageOrder 3, setting294 0 and binding 0 the index
      // runs 1, 2, 8, 16, 32, the first entry of the second group.
      return AddChained(s, Grid4To16, static_cast<WORD>(NupBlock(s->pagesPerSheet) - 1),
                        {pic_AddLandscapeBit, pic_AddNupOrderBits, pic_AddSetting294Bit, pic_AddBindingBit}, false,
                        list, count);
    case 32:
      // The page order is left out of this index; pic_AddNup32OrderLayer adds it as a separate
      // layer on top.
      return AddChained(s, Grid32, 0, {pic_AddLandscapeBit, pic_AddSetting294Bit, pic_AddBindingBit}, false, list,
                        count);
    default: return 1;
  }
}

int pic_AddNupColorLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Colour mode 1 needs no colour layer, which is a success with nothing added. The other modes
  // are not told apart.
  if (s->colorMode == 1) return 0;
  if (s->pagesPerSheet == 1) {
    return AddChained(s, PreviewBlock::Color1, 0, {pic_AddLandscapeBit, pic_AddBindingBit}, false, list, count);
  }
  const int n = NupBlock(s->pagesPerSheet);
  if (n < 0) return 1;
  // The page order is no part of the index, as one colour picture serves all orders. The five page
  // counts take eight entries each: 32-up starts at 4 and so covers 32 to 39.
  return AddChained(s, PreviewBlock::ColorN, static_cast<WORD>(n),
                    {pic_AddLandscapeBit, pic_AddSetting294Bit, pic_AddBindingBit}, false, list, count);
}

int pic_AddNup32OrderLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->pagesPerSheet != 32) return 0;
  // Two orientations, four orders, two states of the setting294 bit and two of the binding bit
  // make 32 entries. A pageOrder outside 3 to 6 fails in the order step.
  return AddChained(s, PreviewBlock::Order32, 0,
                    {pic_AddLandscapeBit, pic_AddNupOrderBits, pic_AddSetting294Bit, pic_AddBindingBit}, false, list,
                    count);
}

// The duplex layers of rules 5 and 6: (d, L, E, B) at 1-up, (5d + s, L, E, R, B) otherwise.
int AddDuplexEntry(const PreviewSnapshot* s, PreviewBlock oneUp, PreviewBlock nUp, bool skipEmpty, LayerChoice* list,
                   WORD* count)
{
  // The callers have already dealt with duplex 1, so whatever is neither 2 nor 3 here is an
  // invalid value and not simplex printing.
  if (s->duplex != 2 && s->duplex != 3) return 1;
  const WORD d = s->duplex == 2 ? 0 : 1;
  if (s->pagesPerSheet == 1) {
    return AddChained(s, oneUp, d, {pic_AddLandscapeBit, pic_AddDuplexSideBit, pic_AddBindingBit}, skipEmpty, list,
                      count);
  }
  const int n = NupBlock(s->pagesPerSheet);
  if (n < 0) return 1;
  // Duplex mode and page count form one leading digit from 0 to 9. Duplex 3 at 16-up gives 5 * 1 +
  // 3 = 8, and the four one-bit steps then select among entries 128 to 143.
  return AddChained(s, nUp, static_cast<WORD>(5 * d + n),
                    {pic_AddLandscapeBit, pic_AddDuplexSideBit, pic_AddSetting294Bit, pic_AddBindingBit}, skipEmpty,
                    list, count);
}

int pic_AddDuplexLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->duplex == 1) return 0;
  // Empty entries are copied here, while the colour variant below skips them.
  return AddDuplexEntry(s, PreviewBlock::Duplex1, PreviewBlock::DuplexN, false, list, count);
}

int pic_AddDuplexColorLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Needs both a colour mode other than 1 and duplex printing; with either missing the rule
  // succeeds without a layer.
  if (s->colorMode == 1 || s->duplex == 1) return 0;
  return AddDuplexEntry(s, PreviewBlock::DuplexColor1, PreviewBlock::DuplexColorN, true, list, count);
}

int pic_AddDuplexEdgeLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->duplex == 1) return 0;
  // Both values are checked before the start index is computed, as the subtractions below assume 2
  // or 3 for duplex and 1 or 2 for the direction.
  if ((s->duplex != 2 && s->duplex != 3) || (s->sheetDirection != 1 && s->sheetDirection != 2)) return 1;
  // Example: duplex 3 with sheet direction 1 starts at 2, and the side bit makes it entry 4 or 5.
  // The whole block spans entries 0 to 7.
  const WORD start = static_cast<WORD>(2 * (s->duplex - 2) + s->sheetDirection - 1);
  return AddChained(s, PreviewBlock::DuplexEdge, start, {pic_AddDuplexSideBit}, false, list, count);
}

int pic_AddStapleLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  const WORD position = s->staplePosition;
  if (position == 0) return 0;
  int a = -1;
  // Fifteen positions share thirteen pictures: 10 is drawn like 1 and 9 like 2. Positions 3 to 8
  // then map to 2 to 7, and 11 to 15 close the gap by mapping to 8 to 12. Positions above 15 leave
  // `a` at -1 and fail below.
  if (position == 1 || position == 10) a = 0;
  else if (position == 2 || position == 9) a = 1;
  else if (position >= 3 && position <= 8) a = position - 1;
  else if (position >= 11 && position <= 15) a = position - 3;
  if (a < 0 || (s->sheetDirection != 1 && s->sheetDirection != 2)) return 1;
  // Each picture has one entry per sheet direction. Position 12 with direction 2 gives a = 9 and
  // entry 2 * 9 + 1 = 19; the highest is 25.
  return AddEntry(PreviewBlock::Staple, static_cast<WORD>(2 * a + s->sheetDirection - 1), false, list, count);
}

int pic_AddPunchLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  const WORD position = s->punchPosition;
  if (position == 0) return 0;
  int p = -1;
  // Position 5 shares the picture of position 1; 2 to 4 follow as 1 to 3. Anything higher keeps -1
  // and is refused.
  if (position == 1 || position == 5) p = 0;
  else if (position >= 2 && position <= 4) p = position - 1;
  if (p < 0 || s->setting445 > 2 || (s->sheetDirection != 1 && s->sheetDirection != 2)) return 1;
  // Six entries per position: three values of setting445 times two sheet directions. Position 3
  // with setting445 1 and direction 2 gives 6 * 2 + 2 * 1 + 1 = 15. The limit of 2 on setting445
  // keeps the index from running into the next position.
  return AddEntry(PreviewBlock::Punch, static_cast<WORD>(6 * p + 2 * s->setting445 + s->sheetDirection - 1), false,
                  list, count);
}

// ---- The poster layout ---------------------------------------------------------------------------------------

bool StripGrid(WORD grid) { return grid == 259 || grid == 260; }

int pic_AddPosterLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Grids 259 and 260 have no entry in the poster block. Their base is the complete normal layout,
  // and pic_AddPosterStripLayer later lays the strip over it, so this call can add several layers.
  if (StripGrid(s->posterGrid)) return pic_ComposeNormalLayout(s, list, count);
  // The colour digit leads, with 16 entries for each half of the block. Colour mode 2 with
  // orientation 1, grid 771 and binding 0 runs 1, 2, 10, 20.
  return AddChained(s, PreviewBlock::Poster, s->colorMode == 1 ? 0 : 1,
                    {pic_AddLandscapeBit, pic_AddPosterGridBits, pic_AddBindingBit}, false, list, count);
}

int AddPoster1285Layer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Any non-zero value switches the layer on; the value itself does not enter the index, which
  // depends on orientation and grid alone.
  if (s->setting1285 == 0) return 0;
  return AddChained(s, PreviewBlock::Poster1285, 0, {pic_AddLandscapeBit, pic_AddPosterGridBits}, false, list, count);
}

int pic_AddPosterStripLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // The counterpart of the branch in pic_AddPosterLayer: both use StripGrid, so a strip is added
  // exactly when the base is the normal layout.
  if (!StripGrid(s->posterGrid)) return 0;
  WORD index = 0;
  if (pic_AddLandscapeBit(s, &index) != 0) return 1;
  // Orientation is the high digit and the grid the low one: orientation 2 with grid 259 selects
  // entry 2, with grid 260 entry 3.
  return AddEntry(PreviewBlock::PosterStrip, static_cast<WORD>(2 * index + (s->posterGrid == 260 ? 1 : 0)), false,
                  list, count);
}

// ---- The booklet layout ----------------------------------------------------------------------------------------

int AddBookletBaseLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->setting446 == 0) return 0;
  // Four entries, chosen by the orientation bit and setting322. The orientation bit also takes the
  // page count and setting294 into account, so it is not simply the orientation setting.
  return AddChained(s, PreviewBlock::BookletBase, 0, {pic_AddOrientationBit, pic_AddSetting322Bit}, false, list,
                    count);
}

int pic_AddJointOptionLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Needs setting446 as well as the joint flag, whereas AddJointPositionLayer asks for the joint
  // flag alone. With setting446 off a booklet can therefore have the position layer without this
  // one.
  if (s->setting446 == 0 || s->jointFlag == 0) return 0;
  return AddChained(s, PreviewBlock::Joint, 0, {pic_AddOrientationBit, pic_AddSetting322Bit}, false, list, count);
}

int AddJointPositionLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->jointFlag == 0) return 0;
  return AddChained(s, PreviewBlock::JointPosition, 0, {pic_AddOrientationBit, pic_AddSetting322Bit}, false, list,
                    count);
}

#if defined(MIREL_BUILD_PRINT)
bool BookletNup(WORD pagesPerSheet) { return pagesPerSheet == 2 || pagesPerSheet == 4 || pagesPerSheet == 8; }

// The sub-block of an N-up booklet: 1, 2, 3 at 2-, 4-, 8-up, else 0.
WORD BookletBlock(WORD pagesPerSheet)
{
  switch (pagesPerSheet) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
  }
}
// Binding and colour pictures use the orientation bit that is inverted at 2- and 8-up, while the
// sheet rule uses the plain one. Both rules must go through this constant so that their indexes
// stay in step.
constexpr PreviewIndexStep kBookletBindingSteps = pic_AddNupOrientationBit;
#else
// In this build the page count does not select a sub-block: binding, colour and sheet pictures all
// come from the first one, though the orientation step still looks at the page count.
WORD BookletBlock(WORD) { return 0; }
constexpr PreviewIndexStep kBookletBindingSteps = pic_AddOrientationBit;
#endif

int pic_AddBookletSheetLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // The three N-up sub-blocks fold into one here, because the sheet looks the same at 2-, 4- and
  // 8-up. Entries 0 to 3 serve the other counts and 4 to 7 these three.
  const WORD n = BookletBlock(s->pagesPerSheet) != 0 ? 1 : 0;
  return AddChained(s, PreviewBlock::BookletSheet, n, {pic_AddOrientationBit, pic_AddSetting322Bit}, false, list,
                    count);
}

int pic_AddBookletBindingLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Eight entries per sub-block. In the print build, 4-up with orientation 1, setting294 0,
  // setting322 1 and binding 0 runs 2, 4, 9, 18. Empty entries are skipped, so success does not
  // prove that a layer was added; ShiftAdded has to compare counts for that reason.
  return AddChained(s, PreviewBlock::BookletBinding, BookletBlock(s->pagesPerSheet),
                    {kBookletBindingSteps, pic_AddSetting322Bit, pic_AddBindingBit}, true, list, count);
}

int pic_AddBookletColorLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->colorMode == 1) return 0;
  // Same start and steps as the binding layer, so a colour entry sits at the same index as the
  // binding entry it belongs to.
  return AddChained(s, PreviewBlock::BookletColor, BookletBlock(s->pagesPerSheet),
                    {kBookletBindingSteps, pic_AddSetting322Bit, pic_AddBindingBit}, true, list, count);
}

#if defined(MIREL_BUILD_PRINT)
// Moves the entry a back-side rule just added by the byte pair of (0, T, S), modulo 256. Nothing moves when the
// rule added nothing, so that an earlier layer keeps its place.
int ShiftAdded(const PreviewSnapshot* s, int result, WORD before, LayerChoice* list, const WORD* count)
{
  // The rows are indexed by 2 * orientation bit + setting322. The coordinates are bytes, so
  // negative moves wrap: with row 1 an x of 40 becomes 5, while an x of 10 becomes 231. Table
  // entries therefore have to allow for their shift.
  constexpr SHORT kShift[4][2] = {{35, 29}, {-35, 29}, {29, 35}, {29, -35}};
  if (result != 0 || *count == before) return result;
  WORD index = 0;
  if (Chain(s, 0, {pic_AddOrientationBit, pic_AddSetting322Bit}, &index) != 0) return 1;
  // The last entry is the right one only because the rules passed through here add at most one
  // entry each.
  LayerChoice& last = list[*count - 1];
  last.x = static_cast<BYTE>(last.x + kShift[index][0]);
  last.y = static_cast<BYTE>(last.y + kShift[index][1]);
  return 0;
}

int pic_AddBookletBackSheetLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->setting446 == 0) return 0;
  // Without an N-up booklet there is no separate back picture, and the base layer goes in at its
  // own place, unshifted.
  if (!BookletNup(s->pagesPerSheet)) return AddBookletBaseLayer(s, list, count);
  const WORD before = *count;
  // `before` must be taken ahead of this call, since the rule runs while the arguments are
  // evaluated. The count goes in as a pointer, so ShiftAdded sees its new value whatever the
  // evaluation order.
  return ShiftAdded(s, pic_AddBookletSheetLayer(s, list, count), before, list, count);
}

int pic_AddBookletBackBindingLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Unlike the back sheet there is no substitute for other page counts: nothing is added and the
  // rule succeeds.
  if (s->setting446 == 0 || !BookletNup(s->pagesPerSheet)) return 0;
  const WORD before = *count;
  return ShiftAdded(s, pic_AddBookletBindingLayer(s, list, count), before, list, count);
}

int pic_AddBookletBackColorLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->setting446 == 0 || s->colorMode == 1 || !BookletNup(s->pagesPerSheet)) return 0;
  const WORD before = *count;
  // Reuses the front rule and moves its result, so the back colour follows the same table entry
  // and the same shift as the back binding layer.
  return ShiftAdded(s, pic_AddBookletColorLayer(s, list, count), before, list, count);
}

int pic_AddBookletOrderLayer(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // 2-up has a block of its own because the order step adds one bit there, giving 16 entries, but
  // two bits at 4- and 8-up, giving 32. Other page counts have no order picture and succeed
  // without one.
  PreviewBlock block = PreviewBlock::BookletOrder2;
  if (s->pagesPerSheet == 4) block = PreviewBlock::BookletOrder4;
  else if (s->pagesPerSheet == 8) block = PreviewBlock::BookletOrder8;
  else if (s->pagesPerSheet != 2) return 0;
  return AddChained(s, block, 0, {pic_AddNupOrientationBit, pic_AddSetting322Bit, pic_AddNupOrderBits,
                                  pic_AddBindingBit}, true, list, count);
}
#endif

// ---- Summary icons -------------------------------------------------------------------------------------------

int pic_AddOrientationSummaryIcon(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  WORD index = 0;
  // A binding above 3 would run into the entries of the other orientation, since each has four.
  // Orientation 2 with binding 3 is entry 7, the last.
  if (pic_AddLandscapeBit(s, &index) != 0 || s->binding > 3) return 1;
  return AddEntry(PreviewBlock::SummaryOrientation, static_cast<WORD>(index * 4 + s->binding), false, list, count);
}

int AddCollateSummaryIcon(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  return AddEntry(PreviewBlock::SummaryCollate, s->collate != 0 ? 1 : 0, false, list, count);
}

// The leading digit, 0 to 2, shared by both finishing icons. setting441 only counts when
// setting1313 is on.
WORD FinishingStart(const PreviewSnapshot* s)
{
  if (s->setting1313 == 0) return 0;
  return s->setting441 == 1 ? 2 : 1;
}

int pic_AddFinishingSummaryIcon(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->setting332 > 2 || s->setting458 > 2) return 1;
  // Digits of 3, 3 and 2 choices make 18 entries. A start of 2 with setting332 1 and setting458 1
  // gives (2 * 3 + 1) * 2 + 1 = 15. The range check above keeps setting332 within its digit.
  const WORD index = static_cast<WORD>((FinishingStart(s) * 3 + s->setting332) * 2 + (s->setting458 == 1 ? 1 : 0));
  return AddEntry(PreviewBlock::SummaryFinishing, index, true, list, count);
}

int pic_AddFinishingSummaryIconEx(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (s->setting406 > 1 || s->setting405 > 1 || s->setting404 > 1 || s->setting458 > 2) return 1;
  // Three states in one digit: 0 with setting404 off, otherwise 1 or 2 depending on setting1340,
  // which is ignored while setting404 is off.
  WORD k = 0;
  if (s->setting404 == 1) k = s->setting1340 != 0 ? 1 : 2;
  // Digits of 3, 2, 2, 3 and 2 choices make 72 entries. Start 1, setting406 1, setting405 0, k 2
  // and setting458 1 give ((1 * 2 + 1) * 2 + 0) * 3 + 2 = 20, then 20 * 2 + 1 = 41.
  const WORD index = static_cast<WORD>(
      (((FinishingStart(s) * 2 + s->setting406) * 2 + s->setting405) * 3 + k) * 2 + (s->setting458 == 1 ? 1 : 0));
  return AddEntry(PreviewBlock::SummaryFinishingEx, index, true, list, count);
}

int AddStampSummaryIcon(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Two independent bits, annotation as 2 and stamp as 1. A null name and an empty one both count
  // as no stamp, so the pointer is tested before its first character.
  const WORD a = static_cast<WORD>((s->annotationFlag != 0 ? 2 : 0) +
                                   (s->stampName != nullptr && s->stampName[0] != 0 ? 1 : 0));
  return AddEntry(PreviewBlock::SummaryStamp, static_cast<WORD>(2 * a + (s->setting339 == 1 ? 1 : 0)), true, list,
                  count);
}

int pic_AddStaplePunchSummaryIcon(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  // Any one of these conditions is enough for the icon, and which of them holds does not change
  // the picture; only the orientation does.
  if (s->setting1330 == 0 && s->staplePosition != 9 && s->staplePosition != 10 && s->punchPosition != 5 &&
      s->setting448 != 6) {
    return 0;
  }
  WORD index = 0;
  if (pic_AddLandscapeBit(s, &index) != 0) return 1;
  return AddEntry(PreviewBlock::SummaryStaplePunch, index, false, list, count);
}

int pic_AddSetting448SummaryIcon(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  const BYTE v = s->setting448;
  if (v == 0) return 0;
  if (v >= 7) return 1;
  // Values 1 and 6 share row 0, and 2 to 5 take rows 1 to 4. Example: value 3 with setting450 1 is
  // row 2 and entry 2 * 2 + 1 = 5.
  const WORD b = (v == 1 || v == 6) ? 0 : static_cast<WORD>(v - 1);
  WORD extra = 0;
  // The second digit comes from setting449 for row 0 and from setting450 for values 2 to 4. Value
  // 5 has no variants and stays at entry 8. Only the setting in use is range-checked, so a stale
  // value in the other one does no harm.
  if (v == 1 || v == 6) {
    if (s->setting449 > 1) return 1;
    extra = s->setting449;
  } else if (v != 5) {
    if (s->setting450 > 1) return 1;
    extra = s->setting450;
  }
  return AddEntry(PreviewBlock::Summary448, static_cast<WORD>(2 * b + extra), true, list, count);
}

}  // namespace

// ---- Settings --------------------------------------------------------------------------------------------------

int pic_ReadPreviewSetting(void* settings, HWND pageWindow, WORD settingId, LONG* value)
{
  if (value == nullptr) return PREVIEW_READ_NO_STORES;
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  const int read = ReadEvaluatedSlot(settings, pageWindow, settingId, slot, &type);
  // The value is written on success alone. A caller that accepts PREVIEW_READ_DEFAULT must set its
  // variable beforehand, as ReadJointFlag and ReadAnnotationFlag do.
  if (read == PREVIEW_READ_OK) *value = ddm_TypedValueAsInt(type, slot);
  return read;
}

// Skips the evaluation, so it also returns the stored value of a setting that is dimmed or hidden,
// and never answers PREVIEW_READ_DEFAULT.
int pic_ReadPreviewSettingDirect(void* settings, HWND pageWindow, WORD settingId, LONG* value)
{
  if (value == nullptr) return PREVIEW_READ_NO_STORES;
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  const int read = ReadSlot(settings, pageWindow, settingId, slot, &type);
  if (read == PREVIEW_READ_OK) *value = ddm_TypedValueAsInt(type, slot);
  return read;
}

int pic_TakePreviewSnapshot(void* settings, HWND pageWindow, PreviewSnapshot* snapshot)
{
  if (settings == nullptr || pageWindow == nullptr || snapshot == nullptr) return PREVIEW_READ_NO_STORES;
  *snapshot = kDefaults;
  // The defaults have to be in place before this loop, since unavailable settings write nothing.
  // On a real failure the snapshot stays half filled, with later rows still at their defaults, and
  // should not be used.
  for (const FieldRow& row : kFields) {
    const int read = ReadField(settings, pageWindow, row, snapshot);
    if (read != PREVIEW_READ_OK && read != PREVIEW_READ_DEFAULT) return read;
  }
  return PREVIEW_READ_OK;
}

// ---- Index steps ----------------------------------------------------------------------------------------------

int pic_AddLandscapeBit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  // Values other than 1 and 2 fail instead of counting as portrait, so a bad orientation ends the
  // chain of every rule that uses this step.
  if (s->orientation != 1 && s->orientation != 2) return Fail(index, shifted);
  *index = static_cast<WORD>(shifted + (s->orientation == 2 ? 1 : 0));
  return 0;
}

int pic_AddOrientationBit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  const bool portrait = s->orientation == 1;
  bool bit = false;
  switch (s->pagesPerSheet) {
    case 1: bit = !portrait; break;
    case 2:
    case 8:
    // With setting294 at 0 the bit is the reverse of the page orientation at these counts: 1 for
    // portrait, 0 for landscape. Setting294 2 clears it for portrait and 1 sets it for landscape.
    case 32: bit = portrait ? s->setting294 != 2 : s->setting294 == 1; break;
    case 4:
    // Here the default follows the pages, 0 for portrait and 1 for landscape. Setting294 2 sets it
    // for portrait and 1 clears it for landscape. At 1-up setting294 plays no part.
    case 16: bit = portrait ? s->setting294 == 2 : s->setting294 != 1; break;
    default: return Fail(index, shifted);
  }
  *index = static_cast<WORD>(shifted + (bit ? 1 : 0));
  return 0;
}

int pic_AddSetting294Bit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  bool bit = false;
  switch (s->setting294) {
    case 0: break;
    // Values 1 and 2 mirror each other: for the same orientation exactly one of them sets the bit.
    // Value 0 always leaves it clear.
    case 1: bit = s->orientation == 2; break;
    case 2: bit = s->orientation == 1; break;
    default: return Fail(index, shifted);
  }
  *index = static_cast<WORD>(shifted + (bit ? 1 : 0));
  return 0;
}

int pic_AddNupOrderBits(const PreviewSnapshot* s, WORD* index)
{
  // Adds no digit at all at 1-up, so the number of bits depends on the page count: none, one at
  // 2-up, two otherwise. A block indexed through this step must be laid out for its own page
  // counts.
  if (s->pagesPerSheet == 1) return 0;
  if (s->pagesPerSheet == 2) {
    const WORD shifted = static_cast<WORD>(*index * 2);
    if (s->pageOrder != 1 && s->pageOrder != 2) return Fail(index, shifted);
    *index = static_cast<WORD>(shifted + s->pageOrder - 1);
    return 0;
  }
  const WORD shifted = static_cast<WORD>(*index * 4);
  // The valid orders depend on the page count: 1 and 2 at 2-up, 3 to 6 here. Index 1 with
  // pageOrder 5 becomes 1 * 4 + 5 - 3 = 6, while pageOrder 1 at 4-up fails.
  if (s->pageOrder < 3 || s->pageOrder > 6) return Fail(index, shifted);
  *index = static_cast<WORD>(shifted + s->pageOrder - 3);
  return 0;
}

int pic_AddBindingBit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  const bool oneUp = s->pagesPerSheet == 1;
  bool bit = false;
  switch (s->binding) {
    case 0: break;
    case 3: bit = true; break;
    case 1:
      // At 1-up the orientation decides. At N-up setting294 decides first, and the orientation
      // only counts while that setting is 0. Case 2 is the mirror image, so for valid settings
      // exactly one of the bindings 1 and 2 sets the bit.
      bit = oneUp ? s->orientation == 2 : s->setting294 == 2 || (s->setting294 == 0 && s->orientation == 2);
      break;
    case 2:
      bit = oneUp ? s->orientation == 1 : s->setting294 == 1 || (s->setting294 == 0 && s->orientation == 1);
      break;
    default: return Fail(index, shifted);
  }
  *index = static_cast<WORD>(shifted + (bit ? 1 : 0));
  return 0;
}

int pic_AddDuplexSideBit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  const WORD staple = s->staplePosition;
  bool bit = false;
  // Duplex mode and sheet direction together tell which group of staple and punch positions
  // matters. Duplex 2 with direction 1 and staple 5 sets the bit; with direction 2 the same staple
  // does not. Staple 6 is in both groups and sets it either way.
  if ((s->duplex == 2 && s->sheetDirection == 1) || (s->duplex == 3 && s->sheetDirection == 2)) {
    bit = staple == 4 || staple == 5 || staple == 6 || staple == 14 || s->punchPosition == 3;
  } else if ((s->duplex == 2 && s->sheetDirection == 2) || (s->duplex == 3 && s->sheetDirection == 1)) {
    bit = staple == 6 || staple == 7 || staple == 8 || staple == 15 || s->punchPosition == 4;
  } else {
    return Fail(index, shifted);
  }
  *index = static_cast<WORD>(shifted + (bit ? 1 : 0));
  return 0;
}

int pic_AddSetting322Bit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  if (s->setting322 > 1) return Fail(index, shifted);
  *index = static_cast<WORD>(shifted + s->setting322);
  return 0;
}

int pic_AddPosterGridBits(const PreviewSnapshot* s, WORD* index)
{
  // Shifts by two bits, as there are four grids. The strip grids 259 and 260 are outside this
  // step's domain, which is why pic_AddPosterLayer branches off before it gets here.
  const WORD shifted = static_cast<WORD>(*index * 4);
  WORD bits = 0;
  switch (s->posterGrid) {
    case 258: bits = 0; break;
    case 514: bits = 1; break;
    case 771: bits = 2; break;
    case 1028: bits = 3; break;
    default: return Fail(index, shifted);
  }
  *index = static_cast<WORD>(shifted + bits);
  return 0;
}

int pic_AddNupOrientationBit(const PreviewSnapshot* s, WORD* index)
{
  const WORD shifted = static_cast<WORD>(*index * 2);
  // Starting from a separate zero yields the bare orientation bit, which can then be inverted
  // without disturbing the digits already in *index.
  WORD t = 0;
  if (pic_AddOrientationBit(s, &t) != 0) return Fail(index, shifted);
  switch (s->pagesPerSheet) {
    case 1:
    case 4:
    case 16:
    case 32: break;
    case 2:
    // Inverted at 2- and 8-up only; 32-up keeps the plain bit. Portrait 2-up with setting294 0 has
    // an orientation bit of 1 and so ends up as 0.
    case 8: t = static_cast<WORD>(1 - t); break;
    default: return Fail(index, shifted);
  }
  *index = static_cast<WORD>(shifted + t);
  return 0;
}

// ---- Compositions ---------------------------------------------------------------------------------------------

int pic_ComposeNormalLayout(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (BadRuleArguments(s, list, count)) return 1;
  // Sheet first, then the pages and their colours, then the duplex parts, with staples and punch
  // holes last so that nothing of the layout covers them.
  return RunRules({AddSheetLayer, pic_AddPageGridLayer, pic_AddNupColorLayer, pic_AddNup32OrderLayer, pic_AddDuplexLayer,
                   pic_AddDuplexColorLayer, pic_AddDuplexEdgeLayer, pic_AddStapleLayer, pic_AddPunchLayer},
                  s, list, count);
}

int pic_ComposePosterLayout(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (BadRuleArguments(s, list, count)) return 1;
  // The base has to come first, as the other two are overlays and would vanish beneath it. For the
  // strip grids the first rule brings in the whole normal layout.
  return RunRules({pic_AddPosterLayer, AddPoster1285Layer, pic_AddPosterStripLayer}, s, list, count);
}

int pic_ComposeBookletLayout(const PreviewSnapshot* s, LayerChoice* list, WORD* count)
{
  if (BadRuleArguments(s, list, count)) return 1;
#if defined(MIREL_BUILD_PRINT)
  // The back-side layers go in first so that the front sheet is drawn over them. The joint option
  // lies between back and front, and the joint position comes on top of everything.
  return RunRules({pic_AddBookletBackSheetLayer, pic_AddBookletBackBindingLayer, pic_AddBookletBackColorLayer,
                   pic_AddJointOptionLayer, pic_AddBookletSheetLayer, pic_AddBookletBindingLayer, pic_AddBookletColorLayer,
                   pic_AddBookletOrderLayer, AddJointPositionLayer},
                  s, list, count);
#else
  return RunRules({AddBookletBaseLayer, pic_AddJointOptionLayer, pic_AddBookletSheetLayer, pic_AddBookletBindingLayer,
                   pic_AddBookletColorLayer, AddJointPositionLayer},
                  s, list, count);
#endif
}

int pic_AddSummaryIconsFor(const PreviewSnapshot* s, LayerChoice* list, WORD* count, int faxJob,
                           int extendedFinishing)
{
  if (BadRuleArguments(s, list, count)) return 1;
  // A fax job gets no collate, finishing or setting448 icons; orientation, stamp and staple or
  // punch icons stay.
  if (faxJob != 0) {
    return RunRules({pic_AddOrientationSummaryIcon, AddStampSummaryIcon, pic_AddStaplePunchSummaryIcon}, s, list, count);
  }
  return RunRules({pic_AddOrientationSummaryIcon, AddCollateSummaryIcon,
                   extendedFinishing != 0 ? pic_AddFinishingSummaryIconEx : pic_AddFinishingSummaryIcon, AddStampSummaryIcon,
                   pic_AddStaplePunchSummaryIcon, pic_AddSetting448SummaryIcon},
                  s, list, count);
}

int pic_AddSummaryIcons(const PreviewSnapshot* s, LayerChoice* list, WORD* count, HWND pageWindow)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  if (!sheet_GetSettingsStores(pageWindow, &settings, &printerData)) return 1;
  const SheetState* state = sheet_GetPageState(pageWindow);
  // Without a driver the job counts as not being a fax, and the longer set of icons is chosen.
  const bool fax = state != nullptr && state->driver != nullptr && ddm_IsFaxJob(state->driver->model, settings);
  return pic_AddSummaryIconsFor(s, list, count, fax ? 1 : 0, uiu_HasModelFlag(state, kFinishingExCapability));
}

int pic_ComposePreviewCandidates(const PreviewSnapshot* s, HWND pageWindow, LayerChoice* list, WORD* count)
{
  if (BadRuleArguments(s, list, count)) return PIC_BAD_ARGUMENTS;
  *count = 0;
  // Stands for a layout value other than 0, 1 and 2, which no case below replaces.
  int result = PIC_READ_FAILED;
  switch (s->layout) {
    case 0: result = pic_ComposeNormalLayout(s, list, count); break;
    case 1: result = pic_ComposePosterLayout(s, list, count); break;
    case 2: result = pic_ComposeBookletLayout(s, list, count); break;
    default: break;
  }
  // Summary icons are only added to a layout that composed without failure. A rule's 1 passes out
  // unchanged and has the same value as PIC_BAD_ARGUMENTS, so callers cannot tell the two apart.
  if (result != 0) return result;
  return pic_AddSummaryIcons(s, list, count, pageWindow);
}

// ---- Loading and the builder -------------------------------------------------------------------------------------

int pic_ComposeLayoutPreviewWith(HMODULE module, HWND pageWindow, LONG controlId, PreviewLayer** out,
                                 HPALETTE* palette, const PreviewSnapshot* snapshot, PreviewChoiceLoader loader)
{
  if (out == nullptr || loader == nullptr) return PIC_BAD_ARGUMENTS;
  *out = nullptr;
  HWND control = pageWindow != nullptr ? GetDlgItem(pageWindow, controlId) : nullptr;
  if (control == nullptr) return PIC_FAILED;
  // The size must stay at PREVIEW_MAX_CANDIDATES, because that is the limit AddEntry checks
  // against, not the size of the array itself.
  LayerChoice list[PREVIEW_MAX_CANDIDATES] = {};
  WORD count = 0;
  const int composed = pic_ComposePreviewCandidates(snapshot, pageWindow, list, &count);
  if (composed != 0) return composed;
  // The loader gets the picture control, not the page, as the window for its bitmaps. Taking it as
  // a parameter keeps the composition apart from the loading; pic_ComposeLayoutPreview passes the
  // usual pic_LoadLayerChoices.
  return loader(module, control, list, count, out, palette);
}

int pic_ComposeLayoutPreview(HMODULE module, HWND pageWindow, LONG controlId, PreviewLayer** out, HPALETTE* palette,
                             const PreviewSnapshot* snapshot)
{
  return pic_ComposeLayoutPreviewWith(module, pageWindow, controlId, out, palette, snapshot, pic_LoadLayerChoices);
}

int pic_BuildLayoutPreview(HMODULE module, HWND pageWindow, LONG controlId, PreviewLayer** out, HPALETTE* palette)
{
  // This check comes before *out is cleared, so after PIC_BAD_ARGUMENTS from here the caller's
  // pointer is unchanged. From the next line on, a failure leaves it null.
  if (module == nullptr || pageWindow == nullptr || out == nullptr) return PIC_BAD_ARGUMENTS;
  *out = nullptr;
  void* settings = nullptr;
  void* printerData = nullptr;
  const SheetState* state = sheet_GetPageState(pageWindow);
  if (!sheet_GetSettingsStores(pageWindow, &settings, &printerData) || state == nullptr) return PIC_FAILED;
  PreviewSnapshot snapshot{};
  // Translates the read codes into PIC_* results, as the two sets use different numbers and must
  // not be mixed. Unavailable settings do not show up here, since the snapshot has already
  // replaced them with defaults.
  switch (pic_TakePreviewSnapshot(settings, pageWindow, &snapshot)) {
    case PREVIEW_READ_OK: break;
    case PREVIEW_READ_NO_STORES: return PIC_BAD_ARGUMENTS;
    case PREVIEW_READ_ERROR:
    case 5: return PIC_READ_FAILED;
    default: return PIC_FAILED;
  }
  // A model of type 3 or 4 shows the picture too: its page keeps the picture's room, which would stand empty. What
  // else such a model leaves out stays left out: the summary tooltips, the edge round the picture, the paper label.
  if (state->driver == nullptr) return PIC_MISSING;
  return pic_ComposeLayoutPreview(module, pageWindow, controlId, out, palette, &snapshot);
}

// ---- The preview item ---------------------------------------------------------------------------------------------

LONG_PTR pic_LayoutPreviewItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* data)
{
  const LONG controlId = sheet_GetItemControlId(item);
  HWND page = context != nullptr ? context->pageWindow : nullptr;
  const SheetState* state = page != nullptr ? sheet_GetPageState(page) : nullptr;
  if (controlId == 0 || controlId == PAGE_NONE || page == nullptr || state == nullptr) return 0;
  // A missing driver is treated like a model of type 3 or 4. The test comes first because the
  // model is reached through the driver.
  const bool plainModel = state->driver == nullptr || mdb_IsModelType3Or4(state->driver->model);
  if (message == WM_INITDIALOG) {
    (void)uiu_CreateStaticOverlay(page, controlId, PREVIEW_PLACEHOLDER, nullptr, nullptr,
                                  plainModel ? kNoClientEdgeStyle : WS_EX_CLIENTEDGE);
    if (!plainModel) (void)pic_InitSummaryTooltips(context);
  } else if (!plainModel && ctl_IsPageRefresh(message, lParam)) {
    (void)pic_UpdateSummaryTooltips(context, controlId);
  }
  // Runs for every message that got past the checks above, after the preview's own work, so on
  // WM_INITDIALOG the overlay has been requested before the class handler sees the message. The
  // handler's answer is returned unchanged.
  return pic_PictureClassProc(context, message, wParam, lParam, item, data);
}
