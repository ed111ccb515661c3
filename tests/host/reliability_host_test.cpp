// The host on a shared or hostile root: hosts side by side keep to their own jobs and files, a job file that
// cannot be written or a disk that fills up fails the run naming the file, planted links are not followed, the
// root keeps others out, and bad values and damaged files are refused with a message that names them.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <sstream>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

using hostfx::Outcome;
using hostfx::ReadText;

class ReliabilityHostTest : public hostfx::HostFixture {
 protected:
  // A sheet script written to <dir>/<name>.actions; its path.
  [[nodiscard]] std::string ActionsFile(const std::string& name, const std::string& text) const
  {
    const std::string file = dir_ + "/" + name + ".actions";
    std::ofstream(file) << text;
    return file;
  }
};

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
  // A damaged byte no check refuses (the high byte of setting 261's switches, at offset 295) fails the page in
  // the graphics module: the DEVMODE file is named, and no bare code the module left behind.
  std::string switches = Devmode("dm");
  switches[295] = static_cast<char>(0xFF);
  const std::string switchesFile = dir_ + "/switches.bin";
  std::ofstream(switchesFile, std::ios::binary) << switches;
  const Outcome damaged = Run("switches", Args("switches", {"--script", page, "--job-devmode", switchesFile}));
  EXPECT_NE(damaged.Exit(), 0);
  EXPECT_NE(damaged.err.find("the document's settings came from the DEVMODE file " + switchesFile), std::string::npos)
      << damaged.err;
  EXPECT_EQ(damaged.err.find("(error "), std::string::npos) << damaged.err;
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

// The device settings through a run of faults, in one host on one root: colour printing set to 白黒のみ and the
// forms switch 用紙フォーム (3480) ticked on the device sheet; prints whose reads of the spooler's store meet a lock
// file that cannot be opened (EIO, EMFILE, ENFILE) stop naming the store and leave the stored settings as they
// are (they were written over with the defaults, カラーと白黒, before); one whose graphics module meets it names
// the store, not a bare code; a device OK whose save meets a full disk tells the person that the change was not
// kept. Afterwards the device sheet still shows 白黒のみ, and the document sheets open with the spooler's forms
// offered beside the model's 31 papers (they did not open at all with the switch ticked). Device sheets whose
// store's lock cannot be opened say that they did not open, naming the store.
TEST_F(ReliabilityHostTest, DeviceSettingsOutliveFailedReadsAndSavesThatAreNamed)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  const auto actions = [this](const std::string& name, const std::string& text) { return ActionsFile(name, text); };
  const auto print = [&](int n, const std::string& fault) {
    return "--script " + page + " --out " + dir_ + "/lock" + std::to_string(n) + ".prn --no-listing --fault " + fault +
           "\n";
  };
  const std::string lines =
      "sheets device --actions " + actions("mono", "select 3483 1\nclick 3480\nok\n") + "\n" +
      print(2, "lock:2:EIO") + print(3, "lock:3:EMFILE") + print(4, "lock:4:ENFILE") + print(5, "lock:5:EIO") +
      "sheets device --actions " + actions("colour", "accept\nselect 3483 0\nok\n") + " --fault full:0 --stdout " +
      OutPath("colour") + "\n" + "sheets device --actions " + actions("look", "controls \"d\"\ncancel\n") +
      " --stdout " + OutPath("look") + "\n" + "sheets document --actions " +
      actions("document", "controls \"p\"\nok\n") + " --devmode " + DevmodePath("document") + " --stdout " +
      OutPath("document") + "\n" + "sheets device --actions " + actions("unopened", "cancel\n") +
      " --fault lock:5:EIO\n";
  const Outcome o = RunList("faults", lines);
  const std::string store = root_ + "/spool/spooler.hive";
  EXPECT_NE(ToldByRun(o.err, 1).find("run 1 succeeded"), std::string::npos) << o.err;
  int keptByName = 0;
  for (size_t run = 2; run <= 4; ++run) {
    SCOPED_TRACE(run);
    const std::string told = ToldByRun(o.err, run);
    if (told.find("run " + std::to_string(run) + " succeeded") != std::string::npos) continue;
    EXPECT_NE(told.find("the store file " + store + " cannot be locked"), std::string::npos) << told;
    EXPECT_EQ(told.find("(error "), std::string::npos) << told;
    if (told.find("the printer's stored device settings were left as they are") != std::string::npos) ++keptByName;
  }
  EXPECT_GT(keptByName, 0) << "no print met the fault at its read of the device settings" << o.err;
  const std::string graphics = ToldByRun(o.err, 5);
  if (graphics.find("run 5 succeeded") == std::string::npos) {
    EXPECT_NE(graphics.find("the store file " + store), std::string::npos) << graphics;
    EXPECT_EQ(graphics.find("(error "), std::string::npos) << graphics;
  }
  EXPECT_NE(ToldByRun(o.err, 6).find("run 6 failed"), std::string::npos) << o.err;
  EXPECT_NE(ReadText(OutPath("colour")).find("プリンター「mirel sample」のデバイス設定を保存できませんでした。"),
            std::string::npos)
      << ReadText(OutPath("colour"));
  EXPECT_NE(ReadText(OutPath("look")).find("3483 COMBOBOX enabled items=2 selected=1 text=\"白黒のみ\""),
            std::string::npos)
      << ReadText(OutPath("look"));
  const std::string document = ReadText(OutPath("document"));
  EXPECT_NE(ToldByRun(o.err, 8).find("run 8 succeeded"), std::string::npos) << o.err;
  EXPECT_NE(document.find("sheets: ok"), std::string::npos) << document;
  const size_t papers = document.find("control p 1006 COMBOBOX enabled items=");
  ASSERT_NE(papers, std::string::npos) << document;
  EXPECT_GT(std::atoi(document.c_str() + papers + 38), 31) << document.substr(papers, 60);
  // Sheets that cannot open for want of the store say so naming it, not as settings that were not kept.
  const std::string unopened = ToldByRun(o.err, 9);
  EXPECT_NE(unopened.find("the device sheets did not open: the store file " + store + " cannot be locked"),
            std::string::npos)
      << unopened;
  EXPECT_EQ(unopened.find("(answer"), std::string::npos) << unopened;
  EXPECT_EQ(unopened.find("keep the settings"), std::string::npos) << unopened;
}

