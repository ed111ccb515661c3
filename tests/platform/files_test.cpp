// Tests of files: dispositions, share modes, reading and writing, whole-file operations, attributes, times,
// enumeration, temporary names and mapping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "win/windows.h"
#include "tests/platform/western_system.h"
#include "win/files.h"
#include "win/layer.h"

namespace { namespace MIREL_UNITY_ID {

// FILETIME of 2020-01-01 00:00:00 UTC.
constexpr ULONGLONG kTime2020 = 132223104000000000ULL;
// Counted in the 100 ns units of FILETIME: 24 * 60 * 60 seconds * 10,000,000 = 864,000,000,000.
constexpr ULONGLONG kTicksPerDay = 864000000000ULL;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Joins the two 32-bit halves into one number that can be compared and added to. The high half is
// widened before the shift, because shifting a 32-bit value by 32 is undefined. FileTime is the
// inverse.
ULONGLONG Ticks(const FILETIME& t)
{
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FileTime(ULONGLONG ticks)
{
  // The initializer is positional and FILETIME declares its low half first, so the order of the
  // two values matters.
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Narrows each UTF-16 unit to one byte, which is valid UTF-8 for units below 0x80. A test name
// with an accent must not pass through here.
std::string ToUtf8(const std::u16string& s)
{
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c);  // test names are ASCII
  return out;
}

// Gives each test a host folder of its own and makes it the root of the layer, so C:\work is
// root_/c/work on the host. Open and Close keep open_ equal to the handles a test still holds, so
// a test may stop at a failed assertion, or simply end, without closing them.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the chosen letters over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char rootTemplate[] = "/tmp/mirel_files_XXXXXX";
    ASSERT_NE(::mkdtemp(rootTemplate), nullptr);
    root_ = rootTemplate;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    plat_UnmountAll();
    // Creates c along with work. Made through the host, so the tests start with C:\work present
    // without relying on CreateDirectoryW.
    std::filesystem::create_directories(root_ + "/c/work");
  }
  void TearDown() override
  {
    // Closes what the test left open before its folder is removed. Several tests count on this and
    // end with readers or writers still open.
    for (HANDLE h : open_) CloseHandle(h);
    std::filesystem::remove_all(root_);
  }

  // CreateFileW with the handle recorded for TearDown. A refused open is not recorded, and nothing
  // runs after it that would change the last error, so callers can check GetLastError straight
  // away.
  HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0)
  {
    HANDLE h = CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) open_.push_back(h);
    return h;
  }
  void Close(HANDLE h)
  {
    // Forgets the handle before closing it. If it stayed in the list, TearDown would close the
    // same value a second time.
    open_.erase(std::remove(open_.begin(), open_.end(), h), open_.end());
    EXPECT_TRUE(CloseHandle(h));
  }
  // Writes a file through the layer.
  void Put(const char16_t* name, const std::string& bytes)
  {
    // Share mode 0 means this fails while another handle to the file is open. A failed assertion
    // here leaves just this helper, and the calling test runs on.
    HANDLE h = Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    Close(h);
  }
  // Returns the content, or "<missing>" when the open is refused for whatever reason, a sharing
  // conflict with an open writer included. One read of up to 4096 bytes is made, so a longer file
  // comes back cut.
  std::string Get(const char16_t* name)
  {
    HANDLE h = Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    bytes.resize(got);
    Close(h);
    return bytes;
  }
  // The host path of a file on drive C, given with forward slashes. Checks through it bypass the
  // layer, so they see the exact spelling stored on disk and open no handle that could disturb
  // share modes.
  std::string Host(const char* relative) const { return root_ + "/c/" + relative; }

  std::string root_;
  std::vector<HANDLE> open_;
};

