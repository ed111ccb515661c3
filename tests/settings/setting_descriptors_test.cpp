// Tests of the setting descriptors: group tables, default lookup (model, static, handler, administrator),
// validation by handler and by model, reset, and the list operations the option lists use.
#include "settings/setting_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/devmode_emulation.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/services_fixture.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/records.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// A model with orientation, papers (A4 the default), duplex, a byte setting 439 and at most 999 copies.
const char* const kModelRecords = R"(
    {"type": 17, "id": 1, "w1": 42, "l1": 42, "w2": 42, "l2": 42},
    {"type": 17, "id": 2, "w1": 2159, "l1": 2794, "w2": 2159, "l2": 2794},
    {"type": 17, "id": 4, "w1": 2100, "l1": 2970, "w2": 2100, "l2": 2970},
    {"type": 10, "id": 1, "name": "Letter", "sizeRange": 2, "printRange": 2, "marginRange": 1},
    {"type": 10, "id": 9, "name": "A4", "sizeRange": 4, "printRange": 4, "marginRange": 1},
    {"type": 14, "id": 1, "name": "Letter", "linkedType": 10, "linkedId": 1, "value": {"t": 2, "v": 1}},
    {"type": 14, "id": 2, "name": "A4", "linkedType": 10, "linkedId": 9, "value": {"t": 2, "v": 9}},
    {"type": 4, "id": 8, "name": "Paper size", "listShape": 2, "default": 2, "options": [1, 2]},
    {"type": 14, "id": 3, "name": "Portrait", "value": {"t": 2, "v": 1}},
    {"type": 14, "id": 4, "name": "Landscape", "value": {"t": 2, "v": 2}},
    {"type": 4, "id": 7, "name": "Orientation", "listShape": 2, "default": 1, "options": [3, 4]},
    {"type": 14, "id": 5, "name": "Off", "value": {"t": 2, "v": 1}},
    {"type": 14, "id": 6, "name": "Long edge", "value": {"t": 2, "v": 2}},
    {"type": 4, "id": 16, "name": "Two-sided", "listShape": 2, "default": 1, "options": [5, 6]},
    {"type": 14, "id": 7, "name": "Five", "value": {"t": 8, "v": 5}},
    {"type": 4, "id": 439, "name": "Byte setting", "listShape": 2, "default": 1, "options": [7]}
)";

// Puts a record list into a model source whose header item 4 is 999. That number is the copies
// limit, so the validation cases below use 999 as the last valid count and 1000 as the first one
// above it.
std::string ModelJson(const char* records = kModelRecords) {
  return mdbtest::Source(records, 8656, R"("items": {"4": 999})");
}

// A driver context over an in-memory model pair, without configuration.
struct ModelContext {
  // The context keeps raw addresses of this pair's members, so a ModelContext has to stay where it
  // was built. A copy would still point into the original object.
  mdbtest::Pair pair;
  DriverContext context{};
  explicit ModelContext(const std::string& json) : pair(json) {
    context.model = &pair.model;
    context.linked = &pair.linked;
  }
  DriverContext* operator->() { return &context; }
  DriverContext* get() { return &context; }
};

// Collects what ddm_GetSettingDefault hands back. Answer 1 means a default was produced, 2 means
// the setting is described but the model has no default for it, and -1 means no descriptor or no
// context to ask. The slot holds a number directly, but for texts and fonts it holds a pointer to
// a block the test has to release.
struct Default {
  int answer = 0;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  // The type decides how many slot bytes count and whether they are signed, so this is meaningful
  // for numeric defaults, not for texts or fonts.
  LONG Number() const { return ddm_TypedValueAsInt(type, slot); }
  // Reads the slot as a pointer through memcpy, because a BYTE array carries no alignment
  // guarantee for a pointer. It applies to DDM_WSTR and DDM_LOGFONT defaults.
  const void* Pointer() const {
    const void* p = nullptr;
    std::memcpy(&p, slot, sizeof p);
    return p;
  }
};

// Starts from a zeroed Default, so fields the lookup leaves alone read as 0. For a text or font
// answer the caller also takes over the block and must pass the slot to ddm_FreeSettingDefault.
Default GetDefault(DriverContext* context, WORD id) {
  Default d;
  d.answer = ddm_GetSettingDefault(context, id, &d.type, &d.size, d.slot);
  return d;
}

