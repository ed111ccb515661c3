// A stamp made on the stamp page of the sample printer by the sheet script: the new-stamp dialog takes the typed
// name and text, the DEVMODE written after OK carries them, and the sample printed with that DEVMODE draws the
// stamp's text, as the job reader lists it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Offsets of the stamp's name and text in the DEVMODE, with their capacities in bytes.
constexpr size_t kNameOffset = 382;
constexpr size_t kNameBytes = 66;
constexpr size_t kTextOffset = 448;
constexpr size_t kTextBytes = 130;

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The wide text of a DEVMODE field as plain ASCII ('?' for any other character).
std::string FieldText(const std::string& bytes, size_t offset, size_t capacity)
{
  std::string text;
  for (size_t i = offset; i + 1 < offset + capacity && i + 1 < bytes.size(); i += 2) {
    const unsigned code = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (code == 0) break;
    text += code < 0x80 ? static_cast<char>(code) : '?';
  }
  return text;
}

// The characters the listing's single-glyph runs (DC) draw, in order.
std::string DrawnGlyphs(const std::string& listing)
{
  std::string glyphs;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t op = line.find(' ');
    const size_t codes = line.find("codes=");
    if (op == std::string::npos || line.compare(op + 1, 3, "DC ") != 0 || codes == std::string::npos) continue;
    glyphs += static_cast<char>(std::stoul(line.substr(codes + 6, 4), nullptr, 16));
  }
  return glyphs;
}

class StampHost : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/mirel-stamp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* driver = std::getenv("MIREL_DRIVER_DIR");
    const char* source = std::getenv("MIREL_SOURCE_DIR");
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(source, nullptr);
    driver_ = driver;
    source_ = source;
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Runs the host with its standard output in <dir>/<tag>.out; its exit code.
  int Host(const std::string& tag, const std::string& args) const
  {
    const std::string command = std::string("'") + MIREL_HOST_EXE + "' " + args + " --root '" + dir_ +
                                "/var' --driver '" + driver_ + "' > '" + dir_ + "/" + tag + ".out' 2> '" + dir_ + "/" +
                                tag + ".err'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out(const std::string& tag) const { return ReadText(dir_ + "/" + tag + ".out"); }

  std::string dir_;
  std::string driver_;
  std::string source_;
};

TEST_F(StampHost, AStampMadeOnTheStampPagePrintsWithTheJob)
{
  const std::string actions = dir_ + "/stamp.actions";
  std::ofstream(actions) << "answer ok            # the start-up warning of the sample's custom size\n"
                            "tab 3                # stamps and annotations\n"
                            "click 1358           # a new stamp\n"
                            "type 1369 \"Host stamp\"\n"
                            "type 1388 \"MIRELHOST\"\n"
                            "click 1408           # the dialog's OK: the stamp is stored and chosen\n"
                            "ok\n";
  const std::string devmode = dir_ + "/stamp.bin";
  ASSERT_EQ(Host("sheets", "sheets document --actions '" + actions + "' --devmode '" + devmode + "'"), 0)
      << Out("sheets") << ReadText(dir_ + "/sheets.err");
  EXPECT_NE(Out("sheets").find("sheets: ok (result 1)"), std::string::npos) << Out("sheets");
  EXPECT_EQ(Out("sheets").find("fault"), std::string::npos) << Out("sheets");
  const std::string bytes = ReadText(devmode);
  ASSERT_EQ(bytes.size(), 1592u);
  EXPECT_EQ(FieldText(bytes, kNameOffset, kNameBytes), "Host stamp");
  EXPECT_EQ(FieldText(bytes, kTextOffset, kTextBytes), "MIRELHOST");

  // Page 1 of the sample printed with that DEVMODE: its stamp is drawn over the page glyph by glyph.
  std::ifstream in(source_ + "/data/sample_document/sample.script");
  std::string page;
  for (std::string line; std::getline(in, line) && line.rfind("page", 0) != 0;) page += line + "\n";
  const std::string script = dir_ + "/page1.script";
  std::ofstream(script, std::ios::binary | std::ios::trunc) << page;
  ASSERT_EQ(Host("print", "--out '" + dir_ + "/job.prn' --script '" + script + "' --job-devmode '" + devmode + "'"), 0)
      << ReadText(dir_ + "/print.err");
  EXPECT_EQ(DrawnGlyphs(Out("print")), "MIRELHOST") << Out("print");
}

}  // namespace
