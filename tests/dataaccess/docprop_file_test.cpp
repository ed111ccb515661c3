// Document-property file: write/read round trips, the split of malformed files, and the folder confinement.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dataaccess/docprop_file.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/layer.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

// Writes four bytes in host byte order at any alignment. The vector must already reach at + 4,
// because nothing here grows it.
void PutU32(Bytes& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, sizeof v); }
void PutU16(Bytes& b, size_t at, WORD v) { std::memcpy(b.data() + at, &v, sizeof v); }
// Tags are 16 bytes, eight UTF-16 units padded with zeros, so the tag text must not exceed eight
// units. Zeroing the whole slot first matters when a shorter tag replaces a longer one: "SPINFO"
// fills 12 bytes, and the last four must not keep old data.
void PutTag(Bytes& b, size_t at, const char16_t* tag)
{
  std::memset(b.data() + at, 0, 16);
  std::memcpy(b.data() + at, tag, std::char_traits<char16_t>::length(tag) * 2);
}

// Builds an N_Dev section: a 24-byte header (tag at 0, version at 16, body length at 20), then the
// body. The defaults give 24 + 4256 = 4280 bytes. Tests pass another length to get a section that
// differs from the default one, or another version to get one that the split refuses.
Bytes NDev(DWORD length = 4256, DWORD version = 21016)
{
  Bytes b(24 + length, 0);
  PutTag(b, 0, u"NDEV001");
  PutU32(b, 16, version);
  PutU32(b, 20, length);
  // A body that changes from byte to byte makes shifted or partly copied data show up in a
  // comparison, which a constant fill would hide.
  for (size_t i = 24; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 7);
  return b;
}

// Builds a TMBInfo or SPInfo section, which share one layout: the tag at 0, the body length at 16
// and the body from 20. The vector starts out full of the fill byte, and the header is then
// written over its first 20 bytes. With length 0 the section is the bare 20-byte header.
Bytes Info(const char16_t* tag, DWORD length, BYTE fill)
{
  Bytes b(20 + length, fill);
  PutTag(b, 0, tag);
  PutU32(b, 16, length);
  return b;
}

// Builds a fax section: a 1442-byte header holding the recipient count as 16 bits at offset 16,
// then 742 bytes for each recipient. Fax(0) is 1442 bytes, Fax(1) 2184 and Fax(2) 2926. A test
// that patches the count alone therefore makes the header disagree with the size.
Bytes Fax(WORD count)
{
  Bytes b(1442 + size_t{742} * count, 0);
  PutTag(b, 0, u"FDRL001");
  PutU16(b, 16, count);
  for (size_t i = 1442; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 13);
  return b;
}

// Concatenates the sections in the order given, with nothing between them. Callers must list them
// in file order (N_Dev, TMBInfo, SPInfo, fax) for the result to match what an extract writes.
Bytes Join(std::initializer_list<const Bytes*> parts)
{
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

// Gives each test a private temporary directory as the root for Windows paths, and zeroed records
// behind a context. The path settings start out empty, so a test must call SetPath before it
// expects a file.
class DocPropTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/mirel-docprop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    settings_.assign(kSettingsRecordSize, 0);
    printerData_.assign(kPrinterDataSize, 0);
    std::memset(&context_, 0, sizeof context_);
    context_.settings = settings_.data();
    context_.printerData = printerData_.data();
  }
  void TearDown() override
  {
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, so a failed cleanup
    // cannot turn into a test failure.
    fs::remove_all(root_, ec);
  }

  // Stores the path through the dictionary, into the records the context points at. The size
  // counts bytes with the terminator: "C:\Windows\Temp\QVF1A.tmp" has 25 units, so (25 + 1) * 2 =
  // 52. The value argument is the address of the text pointer, not the text itself.
  void SetPath(WORD id, const std::u16string& name)
  {
    const WCHAR* p = name.c_str();
    ASSERT_EQ(ddm_SetSettingById(id, settings_.data(), printerData_.data(), DDM_WSTR,
                                 static_cast<LONG>((name.size() + 1) * 2), &p),
              DDM_OK);
  }
  // Translates a Windows path to the host path under the test's root, so that a test can look at
  // the file behind the API's back. The path need not exist: tests map names before the file or
  // its folder is created.
  std::string Host(const std::u16string& windowsPath)
  {
    char host[1024] = {};
    EXPECT_TRUE(plat_MapPath(windowsPath.c_str(), host, sizeof host));
    return host;
  }
  // The full path of a QVF file, "QVF<number>.tmp" in the temporary folder, as the path settings hold it.
  static std::u16string Qvf(const std::u16string& number) { return u"C:\\Windows\\Temp\\QVF" + number + u".tmp"; }
  std::string HostInFolder(const std::u16string& number) { return Host(Qvf(number)); }
  // A file that cannot be opened reads as empty, so a missing file shows up as a mismatch against
  // the expected sections.
  Bytes ReadHost(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Creates the parent folders first, since a fresh root holds none, and truncates a file already
  // there.
  void WriteHost(const std::string& path, const Bytes& data)
  {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }

  std::string root_;
  Bytes settings_;
  Bytes printerData_;
  DmaContext context_;
};

