// The sub-dialogs of the paper source and finishing page: the paper codes of the model's header item 34 (read
// only when the item holds them) filtering dialog 20's paper sizes, dialog 20's hint, dialog 21's note from the
// paper type's flag, dialog 40's picture, dialog 38's variant radios, and dialog 20's picture made over its
// placeholder. Models of their own are built from JSON sources; the sheet is the sample printer's.
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/ui/handler_page.h"
#include "tests/ui/resource_text.h"
#include "ui/core/pic_core.h"
#include "settings/process_services.h"
#include "ui/pages/page_items.h"
#include "ui/print/source_dialogs.h"

namespace { namespace MIREL_UNITY_ID {

// Answers 0 to every message, so the dialog made from the template in the last test gets only the
// dialog manager's default handling. What the template lacks can then come only from the handler
// the test calls itself.
INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A model whose header item 34 lists the codes and with paper-type records {id, flag}.
std::string ModelWith(const std::string& codes, const std::string& paperTypes = "")
{
  // The codes are pasted between the brackets as they stand, so they must be a comma-separated
  // JSON list. An empty string gives the valid empty list "34": [].
  return mdbtest::Source(paperTypes, 8656, R"("items": {"34": [)" + codes + "]}");
}

// Makes one paper-type record with the flag stored in classByte. ModelWith pastes its second
// argument in as raw text, so a caller with several records joins them with ", ".
std::string PaperType(int id, int flag)
{
  return R"({"type": 19, "id": )" + std::to_string(id) + R"(, "text1": "Paper", "classByte": )" +
         std::to_string(flag) + R"(, "text2": ""})";
}

// The model's image with the in-file count of header item 34 replaced.
mdbw::Pair WithItem34Count(const std::string& json, WORD count)
{
  // The same JSON is built twice. One image is returned patched, and the other is opened as a
  // probe to find where the item lies. The offset carries over because both images come from the
  // same source.
  mdbw::Pair files = mdbw::BuildFromText(json);
  mdbtest::Pair probe(mdbw::BuildFromText(json));
  EXPECT_EQ(probe.status, MDB_OK);
  EXPECT_NE(mdb_SeekHeaderItem(&probe.model, SRC_HEADER_PAPER_CODES), nullptr);
  // The seek leaves the cursor just behind the item's two-byte count, so the count starts two
  // bytes earlier.
  const DWORD at = probe.model.cursor - 2;
  // The count is written low byte first: 0x4000 becomes the bytes 00 and 40.
  files.model[at] = static_cast<std::uint8_t>(count & 0xFF);
  files.model[at + 1] = static_cast<std::uint8_t>(count >> 8);
  return files;
}

// Reads the codes through mdb_ReadHeaderArray from images that are either as built or patched. A
// wrong count does not stop the model from opening, so it has to be caught by the read itself.
TEST(SourceDialogModel, HeaderItem34IsReadOnlyWhenItHoldsItsCount)
{
  struct Case {
    const char* name;
    std::string codes;
    int patchedCount;  // -1: as built
    int status;
    std::vector<WORD> read;
  };
  // The two failing rows differ in how far the count overshoots. 0xFFFF codes would need 131070
  // bytes, more than the file holds. 40 codes need 80 bytes where the item holds one code of 2
  // bytes.
  const Case cases[] = {
      {"two codes", "9, 283", -1, MDB_OK, {9, 283}},
      {"empty", "", -1, MDB_OK, {}},
      {"count past the file", "9, 283", 0xFFFF, MDB_FAIL, {}},
      {"count past the item area", "9", 40, MDB_FAIL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = ModelWith(c.codes);
    mdbtest::Pair pair(c.patchedCount < 0 ? mdbw::BuildFromText(json)
                                          : WithItem34Count(json, static_cast<WORD>(c.patchedCount)));
    ASSERT_EQ(pair.status, MDB_OK);
    // Both outputs start with values the read must replace. A failed read and an empty item must
    // each end with count 0 and a null array, not with 77 and the pointer 1.
    WORD count = 77;
    void* array = reinterpret_cast<void*>(1);
    EXPECT_EQ(mdb_ReadHeaderArray(&pair.model, SRC_HEADER_PAPER_CODES, sizeof(WORD), &count, &array), c.status);
    // Fatal on a mismatch, because the count sizes the vector and the copy below.
    ASSERT_EQ(count, c.read.size());
    std::vector<WORD> read(count);
    if (count != 0) {
      ASSERT_NE(array, nullptr);
      std::memcpy(read.data(), array, count * sizeof(WORD));
    } else {
      EXPECT_EQ(array, nullptr);
    }
    EXPECT_EQ(read, c.read);
    // The array belongs to the caller once the read returns. For the empty and failing rows this
    // call gets null.
    mdb_FreeBlock(array);
  }
  WORD count = 0;
  void* array = nullptr;
  EXPECT_EQ(mdb_ReadHeaderArray(nullptr, SRC_HEADER_PAPER_CODES, 2, &count, &array), MDB_FAIL);
}

// Calls the choosing function directly, without a window. Neighbouring rows change few inputs, so
// each shows what turns the answer: for paper 9 in portrait with fold 2, edge 0 gives the second
// string and edge 1 the first. The alternate flag picks the _ALT partner of the same string. An
// orientation, fold or paper outside the handled values gives PAGE_NONE.
TEST(SourceDialogHint, StringFollowsPaperOrientationFoldAndEdge)
{
  struct Case {
    const char* name;
    LONG paper, orientation, fold, edge;
    bool alternate;
    LONG expected;
  };
  const Case cases[] = {
      {"paper 9, portrait, fold 2, edge 0", 9, 1, 2, 0, false, SRC_STRING_HINT_SECOND},
      {"the same with mask 0x20", 9, 1, 2, 0, true, SRC_STRING_HINT_SECOND_ALT},
      {"paper 9, portrait, fold 1, edge 0", 9, 1, 1, 0, false, SRC_STRING_HINT_FIRST},
      {"paper 9, portrait, fold 2, edge 1", 9, 1, 2, 1, false, SRC_STRING_HINT_FIRST},
      {"paper 9, landscape, fold 2, edge 1", 9, 2, 2, 1, false, SRC_STRING_HINT_SECOND},
      {"paper 8, landscape, fold 1, edge 3", 8, 2, 1, 3, false, SRC_STRING_HINT_SECOND},
      {"paper 8, landscape, fold 1, edge 2", 8, 2, 1, 2, true, SRC_STRING_HINT_FIRST_ALT},
      {"paper 8, portrait, fold 1, edge 2", 8, 1, 1, 2, false, SRC_STRING_HINT_SECOND},
      {"orientation 3", 9, 3, 2, 0, false, PAGE_NONE},
      {"fold 3", 9, 1, 3, 0, false, PAGE_NONE},
      {"paper 5", 5, 1, 2, 0, false, PAGE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dlg_Dialog20HintString(c.paper, c.orientation, c.fold, c.edge, c.alternate), c.expected);
  }
}

TEST(SourceDialogValues, TypedValueAsShort)
{
  // The two halves differ, so the result 0x5678 shows that the low 16 bits are the ones kept.
  const DWORD wide = 0x12345678;
  const BYTE byte = 0xAB;
  EXPECT_EQ(ddm_TypedValueAsShort(DDM_USHORT, &wide), 0x5678);
  EXPECT_EQ(ddm_TypedValueAsShort(4, &wide), 0x5678);
  // Type 8 is given the address of a single BYTE, so exactly one byte may be read. 0xAB must come
  // back as 171, without sign extension.
  EXPECT_EQ(ddm_TypedValueAsShort(8, &byte), 0xAB);
  // A type the function does not handle gives 0 even with a valid pointer, the same answer as a
  // null pointer below.
  EXPECT_EQ(ddm_TypedValueAsShort(6, &wide), 0);
  EXPECT_EQ(ddm_TypedValueAsShort(DDM_USHORT, nullptr), 0);
}

// Places chosen records of the page tables as real controls and calls their handlers directly.
// UseModel swaps the model under the handler's context, and a test puts the real driver back
// before its model pair goes out of scope.
class SourceDialog : public uitest::HandlerPage {
 protected:
  void TearDown() override
  {
    // A fatal assertion can leave a test between UseModel and the line that restores the driver.
    // The pair is gone by then, so the context must point at the real driver again before the base
    // class tears down.
    if (context_.driver == &fakeDriver_) context_.driver = state_->driver;
    HandlerPage::TearDown();
  }
  void OpenItems(std::vector<PageItemRecord> items, std::vector<uitest::PlacedControl> controls)
  {
    Open(std::move(items), controls);
  }
  // The handler's context reads the model of `pair` (everything else stays the sample printer's).
  void UseModel(mdbtest::Pair& pair)
  {
    // A member-by-member copy: apart from model and linked, its pointers still lead to the sample
    // printer's data. The pair is only pointed to, so it must outlive each call made through the
    // context.
    fakeDriver_ = *state_->driver;
    fakeDriver_.model = &pair.model;
    fakeDriver_.linked = &pair.linked;
    context_.driver = &fakeDriver_;
  }
  std::u16string Text(LONG control)
  {
    // The text is cut to 255 characters and its terminator. A control that does not exist gives an
    // empty string, since the buffer starts zeroed.
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog_, control, text, 256);
    return text;
  }
  LONG_PTR Call(ItemHandler handler, const PageItemRecord& item, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    // The message goes into the context as well as into the handler's arguments, and the default
    // handler is cleared so that none set by an earlier call is carried into this one.
    context_.message = static_cast<LONG>(message);
    context_.classDefaultHandler = nullptr;
    return handler(&context_, message, wParam, lParam, &item, item.classData);
  }
  LONG_PTR CallNotify(ItemHandler handler, const PageItemRecord& item, UINT code)
  {
    NMHDR header{dialog_, 0, code};
    return Call(handler, item, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  DriverContext fakeDriver_{};
};

// Returns a pointer into the table itself, to the first record with that control id, or null when
// there is none.
const PageItemRecord* FindItem(const PageItemTable& table, LONG control)
{
  for (DWORD i = 0; i < table.itemCount; ++i) {
    if (table.items[i].controlId == control) return &table.items[i];
  }
  return nullptr;
}

// Dialog 20's paper combo keeps only the codes of header item 34 on offer; an empty item, or one whose count is
// longer than the item, keeps every paper size on offer.
TEST_F(SourceDialog, PaperComboOffersTheCodesOfHeaderItem34)
{
  const PageItemRecord* paperItem = FindItem(kPage20Items, SRC_CONTROL_PAPER);
  ASSERT_NE(paperItem, nullptr);
  OpenItems({*paperItem}, {{SRC_CONTROL_PAPER, u"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, {4, 4, 120, 80}}});
  const OptionList* list = sheet_GetActiveOptionList(dialog_, &items_[0]);
  ASSERT_NE(list, nullptr);
  // Needs at least three options, so that values[1] exists and there are others for the filter to
  // take away.
  ASSERT_GT(ddm_OptionListCount(list), 2);
  std::vector<LONG> values;
  for (LONG o = 0; o < ddm_OptionListCount(list); ++o) {
    // The values keep the order of the options, so an index into this vector is also the option
    // index used for the display states below.
    values.push_back(ddm_TypedValueAsInt(list->valueType, ddm_OptionListItemValue(list, o)));
  }
  // Taken from the list on show, so the model's single code is certain to match a paper size the
  // combo has.
  const LONG kept = values[1];

  struct Case {
    const char* name;
    std::string codes;
    int patchedCount;
    bool filtered;
  };
  // In the second row the item holds one code of 2 bytes while its count claims 0x4000, that is
  // 16384 codes or 32768 bytes. The handler must then leave the list unfiltered.
  const Case cases[] = {
      {"empty item", "", -1, false},
      {"count longer than the item", std::to_string(kept), 0x4000, false},
      {"one code", std::to_string(kept), -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets every option back to state 0, so that what one case hid cannot decide the result of the
    // next.
    for (LONG o = 0; o < static_cast<LONG>(values.size()); ++o) {
      ASSERT_TRUE(sheet_SetOptionDisplayState(dialog_, SRC_SETTING_PAPER, o, 0));
    }
    const std::string json = ModelWith(c.codes);
    mdbtest::Pair pair(c.patchedCount < 0 ? mdbw::BuildFromText(json)
                                          : WithItem34Count(json, static_cast<WORD>(c.patchedCount)));
    ASSERT_EQ(pair.status, MDB_OK);
    UseModel(pair);
    // The notification code travels in the high word of wParam. The handler filters at
    // CBN_DROPDOWN, just before the user sees the list.
    EXPECT_EQ(Call(dlg_Dialog20PaperComboProc, items_[0], WM_COMMAND, MAKEWPARAM(SRC_CONTROL_PAPER, CBN_DROPDOWN)), 0);
    // The pair dies at the end of this pass, so the context must stop pointing at its model now.
    context_.driver = state_->driver;
    // The call may leave a list of changed ids in the context. It is freed and the pointer
    // cleared, so that the next pass neither adds to it nor frees it twice.
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = nullptr;
    for (LONG o = 0; o < static_cast<LONG>(values.size()); ++o) {
      SHORT shown = -1;
      DWORD detail = 0;
      ASSERT_TRUE(sheet_GetOptionDisplayState(dialog_, SRC_SETTING_PAPER, o, &shown, &detail));
      // State 1 means hidden, and any other state counts as offered. The start value -1 is not a
      // state the loop above has set.
      const bool offered = shown != 1;
      // Without a filter every option is expected. With it only the option equal to kept is, so
      // for three sizes the pattern is no, yes, no.
      EXPECT_EQ(offered, !c.filtered || values[o] == kept) << "paper " << values[o];
    }
  }
}

// The hint label shows 442 for paper 9 in portrait with 328 = 2 and 437 = 0 (749 with mask 0x20) and keeps its
// text for orientation 3.
TEST_F(SourceDialog, HintLabelShowsTheChosenString)
{
  const PageItemRecord* hint = FindItem(kPage20Items, SRC_CONTROL_HINT);
  ASSERT_NE(hint, nullptr);
  OpenItems({*hint}, {{SRC_CONTROL_HINT, u"STATIC", 0, {4, 4, 200, 20}}});
  // The four settings are in place before the page becomes active, since the label gets its text
  // from them at that point.
  SetStored(SRC_SETTING_PAPER, 9);
  SetStored(SRC_SETTING_ORIENTATION, 1);
  SetStored(SRC_SETTING_FOLD, 2);
  SetStored(SRC_SETTING_FOLD_EDGE, 0);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(Text(SRC_CONTROL_HINT), uitest::FillResourceString(SRC_STRING_HINT_SECOND, {}));

  // The capability changes while the page is open, so a refresh is needed before the label follows
  // it.
  state_->capabilities.words[0] |= SRC_CAP_HINT_ALT;
  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_EQ(Text(SRC_CONTROL_HINT), uitest::FillResourceString(SRC_STRING_HINT_SECOND_ALT, {}));

  // Orientation 3 has no hint string. The label must still show the alternate text from the step
  // before, not become empty.
  SetStored(SRC_SETTING_ORIENTATION, 3);
  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_EQ(Text(SRC_CONTROL_HINT), uitest::FillResourceString(SRC_STRING_HINT_SECOND_ALT, {}));
}

// Dialog 21's note shows for 332 = 1, 333 = 4, duplex other than 1 and a paper type whose flag is not 1.
TEST_F(SourceDialog, Dialog21NoteFollowsDuplexAndThePaperTypeFlag)
{
  const PageItemRecord* note = FindItem(kPage21Items, SRC_CONTROL_NOTE);
  ASSERT_NE(note, nullptr);
  // Only the first label has an item record. The second is just placed on the page, because the
  // update shows and hides both together.
  OpenItems({*note}, {{SRC_CONTROL_NOTE, u"STATIC", 0, {4, 4, 200, 10}},
                      {SRC_CONTROL_NOTE_SECOND, u"STATIC", 0, {4, 16, 200, 10}}});
  // The constant numbers its bit across all the capability words, so within words[1] its position
  // is that number less 32.
  state_->capabilities.words[1] |= 1u << (SRC_CAP_BIT_NOTE - 32);
  // Paper type 5 has flag 0 and type 6 has flag 1. Type 9, used in the last case, is left out so
  // that its lookup fails.
  mdbtest::Pair pair(ModelWith("", PaperType(5, 0) + ", " + PaperType(6, 1)));
  ASSERT_EQ(pair.status, MDB_OK);
  struct Case {
    const char* name;
    LONG kind, source, paperType, duplex;
    int answer;
    bool shown;
  };
  // The order matters for the last row. An unknown paper type answers 0 and touches neither label,
  // so they stay hidden as the row before left them. Placed after the first row, it would have to
  // expect them shown.
  const Case cases[] = {
      {"shown", 1, 4, 5, 0, 1, true},
      {"duplex 1", 1, 4, 5, 1, 1, false},
      {"paper type flag 1", 1, 4, 6, 0, 1, false},
      {"source 3", 1, 3, 5, 0, 1, false},
      {"unknown paper type keeps the note as it was", 1, 4, 9, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(SRC_SETTING_NOTE_KIND, c.kind);
    SetStored(SRC_SETTING_NOTE_SOURCE, c.source);
    SetStored(SRC_SETTING_PAPER_TYPE, c.paperType);
    SetStored(SRC_SETTING_DUPLEX, c.duplex);
    UseModel(pair);
    EXPECT_EQ(dlg_UpdateDialog21Note(&context_, &items_[0]), c.answer);
    context_.driver = state_->driver;
    // IsWindowVisible also looks at the parent windows, so the "shown" row proves that the page
    // itself is visible.
    EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog_, SRC_CONTROL_NOTE)) != FALSE, c.shown);
    EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog_, SRC_CONTROL_NOTE_SECOND)) != FALSE, c.shown);
  }
}

// Dialog 40's picture: 438 = 1 picks bitmap 5649 without mask 0x80000000 (5648 with it); 438 = 3 has none.
TEST_F(SourceDialog, Dialog40PictureFollowsSetting438)
{
  // Stored before the page opens, so that the item's binding already holds 1 when the mapping is
  // asked for it.
  SetStored(SRC_SETTING_PICTURE, 1);
  const PageItemRecord* picture = FindItem(kPage40Items, SRC_CONTROL_PICTURE40);
  ASSERT_NE(picture, nullptr);
  OpenItems({*picture}, {{SRC_CONTROL_PICTURE40, u"STATIC", SS_BITMAP, {4, 4, 60, 60}}});
  // Maps a setting value to a bitmap id. The calls below cover a hit, a control without an item, a
  // table length of 0 and a null dialog; all but the hit give PAGE_NONE.
  const ValueIdEntry plain[] = {{1, 5649}, {2, 5650}};
  EXPECT_EQ(pui_MapItemValueToId(dialog_, plain, 2, SRC_CONTROL_PICTURE40), 5649);
  EXPECT_EQ(pui_MapItemValueToId(dialog_, plain, 2, 9999), PAGE_NONE);
  EXPECT_EQ(pui_MapItemValueToId(dialog_, plain, 0, SRC_CONTROL_PICTURE40), PAGE_NONE);
  EXPECT_EQ(pui_MapItemValueToId(nullptr, plain, 2, SRC_CONTROL_PICTURE40), PAGE_NONE);

  PreviewLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  // On success the builder hands over a list of layers that the caller frees with
  // pic_FreeLayerList.
  EXPECT_EQ(dlg_Dialog40PictureBuilder(sys_GetResourceModule(), dialog_, SRC_CONTROL_PICTURE40, &layers, &palette),
            PIC_OK);
  EXPECT_NE(layers, nullptr);
  pic_FreeLayerList(layers);
  // Cleared so that the null check after the failing call speaks of that call and not of the list
  // just freed.
  layers = nullptr;

  SetStored(SRC_SETTING_PICTURE, 3);
  // Storing the setting does not change what the open item has loaded. The bindings are read again
  // so that the mapping sees 3, which the table lacks.
  ASSERT_EQ(sheet_LoadBindingValues(&context_, items_.data(), static_cast<LONG>(items_.size())), 1);
  EXPECT_EQ(pui_MapItemValueToId(dialog_, plain, 2, SRC_CONTROL_PICTURE40), PAGE_NONE);
  EXPECT_EQ(dlg_Dialog40PictureBuilder(sys_GetResourceModule(), dialog_, SRC_CONTROL_PICTURE40, &layers, &palette),
            PIC_FAILED);
  EXPECT_EQ(layers, nullptr);
}

// Dialog 38's radios: the text of the variant's option and its suffix, held to 64 characters.
TEST_F(SourceDialog, Setting448RadiosJoinOptionTextAndSuffixWithinTheirLength)
{
  const std::u16string longText(80, u'x');
  // Each list has two options, one for each radio. The long text is option 1 of the first list, so
  // it lands on the second radio.
  PutOptionList(SRC_SETTING_449, DDM_USHORT, {{0, u"Left"}, {1, longText}});
  PutOptionList(SRC_SETTING_450, DDM_USHORT, {{0, u"Top"}, {1, u"Bottom"}});
  std::vector<PageItemRecord> items;
  for (LONG control : {SRC_CONTROL_448_FIRST, SRC_CONTROL_448_SECOND}) items.push_back(*FindItem(kPage38Items, control));
  OpenItems(items, {{SRC_CONTROL_448_FIRST, u"BUTTON", BS_AUTORADIOBUTTON, {4, 4, 200, 10}},
                    {SRC_CONTROL_448_SECOND, u"BUTTON", BS_AUTORADIOBUTTON, {4, 16, 200, 10}}});
  struct Case {
    const char* name;
    LONG value448;
    std::u16string first;
    std::u16string second;
  };
  // One place is kept for the terminator. With a limit of 64, the 80 characters are cut to 63, and
  // nothing of the suffix is left.
  const std::u16string cut = longText.substr(0, SRC_RADIO_TEXT_CHARS - 1);
  // Setting 448 decides which list supplies the texts: 0 takes the options of 449, and 3 those of
  // 450.
  const Case cases[] = {
      {"449", 0, u"Left" + uitest::FillResourceString(9215, {}), cut},
      {"450", 3, u"Top" + uitest::FillResourceString(9217, {}), u"Bottom" + uitest::FillResourceString(9218, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(SRC_SETTING_448, c.value448);
    Broadcast(PAGE_MSG_REFRESH);
    EXPECT_EQ(Text(SRC_CONTROL_448_FIRST), c.first);
    EXPECT_EQ(Text(SRC_CONTROL_448_SECOND), c.second);
  }
  // Value 5 has no binding and answers 0, so the variant is checked only after 6, which leads back
  // to setting 449.
  WORD variant = 0;
  SetStored(SRC_SETTING_448, 5);
  EXPECT_EQ(dlg_GetSetting448Binding(&context_, &variant), 0);
  SetStored(SRC_SETTING_448, 6);
  EXPECT_EQ(dlg_GetSetting448Binding(&context_, &variant), 1);
  EXPECT_EQ(variant, SRC_SETTING_449);
}

// Dialog 20 from its template: its picture is made over placeholder 3620 when the dialog opens, and then every
// control of its table is there.
TEST_F(SourceDialog, Dialog20TemplateGetsItsPictureWhenItOpens)
{
  HWND frame = uitest::MakeWindow(u"sheet", nullptr);
  HWND dialog = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(532), frame, QuietProc, 0);
  ASSERT_NE(dialog, nullptr);
  // The template alone has no picture control. This makes the later check prove that the handler
  // created it.
  EXPECT_EQ(GetDlgItem(dialog, SRC_CONTROL_PICTURE20), nullptr);
  ItemContext context{};
  // This dialog is made outside the fixture's page, so it is given the fixture's session before a
  // context is set up on it and the handler runs.
  ASSERT_TRUE(sheet_AttachSession(dialog, session_));
  ASSERT_EQ(sheet_InitItemContext(&context, dialog, frame, 20, WM_INITDIALOG, PAGE_KIND_SUBDIALOG), 1);
  const PageItemRecord* picture = FindItem(kPage20Items, SRC_CONTROL_PICTURE20);
  ASSERT_NE(picture, nullptr);
  context.classDefaultHandler = nullptr;
  (void)dlg_Dialog20PictureProc(&context, WM_INITDIALOG, 0, 0, picture, picture->classData);
  EXPECT_NE(GetDlgItem(dialog, SRC_CONTROL_PICTURE20), nullptr);
  // Walks the whole table after the handler has run, so the new picture is checked along with the
  // controls from the template. PAGE_NONE marks a record without a label.
  for (DWORD i = 0; i < kPage20Items.itemCount; ++i) {
    const PageItemRecord& item = kPage20Items.items[i];
    EXPECT_NE(GetDlgItem(dialog, item.controlId), nullptr) << item.controlId;
    if (item.labelControlId != PAGE_NONE) {
      EXPECT_NE(GetDlgItem(dialog, item.labelControlId), nullptr) << item.labelControlId;
    }
  }
  // The dialog goes before its frame. Destroying the frame first would take the dialog with it and
  // leave this call a dead handle.
  DestroyWindow(dialog);
  DestroyWindow(frame);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