// Copies the text before releasing the block, because the pointer in the slot is dead after the
// free. A null pointer gives an empty string.
U16 TakeTextDefault(WORD id, Default& d) {
  U16 text = d.Pointer() ? U16(static_cast<const WCHAR*>(d.Pointer())) : U16();
  EXPECT_EQ(ddm_FreeSettingDefault(id, d.slot, d.type), 1);
  return text;
}

// Rows are listed in table order, which is not group order: row 0 is group 5. A count may be below
// the id span because a range can have gaps. Group 5 spans 257 to 303, which is 47 ids, but has 45
// descriptors since 289 and 290 have no slot; group 4 spans 25 ids and has 23, without 20 and 21.
TEST(SettingGroups, TablesGiveBoundsAreasAndOnlyStoredIdsInOrder) {
  struct Case {
    DWORD group;
    WORD first, last, area, count;
  } const cases[] = {
      {5, 257, 303, 0, 45},    {6, 304, 351, 0, 34},    {7, 352, 399, 0, 36},    {8, 400, 447, 0, 28},
      {9, 448, 477, 0, 30},    {10, 1281, 1376, 0, 95}, {11, 1793, 1876, 1, 84}, {12, 2305, 2528, 1, 224},
      {0, 4097, 4369, 2, 81},  {1, 4609, 4640, 2, 32},  {2, 5121, 5207, 2, 77},  {3, 5633, 8214, 2, 214},
      {4, 1, 25, 0, 23},
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.group);
    EXPECT_EQ(g_ddmGroupRanges[row].group, c.group);  // the search order
    EXPECT_EQ(g_ddmGroupRanges[row].firstId, c.first);
    EXPECT_EQ(g_ddmGroupRanges[row].lastId, c.last);
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0, area = 99;
    ASSERT_EQ(ddm_GetGroupDescriptors(c.group, &descriptors, &count, &area), 1);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(area, c.area);
    for (WORD i = 0; i < count; ++i) {
      const WORD id = descriptors[i].id;
      EXPECT_TRUE(id >= c.first && id <= c.last) << id;
      // Strict order also rules out duplicate ids within a group.
      if (i > 0) {
        EXPECT_LT(descriptors[i - 1].id, id);
      }
      // Every described id is a stored setting of the same area, except 2490.
      const SettingIndexEntry entry = ddm_IndexOf(id);
      if (id == 2490) {
        EXPECT_EQ(entry.slot, kDdmNoSlot);
        continue;
      }
      // This has to stop the test on failure, since the row indexes g_ddmSettingRanges two lines
      // further down and a negative one would read before the table.
      ASSERT_GE(entry.row, 0) << id;
      EXPECT_NE(entry.slot, kDdmNoSlot) << id;
      EXPECT_EQ(g_ddmSettingRanges[entry.row].area, c.area) << id;
    }
  }
  // The row after the thirteen groups carries DDM_GROUP_COUNT, which marks the end of the table
  // for a search by group.
  EXPECT_EQ(g_ddmGroupRanges[13].group, DDM_GROUP_COUNT);
  const SettingDescriptor* none = nullptr;
  // The count starts at 7 so that the 0 checked below proves the failed call wrote it. Group 13 is
  // one past the highest group number, 12, and the area pointer may be null.
  WORD count = 7;
  EXPECT_EQ(ddm_GetGroupDescriptors(13, &none, &count, nullptr), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(count, 0);
}

// A descriptor without a behaviour is a normal state, as 14, 270 and 2490 show, so code that wants
// a handler must test both pointers, as ListRun::Run does. Ids 20 and 21 are stored settings
// without a descriptor of their own.
TEST(SettingGroups, FindDescriptorByIdAndBehaviour) {
  struct Case {
    WORD id;
    bool found;
    bool hasBehaviour;
  } const cases[] = {
      {1, true, true},     {14, true, false},   {20, false, false},  {21, false, false}, {8, true, true},
      {270, true, false},  {289, false, false}, {2490, true, false}, {8202, true, true}, {6250, false, false},
      {5900, true, true},  {0, false, false},   {9999, false, false}, {439, true, true},  {0x9029, false, false},
      {400, true, false},  // the yellow shadow level, judged by the model as the other levels are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const SettingDescriptor* d = ddm_FindSettingDescriptor(c.id);
    ASSERT_EQ(d != nullptr, c.found);
    if (d == nullptr) continue;
    EXPECT_EQ(d->id, c.id);
    EXPECT_EQ(d->behaviour != nullptr, c.hasBehaviour);
  }
}

