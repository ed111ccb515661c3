// The host on a shared or hostile root: hosts side by side keep to their own jobs and files, a job file that
// cannot be written or a disk that fills up fails the run naming the file, planted links are not followed, the
// root keeps others out, and bad values and damaged files are refused with a message that names them.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

using hostfx::Outcome;
using hostfx::ReadText;

class ReliabilityHostTest : public hostfx::HostFixture {};

// What run `n` of a host's list of runs told on stderr, from its "run n (line ..." to its "run n succeeded" or
// "failed" line, that line included; "" when the run is not there.
std::string ToldByRun(const std::string& err, size_t n)
{
  const std::string run = "mirelhost: run " + std::to_string(n) + " ";
  const size_t from = err.find(run + "(line");
  if (from == std::string::npos) return {};
  const size_t end = err.find(run, from + run.size());
  return err.substr(from, end == std::string::npos ? std::string::npos : err.find('\n', end) - from);
}

// Hosts printing side by side on one root each take their own document's job, never another host's job that
// was spooled after theirs, and none of them loses its work files to the others' clean-up.
TEST_F(ReliabilityHostTest, HostsSideBySideKeepToTheirOwnJobs)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  ASSERT_EQ(Run("first", Args("first", {"--script", page})).Exit(), 0);  // installs on the fresh root
  constexpr int kHosts = 6;
  pid_t pids[kHosts];
  for (int i = 0; i < kHosts; ++i) {
    const std::string tag = "host" + std::to_string(i);
    pids[i] = Start(tag, Args(tag, {"--script", page}));
  }
  for (int i = 0; i < kHosts; ++i) {
    const std::string tag = "host" + std::to_string(i);
    SCOPED_TRACE(tag);
    const Outcome o = Wait(tag, pids[i]);
    EXPECT_EQ(o.Exit(), 0) << o.err;
    EXPECT_EQ(o.out.find("-------- spool job"), std::string::npos) << "another host's job was taken";
    EXPECT_FALSE(fs::exists(dir_ + "/" + tag + ".prn.2"));
    EXPECT_FALSE(ReadText(dir_ + "/" + tag + ".prn").empty());
  }
}