// The returned record points into the four vectors, so they must outlive it and must not be
// resized while it is in use. An empty vector becomes a null buffer with size 0, which is how
// tests leave a section out. The arguments put fax before SPInfo, unlike the file order.
DocPropParts PartsOf(Bytes& nDev, Bytes& tmb, Bytes& fax, Bytes& sp)
{
  DocPropParts parts{};
  parts.nDev = {nDev.empty() ? nullptr : nDev.data(), static_cast<DWORD>(nDev.size())};
  parts.tmbInfo = {tmb.empty() ? nullptr : tmb.data(), static_cast<DWORD>(tmb.size())};
  parts.fax = {fax.empty() ? nullptr : fax.data(), static_cast<DWORD>(fax.size())};
  parts.spInfo = {sp.empty() ? nullptr : sp.data(), static_cast<DWORD>(sp.size())};
  return parts;
}

// Sections of 4280, 25, 20 and 2926 bytes go out through the extract and come back through the
// replace, which reads the file into the caller's buffers. The SPInfo body is empty, so a section
// that is only a header makes the trip too.
TEST_F(DocPropTest, ExtractWritesSectionsInFileOrderAndReplaceReadsThemBack)
{
  SetPath(kDmaDocPropPathSetting, Qvf(u"1A"));
  Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 5, 0x11), sp = Info(u"SPINFO", 0, 0), fax = Fax(2);
  DocPropParts parts = PartsOf(nDev, tmb, fax, sp);
  ASSERT_EQ(DMA_ExtractDocPropEx(&context_, &parts), DMA_OK);
  // File order is N_Dev, TMBInfo, SPInfo, fax, unlike the order of the parts record.
  EXPECT_EQ(ReadHost(HostInFolder(u"1A")), Join({&nDev, &tmb, &sp, &fax}));

  // Size query with no buffers, then the read into buffers of those sizes.
  DocPropParts query{};
  // The zeroed record offers no room at all, and the call answers with a buffer error while
  // filling in the size each section needs.
  ASSERT_EQ(DMA_ReplaceDocProp(&context_, &query), DMA_ERR_BUFFER);
  EXPECT_EQ(query.nDev.size, nDev.size());
  EXPECT_EQ(query.tmbInfo.size, tmb.size());
  EXPECT_EQ(query.spInfo.size, sp.size());
  EXPECT_EQ(query.fax.size, fax.size());
  // The SPInfo buffer gets one byte more than needed, 21 for 20, so the read must accept a buffer
  // larger than its section and not insist on an exact size.
  Bytes n2(query.nDev.size), t2(query.tmbInfo.size), f2(query.fax.size), s2(query.spInfo.size + 1);
  DocPropParts back = PartsOf(n2, t2, f2, s2);
  ASSERT_EQ(DMA_ReplaceDocProp(&context_, &back), DMA_OK);
  EXPECT_EQ(n2, nDev);
  EXPECT_EQ(t2, tmb);
  EXPECT_EQ(f2, fax);

  // One buffer too small: every size is reported again and nothing is copied.
  Bytes small(nDev.size() - 1, 0xEE);
  DocPropParts tooSmall = PartsOf(small, t2, f2, s2);
  EXPECT_EQ(DMA_ReplaceDocProp(&context_, &tooSmall), DMA_ERR_BUFFER);
  EXPECT_EQ(tooSmall.nDev.size, nDev.size());
  EXPECT_EQ(tooSmall.fax.size, fax.size());
  // The 0xEE fill is the witness: any byte copied from the N_Dev section before the size check
  // failed would disturb it.
  EXPECT_EQ(small, Bytes(nDev.size() - 1, 0xEE));

  // The other name behaves the same, and the file is replaced whole.
  Bytes noFax;
  // Leaving out the fax list makes the new file 2926 bytes shorter than the old one, so a tail
  // left over from the previous contents would break the comparison below.
  DocPropParts withoutFax = PartsOf(nDev, tmb, noFax, sp);
  ASSERT_EQ(DMA_ExtractDocProp(&context_, &withoutFax), DMA_OK);
  EXPECT_EQ(ReadHost(HostInFolder(u"1A")), Join({&nDev, &tmb, &sp}));
}

