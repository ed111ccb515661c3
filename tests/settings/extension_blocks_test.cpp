// Extension and information blocks: round trips through printer data, the per-user key and the document-property
// file, older extension blocks over the model's defaults, and hostile stored forms.
#include "settings/extension_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/printer_data_chunks.h"
#include "settings/user_store.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

constexpr char16_t kPrinter[] = u"Blocks";

// Writes a fixed field of eight UTF-16 units, low byte first, padded with zeros and cut after
// eight. It fills 16 bytes, which is why the next header field starts at offset 16. The caller
// must have made room for them.
void PutTag(Bytes& b, size_t at, const char16_t* tag)
{
  for (size_t i = 0; i < 8; ++i) {
    const char16_t c = i < std::char_traits<char16_t>::length(tag) ? tag[i] : 0;
    b[at + 2 * i] = static_cast<BYTE>(c & 0xFF);
    b[at + 2 * i + 1] = static_cast<BYTE>(c >> 8);
  }
}

// Copied bytewise because the offset need not be aligned for a DWORD. There is no range check, so
// the four bytes must already exist.
void PutDword(Bytes& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); }

// A fax list of `count` recipients that says it holds `stated` of them.
Bytes FaxList(WORD count, WORD stated)
{
  // The size follows `count` alone and `stated` goes only into the count field, so the two can
  // disagree: FaxList(2, 3) has room for two recipients but claims three. The pattern is laid down
  // first, then tag and count are written over it.
  Bytes b(FAX_LIST_HEADER_BYTES + FAX_LIST_RECIPIENT_BYTES * count);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 7 + 1);
  PutTag(b, 0, u"FDRL001");
  std::memcpy(b.data() + FAX_LIST_COUNT_OFFSET, &stated, 2);
  return b;
}

// The seed shifts the whole pattern, so blocks with different seeds can be told apart. The first
// two bytes are pattern too, not a version number, and a load is expected to replace them.
Bytes Extension(BYTE seed)
{
  Bytes b(NDEV_BLOCK_BYTES);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(seed + i * 3);
  return b;
}

// The stored form of an N_Dev value: header of the given version and length, then the bytes.
Bytes NDevValue(DWORD version, DWORD stated, const Bytes& block, const Bytes& fax = {})
{
  // `stated` is written as given and not compared with block.size(), which lets a test build a
  // header that lies about its block. The fax list has no header field here; it simply follows the
  // block.
  Bytes b(NDEV_HEADER_BYTES);
  PutTag(b, 0, u"NDEV001");
  PutDword(b, 16, version);
  PutDword(b, 20, stated);
  b.insert(b.end(), block.begin(), block.end());
  b.insert(b.end(), fax.begin(), fax.end());
  return b;
}

