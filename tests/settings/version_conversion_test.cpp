// Tests of the conversion of older DEVMODEs and PrinterData records: identities, the direct and stepwise paths
// with their rules, every old layout field by field, cut inputs, and runs as administrator and as a plain user.
#include "settings/version_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/printer_data_chunks.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/old_layouts.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;
// The same name goes to the install, the default builder and the upgrades. The upgrade needs it to
// reach the printer's stored data for old layouts, so it must match the installed printer.
constexpr const WCHAR* kPrinter = u"Sample printer";

// A settings record and a PrinterData to read and write by id.
struct Pair {
  // Both buffers start as zeros and are owned by the Pair, so copying a Pair gives an independent
  // record that a test can change freely.
  Bytes settings = Bytes(kSettingsRecordSize);
  Bytes printerData = Bytes(kPrinterDataSize);

  // The getter reports the type and puts the value into an eight-byte slot, which is then widened
  // to LONG. An unknown id records a failure, and the result comes from the zeroed slot.
  LONG Get(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(ddm_GetSettingById(id, settings.data(), printerData.data(), &type, &size, slot), DDM_OK) << id;
    return ddm_TypedValueAsInt(type, slot);
  }
  // For a text the slot holds a pointer into the record, not the characters, so they are copied
  // out here while the buffers are alive. A failed lookup gives "?", which no test expects.
  std::u16string Text(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    if (ddm_GetSettingById(id, settings.data(), printerData.data(), &type, &size, slot) != DDM_OK) return u"?";
    const BYTE* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    std::u16string result;
    // Some fields sit at odd offsets: read the characters bytewise, within the reported size.
    for (LONG i = 0; text != nullptr && i + 1 < size; i += 2) {
      char16_t c = 0;
      std::memcpy(&c, text + i, 2);
      if (c == 0) break;
      result += c;
    }
    return result;
  }
  // Here the slot carries a pointer to the caller's text. The size is in bytes and includes the
  // terminator: "host-a" gives 6 * 2 + 2 = 14.
  void SetText(WORD id, const std::u16string& text)
  {
    const WCHAR* pointer = text.c_str();
    BYTE slot[8] = {};
    std::memcpy(slot, &pointer, sizeof pointer);
    ASSERT_EQ(ddm_SetSettingById(id, settings.data(), printerData.data(), DDM_WSTR,
                                 static_cast<LONG>(text.size() * 2 + 2), slot),
              DDM_OK)
        << id;
  }
  // Reads the setting first just to learn its type and size, then writes the number back in that
  // type. This lets a test set any numeric id without knowing its width.
  void Set(WORD id, LONG value)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    ASSERT_EQ(ddm_GetSettingById(id, settings.data(), printerData.data(), &type, &size, slot), DDM_OK) << id;
    // The slot still holds the old value; without clearing it, a narrower type would leave old
    // bytes beside the new ones.
    std::memset(slot, 0, sizeof slot);
    ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
    ASSERT_EQ(ddm_SetSettingById(id, settings.data(), printerData.data(), type, size, slot), DDM_OK) << id;
  }
};

// A DEVMODE as settings: the first 1592 bytes of a record.
Pair FromDevmode(const Bytes& devmode)
{
  Pair p;
  // A shorter DEVMODE leaves the rest of the record at zero. The PrinterData half is never filled,
  // so the result answers just for settings kept in the DEVMODE.
  std::memcpy(p.settings.data(), devmode.data(), std::min(devmode.size(), static_cast<size_t>(kDriverDevmodeSize)));
  return p;
}