// Runs the five dispositions against a missing and an existing file, then the refusals. Each case
// checks the handle, the last error and the content left behind.
TEST_F(FilesTest, DispositionsAnswerAsWindows)
{
  struct Case {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    // Checked after successful opens too: CREATE_ALWAYS and OPEN_ALWAYS return a valid handle and
    // still report ERROR_ALREADY_EXISTS when the file was there.
    DWORD lastError;
    std::string contentAfter;
  };
  const Case cases[] = {
      {"create new, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"create new, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "hello"},
      {"create always, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"create always, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {"open existing, existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "hello"},
      {"open always, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"open always, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "hello"},
      {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {"truncate existing, existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left. The result is ignored because there may be no file, as
    // in the first case.
    DeleteFileW(u"C:\\work\\d.bin");
    if (c.exists) Put(u"C:\\work\\d.bin", "hello");
    // A value no case expects, set after Put so that its calls can't overwrite it. Where
    // ERROR_SUCCESS is expected, this proves that the open resets the last error and does not just
    // leave it alone.
    SetLastError(0xDEAD);
    HANDLE h = Open(u"C:\\work\\d.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.lastError);
    if (h != INVALID_HANDLE_VALUE) Close(h);
    // Comes after the close, since the handle was opened with share mode 0 and would make Get
    // answer "<missing>".
    EXPECT_EQ(Get(u"C:\\work\\d.bin"), c.contentAfter);
  }

  struct Bad {
    const char* name;
    const char16_t* path;
    DWORD access;
    DWORD disposition;
    DWORD lastError;
  };
  // C:\work\f is never created, so the cases that use it expect ERROR_INVALID_PARAMETER where a
  // lookup would give ERROR_FILE_NOT_FOUND: parameters are checked before the file is looked for.
  // Dispositions 0 and 6 lie just outside the valid range 1 to 5.
  const Bad bad[] = {
      {"missing folder", u"C:\\nowhere\\f", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"create in a missing folder", u"C:\\nowhere\\f", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"a folder", u"C:\\work", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"a drive root", u"C:\\", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"disposition 0", u"C:\\work\\f", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {"disposition 6", u"C:\\work\\f", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
      {"truncate without write access", u"C:\\work\\f", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {"null name", nullptr, GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Open(b.path, b.access, 0, b.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), b.lastError);
  }
}

// The check runs both ways: the share mode of the open handle must allow the new access, and the
// new share mode must allow the access already held. Either mismatch gives
// ERROR_SHARING_VIOLATION.
TEST_F(FilesTest, ShareModesConflictBetweenOpenHandles)
{
  constexpr DWORD R = GENERIC_READ;
  constexpr DWORD W = GENERIC_WRITE;
  constexpr DWORD SR = FILE_SHARE_READ;
  constexpr DWORD SW = FILE_SHARE_WRITE;
  constexpr DWORD SD = FILE_SHARE_DELETE;
  struct Case {
    const char* name;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  };
  // In "second does not share what the first holds", the first handle shares read, so the second's
  // read access is fine, but the second shares write alone while the first is reading, so it is
  // refused. "First does not share read" fails in the other direction.
  const Case cases[] = {
      {"two readers sharing read", R, SR, R, SR, true},
      {"writer after a reader that does not share write", R, SR, W, SR | SW, false},
      {"reader after an exclusive writer", W, 0, R, SR | SW, false},
      {"reader and writer sharing both", R, SR | SW, W, SR | SW, true},
      {"second does not share what the first holds", R, SR | SW, R, SW, false},
      {"first does not share read", W, SW, R, SR | SW, false},
      {"delete access needs share delete", R, SR, DELETE, SR, false},
      {"delete access shared", R, SR | SD, DELETE, SR | SD, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens with share mode 0, so it also depends on the previous case having closed both of its
    // handles.
    Put(u"C:\\work\\s.txt", "12345");
    HANDLE first = Open(u"C:\\work\\s.txt", c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(u"C:\\work\\s.txt", c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      Close(second);
    }
    Close(first);
    // Once the first handle is gone nothing stands in the way.
    second = Open(u"C:\\work\\s.txt", c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE) Close(second);
  }

  // A refused CREATE_ALWAYS leaves the file as it was, and a delete needs every handle to share delete.
  HANDLE reader = Open(u"C:\\work\\s.txt", R, SR, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The other spelling shows that conflicts follow the file and not the text of the path. The
  // refusal has to come before the truncation that CREATE_ALWAYS implies, which the "12345" read
  // back below confirms.
  EXPECT_EQ(Open(u"C:\\WORK\\S.TXT", W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(u"C:\\work\\s.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // A rename needs the same permission as a delete, so a reader that does not share delete blocks
  // it as well.
  EXPECT_FALSE(MoveFileW(u"C:\\work\\s.txt", u"C:\\work\\t.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  Close(reader);
  EXPECT_EQ(Get(u"C:\\work\\s.txt"), "12345");
  HANDLE shared = Open(u"C:\\work\\s.txt", R, SR | SD, OPEN_EXISTING);
  // Succeeds while the handle is still open, because its share mode includes delete. The close
  // that follows must still work although the file was deleted.
  EXPECT_TRUE(DeleteFileW(u"C:\\work\\s.txt"));
  Close(shared);
}

// One handle is carried through the whole sequence, so each step starts from the pointer and file
// size that the steps before it left.
TEST_F(FilesTest, ReadWriteAndThePointer)
{
  HANDLE h = Open(u"C:\\work\\p.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);

  // 11 bytes minus 5 puts the pointer at 6, the "w" of "world".
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  // The text is built from the count, since ReadFile adds no terminator and the buffer may hold
  // bytes of an earlier read.
  EXPECT_EQ(std::string(buffer, n), "world");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  // The pointer stands at 11, so moving by -20 would give -9. The move is refused.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // 7 is not one of the three move methods, FILE_BEGIN, FILE_CURRENT and FILE_END (0 to 2).
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The high half goes in and comes back through the same variable: 1 * 2^32 + 0 is 4 GiB, of
  // which the low half, 0, is the return value. Moving past the end does not make the file longer.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), 0u);  // 4 GiB: only moved, never written
  EXPECT_EQ(high, 1);
  LARGE_INTEGER where{};
  LARGE_INTEGER to{};
  to.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(h, to, &where, FILE_BEGIN));
  EXPECT_EQ(where.QuadPart, 5);
  // Cuts at the current pointer, so it depends on the move to 5 just above: "hello world" becomes
  // "hello".
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);

  // With an OVERLAPPED the offset comes from the structure and not from the file pointer. Three
  // bytes from offset 1 of "hello" are "ell".
  OVERLAPPED at{};
  at.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buffer, 3, &n, &at));
  EXPECT_EQ(std::string(buffer, n), "ell");
  at.Offset = 50;
  // Offset 50 is past the 5 bytes of the file. A read with an OVERLAPPED fails there with
  // ERROR_HANDLE_EOF, whereas the plain read at the end above succeeded with a count of 0.
  EXPECT_FALSE(ReadFile(h, buffer, 3, &n, &at));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
  Close(h);

  // Shares write so that the write-only handle below can be opened beside it. Both stay open until
  // TearDown.
  HANDLE reader = Open(u"C:\\work\\p.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(reader));
  // Without an OVERLAPPED the count pointer is required, and this is refused although the handle
  // may read.
  EXPECT_FALSE(ReadFile(reader, buffer, 1, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE writer = Open(u"C:\\work\\p.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(writer, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A closed handle, a made-up value and a search handle must be refused just like null and
// INVALID_HANDLE_VALUE, not crash or act on some other object.
TEST_F(FilesTest, BadHandlesAnswerInvalidHandle)
{
  HANDLE h = Open(u"C:\\work\\h.txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Close(h);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(u"C:\\work\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);

  // The search handle is live, but it belongs to FindClose. CloseHandle and the file calls have to
  // tell the kinds of handle apart.
  const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, h, reinterpret_cast<HANDLE>(0x12345678), find};
  for (HANDLE b : bad) {
    SCOPED_TRACE(reinterpret_cast<UINT_PTR>(b));
    // Starts at 7 so that the 0 expected below proves that ReadFile clears the count even when it
    // fails.
    DWORD n = 7;
    char byte = 0;
    EXPECT_FALSE(CloseHandle(b));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReadFile(b, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(b, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(b, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateFileMappingW(b, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  }
  // Succeeds the first time, which shows that the refused CloseHandle in the loop did not end the
  // search. The second call finds the handle gone.
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The file outlives the handle that asked for the deletion and disappears when the last handle to
// it closes.
TEST_F(FilesTest, DeleteOnCloseRemovesTheFileWithItsLastHandle)
{
  HANDLE h = Open(u"C:\\work\\t.tmp", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The flags argument mixes attributes with open flags. The attribute is stored, and the
  // delete-on-close flag must not show up in it.
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\t.tmp"), FILE_ATTRIBUTE_TEMPORARY);
  // Has to share write because the first handle holds write access, and delete because the first
  // handle will remove the file.
  HANDLE other = Open(u"C:\\work\\t.tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      OPEN_EXISTING);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  Close(h);
  EXPECT_TRUE(std::filesystem::exists(Host("work/t.tmp")));
  Close(other);
  EXPECT_FALSE(std::filesystem::exists(Host("work/t.tmp")));
}

// The steps form a chain: the "alpha" of a.txt moves over b.txt, is renamed twice and is then
// copied, so a failing step makes the later ones fail too.
TEST_F(FilesTest, WholeFileOperations)
{
  Put(u"C:\\work\\a.txt", "alpha");
  Put(u"C:\\work\\b.txt", "beta");

  EXPECT_FALSE(MoveFileExW(u"C:\\work\\a.txt", u"C:\\work\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The target spelled B.TXT still means the existing b.txt, so it is replaced and no second file
  // appears beside it.
  ASSERT_TRUE(MoveFileExW(u"C:\\work\\a.txt", u"C:\\work\\B.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get(u"C:\\work\\b.txt"), "alpha");
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\a.txt"), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(MoveFileW(u"C:\\work\\b.txt", u"C:\\work\\Renamed.TXT"));  // a new name is made as given
  EXPECT_TRUE(std::filesystem::exists(Host("work/Renamed.TXT")));
  // The file is stored as Renamed.TXT, which both arguments match when case is ignored. The target
  // must not count as an existing other file, or the move would be refused.
  ASSERT_TRUE(MoveFileW(u"C:\\work\\renamed.txt", u"C:\\work\\renamed.txt"));  // the same file, new case
  EXPECT_TRUE(std::filesystem::exists(Host("work/renamed.txt")));

  // TRUE means fail if the target exists. A copy reports ERROR_FILE_EXISTS here, where the refused
  // move above reported ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CopyFileW(u"C:\\work\\renamed.txt", u"C:\\work\\renamed.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  ASSERT_TRUE(CopyFileW(u"C:\\work\\renamed.txt", u"C:\\work\\copy.txt", TRUE));
  EXPECT_EQ(Get(u"C:\\work\\copy.txt"), "alpha");
  EXPECT_FALSE(CopyFileW(u"C:\\work\\none.txt", u"C:\\work\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  struct Case {
    const char* name;
    const char16_t* path;
    DWORD lastError;
  };
  // Makes copy.txt read-only for the last delete case and the write open after the loop. The
  // attribute has to be taken off again before the final delete can succeed.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\work\\copy.txt", FILE_ATTRIBUTE_READONLY));
  const Case deletes[] = {
      {"missing file", u"C:\\work\\none.txt", ERROR_FILE_NOT_FOUND},
      {"missing folder", u"C:\\none\\x.txt", ERROR_PATH_NOT_FOUND},
      {"a folder", u"C:\\work", ERROR_ACCESS_DENIED},
      {"read-only file", u"C:\\work\\copy.txt", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : deletes) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DeleteFileW(c.path));
    EXPECT_EQ(GetLastError(), c.lastError);
  }
  EXPECT_EQ(Open(u"C:\\work\\copy.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\work\\copy.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\work\\COPY.txt"));
}

// The folder table works on one tree and leaves C:\work\sub behind, which the attribute checks
// below read.
TEST_F(FilesTest, FoldersAndAttributes)
{
  struct Case {
    const char* name;
    BOOL (*op)(LPCWSTR);
    const char16_t* path;
    bool ok;
    DWORD lastError;
  };
  // CreateDirectoryW takes two arguments, so it needs wrapping to fit op. The lambda captures
  // nothing and therefore converts to a plain function pointer.
  auto mk = [](LPCWSTR p) { return CreateDirectoryW(p, nullptr); };
  // The order matters: sub must exist before inner is made, and inner must still be there when
  // removing sub is expected to fail. A missing last part gives ERROR_FILE_NOT_FOUND on removal,
  // while a missing parent on creation gives ERROR_PATH_NOT_FOUND.
  const Case cases[] = {
      {"create", mk, u"C:\\work\\sub", true, 0},
      {"create existing", mk, u"C:\\work\\SUB", false, ERROR_ALREADY_EXISTS},
      {"create under a missing folder", mk, u"C:\\work\\none\\x", false, ERROR_PATH_NOT_FOUND},
      {"create nested", mk, u"C:\\work\\sub\\inner", true, 0},
      {"remove non-empty", RemoveDirectoryW, u"C:\\work\\sub", false, ERROR_DIR_NOT_EMPTY},
      {"remove missing", RemoveDirectoryW, u"C:\\work\\none", false, ERROR_FILE_NOT_FOUND},
      {"remove inner", RemoveDirectoryW, u"C:\\work\\sub\\inner", true, 0},
      {"remove a drive root", RemoveDirectoryW, u"C:\\", false, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.op(c.path) != FALSE, c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.lastError);
    }
  }

  Put(u"C:\\work\\f.txt", "12345");
  // FILE_ATTRIBUTE_NORMAL is reported when no other attribute is set. It never appears combined
  // with others, as the exact comparisons below require.
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\f.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\sub"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\work\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\F.TXT"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\work\\f.txt", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // GetFileExInfoStandard is the level that fills this structure. The limit value of the
  // enumeration is refused.
  EXPECT_FALSE(GetFileAttributesExW(u"C:\\work\\f.txt", GetFileExMaxInfoLevel, &data));
  // Setting FILE_ATTRIBUTE_NORMAL clears the read-only and hidden attributes.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\work\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\f.txt"), FILE_ATTRIBUTE_NORMAL);
}

// Sets times through a handle, then reads the write time back in three ways: from the handle, by
// path and from a search.
TEST_F(FilesTest, FileTimesCanBeReadAndAged)
{
  Put(u"C:\\work\\old.txt", "x");
  HANDLE h = Open(u"C:\\work\\old.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME before{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &before));
  // 1234567 ticks are 0.1234567 seconds. A store that kept whole microseconds would lose the last
  // digit and fail the comparisons below.
  const FILETIME aged = FileTime(kTime2020 + 7 * kTicksPerDay + 1234567);  // keeps 100 ns precision
  const FILETIME accessed = FileTime(kTime2020);
  // A null pointer leaves that time unset, here the creation time. Access and write times get
  // different values, so swapping them would be noticed.
  ASSERT_TRUE(SetFileTime(h, nullptr, &accessed, &aged));
  FILETIME write{}, access{};
  ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
  EXPECT_EQ(Ticks(write), Ticks(aged));
  EXPECT_EQ(Ticks(access), kTime2020);
  const FILETIME keep{0, 0};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &keep));  // zero leaves the time alone
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &write));
  EXPECT_EQ(Ticks(write), Ticks(aged));
  // The handle has share mode 0 and must be gone before the reader below can open the file.
  Close(h);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\work\\old.txt", GetFileExInfoStandard, &data));
  EXPECT_EQ(Ticks(data.ftLastWriteTime), Ticks(aged));
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(u"C:\\work\\old.txt", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Ticks(found.ftLastWriteTime), Ticks(aged));
  FindClose(find);

  HANDLE reader = Open(u"C:\\work\\old.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // Changing times needs write access, which this handle lacks.
  EXPECT_FALSE(SetFileTime(reader, nullptr, nullptr, &accessed));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Each pattern is walked to its end and the names are joined into one string, so a single
// comparison covers which entries match, their order and their stored case.
TEST_F(FilesTest, FindEnumeratesMatchingEntries)
{
  // The mixed case is deliberate in its effect: the expected order a.txt, B.TXT, c.dat ignores
  // case, whereas plain character order would put B.TXT first.
  Put(u"C:\\work\\a.txt", "1");
  Put(u"C:\\work\\B.TXT", "22");
  Put(u"C:\\work\\c.dat", "333");
  Put(u"C:\\work\\noext", "");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\work\\sub", nullptr));

  struct Case {
    const char* name;
    const char16_t* pattern;
    std::string expected;  // names in order, '|' between; "error N" when nothing matches
  };
  // Error 2 is ERROR_FILE_NOT_FOUND, for a folder that exists without a match, and error 3 is
  // ERROR_PATH_NOT_FOUND, for a missing folder. The root holds just work, the folder made in
  // SetUp.
  const Case cases[] = {
      {"everything", u"C:\\work\\*", ".|..|a.txt|B.TXT|c.dat|noext|sub"},
      {"star dot star also matches names without a dot", u"C:\\work\\*.*", ".|..|a.txt|B.TXT|c.dat|noext|sub"},
      {"extension ignoring case", u"c:/WORK/*.TXT", "a.txt|B.TXT"},
      {"question mark", u"C:\\work\\?.dat", "c.dat"},
      {"plain name", u"C:\\work\\b.txt", "B.TXT"},
      {"nothing matches", u"C:\\work\\z*", "error 2"},
      {"missing plain name", u"C:\\work\\zz.txt", "error 2"},
      {"missing folder", u"C:\\none\\*", "error 3"},
      {"drive root lists no dots", u"C:\\*", "work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(c.pattern, &data);
    std::string got;
    if (find == INVALID_HANDLE_VALUE) {
      got = "error " + std::to_string(GetLastError());
    } else {
      std::vector<std::string> names;
      // FindFirstFileW has already delivered the first entry, so it is stored before the search is
      // asked for the next one.
      do {
        names.push_back(ToUtf8(data.cFileName));
      } while (FindNextFileW(find, &data));
      // Tells a search that ran out from one that broke off. It has to be read before FindClose,
      // which could change the last error.
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
      EXPECT_TRUE(FindClose(find));
      // The separator is put before each name but the first, so "a.txt" and "B.TXT" give
      // "a.txt|B.TXT".
      for (size_t i = 0; i < names.size(); ++i) got += (i ? "|" : "") + names[i];
    }
    EXPECT_EQ(got, c.expected);
  }

  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(u"C:\\work\\c.*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  FindClose(find);
  find = FindFirstFileW(u"C:\\work\\s*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
}

TEST_F(FilesTest, TempFileNames)
{
  WCHAR folder[MAX_PATH];
  ASSERT_EQ(GetTempPathW(MAX_PATH, folder), 16u);
  WCHAR first[MAX_PATH];
  WCHAR second[MAX_PATH];
  // A unique number of 0 asks the call to pick one and create the file. Of "prefix" the first
  // three letters are used, as the pattern below expects.
  const UINT a = GetTempFileNameW(folder, u"prefix", 0, first);
  const UINT b = GetTempFileNameW(folder, u"prefix", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // The number is written in upper-case hexadecimal without padding. It has 16 bits, hence one to
  // four digits.
  const std::regex shape(R"(C:\\Windows\\Temp\\pre[0-9A-F]{1,4}\.tmp)");
  EXPECT_TRUE(std::regex_match(ToUtf8(first), shape)) << ToUtf8(first);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  // The unique name is made as an empty file.
  EXPECT_EQ(GetFileAttributesW(first), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Get(first), "");

  struct Case {
    const char* name;
    const char16_t* folder;
    const char16_t* prefix;
    UINT unique;
    UINT answer;
    std::u16string expected;  // name, or empty when the call fails
    DWORD lastError;
  };
  // 3 + 250 = 253 characters. The shortest name adds a backslash, "pre", one digit and ".tmp", 9
  // more, which makes 262 and exceeds MAX_PATH (260). The folder does not exist either, so the
  // length must be checked first. The string has to outlive the table, which keeps a pointer into
  // it.
  const std::u16string longFolder = u"C:\\" + std::u16string(250, u'd');
  // 0x12345 keeps its low 16 bits, 0x2345, both in the name and in the answer. A backslash is
  // added after the folder only when it lacks one, as the first two cases show.
  const Case cases[] = {
      {"given number forms the name only", u"C:\\work", u"ab", 0x1A, 0x1A, u"C:\\work\\ab1A.tmp", 0},
      {"only the low 16 bits", u"C:\\work\\", u"x", 0x12345, 0x2345, u"C:\\work\\x2345.tmp", 0},
      {"no prefix", u"C:\\work", nullptr, 7, 7, u"C:\\work\\7.tmp", 0},
      {"missing folder", u"C:\\none", u"pre", 0, 0, u"", ERROR_PATH_NOT_FOUND},
      {"name too long", longFolder.c_str(), u"pre", 0, 0, u"", ERROR_FILENAME_EXCED_RANGE},
      {"null folder", nullptr, u"pre", 0, 0, u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR out[MAX_PATH] = {};
    EXPECT_EQ(GetTempFileNameW(c.folder, c.prefix, c.unique, out), c.answer);
    if (c.answer != 0) {
      EXPECT_EQ(std::u16string(out), c.expected);
      // With a number given, no file is created and none is looked for.
      EXPECT_EQ(GetFileAttributesW(out), INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_EQ(GetLastError(), c.lastError);
    }
  }
}

// Eight threads ask for 25 names each with the same prefix. Choosing a name and creating its file
// must act as one step, or two threads could be given the same name.
TEST_F(FilesTest, ConcurrentCallersGetDistinctTempFiles)
{
  constexpr int kThreads = 8;
  constexpr int kNamesEach = 25;
  WCHAR folder[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  // Sized before the threads start, so the outer vector never moves and each thread appends to its
  // own list without a lock.
  std::vector<std::vector<std::u16string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The rest is shared
    // by reference and lives until the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNamesEach; ++i) {
        WCHAR name[MAX_PATH];
        if (GetTempFileNameW(folder, u"par", 0, name) != 0) names[t].push_back(name);
      }
    });
  }
  for (auto& t : threads) t.join();
  std::vector<std::u16string> all;
  for (const auto& list : names) all.insert(all.end(), list.begin(), list.end());
  // The threads report nothing themselves: a failed call adds no name and shows up here as a total
  // below 200.
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kNamesEach));
  std::sort(all.begin(), all.end());
  // Sorting puts equal names side by side, so finding no equal neighbours means that there are no
  // duplicates.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  for (const auto& n : all) EXPECT_EQ(GetFileAttributesW(n.c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesTest, MapsAFileReadOnly)
{
  // Longer than 65536 bytes, so that a second view can start at that offset and still cover 70000
  // - 65536 = 4464 bytes.
  std::string content(70000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  Put(u"C:\\work\\m.bin", content);
  HANDLE file = Open(u"C:\\work\\m.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A size of 0 maps the file at its current length, and likewise a view length of 0 below runs to
  // the end of the mapping.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  const void* tail = MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0);
  ASSERT_NE(tail, nullptr);
  // The views outlive the handles they came from.
  EXPECT_TRUE(CloseHandle(mapping));
  Close(file);
  EXPECT_EQ(std::memcmp(view, content.data(), content.size()), 0);
  EXPECT_EQ(std::memcmp(tail, content.data() + 65536, content.size() - 65536), 0);

  // A mapped file cannot be cut or taken away, even by a handle that the sharing lets in.
  HANDLE writer = Open(u"C:\\work\\m.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(writer, 10, nullptr, FILE_BEGIN), 10u);
  // Would cut the file to 10 bytes under the two views, so it is refused although the handle has
  // write access.
  EXPECT_FALSE(SetEndOfFile(writer));
  Close(writer);
  EXPECT_EQ(Open(u"C:\\work\\m.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"C:\\work\\m.bin"));
  // Opens without truncating and confirms that the refused calls left the file at 70000 bytes.
  EXPECT_EQ(GetFileSize(file = Open(u"C:\\work\\m.bin", GENERIC_READ, kShareAll, OPEN_EXISTING), nullptr),
            content.size());
  Close(file);

  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  // The address was released two lines above, so it no longer names a view.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  // The same delete that was refused earlier succeeds now that both views are gone.
  EXPECT_TRUE(DeleteFileW(u"C:\\work\\m.bin"));

  Put(u"C:\\work\\empty.bin", "");
  Put(u"C:\\work\\small.bin", "abc");
  HANDLE empty = Open(u"C:\\work\\empty.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // Shares everything so that the write-only handle to the same file can be open beside it.
  HANDLE small = Open(u"C:\\work\\small.bin", GENERIC_READ, kShareAll, OPEN_EXISTING);
  HANDLE writeOnly = Open(u"C:\\work\\small.bin", GENERIC_WRITE, kShareAll, OPEN_EXISTING);
  ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    HANDLE file;
    DWORD protect;
    DWORD sizeLow;
    DWORD lastError;
  };
  // small.bin has 3 bytes, so a read-only mapping of 4 is refused, as it can't make the file
  // longer. An empty file has nothing to map and gets an error of its own.
  const Case cases[] = {
      {"empty file", empty, PAGE_READONLY, 0, ERROR_FILE_INVALID},
      {"writable mapping", small, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
      {"larger than the file", small, PAGE_READONLY, 4, ERROR_INVALID_PARAMETER},
      {"handle without read access", writeOnly, PAGE_READONLY, 0, ERROR_ACCESS_DENIED},
      {"no file", INVALID_HANDLE_VALUE, PAGE_READONLY, 0, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, 0, c.sizeLow, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.lastError);
  }
  HANDLE m = CreateFileMappingW(small, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  // The view may not ask for more than the mapping grants, and this one was made read-only.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 1, 0), nullptr);  // not on the granularity
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 4), nullptr);  // past the end
  EXPECT_TRUE(CloseHandle(m));
}

// The write-fault seam counts every write, flush and move of a plain file and fires once at the step it waits
// for; a move with write-through still lands.
TEST_F(FilesTest, WriteFaultSeamFiresOnceAtItsStep)
{
  struct Case {
    const char* name;
    DWORD kind;
    // The steps to let pass before the fault. Counted from the injection, 0 is the first write, 1
    // the second, 2 the flush and 3 the move.
    DWORD skip;
    BOOL writeOk;    // the second WriteFile call
    DWORD written;   // its count
    BOOL flushOk;
    BOOL moveOk;
    const char* file;  // what ends up under the new name ("<missing>" when the move failed)
  };
  // A short write succeeds but stores 2 of the 4 bytes, so "abcd" and "ef" remain. A failed flush
  // loses nothing already written, and the file still has all 8 bytes.
  const Case cases[] = {
      {"no fault", PLAT_WRITE_FAULT_NONE, 0, TRUE, 4, TRUE, TRUE, "abcdefgh"},
      {"failed write", PLAT_WRITE_FAULT_FAIL, 1, FALSE, 0, TRUE, TRUE, "abcd"},
      {"short write", PLAT_WRITE_FAULT_SHORT, 1, TRUE, 2, TRUE, TRUE, "abcdef"},
      {"failed flush", PLAT_WRITE_FAULT_FAIL, 2, TRUE, 4, FALSE, TRUE, "abcdefgh"},
      {"failed move", PLAT_WRITE_FAULT_FAIL, 3, TRUE, 4, TRUE, FALSE, "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(u"C:\\work\\moved.bin");
    HANDLE h = Open(u"C:\\work\\seam.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The last argument depends on the kind: the error to report for a failure, or the number of
    // bytes that a short write lets through. The call comes right before the first write, so the
    // steps are counted from there.
    plat_InjectFileWriteFault(c.kind, c.skip, c.kind == PLAT_WRITE_FAULT_FAIL ? ERROR_DISK_FULL : 2);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "abcd", 4, &written, nullptr));
    // Cleared so that an ERROR_DISK_FULL found below must come from the second write.
    SetLastError(0);
    EXPECT_EQ(WriteFile(h, "efgh", 4, &written, nullptr), c.writeOk);
    EXPECT_EQ(written, c.written);
    if (!c.writeOk) {
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_EQ(FlushFileBuffers(h), c.flushOk);
    Close(h);
    EXPECT_EQ(MoveFileExW(u"C:\\work\\seam.bin", u"C:\\work\\moved.bin", MOVEFILE_WRITE_THROUGH), c.moveOk);
    EXPECT_EQ(Get(u"C:\\work\\moved.bin"), c.file);
    // Fired once: the next steps go through.
    Put(u"C:\\work\\after.bin", "ok");
    EXPECT_EQ(Get(u"C:\\work\\after.bin"), "ok");
  }
  // The fault setting is not part of the fixture, so it is turned off here and not left to
  // TearDown.
  plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
}

// Follows one accented letter through the layer: byte E9 in the narrow name, U+00E9 in the wide
// one and the UTF-8 bytes C3 A9 on the host.
TEST_F(FilesTest, AnsiNamesGoThroughTheCodePage)
{
  const platformtest::WesternSystem western;  // the Western code page's bytes
  HANDLE h = CreateFileA("C:\\work\\caf\xe9.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Closed directly because the handle came from CreateFileA and is not in open_, where Close
  // would look for it.
  CloseHandle(h);
  EXPECT_TRUE(std::filesystem::exists(Host("work/caf\xc3\xa9.txt")));
  // Found through the upper-case É, so ignoring case has to work beyond the ASCII letters.
  EXPECT_EQ(GetFileAttributesW(u"C:\\work\\CAF\u00c9.TXT"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileA("C:\\work\\caf\xe9.txt"));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
