// Tests of the merged paper list: model papers tied to spooler forms, spooler forms taken up to the capacity
// of header item 41 within the custom-size range, and the queries over the list.
#include "settings/paper_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/process_services.h"
#include "tests/settings/data/config/ctx_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// The list is enabled only when this setting is 1 in the printer data and formdb.mode is 1 in the
// printer's configuration; a test below switches off one at a time.
constexpr WORD kFormsDatabaseSetting = 5201;

// A paper list belongs to its driver context, so it is freed before the context is closed. There
// is no SetUp: each test calls Open or OpenSample first and then works on context_ and records_.
class PaperListTest : public ::testing::Test {
 protected:
  // A printer on the small model with the given capacity, the forms database switched on in its
  // configuration, and a context opened on it.
  DriverContext* Open(int capacity, const std::string& a4Name = "A4", const char* emulation = "formdb.mode=1\n")
  {
    folder_.Write("SMALL.cfg", std::string("[DME,1]\n") + emulation);
    const U16 dataFile = folder_.WriteModel(ctxtest::SmallModel(capacity, true, 2, a4Name));
    // printers_ goes up with each call, giving the names PA, PB and so on, so a later Open does
    // not meet the printer of an earlier one.
    printer_ = folder_.Install(u"P" + std::u16string(1, static_cast<char16_t>(u'A' + printers_++)), dataFile);
    if (printer_ == nullptr) return nullptr;
    // This overwrites context_, so a context that is still open has to be put away with Reopen
    // first.
    context_ = mdb_OpenDriverContext(printer_);
    return context_;
  }
  void TearDown() override
  {
    if (context_ != nullptr) {
      // Freeing gives PFL_OK even when no list was built, as after the test with the list
      // disabled.
      EXPECT_EQ(cfg_FreePaperFormList(context_), PFL_OK);
      (void)mdb_CloseDriverContext(context_);
    }
  }
  // A printer of that name on the built sample model, a context on it and the forms database switched on in its
  // records; false when the sample model is not built.
  bool OpenSample(const U16& name)
  {
    if (!folder_.CopyFromBuild("MIRELSMP.DDD") || !folder_.CopyFromBuild("MIRELSMP.DDL") ||
        !folder_.CopyFromBuild("MIRELSMP.cfg")) {
      return false;
    }
    printer_ = folder_.Install(name, u"MIRELSMP.DDD");
    // EXPECT is used because ASSERT cannot leave a function that returns a value. The result is
    // true even if installing or opening fails: false is kept for a sample that is not built,
    // which skips the test, while a null context_ makes it fail.
    EXPECT_NE(printer_, nullptr);
    if (printer_ != nullptr) context_ = mdb_OpenDriverContext(printer_);
    ctxtest::SetById(records_, kFormsDatabaseSetting, 1);
    return true;
  }
  // Frees the list, closes the context and leaves context_ null. It opens nothing itself, so a
  // call of Open follows. The null keeps TearDown from closing the same context twice.
  void Reopen()
  {
    if (context_ != nullptr) {
      (void)cfg_FreePaperFormList(context_);
      (void)mdb_CloseDriverContext(context_);
      context_ = nullptr;
    }
  }
  // Copies the names of all items in list order. Without a list the count fails and the result is
  // empty, which is what the refused capacity case expects.
  std::vector<U16> Names()
  {
    std::vector<U16> out;
    WORD count = 0;
    if (cfg_CountPaperFormItems(context_, &count, PFL_COUNT_ALL) != PFL_OK) return out;
    for (WORD i = 0; i < count; ++i) {
      const WCHAR* name = nullptr;
      EXPECT_EQ(cfg_GetPaperFormItemAt(context_, i, PFL_FIELD_NAME, &name), PFL_OK);
      out.emplace_back(name);
    }
    return out;
  }

  ctxtest::DriverFolder folder_;
  svc_test::Records records_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  int printers_ = 0;
};

