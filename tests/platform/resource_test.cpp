// Tests of resources: the compiled sample file read back through every loader, and hostile containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/module.h"
#include "win/resource.h"

namespace { namespace MIREL_UNITY_ID {

// Widens one char to one char16_t without decoding UTF-8, so a path with a multi-byte character
// would name another file.
std::u16string Wide(const std::string& s)
{
  return std::u16string(s.begin(), s.end());  // ASCII paths only
}

// Gives an empty vector both for an empty file and for one that cannot be opened;
// ContainerTest::SetUp therefore checks the size before it uses the bytes.
std::vector<BYTE> ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An earlier file of the same name is cut and overwritten. The stream is closed when the function
// returns, so the whole content is on disk before the caller hands the path to a loader.
std::string WriteTemp(const std::string& name, const std::vector<BYTE>& bytes)
{
  const std::string path = testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The sample resource file (tests/platform/data/sample.rcs), loaded once as a data file.
class ResourceTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so all of its tests share one loaded module. The
  // error code is printed on failure because a null module_ would make the later checks
  // meaningless.
  static void SetUpTestSuite()
  {
    module_ = LoadLibraryExW(Wide(PLRES_SAMPLE_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

  // Copies a resource out of the module, so a caller can cut or patch the bytes without touching
  // the loaded data. An absent resource gives an empty vector, which callers assert against. The
  // parameters come as type then name, the reverse of FindResourceW.
  static std::vector<BYTE> Bytes(LPCWSTR type, LPCWSTR name)
  {
    HRSRC r = FindResourceW(module_, name, type);
    if (r == nullptr) return {};
    const auto* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, r)));
    return std::vector<BYTE>(p, p + SizeofResource(module_, r));
  }

  // Static because googletest makes a new fixture object for each test; the handle has to outlive
  // them all, from SetUpTestSuite to TearDownTestSuite.
  static HMODULE module_;
};
HMODULE ResourceTest::module_ = nullptr;

TEST_F(ResourceTest, LoadStringCopiesCutsAndTerminates)
{
  // The capacity counts UTF-16 units including the terminator, the result counts them without it.
  // A 20-unit string therefore needs a capacity of 21, and a capacity of 5 yields 4 units.
  struct Case {
    const char* name;
    UINT id;
    int capacity;
    int result;
    std::u16string text;
  };
  // Strings lie in blocks of 16: id 15 is the last slot of the first block and id 16 the first
  // slot of the second. In the escapes case the character beyond the basic plane takes a surrogate
  // pair, which brings the count to 26. An id of 70000 cut to 16 bits would be looked up as 4464,
  // so the case shows that it is not cut.
  const Case cases[] = {
      {"fits", 1, 64, 5, u"first"},
      {"last of a block", 15, 64, 15, u"last of block 0"},
      {"joined literals", 300, 64, 20, u"0123456789abcdefghij"},
      {"exact room", 300, 21, 20, u"0123456789abcdefghij"},
      {"cut", 300, 5, 4, u"0123"},
      {"only the terminator", 300, 1, 0, u""},
      {"UTF-8 source", 16, 64, 6, u"ユーザー定義"},
      {"escapes", 40, 64, 26, u"with\ttab\nand \"quotes\" \u00e9 \U0001F600"},
      {"missing in a present block", 2, 64, 0, u""},
      {"missing block", 9000, 64, 0, u""},
      {"beyond 16 bits", 70000, 64, 0, u""},
      {"only other languages: the first held", 50, 64, 7, u"English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One unit more than the capacity passed to the call, all filled with '#'. The extra unit is
    // the guard checked at the end of the loop.
    std::u16string buffer(static_cast<std::size_t>(c.capacity) + 1, u'#');
    EXPECT_EQ(LoadStringW(module_, c.id, buffer.data(), c.capacity), c.result);
    // Reads up to the first terminator. For a missing string this also proves that a terminator
    // was written at index 0, since the '#' filling would show otherwise.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.capacity)], u'#') << "nothing written past the capacity";
  }
}

// With a capacity of 0 the buffer argument is taken as the address of a pointer, and the call
// stores there where the text lies instead of copying it.
TEST_F(ResourceTest, LoadStringWithoutCapacityLendsTheText)
{
  const WCHAR* text = nullptr;
  EXPECT_EQ(LoadStringW(module_, 300, reinterpret_cast<LPWSTR>(&text), 0), 20);
  ASSERT_NE(text, nullptr);
  // The length comes from the result of the call, because text in a string block is counted and
  // need not end in a zero.
  EXPECT_EQ(std::u16string(text, 20), u"0123456789abcdefghij");
  // The pointer still holds the address from the call before, so the null check that follows
  // proves that a missing string resets it rather than leaving it alone.
  EXPECT_EQ(LoadStringW(module_, 2, reinterpret_cast<LPWSTR>(&text), 0), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(LoadStringW(module_, 1, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Follows the same rule in bytes: a capacity of 4 leaves room for "012" and the terminator, and
// the result is 3.
TEST_F(ResourceTest, LoadStringAnsiCuts)
{
  char buffer[8];
  EXPECT_EQ(LoadStringA(module_, 1, buffer, 8), 5);
  EXPECT_STREQ(buffer, "first");
  EXPECT_EQ(LoadStringA(module_, 300, buffer, 4), 3);
  EXPECT_STREQ(buffer, "012");
  // The buffer still holds "012" here, so the empty string expected next shows that a missing id
  // writes a terminator.
  EXPECT_EQ(LoadStringA(module_, 2, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ResourceTest, FindResourceOfEveryKind)
{
  // The type and the name may each be a number packed into a pointer or a real text; the table
  // mixes both forms.
  struct Case {
    const char* name;
    LPCWSTR type;
    LPCWSTR resource;
    DWORD size;  // 0: any non-empty size
  };
  // The bitmap's 56 bytes are a 40-byte info header and two rows of 2 pixels at 3 bytes, each
  // padded from 6 to 8; the 14-byte file header of a .bmp is not counted. The icon group is a
  // 6-byte header and two 14-byte entries. The text "#400" has to find the same resource as the
  // number 400.
  const Case cases[] = {
      {"bitmap without its file header", RT_BITMAP, MAKEINTRESOURCEW(200), 56},
      {"icon group of two", RT_GROUP_ICON, MAKEINTRESOURCEW(300), 6 + 2 * 14},
      {"icon image", RT_ICON, MAKEINTRESOURCEW(1), 0},
      {"raw data", RT_RCDATA, MAKEINTRESOURCEW(400), 6},
      {"id as text", RT_RCDATA, u"#400", 6},
      {"named, any case", RT_RCDATA, u"blob", 5},
      {"numbered type", MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(6), 2},
      {"named type", u"glyphs", MAKEINTRESOURCEW(7), 1},
      {"dialog", RT_DIALOG, MAKEINTRESOURCEW(1000), 0},
      {"menu", RT_MENU, MAKEINTRESOURCEW(3850), 0},
      {"string block", RT_STRING, MAKEINTRESOURCEW(1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HRSRC r = FindResourceW(module_, c.resource, c.type);
    // Asserted rather than expected, because the calls below would go on with a null handle.
    ASSERT_NE(r, nullptr) << GetLastError();
    const DWORD size = SizeofResource(module_, r);
    if (c.size != 0) {
      EXPECT_EQ(size, c.size);
    } else {
      EXPECT_GT(size, 0u);
    }
    const void* data = LockResource(LoadResource(module_, r));
    ASSERT_NE(data, nullptr);
    // Resource data has to start on a 4-byte boundary, so that the structures in it can be read
    // where they lie.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(data) % 4, 0u);
  }
  const BYTE raw[] = {1, 2, 3, 0xFF, 'A', 'B'};
  EXPECT_EQ(Bytes(RT_RCDATA, MAKEINTRESOURCEW(400)), std::vector<BYTE>(raw, raw + 6));
}

TEST_F(ResourceTest, FindResourceErrorsAsWindows)
{
  struct Case {
    const char* name;
    HMODULE module;
    LPCWSTR type;
    LPCWSTR resource;
    DWORD error;
  };
  // Filled while the test runs, since module_ has no value before SetUpTestSuite. A type that is
  // absent altogether and a name absent from a present type have different codes. A null module
  // stands for the running program, which holds no resources here.
  const Case cases[] = {
      {"missing name", module_, RT_MENU, MAKEINTRESOURCEW(9999), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing named", module_, RT_RCDATA, u"nothing", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing type", module_, MAKEINTRESOURCEW(77), MAKEINTRESOURCEW(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"bad id text", module_, RT_RCDATA, u"#4x0", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"program without resources", nullptr, RT_STRING, MAKEINTRESOURCEW(1), ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a code left by an earlier case cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.module, c.resource, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A handle that is not a directory entry of the module is refused.
  HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(400), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  // One byte on is still inside the entry but not at its start; 4096 bytes back lies before it.
  // LoadResource answers null and SizeofResource 0 for such handles.
  EXPECT_EQ(LoadResource(module_, reinterpret_cast<HRSRC>(reinterpret_cast<BYTE*>(r) + 1)), nullptr);
  EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(reinterpret_cast<BYTE*>(r) - 4096)), 0u);
}

TEST_F(ResourceTest, FindResourceExChoosesTheLanguage)
{
  // Decodes a raw string block, in which each slot is a 16-bit length followed by that many UTF-16
  // units. An empty slot is just its 2-byte length, so two of them put the length of string 50 at
  // offset 4 and its text at offset 6.
  auto text = [](HRSRC r) {
    const auto* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, r)));
    // String 50 is the third of its block (48-63): skip two empty slots.
    WORD length = 0;
    std::memcpy(&length, p + 4, 2);
    std::u16string s(length, u'\0');
    std::memcpy(s.data(), p + 6, length * 2u);
    return s;
  };
  // Blocks are numbered from 1: 50 / 16 is 3, plus 1 makes block 4, which holds the ids 48 to 63.
  const LPCWSTR block = MAKEINTRESOURCEW(50 / 16 + 1);
  HRSRC japanese = FindResourceExW(module_, RT_STRING, block, 1041);
  HRSRC english = FindResourceExW(module_, RT_STRING, block, 1033);
  ASSERT_NE(japanese, nullptr);
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(text(japanese), u"日本語");
  EXPECT_EQ(text(english), u"English");
  // Compares handles rather than text: the fallback has to return the very entry found for
  // English.
  EXPECT_EQ(FindResourceExW(module_, RT_STRING, block, 1031), english) << "no German: the first language held";
}

// Reads the dialog in two steps: the template reader gives the header fields and the control
// count, then the control reader is called once for each index below that count.
TEST_F(ResourceTest, DialogTemplateReadsBack)
{
  const std::vector<BYTE> bytes = Bytes(RT_DIALOG, MAKEINTRESOURCEW(1000));
  ASSERT_FALSE(bytes.empty());
  PLAT_DIALOG_INFO d{};
  ASSERT_TRUE(plat_ReadDialogTemplate(bytes.data(), static_cast<DWORD>(bytes.size()), &d));
  EXPECT_EQ(d.style, 0x40u | 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u);
  EXPECT_EQ(d.cx, 200);
  EXPECT_EQ(d.cy, 120);
  EXPECT_EQ(d.fontPointSize, 9);
  EXPECT_EQ(std::u16string(d.caption), u"Einstellungen – 設定");
  EXPECT_EQ(std::u16string(d.fontName), u"MS UI Gothic");
  ASSERT_EQ(d.controlCount, 4);

  // A control carries its text as a string or as an ordinal. The picture control has a null text
  // and ordinal 200, while the edit field has a present but empty text and ordinal 0.
  struct Case {
    DWORD id;
    const char16_t* className;
    const char16_t* text;  // null: none
    WORD textOrdinal;
    DWORD style;
    DWORD exStyle;
    SHORT x, y, cx, cy;
  };
  // Listed in the order of the indexes in the template. The label's id is 0xFFFFFFFF, all bits
  // set, and has to come back as an unsigned 32-bit value.
  const Case cases[] = {
      {0xFFFFFFFFu, u"STATIC", u"&Name:", 0, 0x50000000u, 0, 7, 9, 40, 8},
      {1001, u"EDIT", u"", 0, 0x50010080u, 0x200, 50, 7, 140, 14},
      {1002, u"STATIC", nullptr, 200, 0x5000000Eu, 0, 7, 30, 20, 20},
      {1, u"BUTTON", u"OK", 0, 0x40010001u, 0, 143, 99, 50, 14},
  };
  for (UINT i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    PLAT_DIALOG_CONTROL_INFO ctl{};
    ASSERT_TRUE(plat_ReadDialogControl(bytes.data(), static_cast<DWORD>(bytes.size()), i, &ctl));
    EXPECT_EQ(ctl.id, c.id);
    EXPECT_EQ(std::u16string(ctl.className), c.className);
    if (c.text == nullptr) {
      EXPECT_EQ(ctl.text, nullptr);
    } else {
      // Asserted because building a std::u16string from a null pointer is undefined.
      ASSERT_NE(ctl.text, nullptr);
      EXPECT_EQ(std::u16string(ctl.text), c.text);
    }
    EXPECT_EQ(ctl.textOrdinal, c.textOrdinal);
    EXPECT_EQ(ctl.style, c.style);
    EXPECT_EQ(ctl.exStyle, c.exStyle);
    EXPECT_EQ(ctl.x, c.x);
    EXPECT_EQ(ctl.y, c.y);
    EXPECT_EQ(ctl.cx, c.cx);
    EXPECT_EQ(ctl.cy, c.cy);
  }
  PLAT_DIALOG_CONTROL_INFO ctl{};
  // The valid indexes run from 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(plat_ReadDialogControl(bytes.data(), static_cast<DWORD>(bytes.size()), 4, &ctl));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ResourceTest, DialogReaderRefusesBrokenTemplates)
{
  const std::vector<BYTE> good = Bytes(RT_DIALOG, MAKEINTRESOURCEW(1000));
  ASSERT_FALSE(good.empty());
  // Cut at every length: each read either succeeds on sound bytes or fails cleanly (the sanitizers watch).
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    PLAT_DIALOG_INFO d{};
    // Collects the outcome of the header and of all four controls. One reader may still succeed on
    // a cut copy, as long as not every read does.
    bool whole = plat_ReadDialogTemplate(cut.data(), static_cast<DWORD>(n), &d);
    for (UINT i = 0; i < 4; ++i) {
      PLAT_DIALOG_CONTROL_INFO c{};
      // The reader stands left of the && so that it runs even when whole is already false; the
      // other way round, the first failure would skip the remaining controls on the damaged bytes.
      whole = plat_ReadDialogControl(cut.data(), static_cast<DWORD>(n), i, &c) && whole;
    }
    EXPECT_FALSE(whole) << "cut at " << n << ": the last text ends the resource";
  }
  // The value overwrites the four bytes at the offset, whatever field lies there.
  struct Case {
    const char* name;
    std::size_t offset;
    DWORD value;
  };
  // An odd offset cannot hold UTF-16 text. The very large offsets would wrap to a small number if
  // a length were added in 32 bits: 0xFFFFFFF0 + 16 gives 0. 0x7FFFFFFE is even, so it has to be
  // refused for its range and not for its parity. The last case counts on the first control
  // following the header directly.
  const Case cases[] = {
      {"signature", 0, 0},
      {"odd caption offset", offsetof(XRS_DIALOG_HEADER, captionOffset), 41},
      {"caption beyond the end", offsetof(XRS_DIALOG_HEADER, captionOffset), 0xFFFFFFF0u},
      {"controls beyond the end", offsetof(XRS_DIALOG_HEADER, controlsOffset), 0xFFFFFF00u},
      {"class offset beyond the end", sizeof(XRS_DIALOG_HEADER) + offsetof(XRS_DIALOG_CONTROL, classOffset),
       0x7FFFFFFEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, sizeof(c.value));
    PLAT_DIALOG_INFO d{};
    PLAT_DIALOG_CONTROL_INFO ctl{};
    // Stops at the first reader that refuses, so the error code checked below belongs to the
    // failing call and not to a later one.
    const bool both = plat_ReadDialogTemplate(bad.data(), static_cast<DWORD>(bad.size()), &d) &&
                      plat_ReadDialogControl(bad.data(), static_cast<DWORD>(bad.size()), 0, &ctl);
    EXPECT_FALSE(both);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
}

// Loads each kind through its handle and looks at the record behind it, then destroys the handle
// twice; the second attempt has to be refused.
TEST_F(ResourceTest, MenuBitmapAndIconRecords)
{
  HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(3850));
  const PLAT_MENU* m = plat_GetMenuRecord(menu);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->itemCount, 2u);
  EXPECT_EQ(m->items[0].flags, MF_POPUP);
  EXPECT_EQ(std::u16string(m->items[0].text), u"Help");
  EXPECT_EQ(m->items[1].id, 102u);
  EXPECT_EQ(m->items[1].popup, nullptr);
  // A popup is held by its parent item as a menu handle of its own, so its record is fetched the
  // same way as that of the top menu.
  const PLAT_MENU* help = plat_GetMenuRecord(m->items[0].popup);
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->itemCount, 3u);
  EXPECT_EQ(help->items[0].id, 100u);
  EXPECT_EQ(help->items[1].flags, MF_SEPARATOR);
  EXPECT_EQ(help->items[1].text, nullptr);
  EXPECT_EQ(help->items[2].flags, MF_GRAYED | MF_CHECKED);
  EXPECT_EQ(std::u16string(help->items[2].text), u"About");
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HBITMAP bitmap = LoadBitmapW(module_, MAKEINTRESOURCEW(200));
  const PLAT_BITMAP* b = plat_GetBitmapRecord(bitmap);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 2);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->bitCount, 24);
  EXPECT_EQ(b->dibSize, 56u);
  // The handle is live but of another kind, so the lookup has to check the kind and not merely
  // that the handle exists.
  EXPECT_EQ(plat_GetIconRecord(reinterpret_cast<HICON>(bitmap)), nullptr) << "a bitmap is no icon";
  EXPECT_TRUE(plat_DeleteBitmap(bitmap));
  EXPECT_FALSE(plat_DeleteBitmap(bitmap));

  HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(300));
  const PLAT_ICON* i = plat_GetIconRecord(icon);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->width, 32) << "the image nearest 32 x 32";
  EXPECT_EQ(i->height, 32);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));