// A job file that cannot be written whole fails the run and says so; nothing claims it was written, and the
// undelivered job's spool file does not stay behind in the root.
TEST_F(ReliabilityHostTest, AFullDiskForTheJobFileFailsTheRun)
{
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::vector<std::string> args = {"--root", root_, "--driver", driver_, "--out", "/dev/full"};
  const Outcome o = Run("full", args);
  EXPECT_NE(o.Exit(), 0);
  EXPECT_NE(o.err.find("cannot write the job file /dev/full"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("written to"), std::string::npos) << o.err;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(root_ + "/spool")) {
    if (e.path().extension() == ".spl") left.push_back(e.path().string());
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

// A job's listing without the offsets and the trace comments, whose elapsed milliseconds differ from run to run
// (so two prints of one page may differ in length by a digit or two, and in nothing else).
std::string ListingWithoutTimes(const std::string& listing)
{
  std::string kept;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t op = line.find(' ');
    if (op == std::string::npos || line.compare(op, 4, " EP ") == 0) continue;
    kept += line.substr(op + 1) + "\n";
  }
  return kept;
}

// A root on a disk that fills up during a print (a small memory file system of its own, in a mount namespace of
// the run) either fails the print, naming the file that met the full disk, or gives the whole job; never a
// broken job reported as written. The disk's sizes put the full disk at different writes of the page: the page's
// work file (36k) and the spooler's store as the job is entered (48k); from 60k the page prints whole.
TEST_F(ReliabilityHostTest, AFullDiskDuringAPrintFailsItByNameOrLeavesAWholeJob)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  const std::string mount = dir_ + "/disk";
  fs::create_directory(mount);
  auto onDisk = [&](const std::string& tag, const std::string& size) {
    const std::string command = "mount -t tmpfs -o size=" + size + ",mode=0700 tmpfs " + mount + " && exec " +
                                MIREL_HOST_EXE + " --root " + mount + "/var --driver " + driver_ + " --out " + dir_ +
                                "/" + tag + ".prn --no-listing --script " + page;
    return hostfx::RunProgram("/usr/bin/unshare", {"-m", "sh", "-c", command}, OutPath(tag), ErrPath(tag));
  };
  const Outcome whole = onDisk("whole", "8m");
  if (whole.Exit() != 0 && whole.err.find("mount") != std::string::npos) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(whole.Exit(), 0) << whole.err;
  const auto listed = [this](const std::string& tag) {
    return hostfx::RunProgram(MIREL_JOBDUMP, {dir_ + "/" + tag + ".prn"}, OutPath(tag + "-list"),
                              ErrPath(tag + "-list"))
        .out;
  };
  const std::string wholeJob = ListingWithoutTimes(listed("whole"));
  ASSERT_FALSE(wholeJob.empty());
  for (const char* size : {"36k", "48k"}) {
    SCOPED_TRACE(size);
    const std::string tag = std::string("disk") + size;
    const Outcome o = onDisk(tag, size);
    if (o.Exit() == 0) {
      EXPECT_EQ(ListingWithoutTimes(listed(tag)), wholeJob) << "a job written out is whole";
      continue;
    }
    EXPECT_NE(o.err.find("did not print: the "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(mount + "/var/"), std::string::npos) << "the file that met the full disk" << o.err;
    EXPECT_NE(o.err.find("disk"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("written to"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("(error "), std::string::npos) << "a bare number" << o.err;
  }
}

// The root and what the host makes in it are the user's alone, whatever the umask lets through.
TEST_F(ReliabilityHostTest, TheRootAndItsStoresAreTheUsersAlone)
{
  const mode_t old = umask(0);
  const Outcome o = Run("modes", Args("modes"));
  umask(old);
  ASSERT_EQ(o.Exit(), 0) << o.err;
  for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    ASSERT_EQ(lstat(it->path().c_str(), &st), 0);
    SCOPED_TRACE(it->path().string());
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 0777);
  }
  struct stat st {};
  ASSERT_EQ(stat(root_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// A spool file name planted as a hard link or a link to a file elsewhere, or a folder of the root (its drive,
// the spool and job folders, the registry) that is a link out of it, is never followed: the print is refused
// naming the link, and the files elsewhere keep their bytes, none deleted. A job file asked for inside the
// root's stores is refused too.
TEST_F(ReliabilityHostTest, PlantedLinksInTheRootAreNotFollowed)
{
  ASSERT_EQ(Run("install", Args("install")).Exit(), 0);
  const std::string jobs = root_ + "/spool/jobs";
  ASSERT_TRUE(fs::is_directory(jobs));
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "keep me";
  struct Planted {
    const char* name;
    void (*plant)(const std::string& victim, const std::string& at);
    std::string message;
  };
  const Planted names[] = {
      {"hard links", [](const std::string& v, const std::string& at) { fs::create_hard_link(v, at); },
       "another file stands in its place"},
      {"links", [](const std::string& v, const std::string& at) { fs::create_symlink(v, at); }, ".spl is a link"},
  };
  for (const Planted& p : names) {
    SCOPED_TRACE(p.name);
    // The next job ids: one under each of the next names.
    for (int id = 1; id <= 8; ++id) {
      const std::string name = jobs + "/" + std::to_string(id) + ".spl";
      std::error_code ec;
      fs::remove(name, ec);
      p.plant(victim, name);
    }
    const Outcome o = Run("planted", Args("planted"));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find(p.message), std::string::npos) << o.err;
    EXPECT_EQ(ReadText(victim), "keep me");
  }
  for (const auto& e : fs::directory_iterator(jobs)) fs::remove(e.path());

  const std::string outside = dir_ + "/outside";
  struct Folder {
    const char* name;
    std::string path;
  };
  const Folder folders[] = {{"jobs", jobs}, {"spool", root_ + "/spool"}, {"registry", root_ + "/registry"},
                            {"drive", root_ + "/c"}, {"system folder", root_ + "/c/Windows"},
                            {"temporary folder", root_ + "/c/Windows/Temp"}};
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.name);
    fs::create_directory(outside);
    std::ofstream(outside + "/1.spl") << "keep me";
    fs::create_directories(f.path);
    fs::rename(f.path, f.path + ".real");
    fs::create_directory_symlink(outside, f.path);
    const Outcome o = Run("linked", Args("linked"));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find(f.path + " is a link"), std::string::npos) << o.err;
    EXPECT_EQ(ReadText(outside + "/1.spl"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "written outside";
    fs::remove(f.path);
    fs::rename(f.path + ".real", f.path);
    fs::remove_all(outside);
  }

  const std::string store = root_ + "/spool/spooler.hive";
  const std::string before = ReadText(store);
  const Outcome o = Run("store", {"--root", root_, "--driver", driver_, "--out", store});
  EXPECT_NE(o.Exit(), 0);
  EXPECT_NE(o.err.find("lies inside the spool root"), std::string::npos) << o.err;
  EXPECT_EQ(ReadText(store), before);
}

// Numbers too large are called that, and raw bytes of the input come back escaped and cut short.
TEST_F(ReliabilityHostTest, BadValuesAreRefusedNamingThem)
{
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string message;
  };
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  const std::string script = dir_ + "/bad.script";
  std::ofstream(script) << "rect 1e308 10 20 20\n";
  const std::string binary = dir_ + "/binary.script";
  std::ofstream(binary) << "\x1b[2J" << std::string(200, 'x') << " 1 2\n";
  // An escape code takes the whole range of its command; a path filled before one was begun is refused by the
  // driver, and the run fails naming that line (the job is still written out).
  const std::string refused = dir_ + "/refused.script";
  std::ofstream(refused) << "escape 2147483647\nrect 10 10 20 20\nfillpath\nrect 1 1 2 2\n";
  const Case cases[] = {
      {"a number too large", {"--script", script}, "\"1e308\" is out of range"},
      {"a drawing call refused", {"--script", refused}, "refused.script: line 3: the driver refused the drawing call"},
      {"an escape and a long word", {"--script", binary}, "\"\\x1B[2J" + std::string(36, 'x') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run("bad", Args("bad", c.extra));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
  }
}

// Private values the printer does not offer, given by --set or in a DEVMODE file, are refused before the
// device is made, naming the setting; before, they passed and the job failed at its first page.
TEST_F(ReliabilityHostTest, PrivateValuesThePrinterDoesNotOfferAreRefusedByName)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  // Pages per sheet (295) is a byte at offset 379 of the DEVMODE.
  ASSERT_EQ(Sheets("dm", "document", "ok\n").Exit(), 0);
  std::string devmode = Devmode("dm");
  ASSERT_EQ(devmode.size(), hostfx::kDevmodeBytes);
  ASSERT_EQ(devmode[379], 1);
  devmode[379] = 0;
  const std::string file = dir_ + "/nup0.bin";
  std::ofstream(file, std::ios::binary) << devmode;
  // The job type (334) is a byte at offset 748: one flipped bit makes it 32, which no option offers.
  std::string flipped = Devmode("dm");
  ASSERT_EQ(flipped[748], 0);
  flipped[748] = 0x20;
  const std::string flippedFile = dir_ + "/flipped.bin";
  std::ofstream(flippedFile, std::ios::binary) << flipped;
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string message;
  };
  const Case cases[] = {
      {"pages per sheet 0", {"--set", "295=0"}, "setting 295 cannot take the value 0"},
      {"rotation choice 127", {"--set", "437=127"}, "setting 437 cannot take the value 127"},
      {"paper source 0", {"--set", "265=0"}, "setting 265 cannot take the value 0"},
      {"pages per sheet 0 in a DEVMODE file", {"--job-devmode", file}, "setting 295 cannot take the value 0"},
      {"job type 200", {"--set", "334=200"}, "setting 334 cannot take the value 200"},
      {"output tray 29452", {"--set", "266=29452"}, "setting 266 cannot take the value 29452"},
      {"output tray 99", {"--set", "266=99"}, "setting 266 cannot take the value 99"},
      {"a flipped bit of the job type in a DEVMODE file", {"--job-devmode", flippedFile},
       "setting 334 cannot take the value 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra = {"--script", page};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    const Outcome o = Run("refused", Args("refused", extra));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("did not print"), std::string::npos) << o.err;
  }
  // An offered value still prints.
  const Outcome o = Run("nup4", Args("nup4", {"--script", page, "--set", "295=4"}));
  EXPECT_EQ(o.Exit(), 0) << o.err;
}

// A spool file that cannot be made stops the document with a message that names it, not a bare error code.
TEST_F(ReliabilityHostTest, ADocumentThatCannotStartNamesTheFile)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  ASSERT_EQ(Run("install", Args("install")).Exit(), 0);
  // The jobs folder replaced by a plain file: no spool file can be made in it.
  const std::string jobs = root_ + "/spool/jobs";
  fs::remove_all(jobs);
  std::ofstream(jobs) << "not a folder";
  const Outcome o = Run("nojobs", Args("nojobs", {"--script", page}));
  EXPECT_NE(o.Exit(), 0);
  EXPECT_NE(o.err.find("the script's document cannot be started: the spool file " + jobs + "/"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(".spl cannot be made"), std::string::npos) << o.err;
}

// A model whose command text was damaged (one byte of "@PJL SET RESOLUTION=" turned into DEL) fails the job
// with a message naming the model, printed with a document or without; the damaged byte never reaches the job.
// A header that needs the device's own PJL string library (authentication at print time, 5203 on, asks for its
// job-owner line), which the driver folder does not hold, fails the document naming that file and the setting,
// not with a bare page-break failure.
TEST_F(ReliabilityHostTest, AJobHeaderThatCannotBeWrittenNamesTheFileToBlame)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  const std::string built = driver_;
  ASSERT_TRUE(MirrorDriverFolder("damaged"));
  const std::string file = driver_ + "/MIRELSMP.DDD";
  std::string bytes = ReadText(file);
  // Texts are stored with every bit inverted.
  std::string stored = "@PJL SET RESOLUTION=";
  for (char& c : stored) c = static_cast<char>(~c);
  const size_t at = bytes.find(stored);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 9] = static_cast<char>(~0x7F);
  fs::remove(file);  // a link to the build's copy: write a file of its own
  std::ofstream(file, std::ios::binary) << bytes;
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  const Case cases[] = {{"header alone", {}}, {"document", {"--script", page}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run("damaged", Args("damaged", c.extra));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find("the model MIRELSMP.DDD holds a damaged command text"), std::string::npos) << o.err;
    EXPECT_EQ(ReadText(dir_ + "/damaged.prn").find('\x7f'), std::string::npos);
  }
  driver_ = built;

  const Outcome account = Run("account", Args("account", {"--script", page, "--set", "5203=1"}));
  EXPECT_NE(account.Exit(), 0);
  EXPECT_NE(account.err.find("the job's PJL header needs lines of the model's PJL string library MIRELPJL.DLL (setting "
                             "5203, authentication at print time, asks for its job-owner line), which is not in the "
                             "driver folder " + built),
            std::string::npos)
      << account.err;
}