// The four model papers count towards the capacity. With 3 the whole build fails instead of
// cutting the list short, with 4 there is no room for forms, and with 6 two forms follow the model
// papers.
TEST_F(PaperListTest, CapacityLimitsTheSpoolerFormsTaken)
{
  struct Case {
    const char* name;
    int capacity;
    int status;
    std::vector<U16> names;  // every item, model papers first
  } const cases[] = {
      {"capacity below the model papers", 3, PFL_FAILED, {}},
      {"capacity at the model papers", 4, PFL_OK, {u"Letter", u"A4", u"Custom size", u"Statement"}},
      {"two forms", 6, PFL_OK, {u"Letter", u"A4", u"Custom size", u"Statement", u"Letter Small", u"Executive"}},
      {"third form", 7, PFL_OK,
       {u"Letter", u"A4", u"Custom size", u"Statement", u"Letter Small", u"Executive", u"A4 Small"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    ASSERT_NE(Open(c.capacity), nullptr);
    ctxtest::SetById(records_, kFormsDatabaseSetting, 1);
    EXPECT_EQ(cfg_IsPaperFormListEnabled(context_, records_.printerData.data()), 1);
    EXPECT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), c.status);
    EXPECT_EQ(cfg_HasPaperFormList(context_), c.status == PFL_OK ? 1 : 0);
    EXPECT_EQ(Names(), c.names);
  }
  WORD id = 0;
  // The context of the last case, with capacity 7, is still open here. Forms taken from the
  // spooler get paper ids from 512 up in list order: Letter Small 512, Executive 513, A4 Small
  // 514. This id is not the spooler's form number, which is 2 for Letter Small.
  ASSERT_EQ(cfg_FindPaperFormItem(context_, PFL_KEY_NAME, reinterpret_cast<ULONG_PTR>(u"A4 Small"),
                                  PFL_FIELD_PAPER_ID, &id),
            PFL_OK);
  EXPECT_EQ(id, 514);
}

TEST_F(PaperListTest, FormsOutsideTheCustomRangeOrNamedLikeModelPapersAreNotTaken)
{
  ASSERT_NE(Open(128), nullptr);
  ctxtest::SetById(records_, kFormsDatabaseSetting, 1);
  ASSERT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), PFL_OK);
  // Letter, Statement and A4 exist both as model papers and as spooler forms; a count of 1 shows
  // that the two are merged and not listed twice.
  const std::vector<U16> names = Names();
  auto countOf = [&](const U16& n) { return std::count(names.begin(), names.end(), n); };
  EXPECT_EQ(countOf(u"Letter"), 1);
  EXPECT_EQ(countOf(u"Statement"), 1);
  EXPECT_EQ(countOf(u"A4"), 1);
  EXPECT_EQ(countOf(u"Tabloid"), 0);  // larger than the largest custom size (2200 x 2970)
  EXPECT_EQ(countOf(u"A3"), 0);
  EXPECT_EQ(countOf(u"Envelope #9"), 0);  // narrower than the smallest (1000 x 2000)
  EXPECT_EQ(countOf(u"A5"), 1);           // 1480 x 2100 fits
  WORD model = 0, forms = 0, all = 0, noCustom = 0;
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &model, PFL_COUNT_MODEL), PFL_OK);
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &forms, PFL_COUNT_FORMS), PFL_OK);
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &all, PFL_COUNT_ALL), PFL_OK);
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &noCustom, PFL_COUNT_ALL_BUT_CUSTOM), PFL_OK);
  EXPECT_EQ(model, 4);
  EXPECT_EQ(all, model + forms);
  EXPECT_EQ(noCustom, all - 1);
  // The loop below reads all again, so it relies on the refused call leaving the number unchanged.
  EXPECT_EQ(cfg_CountPaperFormItems(context_, &all, 5), PFL_FAILED);
  // Every form taken lies inside the range: 0.1 mm sizes from the packed field.
  for (WORD i = model; i < all; ++i) {
    ULONGLONG size = 0;
    ASSERT_EQ(cfg_GetPaperFormItemAt(context_, i, PFL_FIELD_SIZE, &size), PFL_OK);
    // The size field packs two 32-bit numbers, width in the low half and length in the high half.
    // Model papers come first, so the items from index model onwards are the spooler forms.
    const LONG width = static_cast<LONG>(size & 0xFFFFFFFFu), length = static_cast<LONG>(size >> 32);
    EXPECT_TRUE(width >= 1000 && width <= 2200 && length >= 2000 && length <= 2970) << i;
  }
}

