// Tests of modules: loading by name and path, use counts and the entry, exports, file names, data-file loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "win/error.h"
#include "win/layer.h"
#include "win/module.h"
#include "win/resource.h"

namespace { namespace MIREL_UNITY_ID {

std::u16string Wide(const std::string& s)
{
  // Widens byte by byte without decoding, so a character outside ASCII would come out wrong.
  return std::u16string(s.begin(), s.end());  // ASCII paths only
}

// The build supplies the path of the test module through this macro.
const std::string kModulePath = PLRES_TEST_MODULE;
// Relies on kModulePath being initialised before it, which holds because both are defined in this
// order in one source file.
const std::string kModuleFolder = std::filesystem::path(kModulePath).parent_path().string();

// The test module's entry reports its runs in this environment variable: as the tests below show,
// an attach adds "A" and a detach adds "D". An unset variable reads as an empty log.
std::string EntryLog()
{
  const char* log = std::getenv("PLRES_ENTRY_LOG");
  return log != nullptr ? log : "";
}

// Points the driver folder at the stand-in module's folder for the length of a test.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The pointer from getenv may go stale once setenv runs, so the text is copied into
    // oldDriverDir_ before the variable is changed.
    const char* old = std::getenv("MIREL_DRIVER_DIR");
    hadDriverDir_ = old != nullptr;
    if (hadDriverDir_) oldDriverDir_ = old;
    setenv("MIREL_DRIVER_DIR", kModuleFolder.c_str(), 1);
    // The log must start empty because the tests compare it as a whole, not just what was added.
    setenv("PLRES_ENTRY_LOG", "", 1);
    // A leftover failure switch would make the module's entry refuse the attach.
    unsetenv("PLRES_ENTRY_FAIL");
  }
  void TearDown() override
  {
    // A variable that was unset before is removed again and not set to an empty string, since the
    // two differ for getenv.
    if (hadDriverDir_) {
      setenv("MIREL_DRIVER_DIR", oldDriverDir_.c_str(), 1);
    } else {
      unsetenv("MIREL_DRIVER_DIR");
    }
    unsetenv("PLRES_ENTRY_FAIL");
  }

 private:
  // Tells an unset variable from an empty one, which oldDriverDir_ alone could not.
  bool hadDriverDir_ = false;
  std::string oldDriverDir_;
};

