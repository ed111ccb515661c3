// Tests of paper resolution: DEVMODE papers by code, size and form name against the spooler's forms and a
// small model, the custom-size limits, the two search orders, and the form table's reserved codes.
#include "settings/paper_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Setting ids, written as 1 or 0 into the records of the resolution cases below.
constexpr WORD kCustomFromDevmode = 5200;
// When this is 1, the paper code is tried before the size, but only for a DEVMODE that carries
// both this driver's layout and this model's name.
constexpr WORD kCodeFirst = 1353;

// Installs a small generated model for each test and opens its driver context; the tests' expected
// codes, sizes and limits depend on that model and on the spooler's forms.
class PaperResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    printer_ = folder_.Install(u"Paper", folder_.WriteModel(ctxtest::SmallModel(0)));
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override
  {
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }
  // Marks a record as this driver's own DEVMODE: its layout and, unless another is given, this model's name.
  void MakeOwn(svc_test::Records& r, const U16& otherModel = u"")
  {
    ctxtest::SetById(r, 2, 0x0401);
    ctxtest::SetById(r, 4, 220);
    ctxtest::SetById(r, 5, 1372);
    ctxtest::SetById(r, 257, 21016);
    WORD error = 0;
    // The name comes back as a block the caller releases with GlobalFree, which happens below once
    // its text is in the record.
    WCHAR* model = mdb_GetModelName(context_, &error);
    // A failure here leaves only this helper; the calling test goes on with a record that has the
    // layout but no model name set.
    ASSERT_NE(model, nullptr);
    r.SetText(259, otherModel.empty() ? U16(model) : otherModel);
    GlobalFree(model);
  }
  static void SetPaper(svc_test::Records& r, SHORT code, SHORT width, SHORT length, const U16& name, DWORD fields)
  {
    // Takes the width before the length, although their ids run the other way: 10 is the width and
    // 9 the length. The fields value under id 6 is replaced as a whole, not merged.
    ctxtest::SetById(r, 8, code);
    ctxtest::SetById(r, 10, width);
    ctxtest::SetById(r, 9, length);
    r.SetText(19, name);
    ctxtest::SetById(r, 6, static_cast<LONG>(fields));
  }
  static U16 FormName(svc_test::Records& r)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    // The name returned on failure matches none of the expected names, so a failed lookup shows up
    // as a mismatch.
    if (ddm_GetSettingById(19, r.settings.data(), r.printerData.data(), &type, &size, slot) != DDM_OK) return u"?";
    const WCHAR* text = nullptr;
    // For a text setting the slot receives a pointer to the text, not the text itself. It is
    // copied out because a byte array need not be aligned for a pointer.
    std::memcpy(&text, slot, sizeof(text));
    return text;
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

