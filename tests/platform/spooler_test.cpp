// Tests of the spooler: information levels and their size protocol, access rights, printer data codes, forms,
// jobs with their bytes and injected write faults, and state shared with another process.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/windows.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

// An array and not a pointer, so that sizeof gives the bytes of the text with its terminator: 11
// units, 22 bytes. MakeDevMode relies on this when it copies the name.
constexpr char16_t kPrinter[] = u"Mirel Test";
constexpr char16_t kConnection[] = u"\\\\server\\Remote";
constexpr WORD kDriverExtra = 12;

// A device mode with the driver's private bytes directly behind it, as dmSize and dmDriverExtra
// describe it. Tests compare the whole blob with memcmp to prove that the private part travels
// along.
struct DevModeBlob {
  DEVMODEW dm;
  BYTE extra[kDriverExtra];
};

// Value-initialised, so fields not set here are zero and two blobs made for the same paper compare
// equal byte for byte.
DevModeBlob MakeDevMode(SHORT paper)
{
  DevModeBlob blob{};
  std::memcpy(blob.dm.dmDeviceName, kPrinter, sizeof kPrinter);
  blob.dm.dmSpecVersion = DM_SPECVERSION;
  blob.dm.dmSize = sizeof(DEVMODEW);
  blob.dm.dmDriverExtra = kDriverExtra;
  blob.dm.dmFields = DM_PAPERSIZE;
  blob.dm.dmPaperSize = paper;
  // Fills the private bytes with 0xA0 to 0xAB, all different, so that a shifted or shortened copy
  // shows in a comparison.
  for (WORD i = 0; i < kDriverExtra; ++i) blob.extra[i] = static_cast<BYTE>(0xA0 + i);
  return blob;
}

// A fresh spool root with one local printer and one connection, as an administrator.
class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/mirel-spool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The root has to be set before any printer is added, because the spooler keeps its store
    // below it.
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    plat_SetAdministrator(TRUE);
    // The injected fault belongs to the process and not to the fixture, so one left by an earlier
    // test is cleared here.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    // Filled before LocalPrinter is called, since the setup points at this member.
    devMode_ = MakeDevMode(9);
    const PLAT_PRINTER_SETUP setup = LocalPrinter();
    ASSERT_TRUE(plat_AddPrinter(&setup));
    // The connection takes over the other settings of the local printer but has no device mode and
    // is marked as a network printer.
    PLAT_PRINTER_SETUP connection = setup;
    connection.pPrinterName = kConnection;
    connection.pDevMode = nullptr;
    connection.Attributes = PRINTER_ATTRIBUTE_NETWORK;
    ASSERT_TRUE(plat_AddPrinter(&connection));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &admin_, &all));
  }
  // Runs after a failed SetUp as well, hence the null test on the handle. Administrator rights are
  // switched on again for the next test, and the error_code overload keeps a failed removal from
  // throwing.
  void TearDown() override
  {
    if (admin_ != nullptr) ClosePrinter(admin_);
    plat_SetAdministrator(TRUE);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The setup borrows everything: string literals and the fixture's devMode_. It must not outlive
  // the fixture. The dependent files form a list of strings, closed by the literal's own
  // terminator after the last explicit zero.
  PLAT_PRINTER_SETUP LocalPrinter()
  {
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = kPrinter;
    setup.pDriverName = u"mirel sample driver";
    setup.pDriverPath = u"mirelrd.dll";
    setup.pDataFile = u"MIRELSMP.DDD";
    setup.pConfigFile = u"mirelpu.dll";
    setup.pHelpFile = u"mirel.hlp";
    setup.pDependentFiles = u"mireldm.dll\0mirel.cfg\0";
    setup.pComment = u"comment";
    setup.pDevMode = &devMode_.dm;
    return setup;
  }
  // Opens with use access only, the rights of an ordinary print job. The caller closes the handle.
  // A failure is reported but a null handle is still returned, since ASSERT cannot be used in a
  // function that returns a value.
  HANDLE OpenForUse()
  {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(kPrinter, &h, &use));
    return h;
  }

  std::string root_;
  DevModeBlob devMode_{};
  // Opened with all access in SetUp. A test that closes it has to set it to null, or TearDown
  // closes it a second time.
  HANDLE admin_ = nullptr;
};

// Runs the size protocol of a BOOL query and answers the filled buffer (empty on failure).
template <typename Query>
std::vector<BYTE> SizeProtocol(Query query, std::size_t recordBytes)
{
  // Three calls: no buffer, a buffer one byte short, and the exact size. The first two have to
  // fail with the same required size, and only the third may fill the buffer.
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(query(nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // More than the bare record, because the strings it points to are stored in the same buffer.
  EXPECT_GT(needed, recordBytes);
  // The 16 bytes past the required size are a guard; they have to keep 0xCC after the exact-size
  // call.
  std::vector<BYTE> buffer(needed + 16, 0xCC);
  DWORD again = 0;
  EXPECT_FALSE(query(buffer.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  if (!query(buffer.data(), needed, &again)) return {};
  for (std::size_t i = needed; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCC) << "wrote past " << needed;
  // Shrinking a vector does not reallocate, and returning it hands over the same storage. The
  // pointers inside the record therefore stay valid in the caller's copy.
  buffer.resize(needed);
  return buffer;
}

// A string of an answer must lie in the caller's buffer, after the record.
std::u16string InBuffer(const std::vector<BYTE>& buffer, std::size_t recordBytes, LPCWSTR s)
{
  // A null string becomes a readable text, so the comparison at the call site fails with a message
  // instead of a crash.
  if (s == nullptr) return u"(null)";
  const BYTE* p = reinterpret_cast<const BYTE*>(s);
  // For an answer of several records, recordBytes has to cover all of them, because the strings
  // start after the last record.
  EXPECT_GE(p, buffer.data() + recordBytes);
  EXPECT_LT(p, buffer.data() + buffer.size());
  return std::u16string(s);
}

TEST_F(SpoolerTest, PrinterLevelsFollowTheSizeProtocol)
{
  HANDLE h = OpenForUse();
  struct Case {
    DWORD level;
    std::size_t recordBytes;
  };
  // The record size is handed to SizeProtocol and InBuffer, so both know where the record ends and
  // the strings begin.
  const Case cases[] = {{1, sizeof(PRINTER_INFO_1W)}, {2, sizeof(PRINTER_INFO_2W)}, {4, sizeof(PRINTER_INFO_4W)},
                        {5, sizeof(PRINTER_INFO_5W)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    auto b = SizeProtocol(
        [&](BYTE* buf, DWORD cb, DWORD* needed) { return GetPrinterW(h, c.level, buf, cb, needed); }, c.recordBytes);
    ASSERT_FALSE(b.empty());
    if (c.level == 1) {
      PRINTER_INFO_1W info;
      // Copied out with memcpy because the vector holds plain bytes. The pointers in the copy
      // still lead into the vector, which has to stay alive while they are used.
      std::memcpy(&info, b.data(), sizeof info);
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pName), kPrinter);
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pComment), u"comment");
    } else if (c.level == 2) {
      PRINTER_INFO_2W info;
      std::memcpy(&info, b.data(), sizeof info);
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pPrinterName), kPrinter);
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pDriverName), u"mirel sample driver");
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pPortName), u"FILE:");
      EXPECT_EQ(info.pServerName, nullptr);
      EXPECT_EQ(info.Attributes, PRINTER_ATTRIBUTE_LOCAL);
      ASSERT_NE(info.pDevMode, nullptr);
      const BYTE* dm = reinterpret_cast<const BYTE*>(info.pDevMode);
      // The device mode lies in the answer too; its private bytes have to fit before the end of
      // the buffer, or the comparison below would read past it.
      ASSERT_LE(dm + sizeof devMode_, b.data() + b.size());
      EXPECT_EQ(std::memcmp(dm, &devMode_, sizeof devMode_), 0);
    } else if (c.level == 4) {
      PRINTER_INFO_4W info;
      std::memcpy(&info, b.data(), sizeof info);
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pPrinterName), kPrinter);
      EXPECT_EQ(info.Attributes, PRINTER_ATTRIBUTE_LOCAL);
    } else {
      PRINTER_INFO_5W info;
      std::memcpy(&info, b.data(), sizeof info);
      EXPECT_EQ(InBuffer(b, c.recordBytes, info.pPortName), u"FILE:");
    }
  }
  DWORD needed = 0;
  // A level outside the ones served is refused for the level itself, before the missing buffer
  // counts.
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  ClosePrinter(h);
}

