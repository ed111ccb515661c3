// Tests of the path mapping: drives, case, "." and "..", refused forms, mounts, links, unmapping, folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "win/windows.h"
#include "win/layer.h"
#include "win/files.h"

namespace { namespace MIREL_UNITY_ID {

// This serves both as the mount point and as the exact spelling that unmapping has to return for
// the mount's host folder. The tests write longer paths below it out in full, so a change here has
// to be repeated there.
constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// Gives each test an empty root and an empty mount folder of its own. Root and mounts are set
// through free functions, not held by the fixture, so SetUp has to replace what an earlier test in
// the same process left.
class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X's, so the templates are writable arrays and not
    // pointers to literals.
    char rootTemplate[] = "/tmp/mirel_pathmap_XXXXXX";
    char mountTemplate[] = "/tmp/mirel_pathmount_XXXXXX";
    ASSERT_NE(::mkdtemp(rootTemplate), nullptr);
    ASSERT_NE(::mkdtemp(mountTemplate), nullptr);
    root_ = rootTemplate;
    mount_ = mountTemplate;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    // Old mounts go before the new one is added, so only kDriverFolder is mounted when a test body
    // starts.
    plat_UnmountAll();
    ASSERT_TRUE(plat_Mount(kDriverFolder, mount_.c_str()));
  }
  void TearDown() override
  {
    plat_UnmountAll();
    // remove_all deletes a symbolic link itself and not its target, so the link to /etc made by
    // one test leaves /etc alone.
    std::filesystem::remove_all(root_);
    std::filesystem::remove_all(mount_);
  }

  // The host path of a Windows path, or "error <code>".
  static std::string Map(const char16_t* path)
  {
    char host[4096];
    // Failure becomes text so that one string column in a table can hold either outcome. A mapped
    // path starts with '/', so it cannot be mistaken for "error 161".
    if (!plat_MapPath(path, host, sizeof host)) return "error " + std::to_string(GetLastError());
    return host;
  }

  std::string root_;
  std::string mount_;
};