  struct Case {
    const char* name;
    bool loaded;
    DWORD error;
  };
  const Case missing[] = {
      {"menu", LoadMenuW(module_, MAKEINTRESOURCEW(1)) != nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"bitmap", LoadBitmapW(module_, MAKEINTRESOURCEW(1)) != nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"icon", LoadIconW(module_, MAKEINTRESOURCEW(1)) != nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : missing) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.loaded);
  }
}

// Works on the raw bytes of the sample file instead of a loaded module, so tests can damage copies
// and pass them straight to the container check.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    good_ = ReadBytes(PLRES_SAMPLE_XRS);
    // Guards the copy of the header below, which would read past the end of a shorter vector.
    ASSERT_GT(good_.size(), sizeof(XRS_HEADER));
    std::memcpy(&header_, good_.data(), sizeof(header_));
  }
  // Each test alters copies of these bytes; the offsets taken from header_ hold only for the
  // undamaged file.
  std::vector<BYTE> good_;
  XRS_HEADER header_{};
};

TEST_F(ContainerTest, EveryCutIsRefused)
{
  // The whole file has to pass first, or the refusals below could all come from a check that
  // accepts nothing.
  ASSERT_TRUE(plat_CheckResourceContainer(good_.data(), static_cast<DWORD>(good_.size())));
  for (std::size_t n = 0; n < good_.size(); ++n) {
    std::vector<BYTE> cut(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(n));
    // Asserted, so a broken check stops at the first accepted length instead of reporting every
    // one.
    ASSERT_FALSE(plat_CheckResourceContainer(cut.data(), static_cast<DWORD>(n))) << "cut at " << n;
  }
  // Through the loader as well, at a few lengths.
  for (std::size_t n : {std::size_t{0}, std::size_t{4}, sizeof(XRS_HEADER), good_.size() / 2, good_.size() - 1}) {
    SCOPED_TRACE(n);
    const std::string path =
        WriteTemp("plres_cut.xrs", std::vector<BYTE>(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(n)));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // The loader answers with another code than the direct check, which sets ERROR_BAD_FORMAT.
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  }
}