// The length field is taken from the data, so it is correct here; tests that need a wrong one
// patch it afterwards. Empty data leaves just the header.
Bytes InfoValue(const char16_t* tag, const Bytes& data)
{
  Bytes b(INFO_HEADER_BYTES);
  PutTag(b, 0, tag);
  PutDword(b, 16, static_cast<DWORD>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// In a file the fax list comes last, after TMBINFO and SPINFO, while in the stored N_Dev value it
// follows the extension block directly. So the N_Dev part is built here without the list.
Bytes FileImage(const Bytes& ext, const Bytes& tmb, const Bytes& sp, const Bytes& fax)
{
  Bytes b = NDevValue(NDEV_VERSION, NDEV_BLOCK_BYTES, ext);
  for (const Bytes& part : {InfoValue(u"TMBINFO", tmb), InfoValue(u"SPINFO", sp), fax}) b.insert(b.end(), part.begin(), part.end());
  return b;
}

// A null block gives empty bytes whatever the size says, so a missing part compares equal to
// Bytes().
Bytes FromBlock(const void* block, DWORD size)
{
  const auto* p = static_cast<const BYTE*>(block);
  return p == nullptr ? Bytes() : Bytes(p, p + size);
}

// Outputs of one load, freed at scope end.
struct Loaded {
  // The load writes the extension block into a buffer that the caller provides at full size. The
  // other three parts are allocated by the load and belong to the caller afterwards.
  Bytes extension = Bytes(NDEV_BLOCK_BYTES);
  void* fax = nullptr;
  void* tmb = nullptr;
  DWORD tmbLength = 0;
  void* sp = nullptr;
  DWORD spLength = 0;
  ~Loaded()
  {
    for (void* p : {fax, tmb, sp})
      if (p != nullptr) GlobalFree(p);
  }
  // store_LoadDocPropBlocks reports no length for the fax list, so the size of its memory block
  // stands in for it. The comparisons therefore also require that block to be exactly as large as
  // the list.
  Bytes Fax() const { return fax == nullptr ? Bytes() : FromBlock(fax, static_cast<DWORD>(GlobalSize(fax))); }
};

class ExtensionBlocksTest : public ::testing::Test {
 protected:
  // Only the path of the property file is prepared here. The file itself does not exist until a
  // test calls MakeFile, and one test depends on that.
  void SetUp() override
  {
    for (const char* f : {"MIRELSMP.DDD", "MIRELSMP.DDL", "MIRELSMP.XRS", "mirelres.xrs"})
      ASSERT_TRUE(folder_.CopyFromBuild(f)) << f;
    printer_ = folder_.Install(kPrinter, u"MIRELSMP.DDD");
    ASSERT_NE(printer_, nullptr);
    context_ = mdb_OpenDriverContext(printer_);
    ASSERT_NE(context_, nullptr);
    WCHAR temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    tempFolder_ = temp;
    file_ = tempFolder_ + u"props.ndp";
  }
  void TearDown() override
  {
    // googletest runs TearDown even when an assertion in SetUp has failed, so the context may
    // still be null.
    if (context_ != nullptr) (void)mdb_CloseDriverContext(context_);
  }
  // Replaces whatever the file held; without bytes it leaves an empty file, which a save needs
  // because it does not create one. The handle is closed before returning, since a save fails
  // while the file is held open.
  void MakeFile(const Bytes& bytes = {}) const
  {
    HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty()) {
      EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    CloseHandle(h);
  }
  Bytes ReadFileBytes() const
  {
    const std::string text = ReadHost();
    return Bytes(text.begin(), text.end());
  }
  std::string ReadHost() const
  {
    // A path that cannot be mapped to the host gives an empty string, which looks the same as an
    // empty file.
    char host[4096] = {};
    return plat_MapPath(file_.c_str(), host, sizeof host) ? svc_test::ReadFile(host) : std::string();
  }
  // With `fax` false the load receives a null pointer for the list, which tells it not to read the
  // list at all.
  int Load(int store, const WCHAR* file, Loaded& out, bool fax = true)
  {
    return store_LoadDocPropBlocks(printer_, context_, file, store, fax ? &out.fax : nullptr, out.extension.data(),
                                   &out.tmb, &out.tmbLength, &out.sp, &out.spLength);
  }

  ctxtest::DriverFolder folder_;
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string tempFolder_;
  std::u16string file_;
};

TEST_F(ExtensionBlocksTest, EveryStoreRoundTripsTheBlocks)
{
  const Bytes ext = Extension(5);
  const Bytes tmb = {1, 2, 3, 4, 5};
  const Bytes fax = FaxList(2, 2);
  struct Case {
    const char* name;
    int store;
    bool file;
    bool withFax;
    bool withTmb;
  };
  const Case cases[] = {
      {"printer data with everything", STORE_CODE_PRINTER_DATA, false, true, true},
      {"printer data, headers only", STORE_CODE_PRINTER_DATA, false, false, false},
      {"per user with everything", STORE_CODE_USER, false, true, true},
      {"per user, headers only", STORE_CODE_USER, false, false, false},
      {"file with everything", 0, true, true, true},
      {"file, headers only", 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) MakeFile();
    const WCHAR* file = c.file ? file_.c_str() : nullptr;
    // SPInfo is passed as null with length 0 in every row, so the load must hand back no block for
    // it.
    ASSERT_EQ(store_SaveDocPropBlocks(printer_, context_, file, c.store, c.withFax ? fax.data() : nullptr,
                                      c.withFax ? static_cast<DWORD>(fax.size()) : 0, ext.data(),
                                      c.withTmb ? tmb.data() : nullptr, c.withTmb ? 5 : 0, nullptr, 0),
              1);
    Loaded out;
    ASSERT_EQ(Load(c.store, file, out), 1);
    // The first two bytes come back as the current version, low byte first, in place of the
    // pattern bytes 5 and 8 that were saved.
    Bytes expectedExt = ext;
    expectedExt[0] = static_cast<BYTE>(NDEV_VERSION & 0xFF);
    expectedExt[1] = static_cast<BYTE>(NDEV_VERSION >> 8);
    EXPECT_EQ(out.extension, expectedExt);
    EXPECT_EQ(FromBlock(out.tmb, out.tmbLength), c.withTmb ? tmb : Bytes());
    EXPECT_EQ(out.sp, nullptr);
    EXPECT_EQ(out.spLength, 0u);
    EXPECT_EQ(out.Fax(), c.withFax ? fax : Bytes());
    if (c.file) {
      // Nothing lies between or after the parts.
      Bytes tmbPart = c.withTmb ? tmb : Bytes();
      // The expected image is built from `ext`, not `expectedExt`: the file keeps the two bytes as
      // they were passed in, and the version appears only when the block is loaded.
      EXPECT_EQ(ReadFileBytes(), FileImage(ext, tmbPart, {}, c.withFax ? fax : Bytes()));
    }
  }
  // Info values without data are bare 20-byte headers.
  DWORD type = 0, size = 0, needed = 0;
  // The recorded size counts the header as well, so an empty SPInfo is stored with size 20 and not
  // 0.
  ASSERT_EQ(GetPrinterDataW(printer_, u"SPInfoSize", &type, reinterpret_cast<BYTE*>(&size), 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(size, INFO_HEADER_BYTES);
}

TEST_F(ExtensionBlocksTest, SaveRefusesMalformedArguments)
{
  const Bytes ext = Extension(1);
  const Bytes tmb = {9};
  const Bytes fax = FaxList(1, 1);
  // Room for one recipient, but a count of two.
  const Bytes badFax = FaxList(1, 2);
  struct Case {
    const char* name;
    int store;
    HANDLE printer;
    const void* ext;
    const void* tmb;
    DWORD tmbLength;
    const void* fax;
    DWORD faxSize;
  };
  const Case cases[] = {
      {"no extension block", STORE_CODE_PRINTER_DATA, printer_, nullptr, nullptr, 0, nullptr, 0},
      {"TMBInfo without length", STORE_CODE_PRINTER_DATA, printer_, ext.data(), tmb.data(), 0, nullptr, 0},
      {"fax list of size 0", STORE_CODE_PRINTER_DATA, printer_, ext.data(), nullptr, 0, fax.data(), 0},
      {"fax list counting more than it holds", STORE_CODE_USER, printer_, ext.data(), nullptr, 0, badFax.data(),
       static_cast<DWORD>(badFax.size())},
      {"unknown store", 4, printer_, ext.data(), nullptr, 0, nullptr, 0},
      {"no printer and no file", STORE_CODE_PRINTER_DATA, nullptr, ext.data(), nullptr, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store_SaveDocPropBlocks(c.printer, context_, nullptr, c.store, c.fax, c.faxSize, c.ext, c.tmb,
                                      c.tmbLength, nullptr, 0),
              0);
  }
  // The size value must not exist after the refusals: arguments are checked before anything is
  // written to the printer data.
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, u"N_DevSize", &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
}

TEST_F(ExtensionBlocksTest, OlderBlockLiesOverModelDefaultsButNotFromAFile)
{
  Bytes defaults(NDEV_BLOCK_BYTES);
  ASSERT_EQ(dmx_BuildDefaultExtensionBlock(printer_, defaults.data()), 1);
  EXPECT_EQ(defaults[0] | defaults[1] << 8, static_cast<int>(NDEV_VERSION));
  EXPECT_EQ(dmx_BuildDefaultExtensionBlock(nullptr, defaults.data()), 0);
  // Makes sure that the defaults are not all zero from byte 64 on. Otherwise the test could not
  // tell a block completed from the defaults from one padded with zeros.
  EXPECT_NE(std::count(defaults.begin() + 64, defaults.end(), 0), static_cast<long>(NDEV_BLOCK_BYTES - 64))
      << "the model has defaults after the shorter block's end";
  for (DWORD length : {3000u, 64u}) {
    SCOPED_TRACE(length);
    const Bytes older(length, 0xAB);
    // A block shorter than the full size is accepted only with an older version number such as
    // 20484. With length 64, bytes 2 to 63 come from the stored block, the rest from the model's
    // defaults, and bytes 0 and 1 carry the current version.
    const Bytes value = NDevValue(20484, length, older);
    ASSERT_EQ(store_SaveChunked(printer_, value.data(), static_cast<DWORD>(value.size()), u"N_Dev", u"N_DevSize"), 1);
    Loaded out;
    ASSERT_EQ(Load(STORE_CODE_PRINTER_DATA, nullptr, out), 1);
    Bytes expected = defaults;
    std::fill(expected.begin(), expected.begin() + length, 0xAB);
    expected[0] = static_cast<BYTE>(NDEV_VERSION & 0xFF);
    expected[1] = static_cast<BYTE>(NDEV_VERSION >> 8);
    EXPECT_EQ(out.extension, expected);

    // Two empty info parts turn the same value into a complete file image, so the short block is
    // the only reason left for the file load to fail.
    Bytes image = value;
    for (const Bytes& part : {InfoValue(u"TMBINFO", {}), InfoValue(u"SPINFO", {})}) image.insert(image.end(), part.begin(), part.end());
    MakeFile(image);
    Loaded fromFile;
    EXPECT_EQ(Load(0, file_.c_str(), fromFile), 0) << "no printer, no defaults";
  }
}

TEST_F(ExtensionBlocksTest, HostileFileImagesNeverLoad)
{
  const Bytes ext = Extension(3);
  const Bytes tmb = {7, 7, 7};
  const Bytes sp = {8, 8};
  const Bytes fax = FaxList(2, 2);
  const Bytes good = FileImage(ext, tmb, sp, fax);
  // The fax list is optional, and an image that ends right before it is valid. One byte more
  // starts a list that is incomplete, and the parse fails again.
  const size_t withoutFax = good.size() - fax.size();
  // Cut at every length: only the image that stops right after SPInfo (no fax list) is whole.
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes ext2(NDEV_BLOCK_BYTES);
    void *f = nullptr, *t = nullptr, *s = nullptr;
    DWORD fs = 0, tl = 0, sl = 0;
    // No printer is needed here because the extension block has full length and takes nothing from
    // the defaults.
    const int rc = store_ParseDocPropBytes(nullptr, good.data(), static_cast<DWORD>(n), ext2.data(), &f, &fs, &t, &tl, &s, &sl);
    ASSERT_EQ(rc, n == withoutFax ? 1 : 0) << n;
    for (void* p : {f, t, s})
      if (p != nullptr) GlobalFree(p);
    if (rc == 0) {
      ASSERT_TRUE(f == nullptr && t == nullptr && s == nullptr && tl == 0 && sl == 0) << n;
    }
  }

  struct Case {
    const char* name;
    size_t offset;
    DWORD value;  // written as a DWORD, or as a WORD at the fax count
    bool word;
  };
  // The offsets follow from the sizes of the parts before them: with 3 bytes of TMBInfo and 2 of
  // SPInfo, SPINFO starts 23 bytes after TMBINFO, and the fax list 22 bytes after that.
  const size_t tmbAt = NDEV_HEADER_BYTES + NDEV_BLOCK_BYTES;
  const size_t spAt = tmbAt + INFO_HEADER_BYTES + tmb.size();
  const size_t faxAt = spAt + INFO_HEADER_BYTES + sp.size();
  // Each row changes one field of a good image. The SPInfo length is the smallest that no longer
  // fits, since one less would end exactly at the end of the image. SPINFO fills 12 bytes, so
  // offset 12 is the unit that must be zero. A fax count of 1 fails too, because the list has to
  // fit its count exactly.
  const Case cases[] = {
      {"newer version", 16, NDEV_VERSION + 1, false},
      {"block longer than 4256", 20, NDEV_BLOCK_BYTES + 1, false},
      {"current version cut short", 20, NDEV_BLOCK_BYTES - 1, false},
      {"TMBInfo length past the end", tmbAt + 16, 0x7FFFFFFF, false},
      {"SPInfo length past the end", spAt + 16, static_cast<DWORD>(sp.size() + fax.size() + 1), false},
      {"wrong tag", 0, 0x0058, false},
      {"SPINFO tag with a stray character after it", spAt + 12, 0x00000058, false},
      {"fax count 3 for 2 recipients", faxAt + FAX_LIST_COUNT_OFFSET, 3, true},
      {"fax count 1 for 2 recipients", faxAt + FAX_LIST_COUNT_OFFSET, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    if (c.word) {
      const WORD w = static_cast<WORD>(c.value);
      std::memcpy(bad.data() + c.offset, &w, 2);
    } else {
      PutDword(bad, c.offset, c.value);
    }
    // The filling of 0x5A shows any early write: the parser may touch the caller's block only
    // after all parts have been checked.
    Bytes out(NDEV_BLOCK_BYTES, 0x5A);
    void *f = nullptr, *t = nullptr, *s = nullptr;
    DWORD fs = 0, tl = 0, sl = 0;
    // Here the printer is passed, so no row can fail merely because the defaults are out of reach.
    EXPECT_EQ(store_ParseDocPropBytes(printer_, bad.data(), static_cast<DWORD>(bad.size()), out.data(), &f, &fs, &t, &tl, &s, &sl), 0);
    EXPECT_TRUE(f == nullptr && t == nullptr && s == nullptr);
    EXPECT_EQ(out, Bytes(NDEV_BLOCK_BYTES, 0x5A)) << "the caller's block is left alone";
  }
  // Trailing bytes are ignored when the fax list is not asked for.
  Bytes out(NDEV_BLOCK_BYTES);
  void *t = nullptr, *s = nullptr;
  DWORD tl = 0, sl = 0;
  // The bytes after SPInfo are now the whole fax list and one more. Asked for the list, the parser
  // would have to refuse them; with null in its place they do not matter.
  Bytes trailing = good;
  trailing.push_back(1);
  ASSERT_EQ(store_ParseDocPropBytes(nullptr, trailing.data(), static_cast<DWORD>(trailing.size()), out.data(), nullptr, nullptr, &t, &tl, &s, &sl), 1);
  GlobalFree(t);
  GlobalFree(s);
}

TEST_F(ExtensionBlocksTest, StoredValuesLoadOrFailWhole)
{
  const Bytes ext = Extension(9);
  // N_Dev alone: TMBInfo and SPInfo are empty, not missing.
  const Bytes fax2 = FaxList(2, 2);
  // The list goes directly behind the extension block inside N_Dev, which is where the printer
  // data store expects it.
  Bytes value = NDevValue(NDEV_VERSION, NDEV_BLOCK_BYTES, ext, fax2);
  ASSERT_EQ(store_SaveChunked(printer_, value.data(), static_cast<DWORD>(value.size()), u"N_Dev", u"N_DevSize"), 1);
  {
    Loaded out;
    ASSERT_EQ(Load(STORE_CODE_PRINTER_DATA, nullptr, out), 1);
    EXPECT_EQ(out.Fax(), fax2);
    EXPECT_EQ(out.tmb, nullptr);
    EXPECT_EQ(out.sp, nullptr);
  }
  // A fax list counting 3 of its 2 recipients fails the whole load; nothing is handed out.
  Bytes fax3 = FaxList(2, 3);
  value = NDevValue(NDEV_VERSION, NDEV_BLOCK_BYTES, ext, fax3);
  ASSERT_EQ(store_SaveChunked(printer_, value.data(), static_cast<DWORD>(value.size()), u"N_Dev", u"N_DevSize"), 1);
  // A valid TMBInfo is stored beside the bad list. The null out.tmb below therefore means that a
  // part which could be read was held back, not that there was none.
  const Bytes tmbValue = InfoValue(u"TMBINFO", {1, 2});
  ASSERT_EQ(store_SaveChunked(printer_, tmbValue.data(), static_cast<DWORD>(tmbValue.size()), u"TMBInfo", u"TMBInfoSize"), 1);
  {
    Loaded out;
    EXPECT_EQ(Load(STORE_CODE_PRINTER_DATA, nullptr, out), 0);
    EXPECT_TRUE(out.fax == nullptr && out.tmb == nullptr && out.tmbLength == 0);
    Loaded noFax;
    EXPECT_EQ(Load(STORE_CODE_PRINTER_DATA, nullptr, noFax, false), 1) << "the list is read only when asked";
  }
  // No N_Dev at all.
  ASSERT_EQ(DeletePrinterDataW(printer_, u"N_DevSize"), ERROR_SUCCESS);
  Loaded none;
  EXPECT_EQ(Load(STORE_CODE_PRINTER_DATA, nullptr, none), 0);
  EXPECT_EQ(Load(STORE_CODE_USER, nullptr, none), 0);
}

TEST_F(ExtensionBlocksTest, PerUserSizesAreCheckedBeforeUse)
{
  // A good save comes first, so that the binary value is intact and the rows below disturb nothing
  // but its recorded size.
  const Bytes ext = Extension(2);
  ASSERT_EQ(store_SaveDocPropBlocks(printer_, context_, nullptr, STORE_CODE_USER, nullptr, 0, ext.data(), nullptr, 0,
                                    nullptr, 0),
            1);
  struct Case {
    const char* name;
    DWORD size;       // written as N_DevSize
    DWORD sizeBytes;  // bytes of the size value
  };
  const DWORD real = NDEV_HEADER_BYTES + NDEV_BLOCK_BYTES;
  const Case cases[] = {
      {"huge recorded size", 0xFFFFFFF0u, 4},
      {"recorded size below the binary value", real - 1, 4},
      {"size value of two bytes", real, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row overwrites the size left by the one before. The last row writes just two bytes
    // under the type REG_DWORD, so the number is right but the value is too short.
    ASSERT_EQ(store_WriteUserValue(printer_, context_, &c.size, c.sizeBytes, REG_DWORD, nullptr, u"N_DevSize"), 1);
    Loaded out;
    EXPECT_EQ(Load(STORE_CODE_USER, nullptr, out), 0);
  }
  // A recorded size above the binary value leaves zeros after it, which are no fax list.
  const DWORD larger = real + 10;
  ASSERT_EQ(store_WriteUserValue(printer_, context_, &larger, 4, REG_DWORD, nullptr, u"N_DevSize"), 1);
  Loaded out;
  EXPECT_EQ(Load(STORE_CODE_USER, nullptr, out), 0);
}

TEST_F(ExtensionBlocksTest, FileIsNeverCreatedNorLeftHalfWritten)
{
  const Bytes ext = Extension(4);
  // A missing file is not created.
  EXPECT_EQ(store_SaveDocPropBlocks(nullptr, nullptr, file_.c_str(), 0, nullptr, 0, ext.data(), nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(GetFileAttributesW(file_.c_str()), INVALID_FILE_ATTRIBUTES);
  Loaded missing;
  EXPECT_EQ(Load(0, file_.c_str(), missing), 0);

  // A file held open by someone else keeps its bytes; a later save replaces it whole and leaves nothing beside it.
  const Bytes old = FileImage(Extension(8), {}, {}, {});
  MakeFile(old);
  // Opened with share mode 0, so nobody else can open or replace the file until the handle is
  // closed. The old image and the new block use different seeds, so the bytes show which save took
  // effect.
  HANDLE held = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(store_SaveDocPropBlocks(nullptr, nullptr, file_.c_str(), 0, nullptr, 0, ext.data(), nullptr, 0, nullptr, 0), 0);
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(), old);
  ASSERT_EQ(store_SaveDocPropBlocks(nullptr, nullptr, file_.c_str(), 0, nullptr, 0, ext.data(), nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(ReadFileBytes(), FileImage(ext, {}, {}, {}));
  char host[4096] = {};
  // props.ndp must be the only regular file in the temporary folder. A leftover working file from
  // either save would raise the count to 2.
  ASSERT_TRUE(plat_MapPath(tempFolder_.c_str(), host, sizeof host));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(host)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
