// The job endings of fax broadcasts and form registrations through a printer DC on the sample printer: one spool
// job per recipient with its destination line and cover sheet, one job when the recipients are hidden, the
// saved copy of a registered form; and the saved copy's path and folders on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "joboutput/fax_send_list.h"
#include "render/pipeline/esc_state.h"
#include "render/pipeline/job_fax.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rfax_cover.h"
#include "render/pipeline/rset_access.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "tests/render/sample_renderer.h"
#include "tests/ui/sample_driver.h"
#include "tools/jobdump/job_reader.h"
#include "win/gdi_print.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

std::string ReadHostFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string JobBytes(DWORD job)
{
  char path[4096] = {};
  if (!plat_GetJobFilePath(job, path, sizeof path)) return {};
  return ReadHostFile(path);
}

// A send list of recipients with these numbers.
std::vector<BYTE> SendList(const std::vector<std::u16string>& numbers)
{
  std::vector<BYTE> bytes(fjob_SendListBytes(static_cast<DWORD>(numbers.size())));
  FaxListHeader header{};
  std::memcpy(header.tag, kFaxListTag, sizeof header.tag);
  header.count = static_cast<WORD>(numbers.size());
  std::memcpy(header.title, u"Offer", sizeof u"Offer");
  std::memcpy(bytes.data(), &header, sizeof header);
  for (size_t i = 0; i < numbers.size(); ++i) {
    FaxRecipient r{};
    std::memcpy(r.number, numbers[i].c_str(), (numbers[i].size() + 1) * sizeof(WCHAR));
    const std::u16string name = u"Recipient " + std::u16string(1, static_cast<WCHAR>(u'A' + i));
    std::memcpy(r.name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    std::memcpy(bytes.data() + FAX_HEADER_BYTES + i * FAX_RECIPIENT_BYTES, &r, sizeof r);
  }
  return bytes;
}

// One spool job as its reader sees it: the PJL lines, the frame operators and the device-font texts.
struct JobView {
  int status = -1;
  std::string error;
  std::vector<std::string> lines;
  std::string frame;
  std::vector<std::string> texts;
  size_t forms = 0;
};

JobView View(const std::string& bytes)
{
  JobView v;
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  v.status = jobdump_ReadStream(
      data,
      [&v, &bytes](const JobItem& item) {
        if (item.kind == JobItem::kText) {
          v.lines.push_back(item.text);
        } else if (item.code == "Ec" || item.code == "FB" || item.code == "ED" || item.code == "EA" ||
                   item.code == "EB" || item.code == "EE" || item.code == "EF") {
          v.frame += (v.frame.empty() ? "" : " ") + item.code;
        } else if (item.code == "Dd") {
          std::string text;
          for (double code : item.operands.at("codes").values) text += static_cast<char>(code);
          v.texts.push_back(text);
        } else if (item.code == "EP") {
          const JobOperand& text = item.operands.at("text");
          if (bytes.compare(text.offset, text.size, "\"Mirel fax cover form\"") == 0) ++v.forms;  // the sample's form
        }
      },
      &v.error);
  return v;
}

size_t CountLines(const JobView& v, const std::string& start)
{
  size_t n = 0;
  for (const std::string& line : v.lines) n += line.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

bool HasText(const JobView& v, const std::string& text)
{
  for (const std::string& t : v.texts) {
    if (t == text) return true;
  }
  return false;
}

// The sample printer with its cover form beside the driver, printed on through a printer DC whose settings are
// changed the way the user interface changes them (escapes 0x5002 and 0x5005).
class FaxPrinter : public ::testing::Test {
 protected:
  void SetUp() override
  {
    rendertest::InstallRenderer(sample_);
    if (HasFatalFailure()) return;
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIREL_TEST_DRIVER_DIR) + "/MIRELCVR.FRM", sample_.Host() + "/MIRELCVR.FRM",
                               ec);
    ASSERT_FALSE(ec);
    plat_ResetMessageBoxes();
    // The settings are changed through the data-access library, bound the way the graphics module binds it.
    binding_.Bind();
  }

  struct Setting {
    WORD id;
    LONG value;
  };

  // Prints two pages; the spool job ids of the document and of every job after it.
  std::vector<DWORD> Print(const std::vector<Setting>& settings, const std::vector<BYTE>& sendList,
                           const std::u16string& folder = u"", const std::u16string& formName = u"")
  {
    std::vector<DWORD> jobs;
    HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return jobs;
    std::vector<BYTE> record(kSettingsRecordSize);
    std::vector<BYTE> scratch(kPrinterDataSize);  // none of these settings lives in the device's record
    EXPECT_GT(ExtEscape(dc, DRVESC_GET_SETTINGS, 0, nullptr, static_cast<int>(record.size()),
                        reinterpret_cast<char*>(record.data())),
              0);
    for (const Setting& s : settings) {
      WORD type = 0;
      LONG size = 0;
      BYTE slot[kDdmValueSlotBytes] = {};
      EXPECT_EQ(ddm_GetSettingById(s.id, record.data(), scratch.data(), &type, &size, slot), DDM_OK) << s.id;
      EXPECT_TRUE(ddm_SetSettingTyped(s.id, record.data(), scratch.data(), -1, type, &s.value)) << s.id;
    }
    if (!folder.empty()) {
      EXPECT_EQ(ddm_SetSettingArgs(record.data(), scratch.data(), 1829, DDM_WSTR,
                                   static_cast<LONG>((folder.size() + 1) * sizeof(WCHAR)), folder.c_str()),
                0);
      EXPECT_EQ(ddm_SetSettingArgs(record.data(), scratch.data(), 338, DDM_WSTR,
                                   static_cast<LONG>((formName.size() + 1) * sizeof(WCHAR)), formName.c_str()),
                0);
    }
    EXPECT_GT(ExtEscape(dc, DRVESC_SET_SETTINGS, static_cast<int>(record.size()),
                        reinterpret_cast<const char*>(record.data()), 0, nullptr),
              0);
    DOCINFOW doc{sizeof(DOCINFOW), u"fax test", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    EXPECT_GT(job, 0);
    // The start of the document takes the extension block from the printer's stored blocks: the job's own
    // settings are handed over again after it, as the job data is.
    EXPECT_GT(ExtEscape(dc, DRVESC_SET_SETTINGS, static_cast<int>(record.size()),
                        reinterpret_cast<const char*>(record.data()), 0, nullptr),
              0);
    if (!sendList.empty()) {
      EXPECT_EQ(ExtEscape(dc, DRVESC_SET_FAX_LIST, static_cast<int>(sendList.size()),
                          reinterpret_cast<const char*>(sendList.data()), 0, nullptr),
                1);
    }
    for (int page = 0; page < 2; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      (void)Rectangle(dc, 10, 10, 200, 200);
      EXPECT_GT(EndPage(dc), 0);
    }
    ended_ = EndDoc(dc) > 0;
    EXPECT_TRUE(DeleteDC(dc));
    for (DWORD id = static_cast<DWORD>(job); !JobBytes(id).empty(); ++id) jobs.push_back(id);
    return jobs;
  }

  uitest::SampleDriver sample_;
  rendertest::DataAccessBinding binding_;
  bool ended_ = false;  // EndDoc of the last document succeeded
};

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// A fax to three recipients with a cover sheet each: three spool jobs, each with the destination line of its
// own recipient, a cover sheet (the form file and the recipient's name) ahead of the two pages.
TEST_F(FaxPrinter, BroadcastGivesEveryRecipientAJobWithItsCoverSheet)
{
  const std::vector<std::u16string> numbers = {u"0301111", u"0302222", u"0303333"};
  const std::vector<DWORD> jobs = Print({{334, 5}, {376, 1}, {380, 3}}, SendList(numbers));
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_TRUE(ended_);
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    const JobView v = View(JobBytes(jobs[i]));
    EXPECT_EQ(v.status, 0) << v.error;
    EXPECT_EQ(v.frame, "EA Ec FB ED Ec FB ED Ec FB ED EB");
    EXPECT_EQ(CountLines(v, "@FANU="), 1u);
    EXPECT_EQ(CountLines(v, "@FANU=" + std::string(numbers[i].begin(), numbers[i].end())), 1u);
    EXPECT_EQ(v.forms, 1u);
    EXPECT_TRUE(HasText(v, "Recipient " + std::string(1, static_cast<char>('A' + i))));
  }
}