// The fax list goes to the path of a second setting, and the file is the section itself with
// nothing before it.
TEST_F(DocPropTest, OneTimeFileHoldsTheFaxListOnly)
{
  SetPath(kDmaOneTimePathSetting, Qvf(u"2B"));
  Bytes none, fax = Fax(1);
  DocPropParts parts = PartsOf(none, none, fax, none);
  ASSERT_EQ(DMA_ExtractOneTimeEx(&context_, &parts), DMA_OK);
  EXPECT_EQ(ReadHost(HostInFolder(u"2B")), fax);
  // The second call meets the file the first one wrote, so an existing file must not make it fail.
  ASSERT_EQ(DMA_ExtractOneTime(&context_, &parts), DMA_OK);

  // A count that announces more recipients than the section holds is refused, and nothing is written.
  SetPath(kDmaOneTimePathSetting, Qvf(u"3C"));
  // The record still points at this vector, so patching the count changes what the next call
  // receives. Two recipients would need 2926 bytes, but the section holds 2184.
  PutU16(fax, 16, 2);
  EXPECT_EQ(DMA_ExtractOneTimeEx(&context_, &parts), DMA_ERR_FAILED);
  EXPECT_FALSE(fs::exists(HostInFolder(u"3C")));
  // The size stays nonzero here, so the null pointer alone must be enough for a refusal.
  parts.fax.buffer = nullptr;
  EXPECT_EQ(DMA_ExtractOneTimeEx(&context_, &parts), DMA_ERR_FAILED);
}

// An empty path setting means there is nothing to do: both document calls succeed without touching
// the disk. Missing arguments are an error instead.
TEST_F(DocPropTest, EmptyPathTouchesNoFileAndMissingArgumentsFail)
{
  Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 0, 0), sp = Info(u"SPINFO", 0, 0), none;
  DocPropParts parts = PartsOf(nDev, tmb, none, sp);
  EXPECT_EQ(DMA_ExtractDocPropEx(&context_, &parts), DMA_OK);
  EXPECT_EQ(DMA_ReplaceDocProp(&context_, &parts), DMA_OK);
  EXPECT_EQ(DMA_ExtractOneTimeEx(&context_, &parts), DMA_ERR_FAILED);  // no fax buffer
  const std::string temp = Host(u"C:\\Windows\\Temp");
  // The temporary folder may not exist at all, because nothing in this test has needed it so far.
  EXPECT_TRUE(!fs::exists(temp) || fs::is_empty(temp));

  // A path is set before the argument checks, since with an empty path the document calls return
  // success without doing any work.
  SetPath(kDmaDocPropPathSetting, Qvf(u"4D"));
  // The fax list may be left out of an extract, as the round trip shows, but a missing TMBInfo
  // section makes it fail.
  DocPropParts noTmb = PartsOf(nDev, none, none, sp);
  EXPECT_EQ(DMA_ExtractDocPropEx(&context_, &noTmb), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_ExtractDocPropEx(nullptr, &parts), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_ExtractDocPropEx(&context_, nullptr), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_ReplaceDocProp(&context_, &parts), DMA_ERR_FILE_OPEN);  // not there yet
  context_.settings = nullptr;  // setting 374 lives in the settings record
  EXPECT_EQ(DMA_ReplaceDocProp(&context_, &parts), DMA_ERR_FAILED);
}