TEST_F(PaperListTest, QueriesAnswerFieldsByKeyIndexAndArray)
{
  ASSERT_NE(Open(7), nullptr);
  ctxtest::SetById(records_, kFormsDatabaseSetting, 1);
  ASSERT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), PFL_OK);

  struct Case {
    const char* name;
    int keyKind;
    ULONG_PTR key;
    int field;
    int status;
    ULONGLONG expected;  // numbers; for names the first character
  } const cases[] = {
      {"form number of a spooler form", PFL_KEY_PAPER_ID, 512, PFL_FIELD_FORM_NUMBER, PFL_OK, 2},
      {"paper id of a model paper's form", PFL_KEY_FORM_NUMBER, 9, PFL_FIELD_PAPER_ID, PFL_OK, 9},
      {"the custom paper has form number 0", PFL_KEY_FORM_NUMBER, 0, PFL_FIELD_PAPER_ID, PFL_OK, 256},
      {"size in 0.1 mm, length high", PFL_KEY_PAPER_ID, 9, PFL_FIELD_SIZE, PFL_OK, (2970ull << 32) | 2100},
      {"name by paper id", PFL_KEY_PAPER_ID, 513, PFL_FIELD_NAME, PFL_OK, u'E'},
      {"by name, case matters", PFL_KEY_NAME, reinterpret_cast<ULONG_PTR>(u"executive"), PFL_FIELD_PAPER_ID,
       PFL_NOT_FOUND, 0},
      {"unknown paper id", PFL_KEY_PAPER_ID, 515, PFL_FIELD_PAPER_ID, PFL_NOT_FOUND, 0},
      {"bad key kind", 4, 1, PFL_FIELD_PAPER_ID, PFL_FAILED, 0},
      {"bad field", PFL_KEY_PAPER_ID, 1, 5, PFL_FAILED, 0},
      {"name key without a name", PFL_KEY_NAME, 0, PFL_FIELD_PAPER_ID, PFL_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields differ in width: a WORD for the numbers, a pointer for a name, 64 bits for a
    // size. One zeroed 64-bit variable can take each of them, and the checks below read the part
    // that the field fills.
    ULONGLONG out = 0;
    const int status = cfg_FindPaperFormItem(context_, c.keyKind, c.key, c.field, &out);
    EXPECT_EQ(status, c.status);
    if (status != PFL_OK) continue;
    if (c.field == PFL_FIELD_NAME) {
      EXPECT_EQ(static_cast<ULONGLONG>(reinterpret_cast<const WCHAR*>(out)[0]), c.expected);
    } else if (c.field == PFL_FIELD_SIZE) {
      EXPECT_EQ(out, c.expected);
    } else {
      EXPECT_EQ(out & 0xFFFF, c.expected);
    }
  }
  WORD id = 0;
  // Seven items end at index 6, so 7 is the first index past the list. That counts as not found, a
  // different answer from the one for a bad argument.
  EXPECT_EQ(cfg_GetPaperFormItemAt(context_, 7, PFL_FIELD_PAPER_ID, &id), PFL_NOT_FOUND);

  // Arrays with and without the custom paper.
  void* array = nullptr;
  DWORD bytes = 0;
  void* custom = nullptr;
  // The call hands over an allocated array, which the caller frees with GlobalFree, and its size
  // in bytes. custom points into that array at the custom paper's entry, here two WORDs in, after
  // Letter and A4, so it must not be followed once the array is freed.
  ASSERT_EQ(cfg_GetPaperFormArray(context_, PFL_FIELD_PAPER_ID, &array, &bytes, 1, &custom), PFL_OK);
  ASSERT_EQ(bytes, 7u * sizeof(WORD));
  const std::vector<WORD> ids(static_cast<WORD*>(array), static_cast<WORD*>(array) + 7);
  EXPECT_EQ(ids, (std::vector<WORD>{1, 9, 256, 262, 512, 513, 514}));
  EXPECT_EQ(custom, static_cast<BYTE*>(array) + 2 * sizeof(WORD));
  GlobalFree(array);
  // With 0 the custom paper is left out: 6 items of two LONGs make 48 bytes, and item i starts at
  // sizes[2 * i].
  ASSERT_EQ(cfg_GetPaperFormArray(context_, PFL_FIELD_SIZE, &array, &bytes, 0, &custom), PFL_OK);
  ASSERT_EQ(bytes, 6u * 2 * sizeof(LONG));
  EXPECT_EQ(custom, nullptr);
  const LONG* sizes = static_cast<LONG*>(array);
  EXPECT_EQ(sizes[2], 2100);  // A4: two LONGs per item
  EXPECT_EQ(sizes[4], 1397);  // Statement, the third item once the custom paper is left out
  EXPECT_EQ(sizes[5], 2159);
  GlobalFree(array);
  ASSERT_EQ(cfg_GetPaperFormArray(context_, PFL_FIELD_NAME, &array, &bytes, 1, nullptr), PFL_OK);
  // Each name fills a fixed PFL_NAME_CHARS characters, so the seventh starts at 6 *
  // PFL_NAME_CHARS. The pointer for the custom entry may be null.
  EXPECT_EQ(bytes, 7u * PFL_NAME_CHARS * sizeof(WCHAR));
  EXPECT_EQ(U16(static_cast<WCHAR*>(array) + 6 * PFL_NAME_CHARS), u"A4 Small");
  GlobalFree(array);

  // Geometry: the custom paper from the paper default (A4) and its 4.2 mm margins.
  LONG size[2], imageable[2], leftBottom[2], rightTop[2];
  ASSERT_EQ(cfg_GetPaperFormGeometry(context_, 256, size, imageable, leftBottom, rightTop), PFL_OK);
  EXPECT_EQ(size[0], 2100);
  EXPECT_EQ(size[1], 2970);
  // The printable area is the size less the margins on both sides: 2100 - 42 - 42 = 2016 across
  // and 2970 - 84 = 2886 along.
  EXPECT_EQ(imageable[0], 2100 - 84);
  EXPECT_EQ(imageable[1], 2970 - 84);
  EXPECT_EQ(leftBottom[0], 42);
  EXPECT_EQ(leftBottom[1], 42);
  EXPECT_EQ(rightTop[0], 42);
  EXPECT_EQ(rightTop[1], 42);
  ASSERT_EQ(cfg_GetPaperFormGeometry(context_, 513, size, imageable, leftBottom, rightTop), PFL_OK);
  EXPECT_EQ(size[0], 1841);  // Executive, 184.15 mm truncated
  EXPECT_EQ(imageable[0] + leftBottom[0] + rightTop[0], size[0]);
  EXPECT_EQ(cfg_GetPaperFormGeometry(context_, 600, size, imageable, leftBottom, rightTop), PFL_NOT_FOUND);
  EXPECT_EQ(cfg_GetPaperFormGeometry(context_, 256, nullptr, imageable, leftBottom, rightTop), PFL_FAILED);
}

