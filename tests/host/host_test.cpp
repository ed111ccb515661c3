// The host as a user runs it: the usage, a mistyped or broken model, a damaged store, hosts starting together
// on a fresh root, and hosts killed at random moments.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <chrono>
#include <map>
#include <random>

#include "host_fixture.h"
#include "tools/jobdump/job_reader.h"
#include "tools/jobdump/view_lossless_decoder.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

using hostfx::kPrinter;
using hostfx::Outcome;
using hostfx::ReadText;

// Job ids looked at when checking for stuck jobs: more than every run below can make.
constexpr DWORD kJobIdsChecked = 200;

class HostTest : public hostfx::HostFixture {
 protected:
  // The data file of the installed printer ("" when missing).
  [[nodiscard]] std::u16string InstalledModel() const { return InstalledDriverFile(&DRIVER_INFO_2W::pDataFile); }
};

TEST_F(HostTest, HelpPrintsTheUsageAndSucceeds)
{
  const Outcome help = Run("help", {"--help"});
  EXPECT_EQ(help.Exit(), 0);
  EXPECT_NE(help.out.find("usage: mirelhost"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--locale ja|en"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--model FILE"), std::string::npos);
  EXPECT_TRUE(help.err.empty()) << help.err;
  const Outcome wrong = Run("wrong", {"--colour"});
  EXPECT_EQ(wrong.Exit(), 2);
  EXPECT_NE(wrong.err.find("usage: mirelhost"), std::string::npos);
}

// A mistyped, misplaced or broken model is refused before the working printer is touched.
TEST_F(HostTest, BadModelLeavesThePrinterAsItWas)
{
  const Outcome first = Run("first", Args("first"));
  ASSERT_EQ(first.Exit(), 0) << first.err;
  ASSERT_EQ(InstalledModel(), u"MIRELSMP.DDD");

  // A driver folder whose only model file is not a model database.
  const std::string brokenDriver = dir_ + "/broken-driver";
  fs::create_directories(brokenDriver);
  std::ofstream(brokenDriver + "/BROKEN.DDD") << std::string(4096, 'x');

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"mistyped", Args("mistyped", {"--model", "MIRELSNP.DDD"}), "is not in the driver folder"},
      {"a path", Args("path", {"--model", "../3/MIRELSMP.DDD"}), "is not usable"},
      {"not a model database",
       {"--root", root_, "--driver", brokenDriver, "--out", dir_ + "/broken.prn", "--model", "BROKEN.DDD"},
       "cannot be opened as a model database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run(c.name, c.args);
    EXPECT_EQ(o.Exit(), 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("was left as it was"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("error 0)"), std::string::npos) << o.err;
    EXPECT_EQ(InstalledModel(), u"MIRELSMP.DDD");
  }
  const Outcome again = Run("again", Args("again"));
  EXPECT_EQ(again.Exit(), 0) << again.err;
}