// The path settings name the user interface's QVF files only: any other path, one that escapes the temporary
// folder above all, is refused by every file export.
TEST_F(DocPropTest, PathSettingMustNameAQvfFile)
{
  // A file outside the folder that an escaping path would reach.
  WriteHost(Host(u"C:\\secret.bin"), NDev());
  // Each row is a path that breaks the rule in one way, and the name labels the row in a failure
  // message.
  struct Case {
    const char* name;
    std::u16string path;
  };
  const Case cases[] = {
      {"bare file name", u"secret.bin"},
      {"bare QVF name", u"QVF1.tmp"},
      {"absolute path elsewhere", u"C:\\secret.bin"},
      {"drive relative", u"C:secret.bin"},
      {"parent folder", u"..\\..\\..\\..\\..\\..\\secret.bin"},
      {"out of the temporary folder", u"C:\\Windows\\Temp\\..\\..\\secret.bin"},
      {"QVF name in another folder", u"C:\\QVF1.tmp"},
      {"not a QVF name", u"C:\\Windows\\Temp\\job.dpf"},
      {"wildcard", u"C:\\Windows\\Temp\\QVF*.tmp"},
  };
  // These are well-formed sections, so the extract has no reason to fail but the path.
  Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 0, 0), sp = Info(u"SPINFO", 0, 0), none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPath(kDmaDocPropPathSetting, c.path);
    SetPath(kDmaOneTimePathSetting, c.path);
    DocPropParts parts = PartsOf(nDev, tmb, none, sp);
    EXPECT_EQ(DMA_ExtractDocPropEx(&context_, &parts), DMA_ERR_FAILED);
    EXPECT_EQ(DMA_ReplaceDocProp(&context_, &parts), DMA_ERR_FAILED);
    // A count of 0 agrees with the 1442 bytes, so the list itself is consistent and the refusal
    // must come from the path.
    Bytes fax = Fax(0);
    DocPropParts faxParts = PartsOf(none, none, fax, none);
    EXPECT_EQ(DMA_ExtractOneTimeEx(&context_, &faxParts), DMA_ERR_FAILED);
  }
  // The file outside the folder must still hold its first contents, which proves that no extract
  // wrote through an escaping path. It is a well-formed N_Dev file, so a replace that did reach it
  // would not have reported a plain failure above.
  EXPECT_EQ(ReadHost(Host(u"C:\\secret.bin")), NDev());
}

// The name passes the path rule, but the entry in the folder is a symbolic link to a file
// elsewhere. Both directions must refuse it, so the link gives neither read nor write access to
// its target.
TEST_F(DocPropTest, LinkInTheFolderIsNotFollowed)
{
  const std::string outside = root_ + "/outside.bin";
  WriteHost(outside, NDev());
  const std::string link = HostInFolder(u"5E");
  fs::create_directories(fs::path(link).parent_path());
  fs::create_symlink(outside, link);
  SetPath(kDmaDocPropPathSetting, Qvf(u"5E"));
  // The new section is 124 bytes against 4280 in the target, so a write through the link could not
  // go unnoticed.
  Bytes nDev = NDev(100), tmb = Info(u"TMBINFO", 0, 0), sp = Info(u"SPINFO", 0, 0), none;
  DocPropParts parts = PartsOf(nDev, tmb, none, sp);
  EXPECT_EQ(DMA_ReplaceDocProp(&context_, &parts), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_ExtractDocPropEx(&context_, &parts), DMA_ERR_FAILED);
  EXPECT_EQ(ReadHost(outside), NDev());
}