// Installs a sample printer, opens its driver context and builds the model's defaults, which are
// both the raw material for the old inputs and the yardstick for outputs that must fall back to
// them.
class VersionConversion : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(folder_.ModuleLoaded());
    if (!folder_.CopyFromBuild("MIRELSMP.DDD") || !folder_.CopyFromBuild("MIRELSMP.DDL") ||
        !folder_.CopyFromBuild("MIRELSMP.cfg") || !folder_.CopyFromBuild("mirelres.xrs")) {
      // The model files come from the build. Skipping in SetUp also keeps the test body from
      // running without a printer or a context.
      GTEST_SKIP() << "the sample model is not built";
    }
    printer_ = folder_.Install(kPrinter, u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
    context_ = std::make_unique<ctxtest::Context>(mdb_OpenDriverContext(printer_));
    ASSERT_NE(context_->p, nullptr);
    ASSERT_EQ(ddm_BuildDefaultSettings(context_->p, defaults_.settings.data(), defaults_.printerData.data(), kPrinter),
              1);
    // The PrinterData upgrade takes no printer name, so its fallback is compared with a record
    // built for "DummyName" instead of defaults_.
    ASSERT_EQ(ddm_BuildDefaultSettings(context_->p, pdDefaults_.settings.data(), pdDefaults_.printerData.data(),
                                       u"DummyName"),
              1);
  }
  // The rights are shared by the whole process. A test that stops early while running as a plain
  // user would otherwise pass them on to the next one.
  void TearDown() override { plat_SetAdministrator(TRUE); }

  // The current DEVMODE: the model's defaults.
  Bytes CurrentDevmode() const
  {
    return Bytes(defaults_.settings.begin(), defaults_.settings.begin() + kDriverDevmodeSize);
  }
  std::u16string ModelName() const
  {
    // The field holds 64 bytes, which is 32 characters; the 33rd element stays zero and ends a
    // name that fills the field.
    WCHAR name[33] = {};
    std::memcpy(name, defaults_.settings.data() + 224, 64);
    return name;
  }
  // Upgrades a copy that holds exactly the given bytes, so that a read past them is caught. The upgrade onto
  // defaults built beforehand must answer the same to the byte.
  int Upgrade(const Bytes& input, Bytes* output)
  {
    auto exact = std::make_unique<BYTE[]>(input.size());
    std::memcpy(exact.get(), input.data(), input.size());
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(exact.get());
    output->assign(kDriverDevmodeSize, 0xCD);
    // The answers the tests rely on: 0 for a converted older version, 1 for a copy of the current
    // one, 2 for defaults, -1 when there is nothing to build or take defaults from.
    const int answer = dmx_UpgradeDevMode(devmode, output->data(), kPrinter, context_->p);
    // Filled with the same mark as the first output, so that the comparison of the whole buffers
    // depends on what the two calls wrote.
    Bytes onDefaults(kDriverDevmodeSize, 0xCD);
    EXPECT_EQ(dmx_UpgradeDevModeOnDefaults(devmode, onDefaults.data(), kPrinter, context_->p,
                                           defaults_.settings.data(), defaults_.printerData.data()),
              answer);
    EXPECT_EQ(onDefaults, *output);
    return answer;
  }
  int UpgradePd(const Bytes& stored, Bytes* output)
  {
    // One byte more than the record, so that an empty record still has a byte behind its pointer.
    // The copy below is skipped when empty, as data() of an empty vector may be null.
    auto exact = std::make_unique<BYTE[]>(stored.size() + 1);
    if (!stored.empty()) std::memcpy(exact.get(), stored.data(), stored.size());
    output->assign(kPrinterDataSize, 0xCD);
    return dmx_UpgradePrinterData(exact.get(), static_cast<DWORD>(stored.size()), output->data(), context_->p);
  }
  bool IsDefaultDevmode(const Bytes& output) const
  {
    return std::memcmp(output.data(), defaults_.settings.data(), kDriverDevmodeSize) == 0;
  }
  bool IsDefaultPd(const Bytes& output) const
  {
    return std::memcmp(output.data(), pdDefaults_.printerData.data(), kPrinterDataSize) == 0;
  }
  // A stored PrinterData of the version: the model's default record with that version word. Setting 4101 is
  // cleared: records before 20497 that have it need a model class this model lacks.
  Bytes StoredPd(WORD version) const
  {
    // Starts from defaults, so the model code and the size field are valid and the version word
    // alone selects the upgrade path.
    Pair p = pdDefaults_;
    p.Set(8204, version);
    p.Set(4101, 0);
    return p.printerData;
  }

  // Declared before context_ and therefore destroyed after it: the context is released while the
  // folder with its model files still exists.
  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  std::unique_ptr<ctxtest::Context> context_;
  Pair defaults_;
  Pair pdDefaults_;
};

// ---- DEVMODE identity ------------------------------------------------------------------------------------------