// With the recipients hidden (setting 379) the fax is one job naming all three, with one cover sheet.
TEST_F(FaxPrinter, HiddenRecipientsGiveOneJob)
{
  const std::vector<DWORD> jobs = Print({{334, 5}, {376, 1}, {380, 3}, {379, 1}}, SendList({u"11", u"22", u"33"}));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(ended_);
  const JobView v = View(JobBytes(jobs[0]));
  EXPECT_EQ(v.status, 0) << v.error;
  EXPECT_EQ(v.frame, "EA Ec FB ED Ec FB ED Ec FB ED EB");
  EXPECT_EQ(CountLines(v, "@FANU="), 3u);
  EXPECT_EQ(v.forms, 1u);
}

// A form registration replays its first page as the form and writes the job into the saved copy as well; a
// folder the rules refuse gets no copy and fails the job.
TEST_F(FaxPrinter, FormRegistrationWritesItsSavedCopy)
{
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::u16string folder = std::u16string(temp) + u"forms\\saved";
  const std::vector<DWORD> jobs = Print({{336, 1}}, {}, folder, u"INVOICE");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(ended_);
  const std::string bytes = JobBytes(jobs[0]);
  const JobView v = View(bytes);
  EXPECT_EQ(v.status, 0) << v.error;
  EXPECT_EQ(v.frame, "EA EE Ec EF EB");
  char host[4096] = {};
  const std::u16string copy = folder + u"\\INVOICE.prn";
  ASSERT_TRUE(plat_MapPath(copy.c_str(), host, sizeof host));
  EXPECT_EQ(ReadHostFile(host), bytes);

  // A folder out of a share or above its drive makes no folder and no copy: the registration fails.
  const std::vector<std::u16string> refusedFolders = {u"\\\\server\\share\\forms",
                                                     std::u16string(temp) + u"..\\..\\forms"};
  for (const std::u16string& refused : refusedFolders) {
    SCOPED_TRACE(std::string(refused.begin(), refused.end()));
    (void)Print({{336, 1}}, {}, refused, u"INVOICE");
    EXPECT_FALSE(ended_);
  }
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// A reset of the device context on a fax model carries the fax settings and the two job files over.
TEST_F(FaxPrinter, ResetCarriesTheFaxSettings)
{
  HDC dc = CreateDCW(nullptr, uitest::kPrinter, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  std::vector<BYTE> before(kSettingsRecordSize);
  ASSERT_GT(ExtEscape(dc, DRVESC_GET_SETTINGS, 0, nullptr, static_cast<int>(before.size()),
                      reinterpret_cast<char*>(before.data())),
            0);
  EXPECT_TRUE(DeleteDC(dc));
  std::vector<BYTE> after = before;
  std::vector<BYTE> scratch(kPrinterDataSize);
  const std::u16string file = u"C:\\Windows\\Temp\\QVF1.tmp";
  for (const Setting& s : std::vector<Setting>{{376, 1}, {377, 1}, {379, 1}, {380, 4}, {381, 1}}) {
    ASSERT_EQ(ddm_SetSettingArgs(before.data(), scratch.data(), s.id, DDM_USHORT, 2, s.value), 0) << s.id;
  }
  ASSERT_EQ(ddm_SetSettingArgs(before.data(), scratch.data(), 375, DDM_WSTR,
                               static_cast<LONG>((file.size() + 1) * sizeof(WCHAR)), file.c_str()),
            0);
  EXPECT_EQ(rfax_CopyFaxSettings(after.data(), before.data()), 0);
  for (WORD id : {376, 377, 379, 380, 381}) {
    EXPECT_EQ(ddm_GetSettingValue(after.data(), scratch.data(), id, DDM_USHORT),
              ddm_GetSettingValue(before.data(), scratch.data(), id, DDM_USHORT))
        << id;
  }
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(ddm_GetSettingValue(after.data(), scratch.data(), 375,
                                                                               DDM_WSTR))),
            file);
  EXPECT_EQ(rfax_CopyFaxSettings(after.data(), nullptr), -1);
}