// The driver's temporary files ("QVF...", "ndp...", "fsl...", "QVP..." and a store's ".tmp") under the root.
std::vector<std::string> TemporaryFiles(const std::string& root)
{
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool driverTemp = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
    if (driverTemp && it->is_regular_file(ec)) found.push_back(it->path().string());
  }
  return found;
}

// A fax whose send list cannot be written (the full disk meets the list's file) says so naming the file, in a
// message to the person and in the run's failure, and is not taken for a cancel; a document sheet whose settings
// file cannot be flushed says so and leaves no empty file behind. Runs killed while a fax's job file (with the
// recipients' numbers) or a store's new file stood leave them, and the next run removes them.
TEST_F(ReliabilityHostTest, UnwrittenSendListsAndSettingsAreToldAndKilledRunsLeaveNothing)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  const auto actions = [this](const std::string& name, const std::string& text) { return ActionsFile(name, text); };
  const std::string recipient = actions("recipient", "accept\ntype 4018 \"0301111\"\nclick 4003\nok\n");
  // The document-property file of the fax build takes five writes (its header, its extension block, the heads of
  // its two other blocks and the send list) and then its flush.
  const std::string lines =
      "--interface fax --script " + page + " --actions " + recipient + " --fault full:0:fsl --out " + dir_ +
      "/fax.prn --stdout " + OutPath("fax") + "\n" + "sheets document --interface fax --actions " +
      actions("ok", "accept\nok\n") + " --devmode " + DevmodePath("document") + " --fault full:5:ndp --stdout " +
      OutPath("document") + "\n";
  const Outcome o = RunList("faults", lines);
  const std::string temp = root_ + "/c/Windows/Temp/";
  const std::string fax = ToldByRun(o.err, 1);
  EXPECT_NE(fax.find("run 1 failed"), std::string::npos) << fax;
  EXPECT_NE(fax.find("the script's document cannot be started: the file " + temp + "fsl"), std::string::npos) << fax;
  EXPECT_NE(fax.find("cannot be written: the disk is full"), std::string::npos) << fax;
  EXPECT_EQ(fax.find("1223"), std::string::npos) << "a cancel" << fax;
  EXPECT_NE(ReadText(OutPath("fax")).find("送信先リストをファイル C:\\Windows\\Temp\\QVF"), std::string::npos)
      << ReadText(OutPath("fax"));
  EXPECT_NE(ReadText(OutPath("fax")).find("に書き込めませんでした。ディスクの空き容量が不足しています。"),
            std::string::npos);
  const std::string document = ToldByRun(o.err, 2);
  EXPECT_NE(document.find("run 2 failed"), std::string::npos) << document;
  EXPECT_NE(document.find("the file " + temp + "ndp"), std::string::npos) << document;
  EXPECT_EQ(document.find("job was dropped"), std::string::npos) << "the sheets have no job" << document;
  EXPECT_NE(ReadText(OutPath("document")).find("文書の設定を C:\\Windows\\Temp\\QVF"), std::string::npos)
      << ReadText(OutPath("document"));
  EXPECT_TRUE(TemporaryFiles(root_).empty()) << TemporaryFiles(root_).front();

  // Killed at the first write of the page's work file (the fax's job file written by then), then in a save of
  // the user's store, then in one of the machine's: each run that follows removes what the one before left, the
  // stores' new files with the temporary folder's, whether or not it uses that store.
  struct Kill {
    const char* fault;
    const char* leaves;  // a part of the path of what the kill leaves
  };
  std::vector<std::string> left;
  for (const Kill& kill : {Kill{"kill:0:40:QVP", "/c/Windows/Temp/QVF"},
                           Kill{"kill:0:40:user-user.hive", "/registry/user-user.hive.tmp"},
                           Kill{"kill:0:40:machine.hive", "/registry/machine.hive.tmp"}}) {
    SCOPED_TRACE(kill.fault);
    const Outcome killed = Run("killed", Args("killed", {"--interface", "fax", "--script", page, "--actions",
                                                         recipient, "--no-listing", "--fault", kill.fault}));
    EXPECT_TRUE(WIFSIGNALED(killed.status)) << killed.err;
    for (const std::string& file : left) {
      EXPECT_NE(killed.err.find("removed " + file + ", which a run that did not end left behind"), std::string::npos)
          << killed.err;
    }
    left = TemporaryFiles(root_);
    EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                            [&](const std::string& f) { return f.find(kill.leaves) != std::string::npos; }))
        << "the kill left nothing to remove";
  }
  // The next run on a root whose system folder cannot be made where a file stands in its place (made on first
  // use, it holds the temporary folder and with it what the last kill left there): the page's work file has no
  // folder, and the failure names the folder rather than a page break. The store's new file goes all the same.
  fs::remove_all(root_ + "/c/Windows");
  std::ofstream(root_ + "/c/Windows") << "not a folder";
  const Outcome noFolder = Run("nofolder", Args("nofolder", {"--script", page, "--no-listing"}));
  EXPECT_NE(noFolder.Exit(), 0);
  EXPECT_NE(noFolder.err.find("the folder " + root_ + "/c/Windows cannot be made"), std::string::npos)
      << noFolder.err;
  EXPECT_EQ(noFolder.err.find("(error "), std::string::npos) << noFolder.err;
  for (const std::string& file : left) {
    if (file.find("/registry/") == std::string::npos) continue;  // went with the temporary folder
    EXPECT_NE(noFolder.err.find("removed " + file + ", which"), std::string::npos) << noFolder.err;
  }
  EXPECT_TRUE(TemporaryFiles(root_).empty()) << TemporaryFiles(root_).front();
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
    for (size_t entry = 0; entry < 3; ++entry) list[1442 + 742 * entry + 2] = '5';  // each entry's number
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
      // An entry that would reach the device as an empty or plain number: no number, letters in an abbreviated
      // code, a kind of its own.
      {"an empty number", damaged(2, std::string(1, '\0')), "380=3",
       "is damaged: entry 2 of its 3: its number is empty"},
      {"letters in an abbreviated code", damaged(0, "", 1, damaged(2, "ABC")), "380=3",
       "is damaged: entry 2 of its 3: its abbreviated-dial code is not 1 to 4 digits (a * standing for any digit)"},
      {"an entry of kind 3", damaged(0, "", 3), "380=3",
       "is damaged: entry 2 of its 3: its kind is other than 0 (a fax number), 1 (an abbreviated-dial code) or 2 "
       "(an address)"},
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
    size_t kept;  // bytes left of the file
    std::string message;
  };
  // The model file cut inside its index, whose records the linked file's index still points into: the damage
  // is the model file's, not the linked file's through which it was found.
  const Case cases[] = {
      {"linked model file", "MIRELSMP.DDL", 100, "the model file MIRELSMP.DDL in "},
      {"resource file", "mirelres.xrs", 100, "the resource file mirelres.xrs in "},
      {"model file cut in its index", "MIRELSMP.DDD", 300,
       "the model file MIRELSMP.DDD in " + dir_ + "/cut-MIRELSMP.DDD is damaged: the index of record type 3 lies "
       "past the end of the file (300 bytes)"},
  };
  const std::string built = driver_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_ = built;
    ASSERT_TRUE(MirrorDriverFolder(std::string("cut-") + c.file));
    const std::string file = driver_ + "/" + c.file;
    const std::string bytes = ReadText(file);
    fs::remove(file);  // a link to the build's copy: write a file of its own
    std::ofstream(file, std::ios::binary) << bytes.substr(0, c.kept);
    const Outcome o = Run("cut", Args("cut"));
    EXPECT_NE(o.Exit(), 0);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("MIRELSMP.DDL in " + driver_ + " is damaged"), std::string::npos) << o.err;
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