TEST_F(SpoolerTest, SetPrinterStoresTheDevMode)
{
  // Differs from the stored mode in the paper number and in one private byte, so both parts have
  // to be written for the final comparison to hold.
  DevModeBlob changed = MakeDevMode(8);
  changed.extra[0] = 0x55;
  // All other members stay null; the device mode is the one thing this call brings.
  PRINTER_INFO_2W info{};
  info.pDevMode = &changed.dm;
  ASSERT_TRUE(SetPrinterW(admin_, 2, reinterpret_cast<BYTE*>(&info), 0));
  auto b = SizeProtocol([&](BYTE* buf, DWORD cb, DWORD* n) { return GetPrinterW(admin_, 2, buf, cb, n); },
                        sizeof(PRINTER_INFO_2W));
  ASSERT_FALSE(b.empty());
  PRINTER_INFO_2W read;
  std::memcpy(&read, b.data(), sizeof read);
  ASSERT_NE(read.pDevMode, nullptr);
  EXPECT_EQ(std::memcmp(read.pDevMode, &changed, sizeof changed), 0);
  // A DEVMODE whose size field is not plausible is refused.
  changed.dm.dmSize = 2;
  // The info record still points at the same blob, so the damaged size field reaches the call
  // without any other change.
  EXPECT_FALSE(SetPrinterW(admin_, 2, reinterpret_cast<BYTE*>(&info), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerTest, PlainUserGetsUseAccessOnly)
{
  // Changed after SetUp, which needed administrator rights to add the printers. TearDown switches
  // them back.
  plat_SetAdministrator(FALSE);
  struct Case {
    const char* name;
    ACCESS_MASK access;
    bool opens;
  };
  // An access of 0 asks for the default, which has to open for a plain user just as use access
  // does.
  const Case cases[] = {
      {"all access", PRINTER_ALL_ACCESS, false},
      {"administer", PRINTER_ACCESS_ADMINISTER, false},
      {"use", PRINTER_ACCESS_USE, true},
      {"default", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.access};
    SetLastError(0);
    EXPECT_EQ(OpenPrinterW(kPrinter, &h, &defaults), c.opens ? TRUE : FALSE);
    if (!c.opens) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      // A refused open must leave no handle behind, as the caller would otherwise have something
      // to close.
      EXPECT_EQ(h, nullptr);
      continue;
    }
    // A use-only handle reads but refuses every change.
    const DWORD v = 1;
    // The printer data functions return their error code directly, whereas SetPrinterW and
    // AddFormW return FALSE and set the last error. The checks below follow that split.
    EXPECT_EQ(SetPrinterDataW(h, u"PRNID", REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeletePrinterDataW(h, u"PRNID"), ERROR_ACCESS_DENIED);
    PRINTER_INFO_2W info{};
    // The record is empty, yet the expected code is the one for missing rights: access is checked
    // before the content.
    EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<BYTE*>(&info), 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(u"User Form"), {1000, 1000}, {0, 0, 1000, 1000}};
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<BYTE*>(&form)));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    DWORD needed = 0;
    // Reading gets as far as the size protocol, which shows that the handle itself is good and
    // only changes are refused.
    EXPECT_FALSE(GetPrinterW(h, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ClosePrinter(h);
  }
}

TEST_F(SpoolerTest, PrinterDataCodes)
{
  const BYTE data[5] = {1, 2, 3, 4, 5};
  // Two values are stored: five bytes under the default key and the first of those bytes under
  // another key. One data array thus serves for comparing both.
  ASSERT_EQ(SetPrinterDataW(admin_, u"PrinterDataSize", REG_BINARY, data, sizeof data), ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataExW(admin_, u"DsDriver", u"printDuplexSupported", REG_BINARY, data, 1), ERROR_SUCCESS);
  struct Case {
    const char* name;
    const char16_t* key;
    const char16_t* value;
    DWORD capacity;
    DWORD expected;
    DWORD needed;
  };
  // Names are found whatever their case, as the exact-size case shows with a lower-case spelling.
  // A buffer that is too small, or absent, gives ERROR_MORE_DATA together with the full size of 5.
  const Case cases[] = {
      {"size query", SPLREG_DEFAULT_KEY, u"PrinterDataSize", 0, ERROR_MORE_DATA, 5},
      {"too small", SPLREG_DEFAULT_KEY, u"PrinterDataSize", 4, ERROR_MORE_DATA, 5},
      {"exact", SPLREG_DEFAULT_KEY, u"printerdatasize", 5, ERROR_SUCCESS, 5},
      {"missing value", SPLREG_DEFAULT_KEY, u"PRNID", 16, ERROR_FILE_NOT_FOUND, 0},
      {"other key", u"DsDriver", u"printDuplexSupported", 1, ERROR_SUCCESS, 1},
      {"missing key", u"NoSuchKey", u"x", 16, ERROR_FILE_NOT_FOUND, 0},
  };
  HANDLE user = OpenForUse();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE out[16] = {};
    DWORD type = 0;
    DWORD needed = 0;
    // A capacity of 0 goes with a null buffer, which is the plain size query.
    EXPECT_EQ(GetPrinterDataExW(user, c.key, c.value, &type, c.capacity != 0 ? out : nullptr, c.capacity, &needed),
              c.expected);
    // The size is left unchecked for a value that does not exist.
    if (c.expected != ERROR_FILE_NOT_FOUND) {
      EXPECT_EQ(needed, c.needed);
    }
    if (c.expected == ERROR_SUCCESS) {
      EXPECT_EQ(type, REG_BINARY);
      EXPECT_EQ(std::memcmp(out, data, c.needed), 0);
    }
  }
  // The ANSI form reads the same value; strings come back in the ANSI code page.
  const WCHAR driverValue[] = u"MIREL";
  // The size of a string value is given in bytes with its terminator: 6 units, 12 bytes.
  ASSERT_EQ(SetPrinterDataW(admin_, u"SPLUserModePrinterDriver", REG_SZ, reinterpret_cast<const BYTE*>(driverValue),
                            sizeof driverValue),
            ERROR_SUCCESS);
  char narrow[8] = {};
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataA(user, "SPLUserModePrinterDriver", nullptr, reinterpret_cast<BYTE*>(narrow), sizeof narrow,
                            &needed),
            ERROR_SUCCESS);
  // Five letters and the terminator, one byte each after the conversion, against 12 bytes as
  // stored.
  EXPECT_EQ(needed, 6u);
  EXPECT_STREQ(narrow, "MIREL");
  EXPECT_EQ(DeletePrinterDataW(admin_, u"PrinterDataSize"), ERROR_SUCCESS);
  // A second deletion reports the absence, which proves that the first one took the value away.
  EXPECT_EQ(DeletePrinterDataW(admin_, u"PrinterDataSize"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataW(user, u"PrinterDataSize", nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  // Every value of a key in one buffer: records first, names and data after them.
  const DWORD color = 1;
  ASSERT_EQ(SetPrinterDataExW(admin_, u"DsDriver", u"printColor", REG_DWORD, reinterpret_cast<const BYTE*>(&color),
                              sizeof color),
            ERROR_SUCCESS);
  DWORD count = 0;
  // The query without a buffer gives the bytes needed for all records together with their names
  // and data.
  EXPECT_EQ(EnumPrinterDataExW(user, u"DsDriver", nullptr, 0, &needed, &count), ERROR_MORE_DATA);
  std::vector<BYTE> all(needed);
  ASSERT_EQ(EnumPrinterDataExW(user, u"DsDriver", all.data(), needed, &needed, &count), ERROR_SUCCESS);
  ASSERT_EQ(count, 2u);
  // The second record is the value set second, though printColor would sort before
  // printDuplexSupported. Its name has to lie behind both records.
  PRINTER_ENUM_VALUESW second;
  std::memcpy(&second, all.data() + sizeof second, sizeof second);
  EXPECT_EQ(InBuffer(all, 2 * sizeof second, second.pValueName), u"printColor");
  EXPECT_EQ(second.Type, REG_DWORD);
  ASSERT_EQ(second.cbData, sizeof color);
  EXPECT_EQ(std::memcmp(second.pData, &color, sizeof color), 0);
  EXPECT_EQ(DeletePrinterDataExW(admin_, u"DsDriver", u"printDuplexSupported"), ERROR_SUCCESS);
  // The address of a local variable is not a handle the spooler gave out, so it has to be
  // recognised as foreign and refused.
  EXPECT_EQ(GetPrinterDataW(reinterpret_cast<HANDLE>(&needed), u"x", nullptr, nullptr, 0, &needed),
            ERROR_INVALID_HANDLE);
  ClosePrinter(user);
}

TEST_F(SpoolerTest, FormsBuiltInAddedAndDuplicate)
{
  // The lambda drops the count, because SizeProtocol knows only a buffer, its size and the size
  // needed.
  auto forms = SizeProtocol(
      [&](BYTE* buf, DWORD cb, DWORD* needed) {
        DWORD count = 0;
        return EnumFormsW(admin_, 1, buf, cb, needed, &count);
      },
      sizeof(FORM_INFO_1W));
  ASSERT_GE(forms.size(), 47 * sizeof(FORM_INFO_1W));
  // Positions follow the paper numbers: 1 Letter, 9 A4, 13 B5 (JIS), 20 Envelope #10.
  struct Case {
    std::size_t position;
    const char16_t* name;
    LONG cx;
    LONG cy;
  };
  // Sizes are in thousandths of a millimetre: Letter is 8.5 by 11 inches, so 8.5 x 25.4 x 1000
  // gives 215900 and 11 inches give 279400.
  const Case builtins[] = {{1, u"Letter", 215900, 279400}, {5, u"Legal", 215900, 355600},
                           {9, u"A4", 210000, 297000},     {13, u"B5 (JIS)", 182000, 257000},
                           {20, u"Envelope #10", 104775, 241300}};
  for (const auto& c : builtins) {
    SCOPED_TRACE(c.position);
    FORM_INFO_1W info;
    // Paper numbers start at 1 and records at 0, so A4, number 9, is the record at index 8.
    std::memcpy(&info, forms.data() + (c.position - 1) * sizeof info, sizeof info);
    EXPECT_EQ(std::u16string(info.pName), c.name);
    EXPECT_EQ(info.Flags, FORM_BUILTIN);
    EXPECT_EQ(info.Size.cx, c.cx);
    EXPECT_EQ(info.Size.cy, c.cy);
    EXPECT_EQ(info.ImageableArea.right, c.cx);
  }
  FORM_INFO_1W added{FORM_PRINTER, const_cast<LPWSTR>(u"User Paper 1"), {100000, 150000}, {1000, 2000, 99000, 148000}};
  ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<BYTE*>(&added)));
  // Looked up in lower case, while the answer has to keep the spelling with which the form was
  // added.
  auto got = SizeProtocol([&](BYTE* b, DWORD cb, DWORD* n) { return GetFormW(admin_, u"user paper 1", 1, b, cb, n); },
                          sizeof(FORM_INFO_1W));
  ASSERT_FALSE(got.empty());
  FORM_INFO_1W read;
  std::memcpy(&read, got.data(), sizeof read);
  EXPECT_EQ(std::u16string(read.pName), u"User Paper 1");
  EXPECT_EQ(read.Flags, FORM_PRINTER);
  EXPECT_EQ(read.ImageableArea.top, 2000);
  struct Refusal {
    const char* name;
    FORM_INFO_1W form;
    DWORD error;
  };
  // A name counts as taken whatever its case, also when a built-in form holds it. A form with one
  // side of length 0 is refused for its size.
  const Refusal refusals[] = {
      {"duplicate", added, ERROR_FILE_EXISTS},
      {"built-in name", {FORM_USER, const_cast<LPWSTR>(u"a4"), {1, 1}, {0, 0, 1, 1}}, ERROR_FILE_EXISTS},
      {"zero size", {FORM_USER, const_cast<LPWSTR>(u"Flat"), {0, 100}, {0, 0, 0, 100}}, ERROR_INVALID_FORM_SIZE},
      {"no name", {FORM_USER, nullptr, {1, 1}, {0, 0, 1, 1}}, ERROR_INVALID_FORM_NAME},
  };
  // Taken by copy because AddFormW wants a pointer to bytes that are not const.
  for (auto r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(AddFormW(admin_, 1, reinterpret_cast<BYTE*>(&r.form)));
    EXPECT_EQ(GetLastError(), r.error);
  }
  added.Size = {120000, 160000};
  // Replaces the existing form under its name; only the size differs from what was added, and it
  // is read back below.
  EXPECT_TRUE(SetFormW(admin_, u"User Paper 1", 1, reinterpret_cast<BYTE*>(&added)));
  DWORD needed = 0;
  std::vector<BYTE> buffer(256);
  ASSERT_TRUE(GetFormW(admin_, u"User Paper 1", 1, buffer.data(), 256, &needed));
  std::memcpy(&read, buffer.data(), sizeof read);
  EXPECT_EQ(read.Size.cx, 120000);
  // A built-in form cannot be deleted and gives a code different from that of an unknown name.
  EXPECT_FALSE(DeleteFormW(admin_, u"Letter"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(DeleteFormW(admin_, u"User Paper 1"));
  // After the deletion both a lookup and a second deletion report the name as unknown.
  EXPECT_FALSE(GetFormW(admin_, u"User Paper 1", 1, buffer.data(), 256, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
  EXPECT_FALSE(DeleteFormW(admin_, u"User Paper 1"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
}

// Reads the bytes of a job's spool file by its id. An unknown job, a missing file and an empty
// file all give an empty vector, so a comparison proves something when it expects at least one
// byte.
std::vector<BYTE> ReadJobFile(DWORD job)
{
  char path[4096];
  if (!plat_GetJobFilePath(job, path, sizeof path)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(SpoolerTest, JobBytesReachTheSpoolFile)
{
  HANDLE h = OpenForUse();
  DWORD written = 0;
  // An array filled from a literal, so sizeof includes the terminating zero. That zero is written
  // to the job and expected in the file as well; the spooler must not treat the data as text.
  BYTE first[] = "\x1B%-12345X@PJL\r\n";
  BYTE second[] = {0, 1, 2, 3};
  // Writing needs a started document. The same call succeeds further down, once StartDocPrinterW
  // has run.
  EXPECT_FALSE(WritePrinter(h, first, sizeof first, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Document 1"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(WritePrinter(h, first, sizeof first, &written));
  EXPECT_EQ(written, sizeof first);
  ASSERT_TRUE(WritePrinter(h, second, sizeof second, &written));
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));
  // The file has to hold both writes back to back, with nothing added for the start or the end of
  // a page.
  std::vector<BYTE> expected(first, first + sizeof first);
  expected.insert(expected.end(), second, second + sizeof second);
  EXPECT_EQ(ReadJobFile(job), expected);
  auto b = SizeProtocol([&](BYTE* buf, DWORD cb, DWORD* n) { return GetJobW(h, job, 1, buf, cb, n); },
                        sizeof(JOB_INFO_1W));
  ASSERT_FALSE(b.empty());
  JOB_INFO_1W info;
  std::memcpy(&info, b.data(), sizeof info);
  EXPECT_EQ(info.JobId, job);
  EXPECT_EQ(InBuffer(b, sizeof info, info.pDocument), u"Document 1");
  EXPECT_EQ(InBuffer(b, sizeof info, info.pPrinterName), kPrinter);
  EXPECT_EQ(info.TotalPages, 1u);
  EXPECT_TRUE(info.Status & JOB_STATUS_PRINTED);
  // A second job has a new id; an aborted one leaves neither record nor file.
  const DWORD next = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  // Ids grow from job to job, a rule that other tests use to predict the name of the next spool
  // file.
  ASSERT_GT(next, job);
  ASSERT_TRUE(WritePrinter(h, second, sizeof second, &written));
  char path[4096];
  // Asked for before the abort, because the job is gone afterwards and its path is still needed to
  // check the file.
  ASSERT_TRUE(plat_GetJobFilePath(next, path, sizeof path));
  ASSERT_TRUE(AbortPrinter(h));
  EXPECT_FALSE(fs::exists(path));
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(h, next, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Aborting also ends the document on the handle, so there is nothing left to end.
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  ClosePrinter(h);
}

TEST_F(SpoolerTest, SpoolFoldersRemovedBetweenJobsAreMadeAgain)
{
  // One job's bytes through a handle opened for use; its spool file's contents.
  auto printOne = [&](const char* text) -> std::vector<BYTE> {
    HANDLE h = OpenForUse();
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Document"), nullptr, nullptr};
    // Each call of the lambda is a full job on its own handle, so nothing held open from an
    // earlier job can hide a missing folder.
    const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
    EXPECT_NE(job, 0u) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(text), static_cast<DWORD>(std::strlen(text)), &written));
    EXPECT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
    return ReadJobFile(job);
  };
  // Leaves out the terminator, to match the strlen used when writing.
  auto bytes = [](const char* text) { return std::vector<BYTE>(text, text + std::strlen(text)); };
  EXPECT_EQ(printOne("first"), bytes("first"));
  const std::string jobs = root_ + "/spool/jobs";
  std::error_code ec;
  fs::remove_all(jobs, ec);
  ASSERT_FALSE(fs::exists(jobs));
  EXPECT_EQ(printOne("again"), bytes("again")) << "the next job makes the job folder again";
  struct stat st {};
  ASSERT_EQ(::stat(jobs.c_str(), &st), 0);
  // The folder made again is open to its owner alone, as spooled documents may be private.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The whole root removed and set again at the same path: the store's folder is made again for it.
  ClosePrinter(admin_);
  // Already closed; null keeps TearDown from closing it again.
  admin_ = nullptr;
  fs::remove_all(root_, ec);
  ASSERT_TRUE(plat_SetRoot(root_.c_str()));
  // The printers went with the removed root, so the local one has to be added again before
  // anything can be opened or printed.
  const PLAT_PRINTER_SETUP setup = LocalPrinter();
  ASSERT_TRUE(plat_AddPrinter(&setup)) << GetLastError();
  ASSERT_EQ(::stat((root_ + "/spool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(printOne("new root"), bytes("new root"));
}

// Runs the size query and then the read. A job that does not exist leaves needed at 0 and gives
// 0xFFFFFFFF. That value has every bit set, so a check for a missing job compares the whole value
// and not a single flag.
DWORD JobStatus(HANDLE h, DWORD job)
{
  DWORD needed = 0;
  GetJobW(h, job, 1, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !GetJobW(h, job, 1, buffer.data(), needed, &needed)) return 0xFFFFFFFFu;
  JOB_INFO_1W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  return info.Status;
}

TEST_F(SpoolerTest, InjectedWriteFaults)
{
  HANDLE h = OpenForUse();
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Faults"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  ASSERT_NE(job, 0u);
  BYTE data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  DWORD written = 0;
  // The second call is short: it reports the 3 bytes it wrote.
  plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_SHORT, 1, 3);
  // The fault lets one write through, so this call is still complete.
  ASSERT_TRUE(WritePrinter(h, data, 10, &written));
  EXPECT_EQ(written, 10u);
  ASSERT_TRUE(WritePrinter(h, data, 10, &written));
  EXPECT_EQ(written, 3u);
  // A short write is no failure: the caller learns the count and the job can still be finished and
  // printed.
  ASSERT_TRUE(EndDocPrinter(h));
  // Ten bytes of the first call and the three that the second one reported, 13 in all.
  EXPECT_EQ(ReadJobFile(job), std::vector<BYTE>({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2'}));
  EXPECT_EQ(JobStatus(h, job), static_cast<DWORD>(JOB_STATUS_PRINTED));
  ClosePrinter(h);
}

// A write that fails (a full disk) loses the job: it is marked failed at once, takes no more bytes and no page
// end, and its end fails naming the spool file and the reason; the job and its file are gone, never printed.
TEST_F(SpoolerTest, AFailedWriteFailsTheJob)
{
  // The cases share one printer handle, so each failed job also has to leave the handle ready for
  // the next document.
  struct Case {
    const char* name;
    DWORD goodWrites;  // before the failing one
    bool pageEnd;      // a page end between the failure and the document's end
    bool storeFull;    // the store cannot be written when the job is marked failed
  };
  const Case cases[] = {
      {"first write", 0, false, false},
      {"a later write", 2, true, false},
      {"a later write on a disk that refuses the store too", 2, true, true},
  };
  HANDLE h = OpenForUse();
  BYTE data[4] = {'d', 'a', 't', 'a'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Full disk"), nullptr, nullptr};
    const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job, 0u);
    char path[4096] = {};
    // Fetched while the job exists; the record is gone by the time the path is compared and the
    // file looked for.
    ASSERT_TRUE(plat_GetJobFilePath(job, path, sizeof path));
    ASSERT_TRUE(StartPagePrinter(h));
    DWORD written = 0;
    // Lets goodWrites calls through and fails the one after them with ERROR_DISK_FULL.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_FAIL, c.goodWrites, ERROR_DISK_FULL);
    for (DWORD i = 0; i < c.goodWrites; ++i) ASSERT_TRUE(WritePrinter(h, data, 4, &written));
    (void)plat_TakeFirstStoreFault(nullptr, 0);
    // The store's next write (the job marked failed) meets the full disk as well.
    if (c.storeFull) plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL);
    EXPECT_FALSE(WritePrinter(h, data, 4, &written));
    // Switched off right after the write so that later store writes work. The last error is read
    // after this call and still has to be that of the write.
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    // The spool file met the full disk first, whatever the store met after it.
    char first[4096] = {};
    // Gives the first fault since the record was cleared before the write. In the storeFull case
    // two faults happened, and the spool file's one has to win.
    EXPECT_EQ(plat_TakeFirstStoreFault(first, sizeof first), ERROR_DISK_FULL);
    EXPECT_STREQ(first, path);
    // With the store unwritable the failed mark may not have been saved, so the status is left
    // unchecked there.
    if (!c.storeFull) {
      EXPECT_EQ(JobStatus(h, job) & JOB_STATUS_ERROR, static_cast<DWORD>(JOB_STATUS_ERROR)) << "marked failed at once";
    }
    // Nothing more goes in, though the fault fired once.
    EXPECT_FALSE(WritePrinter(h, data, 4, &written));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    if (c.pageEnd) {
      EXPECT_FALSE(EndPagePrinter(h));
    }
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    char fault[4096] = {};
    EXPECT_EQ(plat_GetStoreFault(fault, sizeof fault), ERROR_DISK_FULL);
    EXPECT_STREQ(fault, path);
    // Whole-value comparison with the code JobStatus gives for a job that cannot be found.
    EXPECT_EQ(JobStatus(h, job), 0xFFFFFFFFu) << "the job is gone";
    EXPECT_FALSE(fs::exists(path));
    // The failed end has closed the document all the same, so a repeated end finds none. The next
    // round can start a new one on this handle.
    EXPECT_FALSE(EndDocPrinter(h)) << "the document is over";
  }
  ClosePrinter(h);
}

TEST_F(SpoolerTest, EnumerationDriverAndInstallation)
{
  struct Case {
    const char* name;
    DWORD flags;
    std::vector<std::u16string> printers;
  };
  const Case cases[] = {
      {"local", PRINTER_ENUM_LOCAL, {kPrinter}},
      {"connections", PRINTER_ENUM_CONNECTIONS, {kConnection}},
      {"both", PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, {kPrinter, kConnection}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD count = 0;
    // The count is captured by reference and set by each of the three calls; what remains is that
    // of the call that filled the buffer.
    auto b = SizeProtocol(
        [&](BYTE* buf, DWORD cb, DWORD* n) { return EnumPrintersW(c.flags, nullptr, 4, buf, cb, n, &count); },
        sizeof(PRINTER_INFO_4W));
    ASSERT_EQ(count, c.printers.size());
    for (std::size_t i = 0; i < count; ++i) {
      PRINTER_INFO_4W info;
      std::memcpy(&info, b.data() + i * sizeof info, sizeof info);
      // The strings start after all the records, so the bound is the count times the record size.
      EXPECT_EQ(InBuffer(b, count * sizeof info, info.pPrinterName), c.printers[i]);
      // A server name is given for the connection and is null for the local printer.
      EXPECT_EQ(info.pServerName == nullptr, c.printers[i] == kPrinter);
    }
  }
  auto d = SizeProtocol(
      [&](BYTE* buf, DWORD cb, DWORD* n) { return GetPrinterDriverW(admin_, nullptr, 3, buf, cb, n); },
      sizeof(DRIVER_INFO_3W));
  ASSERT_FALSE(d.empty());
  DRIVER_INFO_3W driver;
  std::memcpy(&driver, d.data(), sizeof driver);
  // The setup named bare files; the answer gives them with the full path of the driver folder.
  EXPECT_EQ(InBuffer(d, sizeof driver, driver.pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\MIRELSMP.DDD");
  EXPECT_EQ(InBuffer(d, sizeof driver, driver.pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\mirelpu.dll");
  // This member is a list of strings, and the comparison stops at the first terminator. It
  // therefore checks the first file of the list and not mireldm.dll's successor.
  EXPECT_EQ(InBuffer(d, sizeof driver, driver.pDependentFiles),
            u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\mireldm.dll");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(admin_, const_cast<LPWSTR>(u"Windows 4.0"), 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);

  PLAT_PRINTER_SETUP dup{};
  // Differs from the existing printer in case alone, which is enough to count as the same name.
  dup.pPrinterName = u"MIREL TEST";
  EXPECT_FALSE(plat_AddPrinter(&dup));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  // A comma is not allowed in a printer name.
  dup.pPrinterName = u"bad,name";
  EXPECT_FALSE(plat_AddPrinter(&dup));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Nobody", &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // A handle outlives its printer only as a handle.
  ASSERT_TRUE(plat_DeletePrinter(kPrinter));
  EXPECT_FALSE(GetPrinterW(admin_, 4, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The stale handle cannot be used for queries any more but still has to be closed, and closing
  // it succeeds.
  EXPECT_TRUE(ClosePrinter(admin_));
  admin_ = nullptr;
}

TEST_F(SpoolerTest, AnotherProcessSeesTheChanges)
{
  // The child gets a copy of the parent's memory, so the spooler's files below the root are the
  // one way its changes can come back.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // Opens a handle of its own. Each later step runs only if all before it worked, and the result
    // becomes the exit status.
    bool ok = OpenPrinterW(kPrinter, &h, &all) != FALSE;
    const BYTE id[16] = {0x10, 0x20};
    ok = ok && SetPrinterDataW(h, u"PRNID", REG_BINARY, id, sizeof id) == ERROR_SUCCESS;
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(u"Child Form"), {5000, 6000}, {0, 0, 5000, 6000}};
    ok = ok && AddFormW(h, 1, reinterpret_cast<BYTE*>(&form));
    ClosePrinter(h);
    // Leaves without returning into googletest, which would run TearDown in the child and delete
    // the root under the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // Waits for the child to end before reading, so that its changes are complete.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  BYTE id[16] = {};
  DWORD needed = 0;
  // admin_ was opened before the fork; it has to see what another process wrote since, and not a
  // state remembered at opening.
  EXPECT_EQ(GetPrinterDataW(admin_, u"PRNID", nullptr, id, sizeof id, &needed), ERROR_SUCCESS);
  EXPECT_EQ(id[1], 0x20);
  std::vector<BYTE> buffer(256);
  EXPECT_TRUE(GetFormW(admin_, u"Child Form", 1, buffer.data(), 256, &needed));
}

// Names a printer the fixture does not have. The data file is the one part that varies, and with
// it the test tells the same model from another one.
PLAT_PRINTER_SETUP RacedSetup(LPCWSTR dataFile)
{
  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = u"Raced";
  setup.pDriverName = u"mirel sample driver";
  setup.pDriverPath = u"mirelrd.dll";
  setup.pDataFile = dataFile;
  return setup;
}

// Installers racing on the same printer all succeed, and one printer results; another model under the name is
// still refused.
TEST_F(SpoolerTest, InstallingTheSamePrinterAgainIsNoError)
{
  constexpr int kInstallers = 4;
  pid_t children[kInstallers] = {};
  // All children are started before the first is waited for, so that their installations can
  // overlap.
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const PLAT_PRINTER_SETUP setup = RacedSetup(u"MIRELSMP.DDD");
      // An exit status carries 8 bits, so the low byte of the error code is what the parent can
      // print.
      _exit(plat_AddPrinter(&setup) ? 0 : static_cast<int>(GetLastError() & 0xFF));
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // The same model in another spelling: the data file is compared without regard to case.
  const PLAT_PRINTER_SETUP same = RacedSetup(u"mirelsmp.ddd");
  EXPECT_TRUE(plat_AddPrinter(&same));
  const PLAT_PRINTER_SETUP other = RacedSetup(u"OTHER.DDD");
  EXPECT_FALSE(plat_AddPrinter(&other));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  DWORD needed = 0;
  DWORD count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
  // The fixture's local printer and the raced one. The connection is not listed under
  // PRINTER_ENUM_LOCAL, and four installations left a single entry.
  EXPECT_EQ(count, 2u);
}

// Gives the job id, or 0 with the reason in the last error. Nothing is checked here because some
// tests expect the refusal.
DWORD StartJob(HANDLE h)
{
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, nullptr};
  return StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
}

// A folder of the root replaced by a link to a folder elsewhere is never followed, at any depth: the job or
// the registry write is refused naming the link, and nothing in the folder it points to is made, written or
// deleted (a refused job's clean-up, and the removal of a printed job's file, once deleted through it).
TEST_F(SpoolerTest, FoldersOfTheRootThatAreLinksAreNeverFollowed)
{
  HANDLE h = OpenForUse();
  // A first finished job creates the spool folders and fixes where the ids stand. The registry
  // value below does the same for the registry folder.
  const DWORD first = StartJob(h);
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, u"Software\\Probe", REG_SZ, u"x", 2), ERROR_SUCCESS);
  constexpr DWORD kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;
  struct Case {
    const char* name;
    const char* folder;  // below the root
    bool registry;       // probed with a registry write rather than a job
  };
  const Case cases[] = {
      {"jobs folder", "spool/jobs", false},
      {"spool folder", "spool", false},
      {"registry folder", "registry", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root_ + "/" + c.folder;
    // Beside the root and not inside it, so that following the link would really lead out of the
    // root.
    const std::string outside = root_ + "-outside";
    fs::create_directory(outside);
    // Files under the names a job would make or clean up.
    for (DWORD id = first; id < first + 4; ++id) std::ofstream(outside + "/" + std::to_string(id) + ".spl") << "keep";
    // The real folder is set aside under another name and a link takes its place; both steps are
    // undone at the end of the round.
    fs::rename(folder, folder + ".real");
    fs::create_directory_symlink(outside, folder);
    SetLastError(0);
    if (c.registry) {
      EXPECT_NE(RegSetValueW(HKEY_CURRENT_USER, u"Software\\Probe", REG_SZ, u"y", 2), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(StartJob(h), 0u);
      EXPECT_EQ(GetLastError(), kLinkRefused);
    }
    char fault[4096] = {};
    EXPECT_EQ(plat_GetStoreFault(fault, sizeof fault), kLinkRefused);
    // The fault has to name the replaced folder itself and not the file that was to be made below
    // it.
    EXPECT_EQ(std::string(fault), folder);
    // Tries a deletion through the link. A file with this job's name lies in the folder behind it
    // and has to survive.
    if (!c.registry) (void)plat_DeleteJobFile(first);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(outside)) left.push_back(e.path().filename().string());
    // Four files were put there, for the ids from first to first + 3. One more would mean a file
    // was made through the link, one fewer that one was deleted.
    EXPECT_EQ(left.size(), 4u) << "the folder behind the link keeps exactly its own files";
    // Removes the link and not the folder it leads to; the rename after it needs the name to be
    // free.
    fs::remove(folder);
    fs::rename(folder + ".real", folder);
    fs::remove_all(outside);
  }
  // Back as folders, the root works as before.
  const DWORD next = StartJob(h);
  EXPECT_NE(next, 0u);
  EXPECT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
}

// A writer killed mid-job leaves a job that the next open reclaims: marked failed, its spool file (half a
// document) removed at once, and the record dropped once the finished jobs after it reach the cap. A job still
// being written stays as it is.
TEST_F(SpoolerTest, JobOfAKilledWriterIsReclaimedOnOpen)
{
  // The pipe carries the job id out of the child, which is killed before it could report anything
  // in another way.
  int ids[2];
  ASSERT_EQ(pipe(ids), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = OpenForUse();
    DWORD job = StartJob(h);
    (void)!write(ids[1], &job, sizeof job);
    BYTE data[64] = {1, 2, 3};
    DWORD written = 0;
    // Lets one write of 64 bytes through and kills the process after 10 bytes of the next, so the
    // file ends in the middle of a write.
    plat_SpoolerInjectWriteFault(PLAT_WRITE_FAULT_KILL, 1, 10);
    // Has no way out: the injected kill ends the child.
    for (;;) WritePrinter(h, data, sizeof data, &written);
  }
  // With the parent's write end closed, the read below ends at once if the child dies before
  // sending its id, instead of waiting for good.
  close(ids[1]);
  DWORD dead = 0;
  ASSERT_EQ(read(ids[0], &dead, sizeof dead), static_cast<ssize_t>(sizeof dead));
  close(ids[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure that the child died from the signal and not from a failure of its own.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_NE(dead, 0u);
  char deadFile[4096] = {};
  ASSERT_TRUE(plat_GetJobFilePath(dead, deadFile, sizeof deadFile));
  // One whole write and the 10 bytes of the one that was cut off, 74 in all.
  EXPECT_EQ(fs::file_size(deadFile), 64u + 10u);

  HANDLE writer = OpenForUse();
  // Begun before the next open, so that this open meets a dead writer's job and a running writer's
  // job side by side.
  const DWORD live = StartJob(writer);
  ASSERT_NE(live, 0u);
  HANDLE h = OpenForUse();
  // Exactly the error flag: reclaiming replaces the spooling state and does not add to it.
  EXPECT_EQ(JobStatus(h, dead), JOB_STATUS_ERROR);
  EXPECT_EQ(JobStatus(h, live), JOB_STATUS_SPOOLING);
  EXPECT_FALSE(fs::exists(deadFile)) << "the reclaimed job's file goes with the open that reclaims it";
  char liveFile[4096] = {};
  ASSERT_TRUE(plat_GetJobFilePath(live, liveFile, sizeof liveFile));
  EXPECT_TRUE(fs::exists(liveFile));
  ASSERT_TRUE(EndDocPrinter(writer));

  // The reclaimed job counts against the kept jobs: as many finished jobs as are kept push it out.
  constexpr int kKeptJobs = 64;
  for (int i = 0; i < kKeptJobs; ++i) {
    ASSERT_NE(StartJob(writer), 0u) << i;
    ASSERT_TRUE(EndDocPrinter(writer));
  }
  // The record goes as well, once enough finished jobs have come after it.
  EXPECT_EQ(JobStatus(h, dead), 0xFFFFFFFFu);
  EXPECT_FALSE(fs::exists(deadFile));
  ClosePrinter(writer);
  ClosePrinter(h);
}

// A writer killed after its job was marked printed but before it copied the job out leaves a whole spool file
// that nobody takes: the next open removes it (the record stays, as any finished job's). A printed job of a
// writer still running keeps its file for that writer's copy.
TEST_F(SpoolerTest, APrintedJobWhoseWriterDiedBeforeItsCopyLosesItsFileOnOpen)
{
  int ids[2];
  ASSERT_EQ(pipe(ids), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = OpenForUse();
    DWORD job = StartJob(h);
    BYTE data[64] = {1, 2, 3};
    DWORD written = 0;
    // Both calls have to succeed before the kill, so that the job is marked printed with its file
    // complete.
    const bool printed = WritePrinter(h, data, sizeof data, &written) && EndDocPrinter(h);
    // An id of 0 tells the parent that the job was not printed; it asserts on that after the wait.
    if (!printed) job = 0;
    (void)!write(ids[1], &job, sizeof job);
    raise(SIGKILL);  // before any copy of the job
  }
  close(ids[1]);
  DWORD dead = 0;
  ASSERT_EQ(read(ids[0], &dead, sizeof dead), static_cast<ssize_t>(sizeof dead));
  close(ids[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_NE(dead, 0u);
  char deadFile[4096] = {};
  ASSERT_TRUE(plat_GetJobFilePath(dead, deadFile, sizeof deadFile));
  // Still there after the writer's death: it is an open that removes the file, not the end of the
  // process.
  ASSERT_TRUE(fs::exists(deadFile));

  HANDLE writer = OpenForUse();
  // Printed as well, but its writer is this process and still holds the handle. The two jobs
  // differ in nothing but whether their writer lives.
  const DWORD own = StartJob(writer);
  ASSERT_NE(own, 0u);
  ASSERT_TRUE(EndDocPrinter(writer));
  HANDLE h = OpenForUse();
  // The record outlives the file; the job still counts as printed.
  EXPECT_EQ(JobStatus(h, dead) & JOB_STATUS_PRINTED, static_cast<DWORD>(JOB_STATUS_PRINTED));
  EXPECT_FALSE(fs::exists(deadFile)) << "the dead writer's printed job keeps its whole document";
  char ownFile[4096] = {};
  ASSERT_TRUE(plat_GetJobFilePath(own, ownFile, sizeof ownFile));
  EXPECT_TRUE(fs::exists(ownFile)) << "a running writer's printed job waits for its copy";
  ClosePrinter(writer);
  ClosePrinter(h);
}

// A store's temporary file is always made new: a hard link or a link planted under the temporary name of the
// spooler's store or of either registry hive is never written through (the file it leads to keeps its bytes) and
// the write goes well; a folder there refuses the write, naming the temporary file.
TEST_F(SpoolerTest, PlantedEntryAtAStoresTemporaryNameIsNeverWrittenThrough)
{
  // One write to each registry hive makes both files exist, so the search below finds the user's
  // one.
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, u"Software\\Probe", REG_SZ, u"x", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Probe", REG_SZ, u"x", 2), ERROR_SUCCESS);
  std::string userHive;
  // The user's hive has a name that varies after "user-", so it is looked up by its beginning and
  // its extension.
  for (const auto& e : fs::directory_iterator(root_ + "/registry")) {
    if (e.path().filename().string().rfind("user-", 0) == 0 && e.path().extension() == ".hive") userHive = e.path();
  }
  ASSERT_FALSE(userHive.empty());
  // The write is a plain function pointer, which lambdas without a capture convert to. The
  // registry writers ignore both arguments.
  struct Store {
    const char* name;
    std::string hive;
    DWORD (*write)(HANDLE printer, DWORD value);
  };
  const Store stores[] = {
      {"spooler", root_ + "/spool/spooler.hive",
       [](HANDLE printer, DWORD v) {
         return SetPrinterDataW(printer, u"Probe", REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
       }},
      {"user", userHive,
       [](HANDLE, DWORD) {
         return static_cast<DWORD>(RegSetValueW(HKEY_CURRENT_USER, u"Software\\Probe", REG_SZ, u"y", 2));
       }},
      {"machine", root_ + "/registry/machine.hive",
       [](HANDLE, DWORD) {
         return static_cast<DWORD>(RegSetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Probe", REG_SZ, u"y", 2));
       }},
  };
  struct Plant {
    const char* name;
    void (*plant)(const std::string& victim, const std::string& at);
    DWORD error;
  };
  // A hard link shares its content with the victim, so writing into it would change the victim's
  // bytes. A folder cannot be replaced by a new file, and is the one plant that makes the write
  // fail.
  const Plant plants[] = {
      {"hard link", [](const std::string& v, const std::string& at) { fs::create_hard_link(v, at); }, ERROR_SUCCESS},
      {"link", [](const std::string& v, const std::string& at) { fs::create_symlink(v, at); }, ERROR_SUCCESS},
      {"folder", [](const std::string&, const std::string& at) { fs::create_directory(at); }, ERROR_FILE_EXISTS},
  };
  // Beside the root, in the same temporary folder, so a hard link to it stays within one file
  // system.
  const std::string victim = root_ + "-victim.txt";
  DWORD value = 0;
  for (const Store& store : stores) {
    SCOPED_TRACE(store.name);
    for (const Plant& plant : plants) {
      SCOPED_TRACE(plant.name);
      // Written anew in each round, since the clean-up at the end of the round removes it.
      std::ofstream(victim) << "keep";
      const std::string temporary = store.hive + ".tmp";
      plant.plant(victim, temporary);
      // The value grows with every call, so each write to the spooler's store brings new content.
      EXPECT_EQ(store.write(admin_, ++value), plant.error);
      std::ifstream in(victim);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "keep");
      if (plant.error != ERROR_SUCCESS) {
        char fault[4096] = {};
        EXPECT_EQ(plat_GetStoreFault(fault, sizeof fault), plant.error);
        // The fault names the temporary file and not the hive that was to be replaced.
        EXPECT_EQ(std::string(fault), temporary);
      }
      std::error_code ec;
      // Takes away whatever is left under the temporary name, so the next plant finds it free;
      // nothing being there is no error with this overload.
      fs::remove_all(temporary, ec);
      fs::remove(victim, ec);
    }
  }
}

// Something planted under the name of the next spool file is never written through: a link (its target stays
// as it was), a FIFO (no wait for a reader) and a folder are all refused.
TEST_F(SpoolerTest, PlantedEntryInTheJobFolderIsRefused)
{
  HANDLE h = OpenForUse();
  // Shows where the ids stand, so that the name of the next spool file can be predicted.
  const DWORD first = StartJob(h);
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  char path[4096] = {};
  ASSERT_TRUE(plat_GetJobFilePath(first, path, sizeof path));
  const fs::path folder = fs::path(path).parent_path();
  const std::string target = root_ + "/target.txt";
  std::ofstream(target) << "keep";

  struct Case {
    const char* name;
    void (*plant)(const fs::path& at, const std::string& target);
    DWORD error;
  };
  // The code a link is refused with (a name that cannot be resolved), told apart from another file in the way.
  constexpr DWORD kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;
  const Case cases[] = {
      {"link", [](const fs::path& at, const std::string& t) { fs::create_symlink(t, at); }, kLinkRefused},
      {"fifo", [](const fs::path& at, const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, ERROR_FILE_EXISTS},
      {"folder", [](const fs::path& at, const std::string&) { fs::create_directory(at); }, ERROR_FILE_EXISTS},
  };
  // Ids are used up by refused jobs too. If the first job is 7, the plants go under 8, 9 and 10,
  // and the sound job at the end gets 11.
  DWORD next = first + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Spool files are named by the job id with the extension .spl.
    const fs::path planted = folder / (std::to_string(next) + ".spl");
    c.plant(planted, target);
    SetLastError(0);
    EXPECT_EQ(StartJob(h), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    char fault[4096] = {};
    // The stored fault carries the same code as the refusal and the path of the planted entry.
    EXPECT_EQ(plat_GetStoreFault(fault, sizeof fault), c.error);
    EXPECT_EQ(std::string(fault), planted.string());
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    std::error_code ec;
    fs::remove_all(planted, ec);
    ++next;
  }
  // A stale regular file under the name is taken over and cut to the new job's bytes.
  std::ofstream(folder / (std::to_string(next) + ".spl")) << "stale bytes";
  // Expects the exact id, which also proves that each refusal above took one id and no more.
  EXPECT_EQ(StartJob(h), next);
  BYTE data[2] = {'o', 'k'};
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, data, 2, &written));
  ASSERT_TRUE(EndDocPrinter(h));
  // Two bytes, with nothing left of the longer stale text.
  EXPECT_EQ(ReadJobFile(next), std::vector<BYTE>({'o', 'k'}));
  ClosePrinter(h);
}

// Pages count as they end: a second handle of the process reads each one at once, while the store is not
// rewritten at every page (a long job paid an open, a lock and a whole store written and flushed a page).
TEST_F(SpoolerTest, PagesCountAsTheyEndWithoutAStoreWriteEach)
{
  HANDLE writer = OpenForUse();
  // A handle of its own for reading, so the page count cannot come from the state of the writing
  // handle alone.
  HANDLE reader = OpenForUse();
  const DWORD job = StartJob(writer);
  ASSERT_NE(job, 0u);
  const std::string hive = root_ + "/spool/spooler.hive";
  // Identifies one version of the store file by its inode and its modification time in
  // nanoseconds. A file put in place by a rename changes the inode, one rewritten in place changes
  // the time.
  const auto stamp = [&] {
    struct stat st {};
    EXPECT_EQ(stat(hive.c_str(), &st), 0);
    return std::pair<ino_t, long long>(st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
  };
  // Reads the count through the second handle. The record starts zeroed, so a failed query gives 0
  // and cannot match a page number, which starts at 1.
  const auto pages = [&] {
    DWORD needed = 0;
    GetJobW(reader, job, 1, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    JOB_INFO_1W info{};
    if (needed != 0 && GetJobW(reader, job, 1, buffer.data(), needed, &needed)) std::memcpy(&info, buffer.data(), sizeof info);
    return info.TotalPages;
  };
  constexpr DWORD kPages = 20;
  int storeWrites = 0;
  auto last = stamp();
  BYTE data[3] = {'p', 'g', '\n'};
  for (DWORD page = 1; page <= kPages; ++page) {
    DWORD written = 0;
    ASSERT_TRUE(StartPagePrinter(writer));
    ASSERT_TRUE(WritePrinter(writer, data, sizeof data, &written));
    ASSERT_TRUE(EndPagePrinter(writer));
    const auto now = stamp();
    // Counts the pages after which the store file had changed, at most one for each page.
    storeWrites += now != last ? 1 : 0;
    last = now;
    // Checked after every page, also after those that did not touch the store, so the count has to
    // reach the reader by another way.
    EXPECT_EQ(pages(), page);
  }
  // Well below the 20 pages written, with room for a slow machine on which the job takes several
  // seconds.
  EXPECT_LT(storeWrites, 10) << "the store is written at most once a second while a job spools";
  EXPECT_EQ(JobStatus(reader, job), static_cast<DWORD>(JOB_STATUS_SPOOLING));
  ASSERT_TRUE(EndDocPrinter(writer));
  EXPECT_EQ(pages(), kPages) << "the finished job's record holds every page";
  EXPECT_EQ(JobStatus(reader, job), static_cast<DWORD>(JOB_STATUS_PRINTED));
  ClosePrinter(writer);
  ClosePrinter(reader);
}

// A printed job's spool file is handed over as it lies to an output on its file system: renamed, with the mode
// a new file of the caller's gets (a file it replaces keeps its own). Anything but a missing path or a plain file
// of the caller's with one name is refused, and the spool file stays for the caller's copy.
TEST_F(SpoolerTest, APrintedJobsFileIsHandedOverWithoutACopy)
{
  // Below the root, so the output and the spool file share a file system and a rename can work.
  const std::string out = root_ + "/out";
  ASSERT_TRUE(fs::create_directory(out));
  // umask reports the old mask only by setting a new one, so the old one is put back at once.
  const mode_t mask = umask(022);
  umask(mask);
  // The preparation is a std::function because some cases capture the writeFile helper.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;  // makes what stands at the path
    DWORD error;                                      // 0: handed over
    mode_t mode;                                      // the output's mode when handed over
  };
  // The mode is set after the file is made, since the mask would otherwise take bits away from it.
  const auto writeFile = [](const std::string& path, const char* text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
  };
  // A new output gets 0666 without the mask's bits: a mask of 022 gives 0644. The link and the
  // file of two names keep their content in a second file ending in ".to", checked after the
  // refusal.
  const Case cases[] = {
      {"a new file", [](const std::string&) {}, 0, 0666 & ~mask},
      {"a file of the caller's keeps its mode", [&](const std::string& p) { writeFile(p, "old", 0640); }, 0, 0640},
      {"a link", [&](const std::string& p) { writeFile(p + ".to", "kept", 0644); fs::create_symlink(p + ".to", p); },
       ERROR_NOT_SUPPORTED, 0},
      {"a file of two names", [&](const std::string& p) { writeFile(p + ".to", "kept", 0644); fs::create_hard_link(p + ".to", p); },
       ERROR_NOT_SUPPORTED, 0},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, ERROR_NOT_SUPPORTED, 0},
      {"a missing folder", [](const std::string&) {}, ERROR_PATH_NOT_FOUND, 0},
  };
  HANDLE h = OpenForUse();
  BYTE data[] = {'j', 'o', 'b', ' ', 'b', 'y', 't', 'e', 's'};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DWORD job = StartJob(h);
    ASSERT_NE(job, 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, data, sizeof data, &written));
    // Starts at a value other than the job's 9 bytes, so the later comparison shows that the call
    // really set it.
    unsigned long long bytes = 7;
    std::string path = out + "/job" + std::to_string(++n) + ".prn";
    // This folder is not created, so the path itself cannot be reached, whereas in the other cases
    // just the last name varies.
    if (c.error == ERROR_PATH_NOT_FOUND) path = out + "/none/job.prn";
    c.prepare(path);
    // The path is prepared already, so the refusal comes from the job's state: a job still taking
    // bytes cannot be handed over.
    EXPECT_FALSE(plat_MoveJobFile(job, path.c_str(), &bytes)) << "still spooling";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
    ASSERT_TRUE(EndDocPrinter(h));
    char spool[4096] = {};
    ASSERT_TRUE(plat_GetJobFilePath(job, spool, sizeof spool));
    const BOOL moved = plat_MoveJobFile(job, path.c_str(), &bytes);
    if (c.error != 0) {
      EXPECT_FALSE(moved);
      EXPECT_EQ(GetLastError(), c.error);
      // The move has to refuse without having touched the spool file, because the caller falls
      // back to copying it.
      EXPECT_EQ(ReadJobFile(job), std::vector<BYTE>(data, data + sizeof data)) << "the spool file stays";
      struct stat st {};
      ASSERT_EQ(stat(spool, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << "readable by nobody else";
      // Holds for the link and the file of two names: the file behind the path must not have been
      // written through.
      if (fs::exists(path + ".to")) {
        std::ifstream in(path + ".to");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
      }
      (void)plat_DeleteJobFile(job);
      continue;
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(bytes, sizeof data);
    // Gone from the spool folder, as a rename leaves nothing behind.
    EXPECT_FALSE(fs::exists(spool));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "job bytes");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    // Another output path is used, so the refusal is about the missing spool file and not about an
    // output that exists.
    EXPECT_FALSE(plat_MoveJobFile(job, (path + ".again").c_str(), &bytes)) << "handed over once";
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Deleting a file that is already gone counts as success, so the usual end of a job works
    // after a hand-over as well.
    EXPECT_TRUE(plat_DeleteJobFile(job)) << "its end finds nothing left to remove";
  }
  unsigned long long bytes = 0;
  // An id no job has is refused as a bad argument, a different code from that of a known job whose
  // file is gone.
  EXPECT_FALSE(plat_MoveJobFile(0xFFFFFFu, (out + "/x").c_str(), &bytes));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ClosePrinter(h);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