// A send list given to a fax that the driver would refuse is named before the document starts, with what is
// wrong with it: a file that is no send list, a header count its bytes do not hold, a count other than the
// recipients setting 380 asks for.
TEST_F(ReliabilityHostTest, ABadFaxListIsNamedWithItsFault)
{
  // A send list of three recipients as the fax-send sheet writes it, with the header's tag and count given.
  const auto sendList = [](const std::string& tag, char count) {
    std::string list(1442 + 742 * 3, '\0');
    for (size_t i = 0; i < tag.size(); ++i) list[2 * i] = tag[i];
    list[16] = count;
    return list;
  };
  // The list with entry 2's field at `offset` (in the 742-byte entry) given as a word or a wide text.
  const auto damaged = [&](size_t offset, const std::string& text, int word = -1,
                           std::string list = std::string()) {
    if (list.empty()) list = sendList("FDRL001", 3);
    const size_t at = 1442 + 742 + offset;
    if (word >= 0) list[at] = static_cast<char>(word);
    for (size_t i = 0; i < text.size(); ++i) list[at + 2 * i] = text[i];
    return list;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* recipients;  // setting 380
    std::string message;
  };
  const Case cases[] = {
      {"wrong tag", sendList("FDRL002", 3), "380=3", "is no send list: it does not begin with the tag FDRL001"},
      {"count beyond its bytes", sendList("FDRL001", 5), "380=5",
       "is damaged: its header counts 5 recipients, which take 5152 bytes, but it has 3668"},
      {"count other than setting 380", sendList("FDRL001", 3), "380=2",
       "holds 3 recipients, but setting 380 (the number of recipients) is 2"},
      // Inside an entry: the send option code at 510, the box mode at 512 with its code list at 538, the
      // number at 2 (129 characters), the option 5 text at 658 (21 characters).
      {"send option code 7", damaged(510, "", 7), "380=3",
       "is damaged: entry 2 of its 3: its send option code is other than 0, 1 or 2"},
      {"a box code of three characters", damaged(538, "1,234", -1, damaged(512, "", 2)), "380=3",
       "is damaged: entry 2 of its 3: its list of box codes is not items of 1 or 2 characters between commas of at "
       "most 80 filled characters"},
      {"a number not ended in its field", damaged(2, std::string(129, '5')), "380=3",
       "is damaged: entry 2 of its 3: its number holds a character no destination line takes, or is not ended in "
       "its field"},
      {"a number longer than a line takes", damaged(2, std::string(128, '5')), "380=3",
       "is damaged: entry 2 of its 3: its number and box fields take more than the 128 characters a destination "
       "line allows"},
      {"an option 5 text of a brace", damaged(658, "a}b"), "380=3",
       "is damaged: entry 2 of its 3: its option 5 or 6 text holds a character no destination line takes, or is "
       "not ended in its field"},
  };
  std::string lines;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = dir_ + "/send" + std::to_string(i) + ".lst";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << cases[i].bytes;
    lines += "--interface fax --set 376=1 --set " + std::string(cases[i].recipients) + " --fax-list " + file +
             " --out " + dir_ + "/fax" + std::to_string(i) + ".prn\n";
  }
  const Outcome o = RunList("fax", lines);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string told = ToldByRun(o.err, i + 1);
    EXPECT_NE(told.find("run " + std::to_string(i + 1) + " failed"), std::string::npos) << told;
    EXPECT_NE(told.find("the fax list " + dir_ + "/send" + std::to_string(i) + ".lst " + cases[i].message),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("written to"), std::string::npos) << told;
  }
}