// The captured job is never handed over: the outside service is absent.
TEST(CaptureHandOver, AlwaysAnswersFailure)
{
  auto pdev = std::make_unique<RenderPdev>();
  EXPECT_EQ(job_HandOverCaptureFile(pdev.get()), -1);
  WCHAR name[] = u"C:\\Windows\\Temp\\QVP1.tmp";
  pdev->capture.name = name;
  const DWORD words[2] = {1, 1};
  std::memcpy(pdev->snapshot.appValue, words, sizeof words);
  EXPECT_EQ(job_HandOverCaptureFile(pdev.get()), -1);
  pdev->capture.name = nullptr;
}

// The saved copy's path is built only from a local folder named from its drive and plain names.
TEST(SavedCopyPath, OnlyLocalFoldersAndPlainNames)
{
  struct Case {
    const char* name;
    std::u16string folder;
    std::u16string form;
    std::u16string path;  // empty: refused
  };
  const std::u16string longFolder = u"C:\\" + std::u16string(250, u'f');
  const Case cases[] = {
      {"local folder", u"C:\\Forms", u"INV01", u"C:\\Forms\\INV01.prn"},
      {"folder with its separator", u"d:\\Forms\\", u"INV01", u"d:\\Forms\\INV01.prn"},
      {"drive root", u"C:\\", u"A", u"C:\\A.prn"},
      {"share", u"\\\\server\\share\\forms", u"INV01", u""},
      {"device path", u"\\\\?\\C:\\forms", u"INV01", u""},
      {"device namespace", u"\\\\.\\pipe", u"INV01", u""},
      {"relative folder", u"Forms", u"INV01", u""},
      {"drive-relative folder", u"C:Forms", u"INV01", u""},
      {"parent component", u"C:\\Forms\\..\\Windows", u"INV01", u""},
      {"parent at the end", u"C:\\Forms\\..", u"INV01", u""},
      {"name with a folder", u"C:\\Forms", u"..\\x", u""},
      {"name that is the parent", u"C:\\Forms", u"..", u""},
      {"name with a stream", u"C:\\Forms", u"a:b", u""},
      {"name too long", u"C:\\Forms", u"ABCDEFGHIJ", u""},
      {"empty name", u"C:\\Forms", u"", u""},
      {"path of 261 characters", longFolder, u"ABCDEF", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR path[JOB_SAVED_COPY_PATH_CHARS] = {};
    const int built = job_BuildSavedCopyPath(c.folder.c_str(), c.form.c_str(), u"prn", path);
    EXPECT_EQ(built, c.path.empty() ? 0 : 1);
    if (built != 0) {
      EXPECT_EQ(std::u16string(path), c.path);
    }
  }
}

// Folders along the path are made; an existing one shows no box; a link on the way is not followed: the box
// asks, OK goes on without the copy and Cancel stops.
TEST(SavedCopyFolders, FoldersAreMadeWithoutFollowingLinks)
{
  const uitest::SampleDriver sample;  // the layer's root
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);
  plat_ResetMessageBoxes();
  const std::u16string nested = temp + u"made\\one\\two";
  EXPECT_EQ(job_CreateFolderPath(nullptr, nested.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(host + "/made/one/two"));
  EXPECT_EQ(job_CreateFolderPath(nullptr, nested.c_str()), 0);
  EXPECT_EQ(job_CreateFolderPath(nullptr, u""), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);

  const std::string elsewhere = host + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::error_code ec;
  std::filesystem::create_directory_symlink(elsewhere, host + "/linked", ec);
  ASSERT_FALSE(ec);
  const std::u16string through = temp + u"linked\\inner";
  const int answers[] = {IDOK, IDCANCEL};
  plat_SetMessageBoxScript(answers, 2);
  EXPECT_EQ(job_CreateFolderPath(nullptr, through.c_str()), JOB_FOLDER_GO_ON);
  EXPECT_EQ(job_CreateFolderPath(nullptr, through.c_str()), JOB_FOLDER_CANCEL);
  EXPECT_EQ(plat_GetMessageBoxCount(), 2u);
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/inner"));
  plat_ResetMessageBoxes();
}