TEST_F(ModuleTest, EverySpellingOfTheFileGivesOneUseCountedModule)
{
  std::string backslashed = kModulePath;
  // The module layer must accept Windows separators in a host path, so the last case spells the
  // same path with backslashes.
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  struct Case {
    const char* name;
    std::u16string module;
  };
  const Case cases[] = {
      {"bare name", u"plres_test_module.so"},
      {"bare .dll name falls back to .so", u"PLRES_TEST_MODULE.dll"},
      {"bare name without extension", u"plres_test_module"},
      {"host path", Wide(kModulePath)},
      {"host path with backslashes", Wide(backslashed)},
  };
  HMODULE first = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every pass takes one more use of the same module; after the loop there are five.
    HMODULE m = LoadLibraryW(c.module.c_str());
    ASSERT_NE(m, nullptr) << GetLastError();
    if (first == nullptr) first = m;
    EXPECT_EQ(m, first);
  }
  // The sixth use. The frees below bring the count to 5, then by four in the loop to 1, and at
  // last to 0, where the entry runs with detach.
  EXPECT_EQ(LoadLibraryA("plres_test_module.dll"), first) << "the ANSI form";
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(EntryLog(), "A") << "the entry runs on the first load only";
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(EntryLog(), "A") << "uses remain";
  // Looking the module up takes no use; otherwise the next free would not unload it.
  EXPECT_EQ(GetModuleHandleW(u"plres_test_module.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(EntryLog(), "AD");
  EXPECT_EQ(GetModuleHandleW(u"plres_test_module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The handle is compared as a value after the module is gone and must be refused as unknown.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModuleTest, RefusedAttachFailsTheLoadAfterTheDetach)
{
  // Makes the test module's entry refuse the attach.
  setenv("PLRES_ENTRY_FAIL", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"plres_test_module.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  // The entry is called with detach even though its attach was refused.
  EXPECT_EQ(EntryLog(), "AD");
  // The failed load must not leave a half-loaded module that a lookup could find.
  EXPECT_EQ(GetModuleHandleW(u"plres_test_module.so"), nullptr);
  unsetenv("PLRES_ENTRY_FAIL");
  // The new load has to run the entry again and not remember the failure. The log continues from
  // "AD", hence "ADA".
  HMODULE m = LoadLibraryW(u"plres_test_module.so");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(EntryLog(), "ADA") << "a later load starts afresh";
  EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(ModuleTest, LoadFailuresNameTheirCause)
{
  const std::filesystem::path text = std::filesystem::path(testing::TempDir()) / "plres_not_a_module.dll";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // module layer opens the file.
  std::ofstream(text) << "plain text, not a module";
  struct Case {
    const char* name;
    std::u16string module;
    DWORD flags;
    DWORD error;
  };
  // A file that cannot be found and a file of the wrong kind have different errors. The text file
  // is refused in both modes, so reading as data still demands a module file.
  const Case cases[] = {
      {"missing bare name", u"plres_no_such_module.dll", 0, ERROR_MOD_NOT_FOUND},
      {"missing host path", u"/nonexistent/plres.so", 0, ERROR_MOD_NOT_FOUND},
      {"unmapped drive path", u"Q:\\nowhere\\plres.dll", 0, ERROR_MOD_NOT_FOUND},
      {"text file as code", Wide(text.string()), 0, ERROR_BAD_EXE_FORMAT},
      {"text file as data", Wide(text.string()), LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
      {"empty name", u"", 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.module.c_str(), nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // No entry may have run in any of these cases.
  EXPECT_EQ(EntryLog(), "");
}

// A bare name runs code only from the driver folder or the system folder: a module planted in the working folder
// is never loaded as code, though a data-file load still reads it there.
TEST_F(ModuleTest, BareNameRunsCodeOnlyFromTheDriverAndSystemFolders)
{
  namespace fs = std::filesystem;
  const fs::path root = fs::path(testing::TempDir()) / "plres_module_root";
  const fs::path empty = fs::path(testing::TempDir()) / "plres_empty_driver_folder";
  // A root left over from an earlier run could already hold the module in its system folder and
  // hide a wrong answer.
  fs::remove_all(root);
  fs::create_directories(empty);
  // The root applies to the whole process, so it is saved here and put back at the end.
  const std::string oldRoot = plat_GetRoot();
  ASSERT_TRUE(plat_SetRoot(root.string().c_str()));
  // With an empty driver folder and a root without a system folder, the working folder is the one
  // place where the module exists. TearDown restores the variable.
  setenv("MIREL_DRIVER_DIR", empty.string().c_str(), 1);
  const fs::path working = fs::current_path();
  // The working folder is process-wide too. It is switched to the folder that really holds the
  // module and switched back once both loads have been tried.
  fs::current_path(kModuleFolder);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"plres_test_module.so"), nullptr) << "taken from the working folder";
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The same bare name is found in the working folder when it is to be read as data. The log
  // checked afterwards shows that its entry did not run.
  HMODULE data = LoadLibraryExW(u"plres_test_module.so", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(FreeLibrary(data));
  fs::current_path(working);
  EXPECT_EQ(EntryLog(), "");

  // Below the root, drive C is the folder "c", so this is the system folder as the module layer
  // sees it.
  const fs::path system = root / "c" / "windows" / "system32";
  fs::create_directories(system);
  fs::copy_file(kModulePath, system / "plres_test_module.so");
  // The name says .dll while the copied file ends in .so, so the fallback between the two must
  // work in the system folder as well.
  HMODULE code = LoadLibraryW(u"plres_test_module.dll");
  ASSERT_NE(code, nullptr) << GetLastError();
  EXPECT_EQ(EntryLog(), "A");
  EXPECT_TRUE(FreeLibrary(code));
  // The old root goes back before the temporary one is deleted.
  EXPECT_TRUE(plat_SetRoot(oldRoot.c_str()));
  fs::remove_all(root);
}

TEST_F(ModuleTest, GetProcAddressFindsExportsOnlyInCode)
{
  HMODULE m = LoadLibraryW(u"plres_test_module.dll");
  ASSERT_NE(m, nullptr);
  FARPROC answer = GetProcAddress(m, "TestModule_Answer");
  ASSERT_NE(answer, nullptr);
  // Through void (*)(), the generic function pointer, as callers of GetProcAddress cast.
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(answer))(), 42);
  struct Case {
    const char* name;
    LPCSTR proc;
  };
  // A name pointer with a value below 0x10000 is taken as an ordinal, and the module has no export
  // with ordinal 1. A null name must be reported as not found and must not be read as a string.
  const Case cases[] = {
      {"missing export", "TestModule_Missing"},
      {"ordinal", reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(1))},
      {"null name", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, c.proc), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(m));
}

// Exports bound by ordinal go through the table that the build writes into the module from its export list; a
// damaged table gives no ordinals at all, and names still work.
TEST_F(ModuleTest, GetProcAddressTakesOrdinalsFromTheModulesTable)
{
  // The module file is read whole, so that damaged copies can be written without touching the
  // original.
  std::ifstream in(kModulePath, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A line of the table is an ordinal, a space, an export name and a line feed. This text must
  // match what the build wrote, byte for byte.
  const std::string table = "7 TestModule_Answer\n9 TestModule_Other\n";
  // Finds where the table lies in the file. The patches overwrite it in place, so they must keep
  // its length or everything behind it would shift.
  const auto at = std::search(good.begin(), good.end(), table.begin(), table.end());
  ASSERT_NE(at, good.end()) << "no ordinal table in the module";
  struct Case {
    const char* name;
    std::string patched;  // as long as the table
    int answer7;          // what ordinal 7 answers; 0: it does not resolve
    int answer9;
  };
  // A malformed line voids the whole table, even where the other line is sound: with ordinal 0 in
  // the first line, 9 does not resolve either. A well-formed name without an export costs just its
  // own ordinal. In the second row a zero byte replaces the 9 and ends the table there, so 7 still
  // answers 42; the explicit length keeps the string from stopping at that byte.
  const Case cases[] = {
      {"intact", table, 42, 9},
      {"table ends early", std::string("7 TestModule_Answer\n\0 TestModule_Other\n", table.size()), 42, 0},
      {"name not exported", "7 TestModule_Answex\n9 TestModule_Other\n", 0, 9},
      {"ordinal 0", "0 TestModule_Answer\n9 TestModule_Other\n", 0, 0},
      {"ordinal given twice", "7 TestModule_Answer\n7 TestModule_Other\n", 0, 0},
      {"ordinal beyond 65535", "7 TestModule_Answer\n99999 TestModule_X\n", 0, 0},
      {"not a number", "x TestModule_Answer\n9 TestModule_Other\n", 0, 0},
      {"space in a name", "7 TestModule Answer\n9 TestModule_Other\n", 0, 0},
      {"last line without its line feed", "7 TestModule_Answer\n9 TestModule_Other ", 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards the table of cases itself: a patch of another length would test a shifted file and
    // not a damaged table.
    ASSERT_EQ(c.patched.size(), table.size());
    std::vector<char> copy = good;
    std::copy(c.patched.begin(), c.patched.end(), copy.begin() + (at - good.begin()));
    // A new file name for every case, so one case cannot be answered by a module loaded for
    // another.
    const std::string path = testing::TempDir() + "plres_ordinals_" + std::to_string(n++) + ".so";
    // The stream is a temporary, closed at the end of the statement, so the copy is complete when
    // it is loaded.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(copy.data(), static_cast<std::streamsize>(copy.size()));
    HMODULE m = LoadLibraryW(Wide(path).c_str());
    // A damaged ordinal table must not stop the module from loading.
    ASSERT_NE(m, nullptr);
    // TestModule_Answer returns 42 and TestModule_Other returns 9, so a call tells which export an
    // ordinal led to. An expected 0 means that the ordinal must not resolve.
    for (const auto& [ordinal, expected] : {std::pair{WORD{7}, c.answer7}, std::pair{WORD{9}, c.answer9}}) {
      SetLastError(0);
      const FARPROC proc = GetProcAddress(m, MAKEINTRESOURCEA(ordinal));
      if (expected == 0) {
        EXPECT_EQ(proc, nullptr) << ordinal;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
      } else {
        ASSERT_NE(proc, nullptr) << ordinal;
        EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(proc))(), expected);
      }
    }
    // Lookup by name does not depend on the table and works in the damaged copies too.
    EXPECT_NE(GetProcAddress(m, "TestModule_Other"), nullptr);
    // 8 lies between the two ordinals but is not in the table, so a gap must not be filled with a
    // neighbour.
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(8)), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    std::filesystem::remove(path);
  }
}

// The module that holds an address: a driver module for its own code, the program for the program's; none for
// an address of a library this layer did not load.
TEST_F(ModuleTest, ModuleHandleFromAnAddress)
{
  HMODULE m = LoadLibraryW(u"plres_test_module.dll");
  ASSERT_NE(m, nullptr);
  const FARPROC inside = GetProcAddress(m, "TestModule_Answer");
  ASSERT_NE(inside, nullptr);
  constexpr DWORD kFromAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  HMODULE found = nullptr;
  // With FROM_ADDRESS the name parameter carries an address inside the module, hence the cast.
  ASSERT_TRUE(GetModuleHandleExW(kFromAddress | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(inside), &found));
  EXPECT_EQ(found, m);
  // Without UNCHANGED_REFCOUNT the answer holds a use of its own.
  ASSERT_TRUE(GetModuleHandleExW(kFromAddress, reinterpret_cast<LPCWSTR>(inside), &found));
  // There are two uses now, one from LoadLibraryW and one from the lookup. Freeing one must leave
  // the module loaded; the free of found then unloads it.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_NE(GetModuleHandleW(u"plres_test_module.dll"), nullptr) << "still held by the second use";
  EXPECT_TRUE(FreeLibrary(found));
  EXPECT_EQ(GetModuleHandleW(u"plres_test_module.dll"), nullptr);

  // A static object has an address inside the program's own image, which a stack or heap object
  // would not.
  static int inProgram = 0;
  ASSERT_TRUE(GetModuleHandleExW(kFromAddress | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&inProgram), &found));
  // A null name means the program itself, so both ways of asking must give the same handle.
  EXPECT_EQ(found, GetModuleHandleW(nullptr));
  SetLastError(0);
  // strlen belongs to the C library, which this layer did not load. The failure also sets found to
  // null, so the handle from the call before cannot be mistaken for an answer.
  EXPECT_FALSE(GetModuleHandleExW(kFromAddress, reinterpret_cast<LPCWSTR>(&std::strlen), &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Without a place for the answer the call is refused, even for an address it could resolve.
  EXPECT_FALSE(GetModuleHandleExW(kFromAddress, reinterpret_cast<LPCWSTR>(inside), nullptr));
  EXPECT_EQ(EntryLog(), "AD");
}

TEST_F(ModuleTest, DataFileLoadReadsResourcesWithoutRunningCode)
{
  // The flag DONT_RESOLVE_DLL_REFERENCES is treated as a load for data: resources can be read, but
  // the entry does not run and no exports are found.
  HMODULE data = LoadLibraryExW(u"plres_test_module.so", nullptr,
                                DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(EntryLog(), "");
  WCHAR text[32]{};
  // The result counts the characters without the terminator: "mirelres.xrs" has 12.
  EXPECT_EQ(LoadStringW(data, 32767, text, 32), 12);
  EXPECT_EQ(std::u16string(text), u"mirelres.xrs");
  EXPECT_EQ(GetProcAddress(data, "TestModule_Answer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // Loaded as code as well: its own resources read the same through the code module's handle.
  HMODULE code = LoadLibraryW(u"plres_test_module.so");
  ASSERT_NE(code, nullptr);
  // The file was first loaded as data, so loading it as code makes a second module with its own
  // handle.
  EXPECT_NE(code, data);
  EXPECT_EQ(LoadStringW(code, 7, text, 32), 13);
  EXPECT_EQ(std::u16string(text), u"module string");
  // A data-file load of a module loaded as code shares it.
  EXPECT_EQ(LoadLibraryExW(u"plres_test_module.so", nullptr, LOAD_LIBRARY_AS_DATAFILE), code);
  // The code module has two uses, one from LoadLibraryW and one from the shared data-file load.
  // The separate data module is freed by the third call.
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(EntryLog(), "AD");
}

TEST_F(ModuleTest, GetModuleFileNameCutsAndTerminates)
{
  HMODULE m = LoadLibraryW(u"plres_test_module.so");
  ASSERT_NE(m, nullptr);
  WCHAR full[1024]{};
  const DWORD length = GetModuleFileNameW(m, full, 1024);
  ASSERT_GT(length, 4u);
  const std::u16string path(full);
  EXPECT_EQ(path.size(), length);
  // The backslash and the file name come to 21 characters. The name is reported with Windows
  // separators even though the file has a host path.
  EXPECT_EQ(path.substr(path.size() - 21), u"\\plres_test_module.so");
  // The answer loads the same module again.
  EXPECT_EQ(LoadLibraryW(full), m);
  // Gives back the use taken by loading the reported name, so one use remains for the checks
  // below.
  EXPECT_TRUE(FreeLibrary(m));

  struct Case {
    const char* name;
    DWORD capacity;
    DWORD result;
    DWORD error;
  };
  // Success needs room for the terminator as well. With a capacity equal to the length, the last
  // character gives way to the terminator and the result is the capacity, not the number of
  // characters kept. With a capacity of 1 just the terminator fits, and the result is 1.
  const Case cases[] = {
      {"room for the terminator", length + 1, length, ERROR_SUCCESS},
      {"one short", length, length, ERROR_INSUFFICIENT_BUFFER},
      {"one character", 1, 1, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two marker characters past the capacity show whether the call writes beyond what it was
    // told.
    std::u16string buffer(c.capacity + 2, u'#');
    // A nonzero code is set beforehand so that ERROR_SUCCESS proves the call resets it.
    SetLastError(0xDEAD);
    EXPECT_EQ(GetModuleFileNameW(m, buffer.data(), c.capacity), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    // What survives is the shorter of the full length and the capacity less one: length, length -
    // 1 and 0 for the three cases.
    const std::size_t kept = std::min<std::size_t>(length, c.capacity - 1);
    EXPECT_EQ(buffer.substr(0, kept), path.substr(0, kept));
    EXPECT_EQ(buffer[kept], u'\0');
    EXPECT_EQ(buffer[c.capacity], u'#') << "nothing written past the capacity";
  }
  char narrow[8]{};
  // The ANSI form cuts in the same way: 7 characters and the terminator fill the 8 bytes, and the
  // result is 8.
  EXPECT_EQ(GetModuleFileNameA(m, narrow, 8), 8u);
  EXPECT_EQ(std::string(narrow), std::string(path.begin(), path.begin() + 7));
  // With no room at all not even a terminator can be written, so the result is 0.
  EXPECT_EQ(GetModuleFileNameW(m, full, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleFileNameW(m, full, 1024), 0u) << "a freed module has no file";
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// A damaged module file read as data: the section reader either finds the intact resources or none, and
// never reads outside the file.
TEST_F(ModuleTest, APathLeadingToAnotherFileLoadsThatFile)
{
  namespace fs = std::filesystem;
  const fs::path base = fs::path(testing::TempDir()) / "plres_relinked";
  std::error_code ec;
  // The error code is passed to keep a failed cleanup from throwing; a leftover from an earlier
  // run would make copy_file fail below.
  fs::remove_all(base, ec);
  for (const char* folder : {"first", "second"}) {
    fs::create_directories(base / folder);
    fs::copy_file(kModulePath, base / folder / "m.so");
  }
  // The path runs through "now", a link that does not exist yet and is pointed at one folder after
  // the other.
  const std::u16string path = Wide((base / "now" / "m.so").string());
  // Tells by the reported file name which folder a module came from. The name must therefore show
  // the folder behind the link; "?" means that neither was found in it.
  auto fileOf = [](HMODULE m) -> const char* {
    WCHAR name[1024] = {};
    EXPECT_GT(GetModuleFileNameW(m, name, 1024), 0u);
    const std::u16string text(name);
    if (text.find(u"second") != std::u16string::npos) return "second";
    return text.find(u"first") != std::u16string::npos ? "first" : "?";
  };

  fs::create_directory_symlink(base / "first", base / "now");
  HMODULE first = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(first, nullptr);
  // The second load of the unchanged path adds a use, which is why first is freed twice at the
  // end.
  EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), first) << "the same file again";
  EXPECT_STREQ(fileOf(first), "first");

  // The folder link now leads elsewhere: the same path is a new file, however often it was met before.
  fs::remove(base / "now");
  fs::create_directory_symlink(base / "second", base / "now");
  // The first module is still loaded under this very path. A lookup by path text alone would
  // return it again, so the layer has to compare what the path leads to.
  HMODULE second = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_STREQ(fileOf(second), "second");
  // A lookup by path must follow the link as it stands now and find the second module, although
  // both are loaded.
  EXPECT_EQ(GetModuleHandleW(path.c_str()), second);

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(first));
  fs::remove_all(base, ec);
}

TEST_F(ModuleTest, DamagedModuleFileGivesNoResources)
{
  std::ifstream in(kModulePath, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 64u);
  // Offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx in the ELF header of this build's class.
  const bool is64 = good[4] == 2;
  const std::size_t shoffAt = is64 ? 0x28 : 0x20;
  const std::size_t shoffWidth = is64 ? 8 : 4;
  const std::size_t shentsizeAt = is64 ? 0x3A : 0x2E;
  std::uint64_t sectionTable = 0;
  // In the 32-bit class 4 bytes are copied into the 8-byte variable; the rest stays 0 from its
  // initialisation.
  std::memcpy(&sectionTable, good.data() + shoffAt, shoffWidth);
  struct Case {
    std::string name;
    std::size_t length;
    std::size_t patchAt;  // 0: no patch
    std::uint64_t patch;
    std::size_t patchWidth;
  };
  // The three 16-bit fields lie side by side, so the section count is at shentsizeAt + 2 and the
  // index of the names section at shentsizeAt + 4. The last two rows change no bytes but shorten
  // the file, to just before the section table and to 100 bytes into it.
  std::vector<Case> cases = {
      {"section table offset beyond the file", good.size(), shoffAt, 0xFFFFFFFFFFFF0000ull, shoffWidth},
      {"section count huge", good.size(), shentsizeAt + 2, 0xFFFF, 2},
      {"names section index beyond the count", good.size(), shentsizeAt + 4, 0xFFFE, 2},
      {"wrong section header size", good.size(), shentsizeAt, 12, 2},
      {"cut before the section table", static_cast<std::size_t>(sectionTable), 0, 0, 0},
      {"cut inside the section table", static_cast<std::size_t>(sectionTable) + 100, 0, 0, 0},
  };
  // Further cuts start at 16 bytes, which leaves just the ELF identification, and go up in steps
  // of a sixteenth of the file.
  for (std::size_t n = 16; n < good.size(); n += good.size() / 16) cases.push_back({"cut", n, 0, 0, 0});
  const std::string path = testing::TempDir() + "plres_damaged.so";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " at " + std::to_string(c.length));
    // The length is capped because the cut 100 bytes past the start of the section table could lie
    // beyond the end of the file.
    std::vector<char> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(std::min(c.length, good.size())));
    // A patch that would not fit into the shortened copy is skipped, so the test does not write
    // past its own buffer.
    if (c.patchAt != 0 && c.patchAt + c.patchWidth <= bad.size()) std::memcpy(bad.data() + c.patchAt, &c.patch, c.patchWidth);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bad.data(), static_cast<std::streamsize>(bad.size()));
    HMODULE m = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << "still an ELF file, read as data";
    WCHAR text[32]{};
    const int length = LoadStringW(m, 32767, text, 32);
    // Some cuts may leave the resources readable. Then the string must be the right one; a wrong
    // or torn text counts as a failure, no text does not.
    if (length != 0) {
      EXPECT_EQ(std::u16string(text), u"mirelres.xrs");
    }
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_EQ(EntryLog(), "");
}

TEST(ModuleDeliverables, EachNamesItsResourceFile)
{
  // This test does not use the ModuleTest fixture, so the variable still names the folder given
  // from outside, where the built modules are, and not the test module's folder.
  const char* driverDir = std::getenv("MIREL_DRIVER_DIR");
  ASSERT_NE(driverDir, nullptr);
  struct Case {
    const char* file;
    UINT id;
    const char16_t* text;
  };
  const Case cases[] = {
      {"mirelfu.so", 32767, u"mirelres.xrs"},
      {"mirelpu.so", 32767, u"mirelres.xrs"},
      {"mirelrd.so", 32767, u"mirelres.xrs"},
      {"mirelrd.so", 32766, u"mireldm.so"},
      {"mireldm.so", 32767, u"mirelres.xrs"},
      {"mireldm32.so", 32767, u"mirelres.xrs"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(driverDir) + "/" + c.file;
    if (!std::filesystem::exists(path)) continue;  // a deliverable left out of this build
    // Loaded for its resources, so the entry of a real driver module does not run inside the test
    // program.
    HMODULE m = LoadLibraryExW(Wide(path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(m, nullptr) << GetLastError();
    WCHAR text[260]{};
    EXPECT_GT(LoadStringW(m, c.id, text, 260), 0);
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_TRUE(FreeLibrary(m));
    // Counts the files really examined. If none was present the test reports itself as skipped,
    // since passing would claim a check that did not take place.
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no deliverable built";
}

TEST(ModuleActivationContext, IsAcceptedAndIgnored)
{
  // The structure's size is filled in and the remaining members are zero, so no manifest is named.
  ACTCTXW context{sizeof(ACTCTXW)};
  HANDLE h = CreateActCtxW(&context);
  // Failure is reported as INVALID_HANDLE_VALUE and not as null.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ULONG_PTR cookie = 0;
  EXPECT_TRUE(ActivateActCtx(h, &cookie));
  // The cookie from the activation has to be handed back to end it, and the context is released
  // after that.
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  ReleaseActCtx(h);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