// A damaged store is named, left as it is, and the way to a fresh root is given.
TEST_F(HostTest, DamagedStoreIsNamedAndLeftAsItIs)
{
  ASSERT_EQ(Run("first", Args("first")).Exit(), 0);
  const std::string hive = root_ + "/spool/spooler.hive";
  std::string bytes = ReadText(hive);
  ASSERT_FALSE(bytes.empty());
  bytes[bytes.size() / 2] ^= 0x20;
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << bytes;

  const Outcome o = Run("damaged", Args("damaged"));
  EXPECT_EQ(o.Exit(), 1);
  EXPECT_NE(o.err.find(hive), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("left as it is"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("--root"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("cannot install"), std::string::npos) << o.err;
  EXPECT_EQ(ReadText(hive), bytes);
}

// A root that holds an earlier run but cannot be written serves what only reads (the printer is found
// installed); the job, which must write, fails naming the store and what to do.
TEST_F(HostTest, ReadOnlyRootServesReadsAndNamesTheStoreItCannotWrite)
{
  ASSERT_EQ(Run("first", Args("first")).Exit(), 0);
  constexpr int kNoNamespace = 77;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A private mount namespace in which the root is bound read-only; without the right to make one, skip.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(root_.c_str(), root_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      _exit(kNoNamespace);
    }
    const Outcome o = Run("readonly", Args("readonly"));
    _exit(o.Exit() < 0 ? 100 : o.Exit());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ReadText(dir_ + "/readonly.err");
  EXPECT_NE(err.find("is installed with model"), std::string::npos) << err;
  EXPECT_NE(err.find(root_ + "/spool/spooler.hive cannot be written"), std::string::npos) << err;
  EXPECT_NE(err.find("--root"), std::string::npos) << err;
}

// The lines of a listing, without their line feeds.
std::vector<std::string> ListingLines(const std::string& listing)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < listing.size()) {
    const size_t end = listing.find('\n', start);
    lines.push_back(listing.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? listing.size() : end + 1;
  }
  return lines;
}

// The operator word of a listing line (the word after its offset), or empty.
std::string ListedOperator(const std::string& line)
{
  const size_t code = line.find(' ');
  if (code == std::string::npos) return {};
  return line.substr(code + 1, line.find(' ', code + 1) - code - 1);
}

// The sample document printed through the driver: the job file holds its three framed pages between the
// prologue and the trailer, and the listing on stdout is the job reader's.
TEST_F(HostTest, DocumentIsPrintedThroughTheDriverAndListed)
{
  ASSERT_FALSE(source_.empty());
  const Outcome o = Run("document", Args("document", {"--script", SampleScript()}));
  ASSERT_EQ(o.Exit(), 0) << o.err;
  EXPECT_FALSE(ReadText(dir_ + "/document.prn").empty());
  std::vector<std::string> frame;
  std::vector<std::string> pageColours;
  for (const std::string& line : ListingLines(o.out)) {
    const std::string word = ListedOperator(line);
    if (word.empty()) continue;
    if (word == "UEL" || word == "EA" || word == "FA" || word == "Ec" || word == "FB" || word == "ED" ||
        word == "EB") {
      frame.push_back(word);
    }
    if (word == "Ec") pageColours.push_back(line.substr(line.find("colour="), 8));
  }
  const std::vector<std::string> expected = {"UEL", "EA", "FA", "Ec", "FB", "ED", "Ec", "FB", "ED",
                                             "Ec",  "FB", "ED", "EB", "UEL"};
  EXPECT_EQ(frame, expected) << o.out;
  // The sample decides colour page by page: the black text of page 1 is found grey and goes out as a
  // monochrome page, the coloured rectangles and the photo as colour pages.
  EXPECT_EQ(pageColours, (std::vector<std::string>{"colour=1", "colour=2", "colour=2"}));
  EXPECT_NE(o.out.find("PJL \"%QVMLQ-"), std::string::npos) << o.out;
}

// With --no-listing the job goes to its file as it is and nothing is listed.
TEST_F(HostTest, NoListingWritesTheJobFileAlone)
{
  ASSERT_FALSE(source_.empty());
  const Outcome o = Run("quiet", Args("quiet", {"--script", SampleScript(), "--no-listing"}));
  ASSERT_EQ(o.Exit(), 0) << o.err;
  EXPECT_EQ(o.out, "");
  const std::string job = ReadText(dir_ + "/quiet.prn");
  EXPECT_EQ(job.compare(0, 9, "\x1b%-12345X"), 0) << "the job starts with its UEL";
  EXPECT_GT(job.rfind("\x1b%-12345X"), 0u) << "and ends with another";
  EXPECT_NE(o.err.find("written to"), std::string::npos) << o.err;
}

// The sides of a listing: "Ec", "FB", "ED" and, for each "StartPage" comment, the page it began ("p2" for the
// document's second page: pages are told apart by the time their drawing started).
std::string ListedSides(const std::string& listing)
{
  std::vector<std::string> words;
  std::vector<long> times;
  for (const std::string& line : ListingLines(listing)) {
    const std::string word = ListedOperator(line);
    if (word.empty()) continue;
    if (word == "Ec" || word == "FB" || word == "ED") words.push_back(word);
    const size_t mark = line.find("ms]StartPage");
    if (word == "EP" && mark != std::string::npos) {
      const size_t open = line.rfind('[', mark);
      times.push_back(std::strtol(line.c_str() + open + 1, nullptr, 10));
      words.push_back("@" + std::to_string(times.back()));
    }
  }
  std::vector<long> order = times;
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  std::string out;
  for (std::string w : words) {
    if (w[0] == '@') {
      const long t = std::strtol(w.c_str() + 1, nullptr, 10);
      w = "p" + std::to_string(std::lower_bound(order.begin(), order.end(), t) - order.begin() + 1);
    }
    out += (out.empty() ? "" : " ") + w;
  }
  return out;
}

// The sample document of three pages printed with the layouts of --set: two pages a side, a booklet (outermost
// sheet first: page 1 alone on the first side, pages 3 and 2 on the second), a 2 x 2 poster (four tiles a page),
// two-sided in reverse order (the odd last sheet's empty back first), sixteen pages a side and a booklet with two
// pages a half.
TEST_F(HostTest, SampleDocumentPrintsInEachLayout)
{
  ASSERT_FALSE(source_.empty());
  const std::string script = SampleScript();
  struct Case {
    const char* tag;
    std::vector<std::string> settings;
    std::string sides;
  };
  const std::string tiles1 = "Ec p1 FB ED Ec p1 FB ED Ec p1 FB ED Ec p1 FB ED";
  const std::string tiles2 = "Ec p2 FB ED Ec p2 FB ED Ec p2 FB ED Ec p2 FB ED";
  const std::string tiles3 = "Ec p3 FB ED Ec p3 FB ED Ec p3 FB ED Ec p3 FB ED";
  const Case cases[] = {
      {"two-up", {"--set", "295=2"}, "Ec p1 p2 FB ED Ec p3 FB ED"},
      {"booklet", {"--set", "321=2"}, "Ec p1 FB ED Ec p3 p2 FB ED"},
      {"poster", {"--set", "321=1", "--set", "296=514"}, tiles1 + " " + tiles2 + " " + tiles3},
      {"reverse", {"--set", "16=2", "--set", "1312=1"}, "Ec FB ED Ec p3 FB ED Ec p2 FB ED Ec p1 FB ED"},
      {"sixteen-up", {"--set", "295=16"}, "Ec p1 p2 p3 FB ED"},
      // Two pages a half: the halves (pages 1 and 2, page 3) are imposed as a booklet of two pages.
      {"booklet two-up", {"--set", "321=2", "--set", "295=2"}, "Ec p1 p2 FB ED Ec p3 FB ED"},
  };
  // The layouts are one list of runs played by one host; a malformed setting fails its own run alone, and a run
  // that names no document prints the sample document.
  std::string list = "# each layout of the sample document\n";
  for (const Case& c : cases) {
    list += "--script \"" + script + "\" --out \"" + dir_ + "/" + c.tag + ".prn\" --stdout \"" + dir_ + "/" + c.tag +
            ".txt\"";
    for (const std::string& word : c.settings) list += " " + word;
    list += "\n";
  }
  list += "--script " + script + " --set 295 --out " + dir_ + "/malformed.prn\n\n";
  list += "--out " + dir_ + "/bare.prn --stdout " + dir_ + "/bare.txt\n";
  const std::string listFile = dir_ + "/layouts.runs";
  std::ofstream(listFile) << list;
  const Outcome o = Run("layouts", {"--root", root_, "--driver", driver_, "--runs", listFile});
  EXPECT_EQ(o.Exit(), 1) << o.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(ListedSides(ReadText(dir_ + "/" + c.tag + ".txt")), c.sides);
  }
  const size_t runs = std::count(list.begin(), list.end(), '\n') - 2;
  for (size_t n = 1; n <= runs; ++n) {
    const bool malformed = n == runs - 1;
    EXPECT_NE(o.err.find("run " + std::to_string(n) + (malformed ? " failed" : " succeeded")), std::string::npos)
        << n << o.err;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/malformed.prn"));
  EXPECT_NE(o.err.find("printing the sample document " + script), std::string::npos) << o.err;
  EXPECT_EQ(ListedSides(ReadText(dir_ + "/bare.txt")), "Ec p1 FB ED Ec p2 FB ED Ec p3 FB ED");
}

TEST_F(HostTest, HostsStartingTogetherOnAFreshRootAllPrint)
{
  constexpr int kHosts = 3;
  pid_t pids[kHosts];
  for (int i = 0; i < kHosts; ++i) pids[i] = Start("host" + std::to_string(i), Args("host" + std::to_string(i)));
  for (int i = 0; i < kHosts; ++i) {
    SCOPED_TRACE(i);
    const Outcome o = Wait("host" + std::to_string(i), pids[i]);
    EXPECT_EQ(o.Exit(), 0) << o.err;
    EXPECT_FALSE(ReadText(dir_ + "/host" + std::to_string(i) + ".prn").empty());
  }
}

// Hosts killed at random moments (fixed seed, bounded count): every store stays readable, the next open
// reclaims every job left spooling, and a host runs through afterwards.
TEST_F(HostTest, KilledAtRandomMomentsLeavesEveryStoreReadable)
{
  constexpr int kKills = 24;
  // One whole run gives the span the kills are spread over.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("measure", Args("measure")).Exit(), 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
  std::mt19937 random(20261214);
  std::uniform_int_distribution<long> moment(0, static_cast<long>(span.count()));
  for (int i = 0; i < kKills; ++i) {
    const std::string tag = "kill" + std::to_string(i);
    const pid_t pid = Start(tag, Args(tag));
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(moment(random)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }

  ASSERT_TRUE(plat_SetRoot(root_.c_str()));
  char file[4096] = {};
  DWORD needed = 0;
  DWORD count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  EXPECT_EQ(plat_GetStoreFault(file, sizeof file), 0u) << file;
  for (HKEY top : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    DWORD subkeys = 0;
    EXPECT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(plat_GetStoreFault(file, sizeof file), 0u) << file;
  }
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
  for (DWORD job = 1; job <= kJobIdsChecked; ++job) {
    DWORD bytes = 0;
    if (GetJobW(h, job, 1, nullptr, 0, &bytes) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;
    std::vector<BYTE> buffer(bytes);
    ASSERT_TRUE(GetJobW(h, job, 1, buffer.data(), bytes, &bytes));
    JOB_INFO_1W info;
    std::memcpy(&info, buffer.data(), sizeof info);
    EXPECT_EQ(info.Status & JOB_STATUS_SPOOLING, 0u) << "job " << job;
  }
  ClosePrinter(h);
  const Outcome after = Run("after", Args("after"));
  EXPECT_EQ(after.Exit(), 0) << after.err;
  EXPECT_EQ(InstalledModel(), u"MIRELSMP.DDD");
}

// Page 1 of the sample document with the printer's defaults: its own face is replaced by the printer's resident
// face of its family (TrueType fonts substituted, dmTTOption 3 with setting 292 at 0, as the sheets' OK writes
// them), so its lines go as runs of character codes, as they do in a resident face named by the document (the
// device face the engine finds by name). With TrueType fonts printed as graphics (dmTTOption 1, which takes
// setting 292 to 1) the document's face goes as downloaded glyphs.
TEST_F(HostTest, FirstPagePrintsAsGlyphsOrAsDeviceFontRuns)
{
  const std::string path = SampleFirstPage();
  ASSERT_FALSE(path.empty());
  const std::string page = ReadText(path);
  struct Case {
    const char* name;
    std::string face;
    std::vector<std::string> settings;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    size_t runs;  // one a line as device text
  };
  const Case cases[] = {
      {"the document's face, replaced", "\"Sans\"", {}, {"DA", "Db", "DD"}, {"DH", "DI", "DE"}, 70},
      {"the document's face, downloaded", "\"Sans\"", {"--set", "17=1"}, {"DH", "DI"}, {"DA", "DD"}, 0},
      {"a resident face", "\"Mirel Sans\"", {}, {"DA", "Db", "DD"}, {"DH", "DI", "DE"}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = page;
    script.replace(script.find("\"Sans\""), 6, c.face);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
    std::vector<std::string> args = {"--script", path};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const Outcome o = Run("page1", Args("page1", args));
    ASSERT_EQ(o.Exit(), 0) << o.err;
    size_t runs = 0;
    for (const std::string& word : c.present) {
      EXPECT_NE(o.out.find(" " + word + " "), std::string::npos) << word;
    }
    for (const std::string& word : c.absent) {
      EXPECT_EQ(o.out.find(" " + word + " "), std::string::npos) << word;
    }
    for (size_t at = o.out.find(" DD "); at != std::string::npos; at = o.out.find(" DD ", at + 1)) ++runs;
    EXPECT_EQ(runs, c.runs);
  }
}

// A send list of recipients with these numbers, as the fax build's sheet writes the fax job file: the 1442-byte
// header (tag, count, two texts) and a 742-byte entry per recipient (kind, number at 2, name at 262).
std::string FaxList(const std::vector<std::string>& numbers)
{
  const auto wide = [](std::string& out, size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) out[at + 2 * i] = text[i];
  };
  std::string bytes(1442 + 742 * numbers.size(), '\0');
  wide(bytes, 0, "FDRL001");
  bytes[16] = static_cast<char>(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    const size_t entry = 1442 + 742 * i;
    wide(bytes, entry + 2, numbers[i]);
    wide(bytes, entry + 262, std::string("Recipient ") + static_cast<char>('A' + i));
  }
  return bytes;
}

// Per spool job of a listing: the frame, the destination lines ("N:number") and the cover form ("cover").
std::vector<std::string> FaxJobs(const std::string& listing)
{
  std::vector<std::string> jobs(1);
  for (const std::string& line : ListingLines(listing)) {
    if (line.rfind("-------- spool job", 0) == 0) {
      jobs.emplace_back();
      continue;
    }
    const std::string word = ListedOperator(line);
    if (word.empty()) continue;
    std::string& job = jobs.back();
    const auto add = [&job](const std::string& w) { job += (job.empty() ? "" : " ") + w; };
    if (word == "EA" || word == "Ec" || word == "FB" || word == "ED" || word == "EB") add(word);
    const size_t number = line.find("@FANU=");
    if (number != std::string::npos) add("N:" + line.substr(number + 6, line.find('{', number) - number - 6));
    if (line.find("Mirel fax cover form") != std::string::npos) add("cover");
  }
  return jobs;
}

// The sample document as a fax to three recipients with a cover sheet each: three spool jobs, each naming its
// own recipient and starting with its cover sheet; with the recipients hidden (setting 379) one job names all
// three behind one cover sheet.
TEST_F(HostTest, SampleDocumentFaxesEveryRecipientItsOwnJob)
{
  ASSERT_FALSE(source_.empty());
  const std::string script = SampleScript();
  const std::string list = dir_ + "/fax.lst";
  std::ofstream(list, std::ios::binary | std::ios::trunc) << FaxList({"0301111", "0302222", "0303333"});
  const std::string pages = "Ec FB ED Ec FB ED Ec FB ED";
  struct Case {
    const char* tag;
    std::vector<std::string> settings;
    std::vector<std::string> jobs;
  };
  const Case cases[] = {
      {"broadcast", {},
       {"N:0301111 EA Ec cover FB ED " + pages + " EB", "N:0302222 EA Ec cover FB ED " + pages + " EB",
        "N:0303333 EA Ec cover FB ED " + pages + " EB"}},
      {"hidden", {"--set", "379=1"}, {"N:0301111 N:0302222 N:0303333 EA Ec cover FB ED " + pages + " EB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::vector<std::string> extra = {"--script", script, "--fax-list", list, "--set", "334=5",
                                      "--set", "376=1", "--set", "380=3"};
    extra.insert(extra.end(), c.settings.begin(), c.settings.end());
    const Outcome o = Run(c.tag, Args(c.tag, extra));
    ASSERT_EQ(o.Exit(), 0) << o.err;
    EXPECT_EQ(FaxJobs(o.out), c.jobs);
    for (size_t n = 1; n < c.jobs.size(); ++n) {
      EXPECT_TRUE(fs::exists(dir_ + "/" + c.tag + ".prn." + std::to_string(n + 1))) << n;
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// The image plug-in (setting 1343) on the sample: a driver folder of its own holds the built driver's files
// and, under the library name the model gives (model string 14, "MIRELIPI.DLL"), a stand-in that writes an
// image of each page it reads.
class PluginHostTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(source_.empty());
    script_ = SampleScript();
    folder_ = dir_ + "/driver";
    fs::create_directory(folder_);
    // Links are refused as driver files; hard links (or copies across file systems) are files.
    for (const fs::directory_entry& e : fs::directory_iterator(driver_)) {
      const std::string to = folder_ + "/" + e.path().filename().string();
      std::error_code ec;
      fs::create_hard_link(e.path(), to, ec);
      if (ec) fs::copy_file(e.path(), to);
    }
    log_ = dir_ + "/plugin.log";
  }

  void UsePlugin(const char* library) const
  {
    fs::copy_file(library, folder_ + "/MIRELIPI.so", fs::copy_options::overwrite_existing);
  }

  // The host on the folder, with the stand-in logging its calls (and failing call `fail` when not 0).
  Outcome Print(const std::string& tag, bool pluginMode, int fail = 0) const
  {
    std::vector<std::string> args = {"--root", root_, "--driver", folder_, "--out", dir_ + "/" + tag + ".prn",
                                     "--script", script_};
    if (pluginMode) args.insert(args.end(), {"--set", "1343=1"});
    setenv("MIREL_PLUGIN_STANDIN_LOG", log_.c_str(), 1);
    setenv("MIREL_PLUGIN_STANDIN_FAIL", std::to_string(fail).c_str(), 1);
    const Outcome o = Run(tag, args);
    unsetenv("MIREL_PLUGIN_STANDIN_LOG");
    unsetenv("MIREL_PLUGIN_STANDIN_FAIL");
    return o;
  }

  // The stand-in's calls: the fields of each logged line.
  std::vector<std::vector<std::string>> Calls() const
  {
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      for (size_t start = 0;;) {
        const size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      if (fields.size() == 7) calls.push_back(fields);
    }
    return calls;
  }

  // Whether a file the stand-in was handed (an ANSI Windows path in the host's root) is still there.
  bool Exists(const std::string& name) const
  {
    EXPECT_TRUE(plat_SetRoot(root_.c_str()));
    const std::u16string wide(name.begin(), name.end());
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string script_;
  std::string folder_;
  std::string log_;
};

// Operator codes of a listing from the first page begin to the job end, trace comments left out.
std::string PageOperators(const std::string& listing)
{
  std::string out;
  bool inPages = false;
  for (const std::string& line : ListingLines(listing)) {
    const std::string word = ListedOperator(line);
    if (word.empty()) continue;
    if (word == "Ec") inPages = true;
    if (word == "EB") break;
    if (inPages && !word.empty() && word != "EP") out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

TEST_F(PluginHostTest, EachPageIsReplacedByThePluginsImage)
{
  UsePlugin(PLUGIN_STANDIN_COMPLETE);
  const Outcome o = Print("plugin", true);
  ASSERT_EQ(o.Exit(), 0) << o.err;
  const std::string page = "Ec Aa Cq FB ED";
  EXPECT_EQ(PageOperators(o.out), page + " " + page + " " + page) << o.out;
  // Each image: lossless, the page's size in pixels, colour as the page's colour byte says.
  EXPECT_NE(o.out.find("compression=8"), std::string::npos) << o.out;
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) {
    SCOPED_TRACE(call[0]);
    EXPECT_FALSE(Exists(call[0])) << "the page file is deleted after its page";
    EXPECT_FALSE(Exists(call[1])) << "the result file is deleted after its page";
    EXPECT_EQ(call[3], calls[0][3]);
    EXPECT_EQ(call[4], "28020000" + std::string(2 * 548, '0'));
    EXPECT_EQ(call[5].substr(0, 24), "280100000000000100008000");
    EXPECT_EQ(call[6], "1") << "the work block reaches the library zeroed";
    EXPECT_EQ(call[2].substr(call[2].size() - 9), "\\MIRELIPI");
  }
  EXPECT_EQ(calls[0][3].substr(0, 8), "ec000000");
  EXPECT_TRUE(calls[0][0] != calls[1][0] && calls[1][0] != calls[2][0]) << "each page has a file of its own";

  // The images decode as the stand-in made them: white below a band of the page file's bytes, which begins
  // with the diverted page's own Ec; no two pages alike.
  const std::string job = ReadText(dir_ + "/plugin.prn");
  const std::vector<unsigned char> data(job.begin(), job.end());
  std::vector<std::vector<std::uint8_t>> bands;
  ASSERT_EQ(jobdump_ReadStream(
                data,
                [&](const JobItem& item) {
                  if (item.code != "Cq" || item.data.count("image") == 0) return;
                  const auto width = static_cast<std::uint32_t>(item.operands.at("width").values.at(0));
                  const auto height = static_cast<std::uint32_t>(item.operands.at("height").values.at(0));
                  const int bytes = item.operands.at("kind").values.at(0) == 4 ? 3 : 1;
                  const JobOperand& image = item.data.at("image");
                  std::vector<std::uint8_t> pixels;
                  ASSERT_EQ(view_DecodeLossless(data.data() + image.offset, image.size, width, height, bytes, pixels),
                            "");
                  const size_t row = static_cast<size_t>(width) * bytes;
                  EXPECT_EQ(pixels[0], 'E') << "the band starts with the page's Ec";
                  EXPECT_EQ(pixels[static_cast<size_t>(bytes)], 'c');
                  EXPECT_TRUE(std::all_of(pixels.begin() + 16 * row, pixels.end(), [](auto v) { return v == 0xFF; }));
                  bands.emplace_back(pixels.begin(), pixels.begin() + 16 * row);
                },
                nullptr),
            0);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_TRUE(bands[0] != bands[1] && bands[1] != bands[2]);
}

TEST_F(PluginHostTest, WithoutThePluginOrItsModeOrWhenItFails)
{
  // Plug-in mode off: the job prints as before and the library is never called.
  UsePlugin(PLUGIN_STANDIN_COMPLETE);
  Outcome o = Print("off", false);
  ASSERT_EQ(o.Exit(), 0) << o.err;
  EXPECT_EQ(ListedSides(o.out), "Ec p1 FB ED Ec p2 FB ED Ec p3 FB ED");
  EXPECT_TRUE(Calls().empty());

  // The second page's call fails: the job fails instead of losing the page, and no file is left.
  o = Print("failing", true, 2);
  EXPECT_NE(o.Exit(), 0) << o.out;
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_FALSE(Exists(call[0])) << call[0];
    EXPECT_FALSE(Exists(call[1])) << call[1];
  }

  // No library, or one without callHB: nothing is called and the job fails.
  fs::remove(log_);
  fs::remove(folder_ + "/MIRELIPI.so");
  EXPECT_NE(Print("missing", true).Exit(), 0);
  UsePlugin(PLUGIN_STANDIN_NOEXPORT);
  EXPECT_NE(Print("noexport", true).Exit(), 0);
  EXPECT_TRUE(Calls().empty());
}

namespace { namespace MIREL_UNITY_ID {

// Installing the printer tells its interface module, as the spooler does: the module marks the printer, gives it
// its id and rewrites its stores.
TEST_F(HostTest, InstallingThePrinterRunsItsInitializeEvent)
{
  const Outcome first = Run("first", Args("first"));
  ASSERT_EQ(first.Exit(), 0) << first.err;
  ASSERT_TRUE(plat_SetRoot(root_.c_str()));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
  BYTE id[16] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"PRNID", &type, id, sizeof id, &needed), ERROR_SUCCESS);
  EXPECT_EQ(needed, sizeof id);
  EXPECT_EQ(GetPrinterDataW(h, u"SPLUserModePrinterDriver", &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  DWORD tool = 7;
  EXPECT_EQ(GetPrinterDataW(h, u"SupportJobOwnerTool", &type, reinterpret_cast<BYTE*>(&tool), sizeof tool, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(tool, 0u);  // the sample model lacks the job-owner tool
  ClosePrinter(h);
}

// The sample printer's sheets opened as an application opens them: the document sheets open without a warning
// and close with OK, giving the DEVMODE; the device sheets save the device settings; every page has its
// picture; Cancel writes no DEVMODE.
TEST_F(HostTest, SampleSheetsCloseWithOkAndGiveTheDevmode)
{
  const std::string pages = dir_ + "/pages";
  const Outcome doc = Sheets("document", "document",
                             "tab 1\nok\n",
                             {"--snapshot", pages});
  ASSERT_EQ(doc.Exit(), 0) << doc.out << doc.err;
  // The sample as shipped opens without a warning.
  EXPECT_EQ(doc.out.find("message 1: "), std::string::npos) << doc.out;
  EXPECT_NE(doc.out.find("sheets: ok (result 1)"), std::string::npos) << doc.out;
  const std::string bytes = Devmode("document");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  WORD version = 0, size = 0, extra = 0;
  std::memcpy(&version, bytes.data() + 66, 2);
  std::memcpy(&size, bytes.data() + 68, 2);
  std::memcpy(&extra, bytes.data() + 70, 2);
  EXPECT_EQ(version, 21016);
  EXPECT_EQ(size, 220);
  EXPECT_EQ(extra, 1372);
  // A bare OK keeps the substitution the printer's defaults have (TrueType faces replaced by resident faces:
  // dmTTOption 3 with setting 292 at 0), so a document prints alike with and without the sheets.
  hostfx::DevmodeReader settings(driver_, bytes);
  ASSERT_TRUE(settings.Loaded());
  EXPECT_EQ(settings.Value(17), 3);
  EXPECT_EQ(settings.Value(292), 0);
  int pictures = 0;
  for (int page = 1; fs::exists(pages + "/page-" + std::to_string(page) + ".png"); ++page) {
    EXPECT_NE(doc.out.find("snapshot: " + pages + "/page-" + std::to_string(page) + ".png"), std::string::npos);
    ++pictures;
  }
  EXPECT_GE(pictures, 2) << doc.out;

  const Outcome dev = Sheets("device", "device", "ok\n");
  ASSERT_EQ(dev.Exit(), 0) << dev.out << dev.err;
  EXPECT_NE(dev.out.find("sheets: ok (result 1)"), std::string::npos) << dev.out;
  ASSERT_TRUE(plat_SetRoot(root_.c_str()));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(kPrinter, &h, nullptr));
  DWORD type = 0, needed = 0;
  BYTE duplex = 0xFF;
  EXPECT_EQ(GetPrinterDataExW(h, u"DsDriver", u"printDuplexSupported", &type, &duplex, 1, &needed), ERROR_SUCCESS);
  ClosePrinter(h);

  const Outcome cancelled = Sheets("cancel", "document", "cancel\n");
  EXPECT_EQ(cancelled.Exit(), 0) << cancelled.out << cancelled.err;
  EXPECT_NE(cancelled.out.find("sheets: cancelled"), std::string::npos) << cancelled.out;
  EXPECT_FALSE(fs::exists(DevmodePath("cancel")));
}

// The colour tab, its adjustment and colour-profile tabs and the feature tab of the sample printer, played as a
// person uses them: the DEVMODE written at OK carries each choice.
TEST_F(HostTest, SampleColourAndFeatureTabsWriteTheirChoices)
{
  // A scanner profile for the colour-profile tab's chooser, in the spool root's C: drive.
  fs::create_directories(root_ + "/c/profiles");
  std::string profile(132, '\0');
  profile.replace(12, 4, "scnr");
  profile.replace(16, 4, "RGB ");
  profile.replace(20, 4, "Lab ");
  profile.replace(36, 4, "acsp");
  std::ofstream(root_ + "/c/profiles/scanner.icm", std::ios::binary) << profile;

  const Outcome run = Sheets("colour", "document",
                            "tab \"カラー\"\n"
                            "select 1080 2      # quality: the third option (513)\n"
                            "select 1093 1      # colour adjustment: the second option (2), details list the rendering\n"
                            "click 1087         # the adjustment sub-sheet\n"
                            "click 1311         # a value for each kind of object\n"
                            "select 1098 1      # adjusting graphics\n"
                            "tab 2              # colour profiles\n"
                            "click 1192         # matching by ICC profiles, which opens the profiles\n"
                            "choose \"C:\\\\profiles\\\\scanner.icm\"\n"
                            "click 1000\n"
                            "click 1            # the sub-sheet's OK\n"
                            "tab 4              # features\n"
                            "select 3300 0      # paper source link\n"
                            "select 3303 1\n"
                            "ok\n");
  ASSERT_EQ(run.Exit(), 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sheets: ok (result 1)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("message 1"), std::string::npos) << run.out;  // no message
  const std::string bytes = Devmode("colour");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);
  auto at = [&](std::size_t offset, std::size_t size) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + offset, size);
    return value;
  };
  EXPECT_EQ(at(318, 2), 513u);                   // quality
  EXPECT_EQ(at(377, 1), 2u);                     // colour adjustment
  EXPECT_EQ(at(321, 1), 1u);                     // the kind of object adjusted
  EXPECT_EQ(at(292, 4) & 0x00000002u, 0x2u);     // a value for each kind of object
  EXPECT_EQ(at(288, 4) & 0x00400000u, 0x400000u);  // the first colour profile is used
  EXPECT_EQ(at(1505, 1), 1u);                    // paper source link
}

// The paper source and finishing page of the sample printer set by the sheet script with its dialogs: a tray, the
// staple position, the fold, the punch (moving the output from the default centre tray to the finisher, whose
// conflict message is answered) and a paper chosen in the finishing details' filtered list, all carried by the
// DEVMODE given after OK (read back through the data-access library).
TEST_F(HostTest, SheetScriptSetsTraysAndFinishingOnThePaperSourcePage)
{
  const Outcome o = Sheets("finishing", "document",
                           "tab \"\xE7\xB5\xA6\xE7\xB4\x99/\xE4\xBB\x95\xE4\xB8\x8A\xE3\x81\x92\"\n"
                           "select 1016 2  # Tray 2\n"
                           "select 1018 3  # 2 staples, left\n"
                           "select 1020 1  # half fold\n"
                           "select 1019 1  # 2 holes, which the centre tray cannot take:\n"
                           "answer ok      # the output goes to the finisher's upper tray\n"
                           "click 1003     # the finishing details\n"
                           "click 1531     # finishing chosen, which opens its choices\n"
                           "select 1529 1  # the second paper of the model's filter\n"
                           "click 1092     # the dialog's OK\n"
                           "ok\n");
  ASSERT_EQ(o.Exit(), 0) << o.out << o.err;
  EXPECT_NE(o.out.find("sheets: ok (result 1)"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("fault"), std::string::npos) << o.out;
  const std::string bytes = Devmode("finishing");
  ASSERT_EQ(bytes.size(), hostfx::kDevmodeBytes);

  hostfx::DevmodeReader reader(driver_, bytes);
  ASSERT_TRUE(reader.Loaded()) << dlerror();
  struct Expected {
    WORD id;
    LONG value;
  };
  EXPECT_NE(o.out.find("排紙トレイ : 本体トレイ"), std::string::npos) << o.out;
  // The confirmation also lists what the punch changes: the output tray, which is a condition as well.
  const std::string changes = "\xE6\xAC\xA1\xE3\x81\xAE\xE8\xA8\xAD\xE5\xAE\x9A\xE3\x81\x8C\xE5\xA4\x89\xE6\x9B"
                              "\xB4\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\n";  // 次の設定が変更されます。
  const size_t listed = o.out.find(changes);
  ASSERT_NE(listed, std::string::npos) << o.out;
  EXPECT_NE(o.out.compare(listed + changes.size(), 1, "\n"), 0) << "the changes list nothing:\n" << o.out;
  for (const Expected& e : {Expected{265, 3}, Expected{320, 3}, Expected{448, 2}, Expected{341, 1},
                            Expected{266, 20}, Expected{8, 3}}) {
    SCOPED_TRACE(e.id);
    const std::optional<LONG> value = reader.Value(e.id);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, e.value);
  }
}

TEST_F(HostTest, SheetsCommandChecksItsWordsAndItsScript)
{
  const std::string script = dir_ + "/bad.actions";
  std::ofstream(script) << "tab 1\nclick 1050\npress 12\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    const char* message;
  };
  const Case cases[] = {
      {"no kind", {"sheets", "--root", root_}, 2, "usage: mirelhost"},
      {"a wrong kind", {"sheets", "printer", "--root", root_}, 2, "usage: mirelhost"},
      {"actions without sheets", Args("nosheets", {"--actions", script}), 2, "usage: mirelhost"},
      {"a locale the host does not play", {"sheets", "document", "--root", root_, "--locale", "fr"}, 2,
       "usage: mirelhost"},
      {"a bad line", {"sheets", "document", "--root", root_, "--driver", driver_, "--actions", script}, 1,
       "bad.actions: line 3: \"press\" is no action"},
      {"a missing file",
       {"sheets", "device", "--root", root_, "--driver", driver_, "--actions", dir_ + "/none.actions"}, 1,
       "cannot read the actions file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run("sheets", c.args);
    EXPECT_EQ(o.Exit(), c.exit);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}


// The operator words of a listing with their counts.
std::map<std::string, int> OperatorCounts(const std::string& listing)
{
  std::map<std::string, int> counts;
  for (const std::string& line : ListingLines(listing)) {
    const std::string word = ListedOperator(line);
    if (!word.empty()) ++counts[word];
  }
  return counts;
}

class SampleJobTest : public HostTest {
 protected:
  // The main job's DEVMODE (the sample's document sheets closed with OK) in devmode_, and page 1 of the sample
  // document as a script of its own in script_.
  void SetUp() override
  {
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(source_.empty());
    devmode_ = dir_ + "/devmode.bin";
    const Outcome sheets = Run("sheets", {"sheets", "document", "--root", root_, "--driver", driver_, "--actions",
                                          source_ + "/data/sample_document/sheets.actions", "--devmode", devmode_});
    ASSERT_EQ(sheets.Exit(), 0) << sheets.out << sheets.err;
    script_ = SampleFirstPage();
    ASSERT_FALSE(script_.empty());
  }

  std::string devmode_;
  std::string script_;
};

// The main job's way: the document sheets closed with OK give the DEVMODE, and page 1 of the sample is printed
// with it through the document events and the renderer, once as it is and once with a built-in stamp chosen in
// its settings; the stamp's text and frame are drawn on the page, in the job as read back by the job reader.
TEST_F(SampleJobTest, ADevmodeFromTheSheetsPrintsWithABuiltinStamp)
{
  const std::string& devmode = devmode_;
  const std::string& script = script_;
  const Outcome plain = Run("plain", Args("plain", {"--script", script, "--job-devmode", devmode}));
  ASSERT_EQ(plain.Exit(), 0) << plain.err;
  const Outcome stamped = Run("stamped", Args("stamped", {"--script", script, "--job-devmode", devmode, "--stamp", "1"}));
  ASSERT_EQ(stamped.Exit(), 0) << stamped.err;
  std::map<std::string, int> a = OperatorCounts(plain.out);
  std::map<std::string, int> b = OperatorCounts(stamped.out);
  // The stamp (built-in stamp 1: its text framed by an ellipse in the page's centre) adds its own glyphs, one
  // drawn for each of its three characters, and the ellipse as a path of its own; the document's text is as it
  // was.
  EXPECT_EQ(b["DD"], a["DD"]) << stamped.out;
  EXPECT_GT(b["DH"], a["DH"]) << stamped.out;
  EXPECT_EQ(b["DI"], a["DI"] + 3) << stamped.out;
  EXPECT_EQ(b["BU"], a["BU"] + 1) << stamped.out;
  EXPECT_EQ(stamped.out.find("codes=0055,006E,0064,0065,0066,0069,006E,0065,0064"), std::string::npos)
      << "the stamp's text is not its strings' (\"Undefined\")";

  // A file that holds no DEVMODE of the driver, and a stamp that is not built in, print nothing.
  const std::string bad = dir_ + "/bad.bin";
  std::ofstream(bad, std::ios::binary | std::ios::trunc) << std::string(300, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* message;
  };
  const Case cases[] = {
      {"a foreign file", {"--job-devmode", bad}, "holds no DEVMODE of this driver"},
      {"a missing file", {"--job-devmode", dir_ + "/none.bin"}, "cannot read the DEVMODE file"},
      {"stamp 7", {"--stamp", "7"}, "--stamp takes a built-in stamp 1-6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra = {"--script", script};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    const Outcome o = Run("bad", Args("bad", extra));
    EXPECT_EQ(o.Exit(), 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

// The header a printed job starts with: the text lines after the universal exit, up to the first line that is
// neither a PJL command nor a comment of the driver's; its PJL commands, in order.
std::vector<std::string> JobHeaderPjl(const std::string& job)
{
  const std::string uel = "\x1B%-12345X";
  std::vector<std::string> lines;
  if (job.rfind(uel, 0) != 0) return lines;
  for (size_t at = uel.size(), end = 0; (end = job.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = job.substr(at, end - at);
    if (line.rfind("@PJL", 0) == 0) {
      lines.push_back(line);
    } else if (line.empty() || line.front() != '%') {
      break;
    }
  }
  return lines;
}

// The main job asks for per-copy job headers (setting 1333) and two copies: the user interface writes each
// copy's header with the job's settings and the renderer prints the first. It is the renderer's own header for
// those settings but for the user name, which the header leaves out while user information is withheld (1333
// on, accounting 5203 off).
TEST_F(SampleJobTest, PerCopyHeadersOfTheInterfaceArePrinted)
{
  const Outcome own = Run("own", Args("own", {"--script", script_, "--job-devmode", devmode_, "--set", "12=2"}));
  ASSERT_EQ(own.Exit(), 0) << own.err;
  const Outcome copies = Run("copies", Args("copies", {"--script", script_, "--job-devmode", devmode_, "--set",
                                                       "12=2", "--set", "1333=1", "--stamp", "1"}));
  ASSERT_EQ(copies.Exit(), 0) << copies.err;
  std::vector<std::string> expected = JobHeaderPjl(ReadText(dir_ + "/own.prn"));
  const auto user = std::find_if(expected.begin(), expected.end(),
                                 [](const std::string& l) { return l.rfind("@PJL SET USERNAME=", 0) == 0; });
  ASSERT_NE(user, expected.end()) << own.out;
  expected.erase(user);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "@PJL SET QTY=2"), expected.end()) << own.out;
  EXPECT_EQ(JobHeaderPjl(ReadText(dir_ + "/copies.prn")), expected) << copies.out;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