// The model file's structure read as the reader reads it, to damage it at a place found by its layout.
struct ModelLayout {
  std::string bytes;
  // A little-endian number of `width` bytes at `at`, and one written there.
  [[nodiscard]] uint32_t Le(size_t at, size_t width) const
  {
    uint32_t v = 0;
    for (size_t i = width; i-- > 0;) v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
    return v;
  }
  void SetLe(size_t at, size_t width, uint32_t v)
  {
    for (size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<char>(v >> (8 * i));
  }
  // The index block of a record type: the directory follows the header's item area (u32 length at 224, items
  // from 228), six bytes, then a 7-byte row per type in the directory's order with the block's offset at 3.
  [[nodiscard]] size_t IndexBlock(int type) const
  {
    static constexpr int kOrder[] = {3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};
    const size_t position = static_cast<size_t>(std::find(std::begin(kOrder), std::end(kOrder), type) - kOrder);
    return Le(228 + Le(224, 4) + 6 + 7 * position + 3, 4);
  }
  // The block: four bytes, the u16 count at 4, then 7-byte rows {selector, u16 id, u32 offset} from 6.
  [[nodiscard]] size_t CountAt(int type) const { return IndexBlock(type) + 4; }
  [[nodiscard]] size_t Row(int type, size_t n) const { return IndexBlock(type) + 6 + 7 * n; }
  [[nodiscard]] size_t Record(int type, size_t n) const { return Le(Row(type, n) + 3, 4); }
};

// A model file damaged in its structure (cut short, an index row pointing past its end, an index counting more
// rows than it holds, a list inside a record counting more than the record holds, a feature's default naming an
// option it does not have) stops the print before the printer is touched, with a message naming the file and
// what is wrong with it; no job is written, and an undamaged copy prints again on the same printer. A model file
// that is a link is called that, not missing.
TEST_F(ReliabilityHostTest, ADamagedModelFileIsNamedWithItsFault)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  const std::string built = driver_;
  ModelLayout good{ReadText(built + "/MIRELSMP.DDD")};
  ASSERT_GT(good.bytes.size(), 1000u);
  // A document feature (type 4) in the model file itself: its record is a string field (u16 length and the
  // text) after the 4 bytes and u16 id, a list shape byte, the u16 default position, a u16 word, then the list of
  // its options (u32 length, u16 count, ids).
  ASSERT_EQ(good.Le(good.Row(4, 0), 1), 2u) << "the first document feature lies in the model file";
  const size_t feature = good.Record(4, 0);
  const size_t defaultAt = feature + 6 + 2 + good.Le(feature + 6, 2) + 1;
  const uint32_t featureId = good.Le(feature + 4, 2);
  const uint32_t options = good.Le(defaultAt + 4 + 4, 2);
  const size_t options14 = good.Le(good.CountAt(14), 2);
  struct Case {
    const char* name;
    void (*damage)(ModelLayout&, size_t defaultAt);
    std::string message;
  };
  const std::string size = std::to_string(good.bytes.size());
  const std::string f = std::to_string(featureId);
  const Case cases[] = {
      {"cut short", [](ModelLayout& m, size_t) { m.bytes.resize(m.Record(4, 0) + 3); },
       "the index places record " + f + " of type 4 at byte " + std::to_string(feature) +
           ", past the end of the file (" + std::to_string(feature + 3) + " bytes)"},
      {"an offset past the end", [](ModelLayout& m, size_t) { m.SetLe(m.Row(4, 0) + 3, 4, m.bytes.size() + 1000); },
       "the index places record " + f + " of type 4 at byte " + std::to_string(good.bytes.size() + 1000) +
           ", past the end of the file (" + size + " bytes)"},
      {"an index count beyond its rows", [](ModelLayout& m, size_t) { m.SetLe(m.CountAt(14), 2, 0xFFFF); },
       "the index of record type 14 counts 65535 records, more than its " + std::to_string(options14) +
           " rows before the next index"},
      {"a list counting more than its record holds", [](ModelLayout& m, size_t at) { m.SetLe(at + 4 + 4, 2, 0x7FFF); },
       "record " + f + " of type 4 at byte " + std::to_string(feature) +
           " does not hold its fields: a count or length inside it reaches past what the file holds"},
      {"a default beyond the options", [](ModelLayout& m, size_t at) { m.SetLe(at, 2, 300); },
       "the feature of setting " + f + " (record " + f + " of type 4) names option 300 as its default, but it has " +
           std::to_string(options) + " options"},
  };
  std::string lines;
  for (size_t i = 0; i < std::size(cases); ++i) {
    driver_ = built;
    ASSERT_TRUE(MirrorDriverFolder("model" + std::to_string(i)));
    ModelLayout damaged = good;
    cases[i].damage(damaged, defaultAt);
    const std::string file = driver_ + "/MIRELSMP.DDD";
    fs::remove(file);  // a link to the build's copy: write a file of its own
    std::ofstream(file, std::ios::binary) << damaged.bytes;
    lines += "--driver " + driver_ + " --out " + dir_ + "/model" + std::to_string(i) + ".prn\n";
  }
  // The model file as a link to the build's own copy: the layer reads no file through a link, and says so.
  driver_ = built;
  ASSERT_TRUE(MirrorDriverFolder("linked-model"));
  const std::string linkedModel = driver_;
  fs::remove(linkedModel + "/MIRELSMP.DDD");
  fs::create_symlink(built + "/MIRELSMP.DDD", linkedModel + "/MIRELSMP.DDD");
  lines += "--driver " + linkedModel + " --out " + dir_ + "/linked.prn\n";
  driver_ = built;
  lines += "--script " + page + " --out " + dir_ + "/undamaged.prn --no-listing\n";
  const Outcome o = RunList("models", lines);
  EXPECT_NE(o.Exit(), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string told = ToldByRun(o.err, i + 1);
    EXPECT_NE(told.find("run " + std::to_string(i + 1) + " failed"), std::string::npos) << told;
    EXPECT_NE(told.find("the model file MIRELSMP.DDD in " + dir_ + "/model" + std::to_string(i) + " is damaged: " +
                        cases[i].message + "; put an undamaged copy in its place"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(told.find("written to"), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(dir_ + "/model" + std::to_string(i) + ".prn"));
  }
  const std::string link = ToldByRun(o.err, std::size(cases) + 1);
  EXPECT_NE(link.find("the model file MIRELSMP.DDD in " + linkedModel + " is a link"), std::string::npos) << link;
  EXPECT_NE(link.find("failed"), std::string::npos) << link;
  EXPECT_NE(ToldByRun(o.err, std::size(cases) + 2).find("succeeded"), std::string::npos) << o.err;
}

// A driver file cut short is named, the linked model file as itself and the resource file at install, before
// the printer is touched; a damaged per-user store is named by the sheets, which then fail.
TEST_F(ReliabilityHostTest, DamagedFilesAreNamed)
{
  struct Case {
    const char* name;
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"linked model file", "MIRELSMP.DDL", "the model file MIRELSMP.DDL in "},
      {"resource file", "mirelres.xrs", "the resource file mirelres.xrs in "},
  };
  const std::string built = driver_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_ = built;
    ASSERT_TRUE(MirrorDriverFolder(std::string("cut-") + c.file));
    const std::string file = driver_ + "/" + c.file;
    const std::string bytes = ReadText(file);
    fs::remove(file);  // a link to the build's copy: write a file of its own
    std::ofstream(file, std::ios::binary) << bytes.substr(0, 100);
    const Outcome o = Run("cut", Args("cut"));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  driver_ = built;

  ASSERT_EQ(Sheets("hive", "document", "ok\n").Exit(), 0);
  std::string user;
  for (const auto& e : fs::directory_iterator(root_ + "/registry")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("user-", 0) == 0 && name.size() > 5 && e.path().extension() == ".hive") user = e.path().string();
  }
  ASSERT_FALSE(user.empty());
  std::string hive = ReadText(user);
  hive[hive.size() / 2] = static_cast<char>(~hive[hive.size() / 2]);
  std::ofstream(user, std::ios::binary | std::ios::trunc) << hive;
  const Outcome o = Sheets("damaged", "document", "ok\n");
  EXPECT_NE(o.Exit(), 0);
  EXPECT_NE(o.err.find("the store file " + user + " is damaged"), std::string::npos) << o.err;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