// Compares a context with model records against one without, which separates fixed defaults from
// those the model supplies. A feature's default is a 1-based position in its options: for 439
// position 1 is record 7, whose value is 5. For the paper, position 2 is the A4 record, linked to
// paper 9 with size record 4, which gives width 2100 and length 2970.
TEST(SettingDefaults, FixedStaticModelAndAbsentDefaults) {
  ModelContext model(ModelJson());
  ModelContext empty(mdbtest::Source(""));
  struct Case {
    const char* name;
    DriverContext* context;
    WORD id;
    int answer;
    WORD type;
    LONG value;
  } const cases[] = {
      {"printer data size, empty model", empty.get(), 8202, 1, DDM_USHORT, 5440},
      {"printer data size, no context", nullptr, 8202, 1, DDM_USHORT, 5440},
      {"spec version", empty.get(), 2, 1, DDM_USHORT, 1025},
      {"driver version", empty.get(), 3, 1, DDM_USHORT, 21016},
      {"extension driver version", empty.get(), 1793, 1, DDM_USHORT, 21016},
      {"format version", empty.get(), 8203, 1, DDM_USHORT, 8656},
      {"dmSize", empty.get(), 4, 1, DDM_USHORT, 220},
      {"dmDriverExtra", empty.get(), 5, 1, DDM_USHORT, 1372},
      {"copies", empty.get(), 12, 1, DDM_SHORT, 1},
      {"ICM method", empty.get(), 22, 1, DDM_ULONG, 1},
      {"439 comes from the model, not its static zero", model.get(), 439, 1, DDM_BYTE, 5},
      {"439 absent from the model", empty.get(), 439, 2, 0, 0},
      {"463 absent from the model", empty.get(), 463, 2, 0, 0},
      {"orientation from the model", model.get(), 7, 1, DDM_SHORT, 1},
      {"orientation absent", empty.get(), 7, 2, 0, 0},
      {"paper width of the default paper", model.get(), 10, 1, DDM_SHORT, 2100},
      {"paper length of the default paper", model.get(), 9, 1, DDM_SHORT, 2970},
      {"paper length without papers", empty.get(), 9, 2, 0, 0},
      {"user paper width from paper 9", model.get(), 5889, 1, DDM_USHORT, 2100},
      {"user paper length from paper 9", model.get(), 5928, 1, DDM_USHORT, 2970},
      {"user paper without paper 9", empty.get(), 5900, 2, 0, 0},
      {"colour without colour settings", empty.get(), 15, 1, DDM_SHORT, 2},
      {"no descriptor", model.get(), 20, -1, 0, 0},
      {"model default without context", nullptr, 7, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Default d = GetDefault(c.context, c.id);
    EXPECT_EQ(d.answer, c.answer);
    // With answers 2 and -1 there is no value to judge, and the type and value columns of those
    // rows are fillers.
    if (c.answer != 1) continue;
    EXPECT_EQ(d.type, c.type);
    // The reported size must match the width of the type, for example 2 for DDM_SHORT, 4 for
    // DDM_ULONG and 1 for DDM_BYTE.
    EXPECT_EQ(d.size, ddm_GetValueSize(d.slot, c.type, -1));
    EXPECT_EQ(d.Number(), c.value);
  }
}

TEST(SettingDefaults, TextAndFontDefaultsAreNewBlocksOfTheFieldSize) {
  ModelContext model(ModelJson());
  const SettingDescriptor* nameDescriptor = ddm_FindSettingDescriptor(1);
  ASSERT_NE(nameDescriptor, nullptr);

  // The printer name is cut to 31 characters.
  const U16 longName = u"A printer name well beyond thirty-one characters";
  // The descriptor is asked directly here because ddm_GetSettingDefault has no parameter for a
  // printer name.
  BYTE slot[8] = {};
  // Status starts at 9, so the 0 expected below shows that the call really wrote it.
  WORD type = 0, status = 9;
  LONG size = 0;
  ASSERT_NE(ddm_GetDescriptorDefault(model.get(), nullptr, longName.c_str(), nameDescriptor, slot, &type, &size,
                                     &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(type, DDM_WSTR);
  // The field is 64 bytes, which is 32 characters: 31 of the name and the terminator. The size is
  // that of the field, not of the text in it.
  EXPECT_EQ(size, 64);
  const WCHAR* text = nullptr;
  std::memcpy(&text, slot, sizeof text);
  EXPECT_EQ(U16(text), longName.substr(0, 31));
  // GlobalSize may report more than was asked for, so the block is checked for at least the field
  // size.
  EXPECT_GE(GlobalSize(const_cast<WCHAR*>(text)), 64u);
  EXPECT_EQ(ddm_FreeDescriptorDefault(nameDescriptor, slot, type), 1);

  // 259 answers the model's name and 19 the name of the default paper. 298 and 305 have an empty
  // text as their default, which is still answer 1 and not the answer 2 of a missing default.
  struct Case {
    WORD id;
    U16 expected;
  } const cases[] = {{259, u"Test model"}, {19, u"A4"}, {298, u""}, {305, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Default d = GetDefault(model.get(), c.id);
    ASSERT_EQ(d.answer, 1);
    EXPECT_EQ(d.type, DDM_WSTR);
    EXPECT_EQ(TakeTextDefault(c.id, d), c.expected);
  }

  // The user paper name carries its slot number; the second font (headers and page numbers, which have no
  // angle) is the level font of a new stamp, not the default stamp's bold one at 45 degrees, and its face name
  // agrees.
  Default paperName = GetDefault(model.get(), 5931);
  // The names follow the paper sizes, which end at 5928, so 5931 is the third one. The digit at
  // the end is compared and the words before it are left open.
  ASSERT_EQ(paperName.answer, 1);
  const U16 third = TakeTextDefault(5931, paperName);
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(third.back(), u'3');

  Default font = GetDefault(model.get(), 357);
  ASSERT_EQ(font.answer, 1);
  ASSERT_EQ(font.type, DDM_LOGFONT);
  // A LOGFONTW is 92 bytes: five LONGs make 20, eight single-byte members make 28, and the face
  // name of 32 characters adds 64.
  EXPECT_EQ(font.size, 92);
  LOGFONTW logfont;
  // The record is copied out because its face name is still needed for the comparison with 358,
  // after the block itself has been released.
  std::memcpy(&logfont, font.Pointer(), sizeof logfont);
  EXPECT_EQ(logfont.lfWeight, 400);
  EXPECT_EQ(logfont.lfEscapement, 0);
  EXPECT_EQ(logfont.lfOrientation, 0);
  EXPECT_EQ(logfont.lfQuality, 2);
  EXPECT_EQ(ddm_FreeSettingDefault(357, font.slot, font.type), 1);
  Default face = GetDefault(model.get(), 358);
  ASSERT_EQ(face.answer, 1);
  EXPECT_EQ(TakeTextDefault(358, face), U16(logfont.lfFaceName));
}

TEST(SettingDefaults, AdministratorValueReplacesTheModelDefault) {
  ModelContext model(ModelJson());
  // Duplex configured "1" maps to the stored value 2.
  CfgSettingEntry entries[] = {{16, 1, CFG_FLAG_DEFAULT}, {7, 2, CFG_FLAG_ENFORCED}};
  ModelConfig config{2, 0, entries, nullptr};
  // Taken before the configuration is attached, this shows that 1 is the model's own default and
  // that the 2 further down comes from the configuration.
  EXPECT_EQ(GetDefault(model.get(), 16).Number(), 1);
  // The context stores the address of a local, and that local points to the entries array, so both
  // must outlive the lookups below.
  model->config = &config;
  Default duplex = GetDefault(model.get(), 16);
  EXPECT_EQ(duplex.answer, 1);
  EXPECT_EQ(duplex.Number(), 2);
  // A configured value outside the setting's mapping leaves the default alone.
  EXPECT_EQ(GetDefault(model.get(), 7).Number(), 1);
}

// The op changes how strict the judgement is. Op 2 holds a value to what the model offers: duplex
// 3 and 1000 copies fail. Op 16 accepts a wider range, so both pass, but duplex 4 and 0 copies
// still fail. Paper size runs the other way: 9 is offered and passes op 2, yet op 16 refuses it.
TEST(SettingValidation, HandlersAndModelJudgeTheStoredValue) {
  ModelContext model(ModelJson());
  // The emulation merges just the bin item. Source 77, which the model does not offer, therefore
  // passes under it once the forms database setting is on as well, while collate 5 fails because
  // its own item is not merged.
  DmeMap emulation{};
  emulation.sectionPresent = 1;
  emulation.items[DME_ITEM_BIN].merge = 1;
  // The emulation gets a context of its own because the table holds both contexts at once, and the
  // plain one must go on refusing source 77.
  ModelContext emulated(ModelJson());
  emulated->dme = &emulation;

  struct Case {
    const char* name;
    DriverContext* context;
    WORD id;
    LONG value;
    WORD op;
    bool formsDatabase;
    int valid;
  } const cases[] = {
      {"dmSize 220", model.get(), 4, 220, 2, false, 1},
      {"dmSize 212", model.get(), 4, 212, 2, false, 1},
      {"dmSize 1592", model.get(), 4, 1592, 2, false, 1},
      {"dmSize 188", model.get(), 4, 188, 2, false, 0},
      {"dmSize without context", nullptr, 4, 212, 2, false, 1},
      {"dmDriverExtra of the hand-over", model.get(), 5, 5652, 2, false, 1},
      {"dmDriverExtra 1000", model.get(), 5, 1000, 16, false, 0},
      {"spec version 0x400", model.get(), 2, 0x400, 2, false, 0},
      {"copies 0, op 2", model.get(), 12, 0, 2, false, 0},
      {"copies 0, op 16", model.get(), 12, 0, 16, false, 0},
      {"copies at the maximum", model.get(), 12, 999, 2, false, 1},
      {"copies above the maximum, op 2", model.get(), 12, 1000, 2, false, 0},
      {"copies above the maximum, op 16", model.get(), 12, 1000, 16, false, 1},
      {"duplex 2 offered by the model", model.get(), 16, 2, 2, false, 1},
      {"duplex 3 not offered by the model", model.get(), 16, 3, 2, false, 0},
      {"duplex 3, op 16", model.get(), 16, 3, 16, false, 1},
      {"duplex 4, op 16", model.get(), 16, 4, 16, false, 0},
      {"orientation 3", model.get(), 7, 3, 2, false, 0},
      {"paper size never passes op 16", model.get(), 8, 9, 16, false, 0},
      {"paper size offered, op 2", model.get(), 8, 9, 2, false, 1},
      {"paper size not offered, op 2", model.get(), 8, 5, 2, false, 0},
      {"media type, op 16", model.get(), 24, 777, 16, false, 1},
      {"media type, op 2 asks the model", model.get(), 24, 777, 2, false, 0},
      {"collate 2", model.get(), 18, 2, 2, false, 0},
      {"source not offered", model.get(), 13, 77, 2, false, 0},
      {"source, op 16 any positive", model.get(), 13, 77, 16, false, 1},
      {"source under emulation without forms database", emulated.get(), 13, 77, 2, false, 0},
      {"source under emulation with forms database", emulated.get(), 13, 77, 2, true, 1},
      {"collate under emulation without its merge", emulated.get(), 18, 5, 2, true, 0},
      {"scale 0", model.get(), 11, 0, 2, false, 0},
      {"colour 3", model.get(), 15, 3, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh records for each case keep setting 5201 from one case out of the next.
    svc_test::Records records;
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    // Reads the still empty setting to learn its type, so that the value can be written with the
    // type the dictionary accepts. PrinterData may be null here because the ids in the table are
    // all in area 0.
    ASSERT_EQ(ddm_GetSettingById(c.id, records.settings.data(), nullptr, &type, &size, slot), DDM_OK);
    records.Set(c.id, type, c.value);
    // Setting 5201 lies in area 2, so the validator finds it in the PrinterData record and not in
    // the settings record.
    if (c.formsDatabase) records.Set(5201, DDM_BOOL, 1);
    EXPECT_EQ(ddm_ValidateSetting(c.context, c.id, records.settings.data(), records.printerData.data(), c.op),
              c.valid);
  }
  svc_test::Records records;
  EXPECT_EQ(ddm_ValidateSetting(model.get(), 20, records.settings.data(), nullptr, 2), 0);  // no descriptor
  EXPECT_EQ(ddm_ValidateSetting(model.get(), 4, nullptr, nullptr, 2), 0);                   // no record
}

// The whole name must match: "Test model 2" begins with the model's name and still fails. Without
// a context there is no name to compare with, so the answer is 0, unlike dmSize, which is accepted
// without a context.
TEST(SettingValidation, ModelNameMustMatchTheModel) {
  ModelContext model(ModelJson());
  svc_test::Records records;
  records.SetText(259, u"Test model");
  EXPECT_EQ(ddm_ValidateSetting(model.get(), 259, records.settings.data(), nullptr, 2), 1);
  records.SetText(259, u"Test model 2");
  EXPECT_EQ(ddm_ValidateSetting(model.get(), 259, records.settings.data(), nullptr, 2), 0);
  EXPECT_EQ(ddm_ValidateSetting(nullptr, 259, records.settings.data(), nullptr, 2), 0);
}

// Answer 1 means that nothing failed, not that something was written; 0 is the answer to a failed
// write. The preset values 7 and 2 differ from the default 1, so a reset that did nothing would
// show.
TEST(SettingReset, WritesTheDefaultOrKeepsTheValueWithoutOne) {
  ModelContext model(ModelJson());
  svc_test::Records records;
  records.Set(12, DDM_SHORT, 7);
  records.Set(16, DDM_SHORT, 2);
  records.Set(20, DDM_SHORT, 600);
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 12, records.printerData.data()), 1);
  EXPECT_EQ(records.Get(12), 1);
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 16, records.printerData.data()), 1);
  EXPECT_EQ(records.Get(16), 1);
  // No descriptor and no model default both leave the value and answer 1.
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 20, records.printerData.data()), 1);
  EXPECT_EQ(records.Get(20), 600);
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 17, records.printerData.data()), 1);
  // A text default is written and released.
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 19, records.printerData.data()), 1);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  // The address read back points into the settings record itself, so the text outlives the
  // released default and needs no free here.
  ASSERT_EQ(ddm_GetSettingById(19, records.settings.data(), nullptr, &type, &size, slot), DDM_OK);
  const WCHAR* formName = nullptr;
  std::memcpy(&formName, slot, sizeof formName);
  EXPECT_EQ(U16(formName), u"A4");
  // A PrinterData default without the record fails its write.
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 8202, nullptr), 0);
  EXPECT_EQ(ddm_ResetSettingToDefault(model.get(), records.settings.data(), 8202, records.printerData.data()), 1);
  EXPECT_EQ(records.Get(8202), 5440);
}