// A disabled list is not an error: the build returns PFL_OK and leaves the context without a list,
// so callers have to ask cfg_HasPaperFormList as well. A model paper without a form of its name,
// here "A4 Paper", makes the build fail, and no partial list stays behind.
TEST_F(PaperListTest, NoListWhenDisabledOrWhenAModelPaperHasNoForm)
{
  struct Case {
    const char* name;
    std::string a4Name;
    const char* emulation;
    LONG formsDatabase;
    int status;
  } const cases[] = {
      {"forms database mode on, setting 5201 off", "A4", "formdb.mode=1\n", 0, PFL_OK},
      {"setting on, mode off", "A4", "formdb.mode=0\n", 1, PFL_OK},
      {"model paper named differently from every form", "A4 Paper", "formdb.mode=1\n", 1, PFL_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    ASSERT_NE(Open(8, c.a4Name, c.emulation), nullptr);
    ctxtest::SetById(records_, kFormsDatabaseSetting, c.formsDatabase);
    EXPECT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), c.status);
    EXPECT_EQ(cfg_HasPaperFormList(context_), 0);
    WORD count = 0;
    EXPECT_EQ(cfg_CountPaperFormItems(context_, &count, PFL_COUNT_ALL), PFL_NO_LIST);
  }
  EXPECT_EQ(cfg_BuildPaperFormList(printer_, nullptr, records_.printerData.data()), PFL_NO_CONTEXT);
  EXPECT_EQ(cfg_FreePaperFormList(nullptr), PFL_NO_CONTEXT);
  // The two yes-or-no questions answer 0 without a context, while the other calls report
  // PFL_NO_CONTEXT.
  EXPECT_EQ(cfg_HasPaperFormList(nullptr), 0);
  WORD count = 0;
  EXPECT_EQ(cfg_CountPaperFormItems(nullptr, &count, PFL_COUNT_ALL), PFL_NO_CONTEXT);
  EXPECT_EQ(cfg_IsPaperFormListEnabled(nullptr, records_.printerData.data()), 0);
}