TEST_F(VersionConversion, DevmodeIdentityDecidesBetweenCopyAndDefaults)
{
  struct Case {
    const char* name;
    // May resize the input as well as change it; Upgrade then hands over exactly the bytes that
    // are left.
    std::function<void(Bytes&)> change;
    int expected;
  };
  const auto put16 = [](Bytes& b, size_t at, WORD v) { std::memcpy(b.data() + at, &v, 2); };
  // Offsets used here: 64 dmSpecVersion, 68 dmSize, 70 dmDriverExtra, 220 the driver version, 222
  // the format word, 224 to 287 the model name. A private part of 68 bytes ends at 220 + 68 = 288,
  // right behind the name, and is still too short to be identified.
  const Case cases[] = {
      {"current version, old format word", [&](Bytes& b) { put16(b, 222, 8000); }, 1},
      {"model name in other case", [&](Bytes& b) {
         for (size_t i = 224; i < 288; i += 2)
           if (b[i] >= 'A' && b[i] <= 'Z' && b[i + 1] == 0) b[i] = static_cast<BYTE>(b[i] + 32);
       }, 1},
      {"other model", [&](Bytes& b) { b[224] = 'Q'; b[225] = 0; b[226] = 0; }, 2},
      {"newer version", [&](Bytes& b) { put16(b, 220, 21017); }, 2},
      {"version between the old families", [&](Bytes& b) { put16(b, 220, 17000); }, 2},
      {"version below every layout", [&](Bytes& b) { put16(b, 220, 100); }, 2},
      {"dmSize without panning", [&](Bytes& b) { put16(b, 68, 212); }, 2},
      {"other dmSpecVersion", [&](Bytes& b) { put16(b, 64, 0x0400); }, 2},
      {"private part too short for an identity", [&](Bytes& b) { put16(b, 70, 68); b.resize(220 + 68); }, 2},
      {"current version with a short private part", [&](Bytes& b) { put16(b, 70, 600); b.resize(820); }, 2},
      {"newer layout with a longer private part", [&](Bytes& b) {
         // 20900 is a version that would normally be converted; 220 + 1400 = 1620 bytes exceed the
         // current 1592, and that alone makes it fall back to the defaults.
         put16(b, 220, 20900);
         put16(b, 70, 1400);
         b.resize(1620, 0);
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes input = CurrentDevmode();
    // The XOR changes the byte whatever its default is, so a copy cannot be mistaken for the
    // defaults.
    input[300] ^= 0x5A;  // a private byte of the caller's own, kept by a copy
    c.change(input);
    Bytes output;
    ASSERT_EQ(Upgrade(input, &output), c.expected);
    if (c.expected == 2) {
      EXPECT_TRUE(IsDefaultDevmode(output));
    } else {
      Pair out = FromDevmode(output);
      // Even a copy has its two version fields rewritten, which is why the case with the old
      // format word 8000 ends with the current one.
      EXPECT_EQ(out.Get(258), kFormatVersion);
      EXPECT_EQ(out.Get(257), kDriverVersion);
      EXPECT_EQ(output[300], input[300]);
    }
  }
  Bytes output(kDriverDevmodeSize);
  EXPECT_EQ(dmx_UpgradeDevMode(nullptr, output.data(), kPrinter, context_->p), 2);
  EXPECT_TRUE(IsDefaultDevmode(output));
  // Without a context there are no defaults to fall back on, so the answer is -1 and not 2. The
  // variant that takes ready defaults answers the same when one of them is missing.
  EXPECT_EQ(dmx_UpgradeDevMode(nullptr, output.data(), kPrinter, nullptr), -1);
  EXPECT_EQ(dmx_UpgradeDevModeOnDefaults(nullptr, output.data(), kPrinter, context_->p, nullptr,
                                         defaults_.printerData.data()),
            -1);
}

// The hand-over DEVMODE of this version is longer than the layout: its first 1592 bytes are taken.
TEST_F(VersionConversion, CurrentHandoverKeepsItsLayoutPart)
{
  Pair record = defaults_;
  // Setting 5 is the length of the private part. It has to announce the longer hand-over form, and
  // the upgrade must set it back to the current size.
  record.Set(5, kHandoverDriverExtra);
  record.Set(8, 1);
  Bytes input(record.settings.begin(), record.settings.end());
  // The buffer must really be as long as its header says, because the upgrade gets no length and
  // works it out from the header.
  input.resize(kPublicDevmodeSize + kHandoverDriverExtra, 0);
  Bytes output;
  ASSERT_EQ(Upgrade(input, &output), 1);
  Pair out = FromDevmode(output);
  EXPECT_EQ(out.Get(5), kPrivateDevmodeSize);
  EXPECT_EQ(out.Get(8), 1);
}

// ---- Direct DEVMODE conversion ---------------------------------------------------------------------------------

TEST_F(VersionConversion, DirectConversionKeepsFieldsAndAppliesTheRules)
{
  struct Case {
    const char* name;
    WORD version;
    std::vector<std::pair<WORD, LONG>> input;
    std::vector<std::pair<WORD, LONG>> expected;
  };
  // 1308 counts 1 and 1311 counts 2 towards 454, so both give 3 and 1311 alone gives 2; 1306 and
  // 1309 do the same for 455. Where a rule ends at a version, a case just past that border shows
  // it no longer acts: 20485, 20992 and 20800.
  const Case cases[] = {
      {"finishing bits become 454 and 455", 20484, {{1308, 1}, {1311, 1}, {1306, 1}, {1309, 0}},
       {{454, 3}, {455, 1}}},
      {"only the second bits", 20484, {{1308, 0}, {1311, 1}, {1306, 0}, {1309, 1}}, {{454, 2}, {455, 2}}},
      {"no finishing rules after 20484", 20485, {{1308, 1}, {1311, 1}, {454, 0}}, {{454, 0}}},
      {"bit 1354 sets 473", 20991, {{1354, 1}, {473, 0}}, {{473, 3}}},
      {"bit 1354 ignored from 20992", 20992, {{1354, 1}, {473, 0}}, {{473, 0}}},
      {"448 of 1 with binding 9 becomes 6", 20700, {{448, 1}, {320, 9}, {341, 0}}, {{448, 6}}},
      {"448 of 1 with 341 of 5 becomes 6", 20700, {{448, 1}, {320, 1}, {341, 5}}, {{448, 6}}},
      {"448 of 1 otherwise clears 1329", 20700, {{448, 1}, {320, 1}, {341, 0}, {1329, 1}}, {{448, 1}, {1329, 0}}},
      {"448 kept from 20800", 20800, {{448, 1}, {320, 9}}, {{448, 1}}},
      {"copied fields stay", 20900, {{8, 1}, {7, 2}, {266, 4}}, {{8, 1}, {7, 2}, {266, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair record = defaults_;
    record.Set(257, c.version);
    // An old version sends the input through conversion instead of the plain copy. Together with
    // the old format word below, it also proves that both fields are rewritten.
    record.Set(258, 8000);
    for (const auto& [id, value] : c.input) record.Set(id, value);
    Bytes input(record.settings.begin(), record.settings.begin() + kDriverDevmodeSize);
    Bytes output;
    ASSERT_EQ(Upgrade(input, &output), 0);
    Pair out = FromDevmode(output);
    EXPECT_EQ(out.Get(257), kDriverVersion);
    EXPECT_EQ(out.Get(258), kFormatVersion);
    EXPECT_EQ(out.Get(4), kPublicDevmodeSize);
    EXPECT_EQ(out.Get(5), kPrivateDevmodeSize);
    for (const auto& [id, value] : c.expected) EXPECT_EQ(out.Get(id), value) << id;
  }
}

// A shorter private part of a 20483-21015 DEVMODE takes the defaults where it ends.
TEST_F(VersionConversion, DirectConversionOfAShortPrivatePart)
{
  Pair record = defaults_;
  record.Set(257, 20900);
  record.Set(262, defaults_.Get(262) + 1);  // inside the kept bytes
  // Leaves 220 + 200 = 420 bytes of the 1592.
  Bytes input(record.settings.begin(), record.settings.begin() + kPublicDevmodeSize + 200);
  const WORD extra = 200;
  // dmDriverExtra must agree with the shortened buffer, as it is the sole sign of where the
  // private part ends.
  std::memcpy(input.data() + 70, &extra, 2);
  Bytes output;
  ASSERT_EQ(Upgrade(input, &output), 0);
  // From offset 420 on, the remaining private bytes must equal the defaults, not zeros or
  // leftovers of the output buffer.
  EXPECT_EQ(std::memcmp(output.data() + kPublicDevmodeSize + 200, defaults_.settings.data() + kPublicDevmodeSize + 200,
                        kPrivateDevmodeSize - 200),
            0);
  EXPECT_EQ(FromDevmode(output).Get(5), kPrivateDevmodeSize);
}

// ---- Old layouts -----------------------------------------------------------------------------------------------

// Settings written by the conversion rules, the identity and the printer-side steps, not by their old field.
const std::set<WORD>& RuleIds()
{
  // An id that a conversion rule starts to write has to be added here. Otherwise the
  // field-by-field run compares the rewritten value with the old field and fails.
  static const std::set<WORD> ids = {2,    3,    4,    5,    13,   18,   257,  258,  259,  265,  268,  269,
                                     270,  271,  291,  295,  296,  320,  321,  323,  324,  331,  341,  348,
                                     350,  390,  438,  440,  444,  446,  448,  454,  455,  456,  457,  465,
                                     473,  1289, 1302, 1324, 1328, 1329, 1332, 1333, 1334, 1354, 1859, 1860};
  return ids;
}

// True when the setting lives in the 1592-byte DEVMODE (so the converted DEVMODE carries it).
bool InDevmode(WORD id)
{
  WORD type = 0, exchange = 0, area = 0;
  LONG width = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  // Scratch records, needed because the lookup computes addresses inside them; just the area and
  // the offset it reports are used.
  Bytes settings(kSettingsRecordSize), printerData(kPrinterDataSize);
  if (ddm_LookupSetting(id, &type, &exchange, &width, &maxBytes, settings.data(), printerData.data(), &field, &offset,
                        &area) != DDM_OK)
    return false;
  // The area alone does not decide: a settings record goes on past the 1592 bytes that a converted
  // DEVMODE carries, so the offset has to lie below that end too.
  return area == DDM_AREA_DEVMODE && offset < kDriverDevmodeSize;
}

// The converter's tables hold every field of every old version, including those that the field-by-field run
// cannot see (overlapping, rewritten by a rule, or outside the DEVMODE).
TEST(VersionConversionTables, MatchTheOldLayouts)
{
  size_t rangeCount = 0;
  const OldLayoutRange* ranges = dmx_GetOldLayoutRanges(&rangeCount);
  ASSERT_EQ(rangeCount, 2u);
  for (WORD version : {256, 8192, 12288, 12290, 16384, 16385, 16386, 16387, 16388, 16389, 16390, 16391, 20480,
                       20481, 20482}) {
    SCOPED_TRACE(version);
    std::vector<oldlayout::Field> actual;
    for (size_t r = 0; r < rangeCount; ++r) {
      // Each range covers one family of layouts, both borders included; a version outside it takes
      // no field from that range.
      if (version < ranges[r].firstVersion || version > ranges[r].lastVersion) continue;
      for (size_t g = 0; g < ranges[r].count; ++g) {
        // Groups build on each other: a later version uses its own group and those with a lower
        // minVersion, so a field that stays where it was is listed once.
        if (ranges[r].groups[g].minVersion > version) continue;
        for (size_t i = 0; i < ranges[r].groups[g].count; ++i) {
          const OldLayoutField& f = ranges[r].groups[g].fields[i];
          actual.push_back({f.id, f.type, f.offset, f.size});
        }
      }
    }
    const std::vector<oldlayout::Field> expected = oldlayout::FieldsOf(version);
    // Must stop the test on a mismatch, since the loop below uses one index for both lists. It
    // also means that the order of the fields is checked.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].id);
      EXPECT_EQ(actual[i].id, expected[i].id);
      EXPECT_EQ(actual[i].type, expected[i].type);
      EXPECT_EQ(actual[i].offset, expected[i].offset);
      EXPECT_EQ(actual[i].size, expected[i].size);
    }
  }
}

// The old number as the current field keeps it (a flag keeps one bit, one flag is stored inverted).
LONG Stored(const Bytes& image, const oldlayout::Field& f)
{
  // Sends the old number through the same setter and getter that the current record uses. The
  // expected value thus loses the same bits as the converted one, and the test needs no rules of
  // its own for flags.
  Pair scratch;
  BYTE slot[8] = {};
  std::memcpy(slot, image.data() + f.offset, oldlayout::Width(f));
  EXPECT_EQ(ddm_SetSettingById(f.id, scratch.settings.data(), scratch.printerData.data(), f.type,
                               oldlayout::Width(f), slot),
            DDM_OK);
  return scratch.Get(f.id);
}

TEST_F(VersionConversion, EveryOldLayoutConvertsFieldByField)
{
  const WORD versions[] = {256,   8192,  12288, 12290, 16384, 16385, 16386, 16387, 16388,
                           16389, 16390, 16391, 20480, 20481, 20482};
  for (WORD version : versions) {
    SCOPED_TRACE(version);
    // The image has to carry the model's name, because an input of another model is answered with
    // the defaults.
    Bytes image = oldlayout::Build(version, 7000, ModelName());
    if (oldlayout::IsFamily1(version)) {
      const WORD resolution = 1;  // the only old resolutions are 1 and 8
      std::memcpy(image.data() + 344, &resolution, 2);
    }
    Bytes output;
    ASSERT_EQ(Upgrade(image, &output), 0);
    Pair out = FromDevmode(output);
    EXPECT_EQ(out.Get(257), kDriverVersion);
    EXPECT_EQ(out.Get(258), kFormatVersion);
    EXPECT_EQ(out.Get(4), kPublicDevmodeSize);
    EXPECT_EQ(out.Get(5), kPrivateDevmodeSize);
    // Counts the fields compared, so that the filter below cannot grow until the loop passes
    // without checking much.
    int compared = 0;
    const std::vector<oldlayout::Field> fields = oldlayout::FieldsOf(version);
    for (const oldlayout::Field& f : fields) {
      // Left out are fields that a rule rewrites, fields whose setting lies outside the DEVMODE,
      // and fields that share bytes with another, where the image cannot hold both values.
      if (RuleIds().count(f.id) != 0 || !InDevmode(f.id) || oldlayout::Overlaps(fields, f)) continue;
      SCOPED_TRACE(f.id);
      if (f.type == DDM_WSTR) {
        // One element more than the field holds, all zero, so a text that fills its old field
        // still ends. An odd field size is rounded down to whole characters.
        std::vector<char16_t> text(f.size / 2 + 1, 0);
        std::memcpy(text.data(), image.data() + f.offset, f.size / 2 * 2);  // old texts may sit at odd offsets
        EXPECT_EQ(out.Text(f.id), std::u16string(text.data()));
      } else if (f.type == DDM_LOGFONT) {
        WORD type = 0;
        LONG size = 0;
        BYTE slot[8] = {};
        ASSERT_EQ(ddm_GetSettingById(f.id, out.settings.data(), out.printerData.data(), &type, &size, slot), DDM_OK);
        // As with texts, the slot holds a pointer into the record, so the font is compared byte
        // for byte behind it.
        const BYTE* font = nullptr;
        std::memcpy(&font, slot, sizeof font);
        EXPECT_EQ(std::memcmp(font, image.data() + f.offset, f.size), 0);
      } else {
        EXPECT_EQ(out.Get(f.id), Stored(image, f));
      }
      ++compared;
    }
    EXPECT_GT(compared, 20);
  }
}

// The rules of the old families, seen through the converted DEVMODE.
TEST_F(VersionConversion, OldLayoutRules)
{
  // Writes the lowest width bytes of value at a raw offset of the old image, without the help of
  // any setting id.
  struct Poke {
    size_t offset;
    size_t width;
    DWORD value;
  };
  struct Case {
    const char* name;
    WORD version;
    std::vector<Poke> pokes;
    std::vector<std::pair<WORD, LONG>> expected;
  };
  // Some numbers by hand: O4 rounds to the nearest ten with halves going up, so 44 gives 40 and 45
  // gives 50. For O16 in the second family, 0x200 is bit 9 and gives 2, while 0x1FF sets all nine
  // bits below it and gives 0.
  const Case cases[] = {
      {"O1 three pages per side give 4", 256, {{308, 2, 3}}, {{295, 4}}},
      {"O1 seven give 1", 256, {{308, 2, 7}}, {{295, 1}}},
      {"O3 a value gives 296 and 321 = 1", 8192, {{1014, 2, 5}}, {{296, 5}, {321, 1}}},
      {"O3 zero gives 514", 8192, {{1014, 2, 0}}, {{296, 514}, {321, 0}}},
      {"O4 rounds to tens", 12290, {{324, 2, 44}, {326, 2, 45}, {1364, 2, 12}}, {{268, 40}, {269, 50}, {324, 10}}},
      {"O5 flags and finishing", 12290, {{316, 4, 9}, {346, 2, 3}}, {{331, 1}, {291, 0}, {390, 0}}},
      {"O6 resolution 8 gives 200", 12290, {{344, 2, 8}}, {{348, 200}}},
      {"O8 collate from the old word", 16388, {{304, 4, 0x100}}, {{18, 1}}},
      {"O8 collate off", 16388, {{304, 4, 0}}, {{18, 0}}},
      {"O17 caps 323 at 20", 16389, {{1352, 2, 30}}, {{323, 20}}},
      {"O16 family 1 flag", 16389, {{1348, 1, 1}}, {{446, 2}}},
      {"O16 family 2 bit 9", 20481, {{288, 4, 0x200}}, {{446, 2}}},
      {"O16 family 2 without bit 9", 20481, {{288, 4, 0x1FF}}, {{446, 0}}},
      {"O18 family 2 maps 12 to 15", 20481, {{304, 2, 12}}, {{444, 15}}},
      {"O18 family 1 maps 19 to 1", 16389, {{312, 2, 19}}, {{444, 1}}},
      {"D3 and D4 from old finishing bits", 16389, {{952, 4, 1}, {964, 4, 1}, {944, 4, 1}, {956, 4, 0}},
       {{454, 3}, {455, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = oldlayout::Build(c.version, 7000, ModelName());
    if (oldlayout::IsFamily1(c.version)) {
      const WORD resolution = 1;
      std::memcpy(image.data() + 344, &resolution, 2);
    }
    // Applied after the resolution is set to 1, so that the O6 case can put its 8 into the same
    // word at 344.
    for (const Poke& p : c.pokes) std::memcpy(image.data() + p.offset, &p.value, p.width);
    Bytes output;
    ASSERT_EQ(Upgrade(image, &output), 0);
    Pair out = FromDevmode(output);
    for (const auto& [id, value] : c.expected) EXPECT_EQ(out.Get(id), value) << id;
  }
}

// A failing rule or an unknown old version gives the defaults.
TEST_F(VersionConversion, OldLayoutFailuresGiveDefaults)
{
  struct Case {
    const char* name;
    WORD version;
    WORD resolution;
  };
  const Case cases[] = {
      {"resolution 2 has no new value", 256, 2},
      {"resolution 0 has no new value", 12290, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = oldlayout::Build(c.version, 7000, ModelName());
    std::memcpy(image.data() + 344, &c.resolution, 2);
    Bytes output;
    // One field without a new value discards the whole conversion; the output then holds pure
    // defaults and nothing already converted.
    ASSERT_EQ(Upgrade(image, &output), 2);
    EXPECT_TRUE(IsDefaultDevmode(output));
  }
  // An edge position the current dictionary does not know cannot be written.
  Bytes image = oldlayout::Build(20482, 7000, ModelName());
  image[308] = 40;  // setting 267 in the second family
  Bytes output;
  EXPECT_EQ(Upgrade(image, &output), 2);
}

// An old DEVMODE cut short of its layout is never read past its end and gives the defaults.
TEST_F(VersionConversion, CutOldDevmodesGiveDefaults)
{
  for (WORD version : {static_cast<WORD>(16389), static_cast<WORD>(20482), static_cast<WORD>(256)}) {
    SCOPED_TRACE(version);
    Bytes full = oldlayout::Build(version, 7000, ModelName());
    const WORD resolution = 1;
    if (oldlayout::IsFamily1(version)) std::memcpy(full.data() + 344, &resolution, 2);
    // The shortest DEVMODE that can be identified. Starting here makes sure the cut layout is what
    // gets refused, not a missing identity.
    const size_t minimum = kPublicDevmodeSize + DMX_MIN_IDENTITY_EXTRA;
    // Tries each of the first 64 lengths, then every 29th. The odd step makes even and odd lengths
    // alternate, so cuts in the middle of a two-byte field occur as well.
    for (size_t length = minimum; length < full.size(); length += (length < minimum + 64 ? 1 : 29)) {
      SCOPED_TRACE(length);
      Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      const WORD extra = static_cast<WORD>(length - kPublicDevmodeSize);
      // The header must tell the new length. The converter then has to notice that the layout does
      // not fit, and the exact-size copy in Upgrade exposes a read beyond it.
      std::memcpy(cut.data() + 70, &extra, 2);
      Bytes output;
      ASSERT_EQ(Upgrade(cut, &output), 2);
      ASSERT_TRUE(IsDefaultDevmode(output));
    }
    Bytes output;
    // The uncut image converts, so the cut was the reason for the defaults above.
    EXPECT_EQ(Upgrade(full, &output), 0);
  }
}

// Settings that old DEVMODEs kept in the PrinterData come from the printer for an administrator; a plain user
// keeps the converted settings without them. Neither run rewrites the printer's "N_Dev".
TEST_F(VersionConversion, AdministratorAndPlainUser)
{
  Pair printerRecord = pdDefaults_;
  // These three are the printer-side sources: 5135 feeds 440, 5132 feeds 438 and 5651 feeds 456,
  // as the administrator case below expects.
  printerRecord.Set(5135, 3);
  printerRecord.Set(5132, 2);
  printerRecord.Set(5651, 1);
  ASSERT_EQ(store_PutChunkedData(printer_, printerRecord.printerData.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA),
            1);
  Bytes image = oldlayout::Build(16389, 7000, ModelName());
  const WORD resolution = 1;
  std::memcpy(image.data() + 344, &resolution, 2);
  const WORD paper = 9;
  std::memcpy(image.data() + 78, &paper, 2);  // dmPaperSize (id 8)

  struct Case {
    const char* name;
    BOOL administrator;
    LONG expected440;
    LONG expected438;
    LONG expected456;
  };
  const Case cases[] = {
      {"administrator", TRUE, 3, 2, 1},
      {"plain user", FALSE, defaults_.Get(440), defaults_.Get(438), defaults_.Get(456)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the upgrade because the stored record is read while it runs. Missing rights are
    // no failure: the answer stays 0 and the three settings keep their defaults.
    plat_SetAdministrator(c.administrator);
    Bytes output;
    ASSERT_EQ(Upgrade(image, &output), 0);
    Pair out = FromDevmode(output);
    EXPECT_EQ(out.Get(440), c.expected440);
    EXPECT_EQ(out.Get(438), c.expected438);
    EXPECT_EQ(out.Get(456), c.expected456);
    EXPECT_EQ(out.Get(8), 9);
    // Back to administrator before looking for "N_Dev", so that a 0 means it is absent and not
    // that the reader lacked the rights.
    plat_SetAdministrator(TRUE);
    Bytes extension(kExtensionBlockSize);
    EXPECT_EQ(store_LoadNDev(printer_, context_->p, STORE_CODE_PRINTER_DATA, extension.data(), nullptr, nullptr), 0);
  }
  // Without a printer to read from, the step fails and so does the conversion.
  Bytes output(kDriverDevmodeSize);
  Bytes exact = image;
  EXPECT_EQ(dmx_UpgradeDevMode(reinterpret_cast<const DEVMODEW*>(exact.data()), output.data(), u"No such printer",
                               context_->p),
            2);
}

// ---- PrinterData -----------------------------------------------------------------------------------------------

TEST_F(VersionConversion, PrinterDataIdentity)
{
  struct Case {
    const char* name;
    std::function<void(Pair&)> change;
    size_t keep;  // bytes handed over
    int expected;
  };
  // Settings involved: 8204 the version, 8203 the format word, 8202 the record's size and 5137 the
  // model code. A size field of 6000 promises more bytes than are handed over, so it is refused
  // rather than believed.
  const Case cases[] = {
      {"current version, old format word", [](Pair& p) { p.Set(8203, 8000); }, kPrinterDataSize, 1},
      {"other model code", [](Pair& p) { p.Set(5137, 77); }, kPrinterDataSize, 2},
      {"other model code of an old version", [](Pair& p) { p.Set(8204, 20800); p.Set(5137, 77); }, kPrinterDataSize, 2},
      {"newer version", [](Pair& p) { p.Set(8204, 21017); }, kPrinterDataSize, 2},
      {"current version cut short", [](Pair&) {}, kPrinterDataSize - 1, 2},
      {"size field beyond the data", [](Pair& p) { p.Set(8204, 20800); p.Set(8202, 6000); }, kPrinterDataSize, 2},
      {"header only", [](Pair&) {}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair stored = pdDefaults_;
    // Marks one byte, so that a copy of the caller's record can be told from the defaults.
    stored.printerData[5000] ^= 0x33;
    c.change(stored);
    Bytes input(stored.printerData.begin(), stored.printerData.begin() + static_cast<std::ptrdiff_t>(c.keep));
    Bytes output;
    ASSERT_EQ(UpgradePd(input, &output), c.expected);
    if (c.expected == 2) {
      EXPECT_TRUE(IsDefaultPd(output));
    } else {
      // Just the PrinterData half is filled, so only settings kept there may be read from it.
      Pair out;
      out.printerData = output;
      EXPECT_EQ(out.Get(8203), kFormatVersion);
      EXPECT_EQ(output[5000], stored.printerData[5000]);
    }
  }
  Bytes output(kPrinterDataSize);
  EXPECT_EQ(dmx_UpgradePrinterData(nullptr, 0, output.data(), context_->p), 2);
  EXPECT_EQ(dmx_UpgradePrinterData(nullptr, 0, output.data(), nullptr), -1);
}

TEST_F(VersionConversion, PrinterDataRules)
{
  struct Case {
    const char* name;
    WORD version;
    std::vector<std::pair<WORD, LONG>> stored;
    std::vector<std::pair<WORD, LONG>> expected;  // ids with value -1 expect the model's default
  };
  // P5 acts up to 20495: mode 1 becomes 7 in place, while mode 5 puts 7 into 5178, returns 5127 to
  // its default and sets 5163. P7 acts up to 20543. The cases with 20496 and 20544 use the next
  // version to show where each rule stops.
  const Case cases[] = {
      {"P5 mode 1 becomes 7", 20495, {{5127, 1}}, {{5127, 7}, {5163, 0}}},
      {"P5 mode 5 moves to 5178", 20495, {{5127, 5}}, {{5127, -1}, {5178, 7}, {5163, 1}}},
      {"P5 not after 20495", 20496, {{5127, 1}, {5163, 1}}, {{5127, 1}, {5163, 1}}},
      {"P6 and P12 reset", 20900, {{5153, 1}, {4129, 1}, {4125, 1}}, {{5153, -1}, {4129, -1}, {4125, -1}}},
      {"P7 4362 from 4097", 20543, {{4097, 1}, {4362, 0}}, {{4362, 1}}},
      {"P7 not from 20544", 20544, {{4097, 1}, {4362, 0}}, {{4362, 0}}},
      {"copied settings stay", 20900, {{4355, 22}}, {{4355, 22}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair stored;
    stored.printerData = StoredPd(c.version);
    stored.Set(8203, 7000);
    // Applied after the version and the format word, on top of the model's defaults, so a case
    // lists just what its rule looks at.
    for (const auto& [id, value] : c.stored) stored.Set(id, value);
    Bytes output;
    ASSERT_EQ(UpgradePd(stored.printerData, &output), 0);
    Pair out;
    out.printerData = output;
    EXPECT_EQ(out.Get(8204), kDriverVersion);
    EXPECT_EQ(out.Get(8203), kFormatVersion);
    EXPECT_EQ(out.Get(8202), kPrinterDataSize);
    for (const auto& [id, value] : c.expected) {
      EXPECT_EQ(out.Get(id), value == -1 ? pdDefaults_.Get(id) : value) << id;
    }
  }
  // P10: the text 8213 takes the stored 8209 before 20800.
  for (const auto& [version, expected] : {std::pair<WORD, std::u16string>{20799, u"host-a"}, {20800, u"host-b"}}) {
    SCOPED_TRACE(version);
    Pair stored;
    stored.printerData = StoredPd(version);
    // The two texts differ, so the result tells which of them the converter used.
    stored.SetText(8209, u"host-a");
    stored.SetText(8213, u"host-b");
    Bytes output;
    ASSERT_EQ(UpgradePd(stored.printerData, &output), 0);
    Pair out;
    out.printerData = output;
    EXPECT_EQ(out.Text(8213), expected);
  }
  // P2: a stored 4101 needs a model class with a known mode; this model has none.
  Pair stored = pdDefaults_;
  // 20496 is the last version for which a stored 4101 matters, as the border is 20497.
  stored.Set(8204, 20496);
  stored.Set(4101, 1);
  Bytes output;
  // The failing rule rejects the record as a whole, so even its unaffected settings come from the
  // defaults.
  EXPECT_EQ(UpgradePd(stored.printerData, &output), 2);
  EXPECT_TRUE(IsDefaultPd(output));
}

// Records before 20480: the user paper slots move to their current settings.
TEST_F(VersionConversion, OldPrinterDataUserPapers)
{
  const auto put16 = [](Bytes& b, size_t at, WORD v) { std::memcpy(b.data() + at, &v, 2); };
  const auto putText = [](Bytes& b, size_t at, const std::u16string& t) {
    std::memcpy(b.data() + at, t.data(), t.size() * 2);
  };
  {
    SCOPED_TRACE("ten slots from 16390");
    Bytes stored = StoredPd(16390);
    for (WORD n = 0; n < 10; ++n) {
      // Slots of 34 bytes: two numbers of two bytes and a text of 30 bytes. Slot 0 starts at 1608
      // and slot 9 at 1608 + 306 = 1914.
      const size_t at = 1608 + 34u * n;
      put16(stored, at, static_cast<WORD>(1000 + n));
      put16(stored, at + 2, static_cast<WORD>(2000 + n));
      // The record under the slots is a current one, so the text area is cleared first; leftovers
      // would otherwise follow the short name.
      std::memset(stored.data() + at + 4, 0, 30);
      putText(stored, at + 4, u"Slot" + std::u16string(1, static_cast<char16_t>(u'0' + n)));
    }
    Bytes output;
    ASSERT_EQ(UpgradePd(stored, &output), 0);
    Pair out;
    out.printerData = output;
    for (WORD n = 0; n < 10; ++n) {
      // Slot n is spread over three runs of settings: first number to 5889 + n, second to 5909 +
      // n, text to 5929 + n.
      EXPECT_EQ(out.Get(static_cast<WORD>(5889 + n)), 1000 + n);
      EXPECT_EQ(out.Get(static_cast<WORD>(5909 + n)), 2000 + n);
      EXPECT_EQ(out.Text(static_cast<WORD>(5929 + n)), u"Slot" + std::u16string(1, static_cast<char16_t>(u'0' + n)));
    }
  }
  {
    SCOPED_TRACE("five slots up to 16389, a full-length name");
    Bytes stored = StoredPd(16389);
    for (WORD n = 0; n < 5; ++n) {
      // This older form keeps three arrays instead of slots: five numbers from 896, five from 906
      // and five texts of 30 bytes from 916.
      put16(stored, 896 + 2u * n, static_cast<WORD>(300 + n));
      put16(stored, 906 + 2u * n, static_cast<WORD>(400 + n));
      // The 15 characters fill the 30 bytes completely and the next name follows at once, so a
      // converter that looked for a terminator would run on into it.
      putText(stored, 916 + 30u * n, u"ABCDEFGHIJKLMNO");  // 15 characters, no terminator
    }
    Bytes output;
    ASSERT_EQ(UpgradePd(stored, &output), 0);
    Pair out;
    out.printerData = output;
    for (WORD n = 0; n < 5; ++n) {
      EXPECT_EQ(out.Get(static_cast<WORD>(5889 + n)), 300 + n);
      EXPECT_EQ(out.Get(static_cast<WORD>(5909 + n)), 400 + n);
      EXPECT_EQ(out.Text(static_cast<WORD>(5929 + n)), u"ABCDEFGHIJKLMNO");
    }
  }
}

// A stored record cut at any length is never read past its end.
TEST_F(VersionConversion, CutPrinterDataIsReadInBounds)
{
  // One version for the copy path, one for the newer conversions, and one on each side of the
  // change of the user paper slots between 16389 and 16390.
  for (WORD version : {static_cast<WORD>(kDriverVersion), static_cast<WORD>(20800), static_cast<WORD>(16390),
                       static_cast<WORD>(16388)}) {
    SCOPED_TRACE(version);
    const Bytes full = StoredPd(version);
    for (size_t length = 0; length <= full.size(); length += (length < 64 ? 1 : 53)) {
      SCOPED_TRACE(length);
      Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      Bytes output;
      const int result = UpgradePd(cut, &output);
      // A cut record may still convert if enough of it is left, so both answers are allowed; after
      // a 2 the output has to be the untouched defaults.
      ASSERT_TRUE(result == 0 || result == 2) << result;
      if (result == 2) {
        ASSERT_TRUE(IsDefaultPd(output));
      }
    }
  }
}

// Rules that depend on the model class (setting 5137 masked with 0xFFF0), on a small model of class 0x410.
TEST(VersionConversionModelClass, RulesOfClass0x410)
{
  // The option with id 1 holds 1041, which is 0x411; masked with 0xFFF0 it gives 0x410, the class
  // these rules ask for. Setting 5137 takes it as its default.
  mdbtest::Pair pair(mdbtest::Source(R"(
    {"type": 14, "id": 1, "name": "Code", "value": {"t": 3, "v": 1041}},
    {"type": 4, "id": 5137, "name": "Model code", "listShape": 1, "default": 1, "options": [1]})"));
  ASSERT_EQ(pair.status, 0);
  // Built by hand, without a printer. It just points into pair, so pair has to outlive every call
  // that uses the context.
  DriverContext context{};
  context.model = &pair.model;
  context.linked = &pair.linked;
  Pair defaults;
  ASSERT_EQ(ddm_BuildDefaultSettings(&context, defaults.settings.data(), defaults.printerData.data(), u"P"), 1);
  ASSERT_EQ(defaults.Get(5137), 1041);

  // P9: a 20768 record moves 4623 to 4624; other versions keep both.
  for (const auto& [version, expected4623, expected4624] :
       {std::tuple<WORD, LONG, LONG>{20768, 0, 1}, {20769, 1, 0}}) {
    SCOPED_TRACE(version);
    Pair stored = defaults;
    stored.Set(8204, version);
    stored.Set(4101, 0);
    // 4623 and 4624 start with different values, so a move shows in both of them: 1 and 0 become 0
    // and 1.
    stored.Set(4623, 1);
    stored.Set(4624, 0);
    Bytes output(kPrinterDataSize);
    ASSERT_EQ(dmx_UpgradePrinterData(stored.printerData.data(), kPrinterDataSize, output.data(), &context), 0);
    Pair out;
    out.printerData = output;
    EXPECT_EQ(out.Get(4623), expected4623);
    EXPECT_EQ(out.Get(4624), expected4624);
  }

  // D6: a 20768 DEVMODE turns source 273 into 274 in dmDefaultSource and 265.
  for (const auto& [version, expected] : {std::pair<WORD, LONG>{20768, 274}, {20769, 273}}) {
    SCOPED_TRACE(version);
    Pair input = defaults;
    input.Set(257, version);
    // 13 is dmDefaultSource and 265 holds the same source again, so the rule must change the two
    // together. Version 20769, one later, keeps 273 in both.
    input.Set(13, 273);
    input.Set(265, 273);
    Bytes output(kDriverDevmodeSize);
    ASSERT_EQ(dmx_UpgradeDevMode(reinterpret_cast<const DEVMODEW*>(input.settings.data()), output.data(), u"P",
                                 &context),
              0);
    Pair out = FromDevmode(output);
    EXPECT_EQ(out.Get(13), expected);
    EXPECT_EQ(out.Get(265), expected);
  }

  // P2 has no mode for this class: a stored 4101 before 20497 gives the defaults.
  Pair stored = defaults;
  stored.Set(8204, 20496);
  // This time the model has a class, but not one with a known mode, so the result is the same as
  // for the sample model.
  stored.Set(4101, 1);
  Bytes output(kPrinterDataSize);
  EXPECT_EQ(dmx_UpgradePrinterData(stored.printerData.data(), kPrinterDataSize, output.data(), &context), 2);
  EXPECT_EQ(std::memcmp(output.data(), defaults.printerData.data(), kPrinterDataSize), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