TEST_F(PaperResolutionTest, DevmodePapersResolveToOnePaperBothSidesAccept)
{
  struct Case {
    const char* name;
    // The rows write false and true for 0 and 1; only the last one needs the third state.
    int own;  // 0 foreign, 1 this driver's for this model, 2 this driver's layout for another model
    bool codeFirst;
    bool customFromDevmode;
    SHORT code, width, length;
    U16 formName;
    DWORD fields;
    SHORT expectCode, expectWidth, expectLength;
    U16 expectName;  // the form name after the call (kept when the result has none)
    // Bits that must all be set and bits that must all be clear after the call. A bit named in
    // neither is not checked, so a row with two zeros says nothing about the fields.
    DWORD expectSet, expectClear;
  };
  const DWORD dims = DM_PAPERWIDTH | DM_PAPERLENGTH;
  // The crosswise row shows that a size matches either way round and comes back as the form's own
  // 2100 by 2970. In the last three rows code 9 (A4) contradicts a Letter size: the size wins,
  // unless code first is set and the DEVMODE is this driver's for this model.
  const std::vector<Case> cases = {
      {"code only, foreign", false, false, false, 9, 0, 0, u"", DM_PAPERSIZE, 9, 2100, 2970, u"A4", DM_PAPERSIZE, dims},
      {"size only", false, false, false, 0, 2100, 2970, u"", dims, 9, 2100, 2970, u"A4", 0, 0},
      {"size crosswise", false, false, false, 0, 2970, 2100, u"", dims, 9, 2100, 2970, u"A4", 0, 0},
      {"form name", false, false, false, 0, 0, 0, u"Letter", DM_FORMNAME, 1, 2159, 2794, u"Letter", DM_FORMNAME, 0},
      {"form known by its size", false, false, false, 0, 0, 0, u"Letter Small", DM_FORMNAME, 1, 2159, 2794,
       u"Letter", DM_FORMNAME, 0},
      {"custom kept when allowed", false, false, true, 256, 1500, 2500, u"X", DM_PAPERSIZE | dims, 256, 1500, 2500,
       u"X", dims, DM_FORMNAME},
      {"custom within the limits", false, false, false, 256, 1500, 2500, u"X", DM_PAPERSIZE | DM_FORMNAME | dims,
       256, 1500, 2500, u"X", dims, DM_FORMNAME},
      {"own DEVMODE, size first", true, false, false, 9, 2159, 2794, u"", DM_PAPERSIZE | dims, 1, 2159, 2794,
       u"Letter", 0, 0},
      {"own DEVMODE, code first", true, true, false, 9, 2159, 2794, u"", DM_PAPERSIZE | dims, 9, 2100, 2970, u"A4",
       dims, 0},
      // The layout alone does not make the DEVMODE this driver's own: another model's settings do not decide.
      {"own layout of another model, code first", 2, true, false, 9, 2159, 2794, u"", DM_PAPERSIZE | dims, 1, 2159,
       2794, u"Letter", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_test::Records r;
    if (c.own != 0) MakeOwn(r, c.own == 2 ? u"Another model" : u"");
    ctxtest::SetById(r, kCodeFirst, c.codeFirst ? 1 : 0);
    ctxtest::SetById(r, kCustomFromDevmode, c.customFromDevmode ? 1 : 0);
    SetPaper(r, c.code, c.width, c.length, c.formName, c.fields);
    // With null for the output settings, the result is written back into the input record, which
    // is why r is read below.
    ASSERT_EQ(ddm_ResolveDevmodePaper(context_, nullptr, r.settings.data(), r.printerData.data(), printer_, c.fields),
              1);
    EXPECT_EQ(r.Get(8), c.expectCode);
    EXPECT_EQ(r.Get(10), c.expectWidth);
    EXPECT_EQ(r.Get(9), c.expectLength);
    EXPECT_EQ(FormName(r), c.expectName);
    // Made unsigned so that the masks are compared as DWORD values.
    const auto fields = static_cast<DWORD>(r.Get(6));
    EXPECT_EQ(fields & c.expectSet, c.expectSet);
    EXPECT_EQ(fields & c.expectClear, 0u);
  }
}

TEST_F(PaperResolutionTest, AnUnresolvablePaperLeavesTheOutputsPaper)
{
  svc_test::Records in, out;
  SetPaper(in, 256, 3000, 4000, u"", DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
  SetPaper(out, 9, 2100, 2970, u"A4", DM_PAPERSIZE);
  // Returns 1 although no paper was found: 3000 by 4000 fits no form and lies beyond the custom
  // limits. The output keeps A4, and its fields do not gain the size bits asked for.
  ASSERT_EQ(ddm_ResolveDevmodePaper(context_, out.settings.data(), in.settings.data(), in.printerData.data(), printer_,
                                    DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH),
            1);
  EXPECT_EQ(out.Get(8), 9);
  EXPECT_EQ(out.Get(10), 2100);
  EXPECT_EQ(out.Get(6), static_cast<LONG>(DM_PAPERSIZE));

  // The resolver itself reports not found with a copy of the input; no fields asked finds nothing.
  WCHAR name[] = u"Mine";
  const DdmPaperRecord input{256, 3000, 4000, name};
  DdmPaperRecord result{};
  EXPECT_EQ(ddm_ResolvePaper(context_, in.settings.data(), in.printerData.data(), printer_, &input, &result,
                             DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, 0),
            0);
  EXPECT_EQ(result.code, 256);
  EXPECT_EQ(U16(result.name), u"Mine");
  // Needed after a result of 0 too, because the record still carries a copied name.
  ddm_FreePaperRecord(&result);
  // DM_COPIES names no paper property, so there is nothing to search by.
  EXPECT_EQ(ddm_ResolvePaper(context_, in.settings.data(), in.printerData.data(), printer_, &input, &result,
                             DM_COPIES, 0),
            0);
  ddm_FreePaperRecord(&result);
  EXPECT_EQ(ddm_ResolveDevmodePaper(context_, nullptr, nullptr, nullptr, printer_, DM_PAPERSIZE), 0);
}

TEST_F(PaperResolutionTest, CustomLimitsComeFromThePrintableRangeAndMargins)
{
  LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
  ASSERT_EQ(ddm_GetPaperSizeRange(context_, PAPER_RANGE_ID, &minW, &minL, &maxW, &maxL), 1);
  // Each limit is a printable extent plus a margin of 50 on both sides: 900 + 100 = 1000 for the
  // smallest width and 2870 + 100 = 2970 for the greatest length.
  EXPECT_EQ(minW, 900 + 50 + 50);
  EXPECT_EQ(minL, 1900 + 50 + 50);
  EXPECT_EQ(maxW, 2100 + 50 + 50);
  EXPECT_EQ(maxL, 2870 + 50 + 50);
  // An unknown range id and a null context are both answered with 0.
  EXPECT_EQ(ddm_GetPaperSizeRange(context_, 77, &minW, &minL, &maxW, &maxL), 0);
  EXPECT_EQ(ddm_GetPaperSizeRange(nullptr, PAPER_RANGE_ID, &minW, &minL, &maxW, &maxL), 0);

  // Both ends are inside; one unit beyond is not.
  svc_test::Records r;
  struct Case {
    SHORT width, length;
    int found;
  };
  // Each failing row is outside by one unit in one dimension. Turning it round does not help
  // either: 2000 by 999 is too short and 2971 by 2200 too wide.
  const Case cases[] = {{1000, 2000, 1}, {2200, 2970, 1}, {999, 2000, 0}, {2200, 2971, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.length);
    // The size is the key here, so no name is needed. A size within the limits that is accepted as
    // custom comes back with code 256.
    const DdmPaperRecord key{256, c.width, c.length, nullptr};
    DdmPaperRecord result{};
    EXPECT_EQ(ddm_FindFormBySize(context_, r.settings.data(), r.printerData.data(), printer_, PAPER_KEY_SIZE, &key,
                                 &result),
              c.found);
    if (c.found) {
      EXPECT_EQ(result.code, 256);
    }
    ddm_FreePaperRecord(&result);
  }
}

TEST_F(PaperResolutionTest, UserPaperNamesAreNeverMatchedByName)
{
  svc_test::Records r;
  DdmFormTable forms{};
  ASSERT_EQ(ddm_EnumSpoolerForms(printer_, &forms), 1);
  // Starts at the count, which is no valid index, so the ASSERT_LT below catches a missing A4
  // before it is used.
  DWORD a4 = forms.count;
  for (DWORD i = 0; i < forms.count; ++i) {
    if (U16(forms.forms[i].name) == u"A4") a4 = i;
  }
  ASSERT_LT(a4, forms.count);
  // The record's name is a writable pointer, hence the cast; the text is a literal and must not be
  // written through it.
  const DdmPaperRecord key{0, 2100, 2970, const_cast<WCHAR*>(u"A4")};
  struct Case {
    U16 slotName;
    int picked;
  };
  // A slot named A blocks the form A4 although it is only the beginning of that name. An empty
  // slot name blocks nothing, and neither does the unrelated B.
  const Case cases[] = {{u"", 1}, {u"B", 1}, {u"A", 0}, {u"A4", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slotName.begin(), c.slotName.end()));
    r.SetText(5929 + 7, c.slotName);
    // The two calls must disagree: a name that counts as a user paper's, answered with 1, is one
    // the form search refuses, answered with 0.
    EXPECT_EQ(ddm_IsUserPaperName(r.settings.data(), r.printerData.data(), u"A4"), 1 - c.picked);
    DdmPaperRecord result{};
    // The candidates are indexes into the form table; a single one is passed, so a result of 0
    // means that A4 itself was refused.
    EXPECT_EQ(ddm_PickMatchingForm(context_, r.settings.data(), r.printerData.data(), &forms, &a4, 1, PAPER_KEY_NAME,
                                   &key, &result),
              c.picked);
    if (c.picked) {
      EXPECT_EQ(result.code, 9);
    }
    ddm_FreePaperRecord(&result);
  }
  ddm_FreeSpoolerForms(&forms);
}

TEST_F(PaperResolutionTest, UpdateFormNameNamesTheCurrentPaper)
{
  svc_test::Records r;
  // Only the code is given, with zero sizes and no field bits; the call supplies the name, the
  // form's size and the DM_FORMNAME bit.
  SetPaper(r, 9, 0, 0, u"", 0);
  ASSERT_EQ(ddm_UpdateFormName(context_, printer_, r.settings.data(), r.printerData.data()), 1);
  EXPECT_EQ(FormName(r), u"A4");
  EXPECT_EQ(r.Get(8), 9);
  EXPECT_EQ(r.Get(10), 2100);
  EXPECT_NE(r.Get(6) & static_cast<LONG>(DM_FORMNAME), 0);

  // Code 77 matches no paper, so there is no name to write and the call reports 0.
  SetPaper(r, 77, 0, 0, u"", 0);
  EXPECT_EQ(ddm_UpdateFormName(context_, printer_, r.settings.data(), r.printerData.data()), 0) << "no name";
}

// Forms numbered like the custom size or a user paper never stand for those papers.
TEST_F(PaperResolutionTest, FormCodesSkipTheCustomAndUserPaperCodes)
{
  DdmFormTable forms{};
  ASSERT_EQ(ddm_EnumSpoolerForms(printer_, &forms), 1);
  // This count stands for the number of installed forms, which holds while the list is too short
  // to reach code 256, where forms start to be left out.
  DWORD total = forms.count;
  ddm_FreeSpoolerForms(&forms);
  for (DWORD n = total; n < 305; ++n) {
    // Two letters keep the names distinct: n modulo 26 picks the first and n / 26 the second, so n
    // = 304 gives "Form SL".
    U16 name = u"Form " + U16(1, static_cast<char16_t>(u'A' + n % 26)) + U16(1, static_cast<char16_t>(u'A' + n / 26));
    // Form sizes are in thousandths of a millimetre, so this is 100 by 150 mm, which the paper
    // settings would write as 1000 by 1500.
    FORM_INFO_1W form{FORM_USER, name.data(), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << n;
  }
  ASSERT_EQ(ddm_EnumSpoolerForms(printer_, &forms), 1);
  // Of 305 installed forms 284 remain: those whose number is a reserved code are left out of the
  // table, not moved to another code.
  EXPECT_EQ(forms.count, 305u - 1 - 5 - 15);
  for (DWORD i = 0; i < forms.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(forms.forms[i].code, 256);
    EXPECT_FALSE(ddm_IsUserPaperSlot(forms.forms[i].code));
  }
  ddm_FreeSpoolerForms(&forms);
  // Code 262 resolves to nothing in the spooler, not to the 262nd form.
  svc_test::Records r;
  const DdmPaperRecord key{262, 0, 0, nullptr};
  DdmPaperRecord result{};
  EXPECT_EQ(ddm_FindFormByKey(context_, r.settings.data(), r.printerData.data(), printer_, PAPER_KEY_CODE, &key,
                              &result),
            0);
  ddm_FreePaperRecord(&result);
}

// A user paper is the size its slot holds: the spooler knows the slot's form only by its default name, so
// neither the name the user gave it nor its code finds a form, yet the paper stays the slot's, named as the user
// named it, whether asked for by code or by either name. A slot without a size is no paper.
TEST_F(PaperResolutionTest, UserPaperResolvesToItsSlot)
{
  svc_test::Records r;
  MakeOwn(r);
  // Slot values are found by adding the slot's index to a base id, one base each for width, length
  // and name. Index 2 belongs to paper code 264.
  ctxtest::SetById(r, 5889 + 2, 1000);
  ctxtest::SetById(r, 5909 + 2, 1480);
  r.SetText(5929 + 2, u"Card");
  struct Case {
    const char* name;
    U16 formName;
    DWORD fields;
  };
  const Case cases[] = {{"by code", u"", DM_PAPERSIZE},
                        {"by its name", u"Card", DM_FORMNAME},
                        {"by its default name", u"", DM_FORMNAME}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record's size is that of A4, on purpose different from the slot's 1000 by 1480, so a
    // search by size would wrongly end at code 9.
    SetPaper(r, 264, 2100, 2970, c.formName, c.fields);
    // Picks out the last row, which has no name to search by; there the name is derived from the
    // paper code by ddm_UpdateFormName.
    if (c.formName.empty() && c.fields == DM_FORMNAME) {
      ASSERT_EQ(ddm_UpdateFormName(context_, printer_, r.settings.data(), r.printerData.data()), 1);
    } else {
      ASSERT_EQ(ddm_ResolveDevmodePaper(context_, nullptr, r.settings.data(), r.printerData.data(), printer_,
                                        c.fields),
                1);
    }
    EXPECT_EQ(r.Get(8), 264);
    EXPECT_EQ(r.Get(10), 1000);
    EXPECT_EQ(r.Get(9), 1480);
    EXPECT_EQ(FormName(r), u"Card");
  }

  // Clearing the width alone is enough to make the slot unusable, though its length and name
  // remain. Neither the code, the matching name nor the A4 size in the input then gives a paper.
  ctxtest::SetById(r, 5889 + 2, 0);
  SetPaper(r, 264, 2100, 2970, u"Card", DM_PAPERSIZE | DM_FORMNAME);
  DdmPaperRecord input{264, 2100, 2970, const_cast<WCHAR*>(u"Card")};
  DdmPaperRecord result{};
  EXPECT_EQ(ddm_ResolvePaper(context_, r.settings.data(), r.printerData.data(), printer_, &input, &result,
                             DM_PAPERSIZE | DM_FORMNAME, 0),
            0);
  ddm_FreePaperRecord(&result);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
