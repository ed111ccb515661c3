// The host on a shared or hostile root: hosts side by side keep to their own jobs and files, a job file that
// cannot be written fails the run, planted links are not followed, the root keeps others out, and bad values
// are refused with a message that names them.
#include <sys/stat.h>

#include "host_fixture.h"

namespace { namespace MIREL_UNITY_ID {

namespace fs = std::filesystem;

using hostfx::Outcome;
using hostfx::ReadText;

class ReliabilityHostTest : public hostfx::HostFixture {};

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

// A job file that cannot be written whole fails the run and says so; nothing claims it was written.
TEST_F(ReliabilityHostTest, AFullDiskForTheJobFileFailsTheRun)
{
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::vector<std::string> args = {"--root", root_, "--driver", driver_, "--out", "/dev/full"};
  const Outcome o = Run("full", args);
  EXPECT_NE(o.Exit(), 0);
  EXPECT_NE(o.err.find("cannot write the job file /dev/full"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("written to"), std::string::npos) << o.err;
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

// A spool file name planted as a hard link to a file elsewhere, or a jobs folder that is a link out of the
// root, is never written through: the file elsewhere keeps its bytes.
TEST_F(ReliabilityHostTest, PlantedLinksInTheRootAreNotFollowed)
{
  ASSERT_EQ(Run("install", Args("install")).Exit(), 0);
  const std::string jobs = root_ + "/spool/jobs";
  ASSERT_TRUE(fs::is_directory(jobs));
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "keep me";
  // The next job ids: a hard link under each of the next names.
  for (int id = 1; id <= 8; ++id) {
    const std::string name = jobs + "/" + std::to_string(id) + ".spl";
    if (!fs::exists(name)) fs::create_hard_link(victim, name);
  }
  (void)Run("hard", Args("hard"));
  EXPECT_EQ(ReadText(victim), "keep me");

  const std::string outside = dir_ + "/outside";
  fs::create_directory(outside);
  fs::remove_all(jobs);
  fs::create_directory_symlink(outside, jobs);
  (void)Run("linked", Args("linked"));
  EXPECT_TRUE(fs::is_empty(outside)) << "a job was written outside the root";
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
  const Case cases[] = {
      {"a number too large", {"--script", script}, "\"1e308\" is out of range"},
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
  EXPECT_NE(o.err.find("the script's document cannot be started: the store file " + jobs + "/"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(".spl cannot be made"), std::string::npos) << o.err;
}

// A model whose command text was damaged (one byte of "@PJL SET RESOLUTION=" turned into DEL) fails the job
// with a message naming the model; the damaged byte never reaches the job.
TEST_F(ReliabilityHostTest, ADamagedModelCommandTextNeverReachesTheJob)
{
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
  const Outcome o = Run("damaged", Args("damaged"));
  EXPECT_NE(o.Exit(), 0);
  EXPECT_NE(o.err.find("the model MIRELSMP.DDD holds a damaged command text"), std::string::npos) << o.err;
  EXPECT_EQ(ReadText(dir_ + "/damaged.prn").find('\x7f'), std::string::npos);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