// Runs a handler's list operations through the argument block the option lists use.
struct ListRun {
  // A test fills the inputs in args, such as names, stamp buffer or resource module, before
  // calling Run. The results are appended and never cleared, so use a new ListRun for each list.
  DdmListArgs args{};
  U16 name;
  bool named = false;
  std::vector<U16> texts;
  std::vector<LONG> values;

  // Asks first for the shape, which sets the count and possibly a name, and then for one item per
  // index. It returns false without a handler, on a shape answer other than 1 or at the first item
  // that fails. Items gathered before a failure stay, and args.count still holds the announced
  // count.
  bool Run(DriverContext* context, WORD id) {
    const SettingDescriptor* d = ddm_FindSettingDescriptor(id);
    if (d == nullptr || d->behaviour == nullptr || d->behaviour->handler == nullptr) return false;
    if (d->behaviour->handler(context, DDM_OP_LIST_SHAPE, id, &args) != 1) return false;
    named = args.name != nullptr;
    if (args.name) name = args.name;
    // The name block belongs to the caller, so it is released once its text has been copied.
    if (args.name) GlobalFree(args.name);
    for (LONG i = 0; i < args.count; ++i) {
      args.index = i;
      // Clearing the pointer keeps an item without text from showing the block of the previous
      // item, which has already been freed.
      args.text = nullptr;
      if (!d->behaviour->handler(context, DDM_OP_LIST_ITEM, id, &args)) return false;
      texts.push_back(args.text ? U16(args.text) : U16());
      // For text items the value and the text share one block, so it is freed once. A 0 is stored
      // in values to keep both vectors the same length.
      if (args.valueType == DDM_WSTR) {
        const WCHAR* p = nullptr;
        std::memcpy(&p, args.value, sizeof p);
        EXPECT_EQ(p, args.text);  // the value is the item's own text block
        values.push_back(0);
      } else {
        values.push_back(ddm_TypedValueAsInt(args.valueType, args.value));
      }
      if (args.text) GlobalFree(args.text);
    }
    return true;
  }
};