// Runs the split on bytes in memory, with no file or context. Each row holds a file, the expected
// status and, for success, the expected section sizes.
TEST(DocPropSplit, MalformedAndOddFiles)
{
  const Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 3, 1), sp = Info(u"SPINFO", 2, 2), fax = Fax(1);
  const Bytes whole = Join({&nDev, &tmb, &sp, &fax});
  // With these sections TMBInfo starts at 4280, SPInfo at 4303 and the fax list at 4325, and the
  // whole file is 6509 bytes long.
  const size_t tmbAt = nDev.size(), spAt = tmbAt + tmb.size(), faxAt = spAt + sp.size();
  // Copies the whole file before changing it at the given offset, so each row starts from the same
  // good bytes and has one defect.
  auto with = [&](size_t at, auto&& change) {
    Bytes b = whole;
    change(b, at);
    return b;
  };
  // Rows that expect a malformed file leave out the sizes; they become zero and are not compared.
  struct Case {
    const char* name;
    Bytes file;
    LONG status;
    size_t nDev, tmb, sp, fax;  // expected section sizes when the split succeeds
  };
  const Bytes stray(10, 0x5A);
  // Three rows turn on arithmetic. An N_Dev length of 0xFFFFFFF0 plus the 24-byte header wraps to
  // 8 in 32 bits, and a TMBInfo length of 0xFFFFFFFF plus 20 wraps to 19; both would look small
  // enough if added that way. The SPInfo length becomes 6509 - 4303 - 20 + 1 = 2187, one more than
  // the bytes left. A short tail is judged by content: ten 0x5A bytes after N_Dev are ignored, but
  // a single byte that begins the SPInfo tag counts as a cut file.
  const Case cases[] = {
      {"whole file", whole, DMA_OK, nDev.size(), tmb.size(), sp.size(), fax.size()},
      {"shorter than a header: no sections", Bytes(23, 0), DMA_OK, 0, 0, 0, 0},
      {"N_Dev and stray bytes", Join({&nDev, &stray}), DMA_OK, 4280, 0, 0, 0},
      {"trailing bytes ignored", Join({&whole, &stray}), DMA_OK, nDev.size(), tmb.size(), sp.size(), fax.size()},
      {"N_Dev short version", NDev(4256, 21015), DMA_ERR_FILE_MALFORMED},
      {"N_Dev newer version", NDev(4256, 21017), DMA_ERR_FILE_MALFORMED},
      {"N_Dev tag", with(0, [](Bytes& b, size_t at) { b[at + 2] = 'X'; }), DMA_ERR_FILE_MALFORMED},
      {"N_Dev tag padding", with(0, [](Bytes& b, size_t at) { b[at + 15] = 1; }), DMA_ERR_FILE_MALFORMED},
      {"N_Dev length past end", with(0, [&](Bytes& b, size_t) { PutU32(b, 20, static_cast<DWORD>(b.size())); }),
       DMA_ERR_FILE_MALFORMED},
      {"N_Dev length wraps 32 bits", with(0, [](Bytes& b, size_t) { PutU32(b, 20, 0xFFFFFFF0u); }),
       DMA_ERR_FILE_MALFORMED},
      {"TMBInfo tag", with(tmbAt, [](Bytes& b, size_t at) { PutTag(b, at, u"SPINFO"); }), DMA_ERR_FILE_MALFORMED},
      {"TMBInfo length wraps", with(tmbAt, [](Bytes& b, size_t at) { PutU32(b, at + 16, 0xFFFFFFFFu); }),
       DMA_ERR_FILE_MALFORMED},
      {"SPInfo tag", with(spAt, [](Bytes& b, size_t at) { PutTag(b, at, u"SPINFX"); }), DMA_ERR_FILE_MALFORMED},
      {"SPInfo length past end", with(spAt, [](Bytes& b, size_t at) { PutU32(b, at + 16, static_cast<DWORD>(b.size() - at - 20 + 1)); }),
       DMA_ERR_FILE_MALFORMED},
      {"fax tag", with(faxAt, [](Bytes& b, size_t at) { PutTag(b, at, u"FDRL002"); }), DMA_ERR_FILE_MALFORMED},
      {"fax count beyond recipients", with(faxAt, [](Bytes& b, size_t at) { PutU16(b, at + 16, 2); }),
       DMA_ERR_FILE_MALFORMED},
      // A file that ends inside a header is cut short, not followed by stray bytes.
      {"cut inside the N_Dev header", Bytes(whole.begin(), whole.begin() + 20), DMA_ERR_FILE_MALFORMED},
      {"cut inside the TMBInfo header", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tmbAt + 4)),
       DMA_ERR_FILE_MALFORMED},
      {"cut inside the SPInfo tag", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(spAt + 1)),
       DMA_ERR_FILE_MALFORMED},
      {"cut inside the fax header", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(faxAt + 1000)),
       DMA_ERR_FILE_MALFORMED},
      {"N_Dev and TMBInfo: cut at a section end", Join({&nDev, &tmb}), DMA_OK, nDev.size(), tmb.size(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocPropLayout layout;
    ASSERT_EQ(dma_SplitDocProp(c.file.data(), c.file.size(), &layout), c.status);
    // After a failure the section sizes carry no expectation, so they are not read.
    if (c.status != DMA_OK) continue;
    EXPECT_EQ(layout.nDev.size, c.nDev);
    EXPECT_EQ(layout.tmbInfo.size, c.tmb);
    EXPECT_EQ(layout.spInfo.size, c.sp);
    EXPECT_EQ(layout.fax.size, c.fax);
  }
}