TEST_F(ContainerTest, WrongFieldsAreRefused)
{
  const std::size_t entry0 = header_.entriesOffset;
  // The first named entry: the sample has named resources.
  std::size_t named = 0;
  // A name ordinal of 0 marks an entry named by text, the kind that has a name offset to damage.
  // The result cannot be 0 for a match, because the directory lies after the header; 0 thus means
  // none was found.
  for (DWORD i = 0; i < header_.entryCount; ++i) {
    XRS_ENTRY e{};
    std::memcpy(&e, good_.data() + entry0 + i * sizeof(XRS_ENTRY), sizeof(e));
    if (e.nameOrdinal == 0) {
      named = entry0 + i * sizeof(XRS_ENTRY);
      break;
    }
  }
  ASSERT_NE(named, 0u);
  const DWORD size = static_cast<DWORD>(good_.size());
  // The width tells how many low bytes of the value are written, 2 or 4. Copying from the start of
  // the value relies on little-endian order.
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t width;
    DWORD value;
  };
  // Each case breaks one field and leaves the rest sound. A data size of 0xFFFFFFFF added to an
  // offset in 32 bits gives the offset minus 1, which looks in range; the check therefore has to
  // hold without that wrap.
  const Case cases[] = {
      {"magic", 0, 4, 0x5352584Eu},
      {"newer version", offsetof(XRS_HEADER, version), 2, XRS_VERSION + 1},
      {"version 0", offsetof(XRS_HEADER, version), 2, 0},
      {"header size too small", offsetof(XRS_HEADER, headerSize), 2, 8},
      {"file size beyond the bytes", offsetof(XRS_HEADER, fileSize), 4, size + 1},
      {"file size below the header", offsetof(XRS_HEADER, fileSize), 4, 16},
      {"directory beyond the end", offsetof(XRS_HEADER, entriesOffset), 4, 0xFFFFFFF0u},
      {"directory inside the header", offsetof(XRS_HEADER, entriesOffset), 4, 8},
      {"entry count overflows", offsetof(XRS_HEADER, entryCount), 4, 0x0AAAAAABu},
      {"data beyond the end", entry0 + offsetof(XRS_ENTRY, dataOffset), 4, size},
      {"data size beyond the end", entry0 + offsetof(XRS_ENTRY, dataSize), 4, size},
      {"data size wraps", entry0 + offsetof(XRS_ENTRY, dataSize), 4, 0xFFFFFFFFu},
      {"data unaligned", entry0 + offsetof(XRS_ENTRY, dataOffset), 4, 6},
      {"name odd", named + offsetof(XRS_ENTRY, nameOffset), 4, 33},
      {"name beyond the end", named + offsetof(XRS_ENTRY, nameOffset), 4, size},
      {"name without terminator", named + offsetof(XRS_ENTRY, nameOffset), 4, size - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bad = good_;
    // Compared as a std::string, because two const char pointers would compare by address. The
    // patched tail reads as the unit 'x' in little-endian order, so the name starting there runs
    // to the end of the file unterminated.
    if (c.name == std::string("name without terminator")) {
      bad[size - 2] = 'x';  // the last two bytes are padding or the tail of data: make them no terminator
      bad[size - 1] = 0;
    }
    std::memcpy(bad.data() + c.offset, &c.value, c.width);
    // The true byte count is passed each time, so a header that claims size + 1 bytes contradicts
    // it.
    EXPECT_FALSE(plat_CheckResourceContainer(bad.data(), size));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
  }
}