TEST(SettingLists, HandlerListsOfCopiesNamesStampsAndPapers) {
  ModelContext model(ModelJson());

  ListRun copies;
  ASSERT_TRUE(copies.Run(model.get(), 12));
  EXPECT_EQ(copies.args.shape, DDM_SHAPE_RANGE_STEP);
  // A stepped range is returned as three items: minimum, maximum and step. The 999 comes from
  // header item 4, as this model has no copies feature.
  EXPECT_EQ(copies.values, (std::vector<LONG>{1, 999, 1}));
  EXPECT_FALSE(copies.named);  // the model has no copies feature to name it

  const WCHAR* faces[] = {u"Arial", u"Courier"};
  ListRun names;
  names.args.nameCount = 2;
  names.args.names = faces;
  ASSERT_TRUE(names.Run(model.get(), 358));
  EXPECT_EQ(names.args.shape, DDM_SHAPE_ENUM);
  EXPECT_EQ(names.texts, (std::vector<U16>{u"Arial", u"Courier"}));

  // The stamp list starts with resource text 426, then the stored names.
  static const WCHAR kStamps[] = u"Draft\0Secret\0";
  ListRun noResource;
  noResource.args.stampNames = kStamps;
  noResource.args.stampNameCount = 2;
  // The length counts the nulls: Draft takes 6 characters, Secret takes 7, and the literal's own
  // closing null makes 14.
  noResource.args.stampNameChars = 14;
  EXPECT_FALSE(noResource.Run(model.get(), 298));  // item 0 cannot be made without the resource module
  // The shape step had already succeeded and counted three items, the resource text plus two
  // stored names, before item 0 failed.
  EXPECT_EQ(noResource.args.count, 3);
  {
    svc_test::TempRoot root;
    std::filesystem::create_directories(root.Host(u"C:\\res"));
    svc_test::WriteFile(root.Host(u"C:\\res\\strings.dll"), svc_test::StringContainer({{426, u"None"}}));
    // The container is opened as data, since just its string is needed. The module is released
    // before root leaves its scope.
    HMODULE module = LoadLibraryExW(u"C:\\res\\strings.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    ListRun stamps;
    stamps.args.resource = module;
    stamps.args.stampNames = kStamps;
    stamps.args.stampNameCount = 2;
    stamps.args.stampNameChars = 14;
    EXPECT_TRUE(stamps.Run(model.get(), 298));
    EXPECT_EQ(stamps.texts, (std::vector<U16>{u"None", u"Draft", u"Secret"}));
    FreeLibrary(module);
  }

  ListRun papers;
  ASSERT_TRUE(papers.Run(model.get(), 8));
  EXPECT_EQ(papers.args.shape, 2);
  EXPECT_EQ(papers.texts, (std::vector<U16>{u"Letter", u"A4"}));
  // Texts and values come from the option records, so the value is the paper's id, 1 or 9, and not
  // its position in the list.
  EXPECT_EQ(papers.values, (std::vector<LONG>{1, 9}));

  // Out-of-range items fail instead of reading past the lists.
  const SettingDescriptor* d = ddm_FindSettingDescriptor(305);
  DdmListArgs args{};
  args.nameCount = 2;
  args.names = faces;
  // Two names have the indexes 0 and 1, so 2 is the first one past the end.
  args.index = 2;
  EXPECT_EQ(d->behaviour->handler(model.get(), DDM_OP_LIST_ITEM, 305, &args), 0);
  args.index = -1;
  EXPECT_EQ(d->behaviour->handler(model.get(), DDM_OP_LIST_ITEM, 305, &args), 0);
  DdmListArgs stampArgs{};
  stampArgs.stampNames = kStamps;
  stampArgs.stampNameCount = 2;
  stampArgs.stampNameChars = 14;
  const SettingHandler stampHandler = ddm_FindSettingDescriptor(298)->behaviour->handler;
  // Item 0 is the resource text and items 1 and 2 are the stored names, so 3 is the first index
  // out of range.
  stampArgs.index = 3;
  EXPECT_EQ(stampHandler(model.get(), DDM_OP_LIST_ITEM, 298, &stampArgs), 0);
  // A count larger than the buffer holds, or a buffer cut inside a name, never reads past the buffer.
  stampArgs.stampNameCount = 5;
  // Item 3 would be a third stored name. The count of 5 allows it, but the 14 characters hold two
  // names, so the buffer length has to decide.
  stampArgs.index = 3;
  EXPECT_EQ(stampHandler(model.get(), DDM_OP_LIST_ITEM, 298, &stampArgs), 0);
  stampArgs.stampNameChars = 9;  // ends inside "Secret"
  // Nine characters cover Draft with its null and then Sec. Item 2 finds no terminator inside the
  // buffer and fails rather than giving a shortened name.
  stampArgs.index = 2;
  EXPECT_EQ(stampHandler(model.get(), DDM_OP_LIST_ITEM, 298, &stampArgs), 0);
}

// The copies list is the model's copies feature: its name for the label and the range messages, its upper range
// record as the maximum the pages hold a typed count to; header item 4 (here 9999) stays the limit DEVMODEs are
// judged by, and is the list's maximum only where the model has no usable feature.
TEST(SettingLists, CopiesListTakesNameAndMaximumFromTheModelsCopiesFeature) {
  const std::string header = R"("items": {"4": 9999})";
  // Record 20 is the lower end of the range. Record 21, the upper end, is left to each case, which
  // is why this text ends with a comma.
  const std::string feature = R"({"type": 4, "id": 12, "name": "Copies", "listShape": 4, "default": 1, "options": [20, 21]},
    {"type": 14, "id": 20, "name": "1", "value": {"t": 2, "v": 1}},)";
  struct Case {
    const char* name;
    std::string records;
    bool named;
    // The maximum expected in the list: record 21 when it is a positive number, otherwise the 9999
    // from the header.
    LONG maximum;
  } const cases[] = {
      {"feature with 1-999", feature + R"({"type": 14, "id": 21, "name": "999", "value": {"t": 2, "v": 999}})",
       true, 999},
      {"feature with a four-byte limit", feature + R"({"type": 14, "id": 21, "name": "50", "value": {"t": 4, "v": 50}})",
       true, 50},
      {"upper record is a text", feature + R"({"type": 14, "id": 21, "name": "x", "value": {"t": 6, "s": "x"}})",
       true, 9999},
      {"upper record is 0", feature + R"({"type": 14, "id": 21, "name": "0", "value": {"t": 2, "v": 0}})", true,
       9999},
      {"no copies feature", R"({"type": 14, "id": 3, "name": "Portrait", "value": {"t": 2, "v": 1}})", false, 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelContext model(mdbtest::Source(c.records, 8656, header));
    ListRun copies;
    ASSERT_TRUE(copies.Run(model.get(), 12));
    EXPECT_EQ(copies.args.shape, DDM_SHAPE_RANGE_STEP);
    EXPECT_EQ(copies.named, c.named);
    EXPECT_EQ(copies.name, c.named ? U16(u"Copies") : U16());
    EXPECT_EQ(copies.values, (std::vector<LONG>{1, c.maximum, 1}));
    // The list keeps the type of the copies setting even where the upper record holds a four-byte
    // number.
    EXPECT_EQ(copies.args.valueType, DDM_SHORT);
    // Validation of a DEVMODE still follows the header's maximum.
    svc_test::Records records;
    // 5000 lies above the feature maxima 999 and 50 but below 9999, so it would fail here if
    // validation followed the list.
    records.Set(12, DDM_SHORT, 5000);
    EXPECT_EQ(ddm_ValidateSetting(model.get(), 12, records.settings.data(), records.printerData.data(), 2), 1);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