// Tries all 6510 lengths from 0 to the whole file. Whatever the cut, the split must either refuse
// the file or describe sections that lie within the bytes it was given.
TEST(DocPropSplit, EveryCutStaysInsideTheBytes)
{
  const Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 3, 1), sp = Info(u"SPINFO", 2, 2), fax = Fax(1);
  const Bytes whole = Join({&nDev, &tmb, &sp, &fax});
  for (size_t n = 0; n <= whole.size(); ++n) {
    // A heap copy of exactly n bytes, so that the sanitizer sees any read past the cut.
    std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    DocPropLayout layout;
    const LONG status = dma_SplitDocProp(cut.data(), cut.size(), &layout);
    if (status != DMA_OK) {
      ASSERT_EQ(status, DMA_ERR_FILE_MALFORMED) << n;
      continue;
    }
    for (const DocPropSection* s : {&layout.nDev, &layout.tmbInfo, &layout.spInfo, &layout.fax}) {
      // The end of a section may equal n, which is the case for the last section of a file cut
      // exactly at its end.
      ASSERT_LE(s->offset + s->size, n) << n;
    }
  }
}

// The lengths accepted are 0, 4280, 4303, 4325 and 6509. Length 0 counts as a whole file without
// sections, while any other cut falls inside a section and must be reported.
TEST(DocPropSplit, OnlyCutsAtSectionEndsAreWholeFiles)
{
  const Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 3, 1), sp = Info(u"SPINFO", 2, 2), fax = Fax(1);
  const Bytes whole = Join({&nDev, &tmb, &sp, &fax});
  const size_t ends[] = {0, nDev.size(), nDev.size() + tmb.size(), nDev.size() + tmb.size() + sp.size(),
                         whole.size()};
  for (size_t n = 0; n <= whole.size(); ++n) {
    const bool atEnd = std::find(std::begin(ends), std::end(ends), n) != std::end(ends);
    DocPropLayout layout;
    // The full buffer stays behind the pointer, so the split has to go by the length it is told
    // and not by the sections that follow in memory.
    ASSERT_EQ(dma_SplitDocProp(whole.data(), n, &layout), atEnd ? DMA_OK : DMA_ERR_FILE_MALFORMED) << n;
  }
}