// rescomp refuses sources that would make a wrong or ambiguous file, naming the place.
TEST(ResourceCompiler, RefusesBadSources)
{
  struct Case {
    const char* name;
    std::string source;
  };
  // The byte 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot continue one. 65536 is one more
  // than a 16-bit id can hold. The include case names the very file that the loop writes its
  // source to.
  const Case cases[] = {
      {"string twice", "STRING 1 \"a\"\nSTRING 1 \"b\"\n"},
      {"resource twice", "RCDATA 5 BEGIN 1 END\nRCDATA 5 BEGIN 2 END\n"},
      {"empty string", "STRING 3 \"\"\n"},
      {"text does not end", "STRING 3 \"abc\n"},
      {"not UTF-8", "STRING 3 \"\xC3\x28\"\n"},
      {"unknown statement", "TOOLBAR 1\n"},
      {"unknown style", "DIALOG 1 0 0 10 10 STYLE WS_NOPE BEGIN END\n"},
      {"missing file", "BITMAP 1 \"no_such.bmp\"\n"},
      {"id out of range", "STRING 65536 \"x\"\n"},
      {"include of itself", "#include \"bad.rcs\"\n"},
      {"menu does not end", "MENU 1 BEGIN MENUITEM \"a\" 1\n"},
      {"picture rows of two widths", "PICTURE BITMAP 1 BEGIN \"ab\" \"abc\" END\n"},
      {"picture colour of two characters", "PICTURE BITMAP 1 BEGIN COLOR \"ab\" 0xFF \"a\" END\n"},
      {"picture without rows", "PICTURE ICON 1 BEGIN COLOR \"a\" 0xFF END\n"},
      {"picture of another kind", "PICTURE CURSOR 1 BEGIN \"a\" END\n"},
      {"picture of an unknown colour table", "PICTURE BITMAP 1 BEGIN COLORS none \"a\" END\n"},
      {"colour table holding a row", "COLORS t BEGIN COLOR \"a\" 0xFF \"a\" END\n"},
  };
  const std::string folder = testing::TempDir();
  // Built once and reused, since every case writes its source to the same bad.rcs. Error messages
  // are dropped because each refusal is expected to print one.
  const std::string command = std::string(PLRES_RESCOMP) + " -o " + folder + "bad.xrs " + folder + "bad.rcs 2>/dev/null";
  // The same command on a sound source succeeds, else every refusal below would prove nothing.
  std::ofstream(folder + "bad.rcs", std::ios::trunc) << "STRING 1 \"ok\"\n";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "rescomp does not run on this machine (emulated build)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the compiler is started on it.
    std::ofstream(folder + "bad.rcs", std::ios::trunc) << c.source;
    EXPECT_NE(std::system(command.c_str()), 0);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Passed to EnumResourceNamesW, which hands param through unchanged; here it is the address of the
// vector to fill. A name that is a text is recorded as 0, and TRUE asks for the next name.
BOOL CollectNames(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  auto* out = reinterpret_cast<std::vector<ULONG_PTR>*>(param);
  out->push_back(IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0);
  return TRUE;
}

// Each name of a type once, as its ordinal; a type the file lacks is an error that says so.
TEST_F(ResourceTest, EnumResourceNamesListsEachNameOfTheType)
{
  struct Case {
    const char* name;
    LPCWSTR type;
    BOOL answer;
    std::vector<ULONG_PTR> names;
  };
  // The lists are compared in order, so for raw data the numbered entry has to come before the
  // named one.
  const Case cases[] = {
      {"dialogs", RT_DIALOG, TRUE, {1000}},
      {"bitmaps", RT_BITMAP, TRUE, {200}},
      {"data, numbered and named (0 here)", RT_RCDATA, TRUE, {400, 0}},
      {"a type the file lacks", MAKEINTRESOURCEW(99), FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ULONG_PTR> names;
    SetLastError(0);
    EXPECT_EQ(EnumResourceNamesW(module_, c.type, CollectNames, reinterpret_cast<LONG_PTR>(&names)), c.answer);
    EXPECT_EQ(names, c.names);
    if (!c.answer) {
      EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