// The sheets add a user paper's form under its slot's name ("ユーザー定義1" ...), not the record's: the list ties
// the paper to that form too, and does not offer the form a second time as a spooler form of its own.
TEST_F(PaperListTest, SampleUserPapersTakeTheFormsNamedAfterTheirSlots)
{
  if (!OpenSample(u"Slots")) GTEST_SKIP() << "the sample model is not built";
  ASSERT_NE(context_, nullptr);
  for (int slot = 0; slot < 20; ++slot) {
    WCHAR name[USER_PAPER_NAME_CHARS] = {};
    ASSERT_EQ(ddm_FormatUserPaperName(slot, name), 1);
    // FORM_INFO_1W measures in thousandths of a millimetre: 210000 x 297000 is A4, or 2100 x 2970
    // in the list's 0.1 mm. The rectangle after it makes the whole sheet printable.
    FORM_INFO_1W form{FORM_USER, name, {210000, 297000}, {0, 0, 210000, 297000}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << slot;
  }
  ASSERT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), PFL_OK);
  WCHAR first[USER_PAPER_NAME_CHARS] = {};
  ASSERT_EQ(ddm_FormatUserPaperName(0, first), 1);
  const std::vector<U16> names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), U16(first)), 0) << "offered again as a spooler form";
  WORD formNumber = 0;
  EXPECT_EQ(cfg_FindPaperFormItem(context_, PFL_KEY_PAPER_ID, 262, PFL_FIELD_FORM_NUMBER, &formNumber), PFL_OK);
  // In the small model the custom paper shows form number 0, so a non-zero number tells that paper
  // 262 was tied to a form.
  EXPECT_NE(formNumber, 0);
}

// The sample model's user papers are model papers too: the list needs spooler forms of their names.
TEST_F(PaperListTest, SampleModelMergesOnceItsUserPapersAreForms)
{
  if (!OpenSample(u"Sample")) GTEST_SKIP() << "the sample model is not built";
  ASSERT_NE(context_, nullptr);
  // This build fails because the user papers have no forms yet. The same context is used again
  // once the twenty forms exist, so a failed build must not stand in the way of a later one.
  EXPECT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), PFL_FAILED);
  for (int n = 1; n <= 20; ++n) {
    std::u16string name = u"User paper ";
    // to_string gives narrow characters, so the digits are widened one by one, from "User paper 1"
    // to "User paper 20".
    for (char ch : std::to_string(n)) name += static_cast<char16_t>(ch);
    FORM_INFO_1W form{FORM_USER, name.data(), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << n;
  }
  ASSERT_EQ(cfg_BuildPaperFormList(printer_, context_, records_.printerData.data()), PFL_OK);
  WORD model = 0, all = 0, noCustom = 0;
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &model, PFL_COUNT_MODEL), PFL_OK);
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &all, PFL_COUNT_ALL), PFL_OK);
  ASSERT_EQ(cfg_CountPaperFormItems(context_, &noCustom, PFL_COUNT_ALL_BUT_CUSTOM), PFL_OK);
  EXPECT_EQ(model, 31);
  EXPECT_GT(all, model);
  EXPECT_LE(all, 128);
  EXPECT_EQ(noCustom, all - 1);
  WORD formNumber = 0;
  ASSERT_EQ(cfg_FindPaperFormItem(context_, PFL_KEY_PAPER_ID, 9, PFL_FIELD_FORM_NUMBER, &formNumber), PFL_OK);
  EXPECT_EQ(formNumber, 9);  // A4 is the ninth built-in form
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