// What a kill or a failed write leaves: an old file in place, then one extract of different sections that
// meets the fault at one of its steps (four section writes, the flush, the rename).
class DocPropFaultTest : public DocPropTest {
 protected:
  // Steps count from 0: writes 0 to 3 are N_Dev, TMBInfo, SPInfo and fax, 4 is the flush and 5 the
  // rename. If the extract gains or loses a step, this count must follow, or the loops below miss
  // a step or wait for a fault that does not come.
  static constexpr DWORD kSteps = 6;
  void SetUp() override
  {
    DocPropTest::SetUp();
    SetPath(kDmaDocPropPathSetting, Qvf(u"7A"));
    // Both lists keep the argument order of PartsOf, with fax at index 2 and SPInfo at 3. Each new
    // section differs in size from its old one, so a mixture of the two files cannot equal either.
    oldSections_ = {NDev(), Info(u"TMBINFO", 5, 0x11), Fax(1), Info(u"SPINFO", 2, 0x22)};
    newSections_ = {NDev(1000), Info(u"TMBINFO", 7, 0x33), Fax(2), Info(u"SPINFO", 4, 0x44)};
    DocPropParts parts = PartsOf(oldSections_[0], oldSections_[1], oldSections_[2], oldSections_[3]);
    ASSERT_EQ(DMA_ExtractDocPropEx(&context_, &parts), DMA_OK);
    oldFile_ = ReadHost(HostInFolder(u"7A"));
    // Indices 3 and 2 are swapped to turn the argument order into file order.
    newFile_ = Join({&newSections_[0], &newSections_[1], &newSections_[3], &newSections_[2]});
  }
  void TearDown() override
  {
    // Clears the fault before the common cleanup, so a test that stops early does not leave one
    // armed.
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    DocPropTest::TearDown();
  }
  // Returns the status and asserts nothing, because its callers expect a failure, a success or the
  // death of the process.
  DMARESULT ExtractNew()
  {
    DocPropParts parts = PartsOf(newSections_[0], newSections_[1], newSections_[2], newSections_[3]);
    return DMA_ExtractDocPropEx(&context_, &parts);
  }
  // Files in the folder other than the document's own.
  size_t StrayFiles()
  {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(HostInFolder(u"7A")).parent_path())) {
      if (entry.path().filename() != "QVF7A.tmp") ++count;
    }
    return count;
  }

  std::vector<Bytes> oldSections_;
  std::vector<Bytes> newSections_;
  Bytes oldFile_;
  Bytes newFile_;
};

// Each step runs in a forked child that is killed there, and the parent then inspects the disk.
// The fault is armed in the child's memory only, so the parent's own extract at the end runs
// without one.
TEST_F(DocPropFaultTest, KillAtAnyStepLeavesTheOldFileWhole)
{
  for (DWORD step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A section write is cut after 100 bytes, then the process dies.
      plat_InjectFileWriteFault(PLAT_WRITE_FAULT_KILL, step, 100);
      (void)ExtractNew();
      // Reached only if the fault did not fire. The child then exits normally and the parent's
      // signal check fails. _exit also keeps the child from running the parent's test cleanup,
      // which would delete the shared folder.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(ReadHost(HostInFolder(u"7A")), oldFile_);
    DocPropParts query{};
    // The buffer error means the file was read and split, and only the missing buffers stopped the
    // call: the old file is usable as well as unchanged.
    EXPECT_EQ(DMA_ReplaceDocProp(&context_, &query), DMA_ERR_BUFFER);
  }
  // With no fault the new file replaces the old one whole.
  ASSERT_EQ(ExtractNew(), DMA_OK);
  EXPECT_EQ(ReadHost(HostInFolder(u"7A")), newFile_);
}