TEST_F(PathMapTest, MapsDrivesMountsAndRefusesEscapes)
{
  struct Case {
    const char* name;
    const char16_t* input;
    std::string expected;  // relative to "R" (the root) or "M" (the mount), or "error N"
  };
  // 3 + 40000 characters, above the 32767 that Windows allows even for long paths. The table keeps
  // only the c_str() pointers of this string and the next, so both must outlive it.
  const std::u16string tooLong = u"C:\\" + std::u16string(40000, u'a');
  const std::u16string loneSurrogate = u"C:\\a" + std::u16string(1, char16_t{0xD800}) + u"b";
  // In C:\a\.\b\..\c the "." vanishes and ".." takes back b, which leaves a/c. The same ".." is
  // refused once it would climb above the drive or out of the mount, even though x64\x would still
  // lie inside the root.
  const Case cases[] = {
      {"drive path", u"C:\\a\\b.txt", "R/c/a/b.txt"},
      {"forward slashes and lower-case drive", u"c:/a/b.txt", "R/c/a/b.txt"},
      {"another drive", u"D:\\x", "R/d/x"},
      {"drive root", u"C:\\", "R/c"},
      {"dots resolved lexically", u"C:\\a\\.\\b\\..\\c", "R/c/a/c"},
      {"doubled separators", u"C:\\a\\\\b", "R/c/a/b"},
      {"trailing dots and blanks dropped", u"C:\\a.txt. ", "R/c/a.txt"},
      {"relative to the current folder", u"rel.txt", "R/c/Windows/System32/rel.txt"},
      {"rooted on the current drive", u"\\top", "R/c/top"},
      {"mounted folder", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\model.ddd", "M/model.ddd"},
      {"mount matched ignoring case", u"c:\\WINDOWS\\system32\\SPOOL\\Drivers\\X64\\3\\f", "M/f"},
      {"mount folder itself", kDriverFolder, "M"},
      {"out of the mount by name stays in the root", u"C:\\Windows\\System32\\spool\\drivers\\x64\\4", "R/c/Windows/System32/spool/drivers/x64/4"},
      {"above the drive root", u"C:\\..\\x", "error 161"},
      {"above the drive root later", u"C:\\a\\..\\..\\x", "error 161"},
      {"out of the mount by ..", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\..\\x", "error 161"},
      {"UNC path", u"\\\\server\\share\\x", "error 161"},
      {"device namespace", u"\\\\.\\PhysicalDrive0", "error 161"},
      {"long-path prefix", u"\\\\?\\C:\\x", "error 161"},
      {"forbidden character", u"C:\\a<b", "error 123"},
      {"name of dots only", u"C:\\...\\x", "error 123"},
      {"empty", u"", "error 161"},
      {"longer than any Windows path", tooLong.c_str(), "error 206"},
      {"unpaired surrogate", loneSurrogate.c_str(), "error 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = c.expected;
    // "R/c/a" becomes root_ + "/c/a". The second test cannot fire on a path already replaced,
    // because that now starts with '/', and "error N" matches neither letter.
    if (expected[0] == 'R') expected = root_ + expected.substr(1);
    if (expected[0] == 'M') expected = mount_ + expected.substr(1);
    EXPECT_EQ(Map(c.input), expected);
  }
}

TEST_F(PathMapTest, UsesExistingNamesIgnoringCaseAndCreatesNewOnesAsGiven)
{
  // Host calls create the folder and file, so the spelling on disk does not depend on the code
  // under test.
  std::filesystem::create_directories(root_ + "/c/Data");
  std::ofstream(root_ + "/c/Data/File.TXT") << "x";
  EXPECT_EQ(Map(u"C:\\DATA\\file.txt"), root_ + "/c/Data/File.TXT");
  // The mapping works name by name: "data" finds Data and takes its spelling, while New.Txt does
  // not exist and keeps the caller's.
  EXPECT_EQ(Map(u"C:\\data\\New.Txt"), root_ + "/c/Data/New.Txt");

  ASSERT_TRUE(CreateDirectoryW(u"C:\\NewDir", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/c/NewDir"));
  // NEWDIR has to resolve to the NewDir just made. Without the case-blind lookup, a case-sensitive
  // host would get a second folder beside it.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\NEWDIR", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(PathMapTest, NeverFollowsSymbolicLinks)
{
  std::filesystem::create_directories(root_ + "/c/in");
  std::ofstream(root_ + "/c/in/real.txt") << "x";
  ASSERT_EQ(::symlink("/etc", (root_ + "/c/out").c_str()), 0);
  // This target lies inside the root, which shows that links are refused as such and not only when
  // they lead outside.
  ASSERT_EQ(::symlink((root_ + "/c/in/real.txt").c_str(), (root_ + "/c/in/alias.txt").c_str()), 0);

  // Refused as a link (not as access denied), and the link named by its path for the message that tells it.
  struct Case {
    const char* name;
    const char16_t* path;
    // The link where the mapping stops, which can be shorter than the path asked for:
    // C:\out\passwd reports .../c/out.
    std::string link;
  };
  const Case cases[] = {
      {"link to a folder outside, as a folder on the way", u"C:\\out\\passwd", root_ + "/c/out"},
      {"link to a folder outside, itself", u"C:\\out", root_ + "/c/out"},
      {"link to a file inside", u"C:\\in\\alias.txt", root_ + "/c/in/alias.txt"},
      {"link matched ignoring case", u"C:\\IN\\ALIAS.TXT", root_ + "/c/in/alias.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1921 is the number of ERROR_CANT_RESOLVE_FILENAME, the code checked by name below.
    EXPECT_EQ(Map(c.path), "error 1921");
    EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    // Zeroed, so a call that writes nothing shows up as an empty name and not as stray bytes.
    char link[4096] = {};
    EXPECT_EQ(plat_GetStoreFault(link, sizeof link), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(std::string(link), c.link);
    // On Windows this flag opens the link itself instead of its target; here it must make no
    // difference.
    for (DWORD flags : {DWORD{0}, FILE_FLAG_OPEN_REPARSE_POINT}) {
      EXPECT_EQ(CreateFileW(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr),
                INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    }
    EXPECT_FALSE(DeleteFileW(c.path));
  }
  // Deleting through alias.txt must not have reached the file it points to.
  EXPECT_TRUE(std::filesystem::exists(root_ + "/c/in/real.txt"));
}

TEST_F(PathMapTest, UnmapsHostPathsInsideTheRootOrAMount)
{
  struct Case {
    const char* name;
    std::string host;
    std::u16string expected;  // empty: refused
  };
  // A drive folder comes back with its backslash (D:\), a mount without one. The root itself and
  // "zz" are refused because no single drive letter follows the root.
  const Case cases[] = {
      {"file under a drive", root_ + "/c/a/b.txt", u"C:\\a\\b.txt"},
      {"drive folder", root_ + "/d", u"D:\\"},
      {"unnormalised host path", root_ + "/c/a/../b", u"C:\\b"},
      {"inside the mount", mount_ + "/sub/f", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\sub\\f"},
      {"the mount itself", mount_, kDriverFolder},
      {"the root itself", root_, u""},
      {"no drive letter", root_ + "/zz/x", u""},
      {"outside everything", "/etc/passwd", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR out[512] = {};
    const BOOL ok = plat_UnmapPath(c.host.c_str(), out, 512);
    if (c.expected.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
    } else {
      // A fatal check, since the comparisons and the way back below mean nothing without a path in
      // out.
      ASSERT_TRUE(ok);
      EXPECT_EQ(std::u16string(out), c.expected);
      // The Windows path maps back to the same host path.
      char back[4096];
      ASSERT_TRUE(plat_MapPath(out, back, sizeof back));
      // The host path is normalised first because /c/a/../b returns as /c/b.
      EXPECT_EQ(std::filesystem::path(back), std::filesystem::path(c.host).lexically_normal());
    }
  }
}

TEST_F(PathMapTest, SizeProtocolsAndMountErrors)
{
  const std::string host = root_ + "/c/ab";
  // The filler leaves no zero inside the buffer, so the comparison below holds only if the call
  // writes its own terminator. A size of host.size() is one short for exactly that character.
  std::string buffer(host.size() + 1, '\x7f');
  EXPECT_FALSE(plat_MapPath(u"C:\\ab", buffer.data(), static_cast<DWORD>(host.size())));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(plat_MapPath(u"C:\\ab", buffer.data(), static_cast<DWORD>(host.size() + 1)));
  EXPECT_EQ(std::string(buffer.c_str()), host);

  // C:\ab needs five characters and a terminator, so four are too few.
  WCHAR small[4];
  EXPECT_FALSE(plat_UnmapPath(host.c_str(), small, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  EXPECT_FALSE(plat_Mount(u"C:\\x", "/nonexistent/mirel/folder"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(plat_Mount(u"C:\\", mount_.c_str()));
  EXPECT_FALSE(plat_Mount(u"relative", mount_.c_str()));
  EXPECT_FALSE(plat_MapPath(nullptr, buffer.data(), 10));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The path that led into the mount now falls back to the plain folder under the root.
  plat_UnmountAll();
  EXPECT_EQ(Map(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\f"),
            root_ + "/c/Windows/System32/spool/drivers/x64/3/f");
}

TEST_F(PathMapTest, MachineFoldersFollowTheSizeProtocol)
{
  struct Case {
    const char* name;
    // The lambdas capture nothing and so convert to plain function pointers. They also bring the
    // arguments into one order, as the temp and current folder calls take the size first.
    DWORD (*query)(LPWSTR, DWORD);
    std::u16string expected;
  };
  const Case cases[] = {
      {"windows", [](LPWSTR b, DWORD n) { return DWORD{GetWindowsDirectoryW(b, n)}; }, u"C:\\Windows"},
      {"system", [](LPWSTR b, DWORD n) { return DWORD{GetSystemDirectoryW(b, n)}; }, u"C:\\Windows\\System32"},
      {"temp", [](LPWSTR b, DWORD n) { return GetTempPathW(n, b); }, u"C:\\Windows\\Temp\\"},
      {"current", [](LPWSTR b, DWORD n) { return GetCurrentDirectoryW(n, b); }, u"C:\\Windows\\System32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted without the terminator. For C:\Windows it is 10: a null buffer or a size of 10
    // answers 11, the size needed, and a size of 11 answers 10, the length written.
    const auto length = static_cast<DWORD>(c.expected.size());
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(c.query(nullptr, 0), length + 1);
    EXPECT_EQ(c.query(buffer, length), length + 1);
    // The filler still stands, so the call that was too small did not begin to write.
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(c.query(buffer, length + 1), length);
    EXPECT_EQ(std::u16string(buffer), c.expected);
  }
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/c/Windows/Temp"));
}

TEST_F(PathMapTest, FullPathNamesAndTheCurrentFolder)
{
  struct Case {
    const char* name;
    const char16_t* input;
    std::u16string expected;
    std::u16string filePart;  // empty: none
  };
  // Unlike the mapping, which answers error 161 above a drive root, this call only works on text
  // and stops at the root: C:\x\..\..\y gives C:\y.
  const Case cases[] = {
      {"relative name", u"a.txt", u"C:\\Windows\\System32\\a.txt", u"a.txt"},
      {"parent of the current folder", u"..\\x", u"C:\\Windows\\x", u"x"},
      {"above the root stops at the root", u"C:\\x\\..\\..\\y", u"C:\\y", u"y"},
      {"rooted", u"/z/w", u"C:\\z\\w", u"w"},
      {"drive-relative on another drive", u"D:rel", u"D:\\rel", u"rel"},
      {"trailing separator kept", u"C:\\dir\\", u"C:\\dir\\", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[MAX_PATH];
    LPWSTR part = nullptr;
    const DWORD n = GetFullPathNameW(c.input, MAX_PATH, buffer, &part);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // part points into buffer, so it is read before the next call may write there. It stays null
    // when the path ends in a separator.
    EXPECT_EQ(part == nullptr ? std::u16string() : std::u16string(part), c.filePart);
    // Two characters never suffice, so the answer is the size needed with the terminator: 25 + 1
    // for the a.txt row.
    EXPECT_EQ(GetFullPathNameW(c.input, 2, buffer, nullptr), c.expected.size() + 1);
  }

  ASSERT_TRUE(CreateDirectoryW(u"C:\\work", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\WORK\\"));
  EXPECT_EQ(Map(u"f.txt"), root_ + "/c/work/f.txt");
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The current folder outlives the test, and others expect System32. The folder has to exist
  // first, since changing to a missing one fails, as shown just above.
  std::filesystem::create_directories(root_ + "/c/Windows/System32");
  EXPECT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32"));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