// Here the process survives the fault, so the extract must also remove whatever it had begun to
// write.
TEST_F(DocPropFaultTest, FailedStepKeepsTheOldFileAndLeavesNothingBehind)
{
  for (DWORD step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    // For this kind of fault the last argument is the error code the step reports, where the kill
    // above takes a byte count.
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, step, ERROR_DISK_FULL);
    EXPECT_EQ(ExtractNew(), DMA_ERR_FILE_WRITE);
    EXPECT_EQ(ReadHost(HostInFolder(u"7A")), oldFile_);
    EXPECT_EQ(StrayFiles(), 0u);
  }
  // A short section write is a failed one too.
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_SHORT, 1, 3);
  EXPECT_EQ(ExtractNew(), DMA_ERR_FILE_WRITE);
  EXPECT_EQ(ReadHost(HostInFolder(u"7A")), oldFile_);
}

// A split failure must reach the caller as the malformed-file status, even in a size query without
// buffers.
TEST_F(DocPropTest, ReplaceReportsMalformedFile)
{
  SetPath(kDmaDocPropPathSetting, Qvf(u"6F"));
  WriteHost(HostInFolder(u"6F"), NDev(4256, 21015));
  DocPropParts parts{};
  EXPECT_EQ(DMA_ReplaceDocProp(&context_, &parts), DMA_ERR_FILE_MALFORMED);
  // A folder of that name cannot be read as a file.
  SetPath(kDmaDocPropPathSetting, Qvf(u"7"));
  // The last path component becomes a directory as well, so the QVF name exists but is no file.
  fs::create_directories(HostInFolder(u"7"));
  // The test asks only for a negative status, not for a particular error.
  EXPECT_LT(DMA_ReplaceDocProp(&context_, &parts), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

namespace { namespace MIREL_UNITY_ID {

// Outside programs bind the exports by name: every entry and file export resolves and works through the library.
TEST_F(DocPropTest, ExportsWorkThroughTheLibrary)
{
#if defined(DMA_TEST_BUILD32)
  HMODULE module = LoadLibraryW(u"mireldm32.dll");
#else
  HMODULE module = LoadLibraryW(u"mireldm.dll");
#endif
  ASSERT_NE(module, nullptr);
  // The exports this file needs to find by their exact names. A missing one is reported by name,
  // and the loop goes on to the rest.
  static constexpr const char* kNames[] = {
      "DMA_AccessibleData",  "DMA_ApplyData",        "DMA_CheckAndUpdateNonDev", "DMA_DeleteData",
      "DMA_ExtractDocProp",  "DMA_ExtractDocPropEx", "DMA_ExtractOneTime",       "DMA_ExtractOneTimeEx",
      "DMA_GetFaxAddressNum", "DMA_GetNameFromInfo", "DMA_GetUserSettingInfo",   "DMA_ReplaceDocProp",
      "DMA_SetFaxAddressNum", "DMA_SetUserSettingInfo",
  };
  for (const char* name : kNames) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;

  using FileCall = DMARESULT (*)(DmaContext*, DocPropParts*);
  // The cast goes through a generic function pointer type, since GetProcAddress returns one
  // unrelated type for every export. FileCall must match the real signature, because nothing
  // checks it here.
  const auto extract = reinterpret_cast<FileCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DMA_ExtractDocPropEx")));
  const auto replace = reinterpret_cast<FileCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DMA_ReplaceDocProp")));
  ASSERT_TRUE(extract != nullptr && replace != nullptr);
  SetPath(kDmaDocPropPathSetting, Qvf(u"8"));
  Bytes nDev = NDev(), tmb = Info(u"TMBINFO", 2, 3), sp = Info(u"SPINFO", 1, 4), none;
  DocPropParts parts = PartsOf(nDev, tmb, none, sp);
  ASSERT_EQ(extract(&context_, &parts), DMA_OK);
  Bytes n2(nDev.size()), t2(tmb.size()), s2(sp.size());
  // No fax section was written, so a null buffer of size 0 is enough for it. The other buffers
  // have the exact section sizes.
  DocPropParts back = PartsOf(n2, t2, none, s2);
  ASSERT_EQ(replace(&context_, &back), DMA_OK);
  EXPECT_EQ(n2, nDev);
  EXPECT_EQ(s2, sp);
  // The two function pointers lead into the library, so they must not be called after this.
  FreeLibrary(module);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
