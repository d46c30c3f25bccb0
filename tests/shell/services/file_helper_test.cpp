// The file helper: its member table, then whole-file reads and saves in a
// real temporary folder as scripts call them through the real V8.
#include <unistd.h>

#include <filesystem>

#include "data_helpers_test_support.h"
#include "platform/core/files.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/DataHelpersWrappers.h"
#include "tests/support/test_server.h"

namespace {

namespace fs = std::filesystem;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;

TEST(DataHelpersTables, FileHelperTableInOrderWithoutConstructor) {
  using W = StaticWrappers::Vesko_FileHelper_Wrap;
  constexpr auto M = MemberKind::Method;
  // The row for utf8 is the only property, and it has both a getter and a setter because scripts
  // may replace the encoding. All other rows are static methods.
  vesko::test::ExpectMemberTable(ScriptBindingRegistry::GetMemberTable_Vesko_FileHelper_Wrap(),
                                 {
                                     {"ReadBytes_static", "ReadBytes", true, M, W::F_ReadBytes, nullptr},
                                     {"SaveBytes_static", "SaveBytes", true, M, W::F_SaveBytes, nullptr},
                                     {"ReadText_static", "ReadText", true, M, W::F_ReadText, nullptr},
                                     {"SaveText_static", "SaveText", true, M, W::F_SaveText, nullptr},
                                     {"FileExist_static", "FileExist", true, M, W::F_FileExist, nullptr},
                                     {"DeleteFile_static", "DeleteFile", true, M, W::F_DeleteFile, nullptr},
                                     {"utf8_static", "utf8", true, MemberKind::Property, nullptr, W::G_utf8, W::S_utf8},
                                 });
}

// A plain literal converts to a view that ends at its first zero byte, so expected contents with
// zeros inside must be passed as a view with an explicit length.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class FileHelperScript : public vesko::test::DataHelperScript {
 protected:
  // The base set-up runs first because Hand needs the script environment. The encoding is static
  // and outlives any one test, so it is set here and not assumed.
  void SetUp() override {
    DataHelperScript::SetUp();
    vesko::FileHelper::utf8 = engine::TextEncoding::UTF8NoMark();
    // The trailing slash lets scripts append a bare file name to the global dir.
    Hand("dir", dir.path().string() + "/");
  }
  // Puts the encoding back even when a test stopped between changing and restoring it, so later
  // tests in the process do not inherit it.
  void TearDown() override {
    vesko::FileHelper::utf8 = engine::TextEncoding::UTF8NoMark();
    DataHelperScript::TearDown();
  }
  // Reads through the platform's own function, so what a save left on disk is judged without
  // relying on the helper's own reader.
  std::vector<uint8_t> FileBytes(std::string_view name) { return engine::ReadFileBytes(dir / name); }

  vesko::test::TempDir dir{"vesko-file-helper"};
};

TEST_F(FileHelperScript, BytesRoundTripAndSavesReplaceWholeFiles) {
  EXPECT_EQ(Js("const F = Vesko.FileHelper; F.SaveBytes(dir + 'a.bin', new Uint8Array([0, 1, 255]).buffer);"
               "return new Uint8Array(F.ReadBytes(dir + 'a.bin')).join(',')"),
            "0,1,255");
  // The second text is shorter on purpose. If the save wrote over the start without cutting the
  // file, the result would read "shorth longer first text".
  EXPECT_EQ(Js("const F = Vesko.FileHelper; F.SaveText(dir + 't.txt', 'a much longer first text');"
               "F.SaveText(dir + 't.txt', 'short'); return F.ReadText(dir + 't.txt')"),
            "short");
  EXPECT_EQ(FileBytes("t.txt"), Bytes("short")) << "no byte-order mark by default";
  dir.Write("empty", "");
  // An empty file is a valid one: it reads as a buffer of length 0 and as an empty text, not as an
  // absent value.
  EXPECT_EQ(Js("const F = Vesko.FileHelper; return F.ReadBytes(dir + 'empty').byteLength + ' ' +"
               "JSON.stringify(F.ReadText(dir + 'empty'))"),
            "0 \"\"");
  // An absent text leaves an empty file; an absent buffer fails and keeps the file.
  EXPECT_EQ(Js("Vesko.FileHelper.SaveText(dir + 't.txt', null); return Vesko.FileHelper.ReadBytes(dir + 't.txt')"
               ".byteLength"),
            "0");
  // None of these is an ArrayBuffer, not even the text or the host byte array. The file must still
  // hold the three bytes saved at the start of this test, so the argument has to be refused before
  // the file is opened for writing.
  for (const char* notABuffer : {"undefined", "null", "'text'", "[1, 2]", "new Engine.ByteArray(2)"}) {
    SCOPED_TRACE(notABuffer);
    EXPECT_NE(Throws(std::string("Vesko.FileHelper.SaveBytes(dir + 'a.bin', ") + notABuffer + ")"), "no throw");
    EXPECT_EQ(FileBytes("a.bin"), (std::vector<uint8_t>{0, 1, 255}));
  }
}

TEST_F(FileHelperScript, TextsFollowTheMarkOrElseTheEncoding) {
  struct Case {
    std::string content;
    std::string text;
    bool marked;
  };
  const Case cases[] = {
      {std::string("\xFF\xFE"
                   "A\0\xE9\0",
                   6),
       "A\xC3\xA9", true},
      {"\xEF\xBB\xBF"
       "mark",
       "mark", true},
      {std::string("\xFE\xFF\0B", 4), "B", true},
      {"bad \xC3( utf-8", "bad \xEF\xBF\xBD( utf-8", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const std::string name = "in" + std::to_string(i);
    dir.Write(name, c.content);
    EXPECT_EQ(Js("return Vesko.FileHelper.ReadText(dir + '" + name + "')"), c.text);
    // Without a mark the stored encoding decides, so the unmarked entry would not have to read the
    // same under ASCII.
    if (!c.marked) continue;
    // Whatever utf8 holds, a mark decides.
    EXPECT_EQ(Js("Vesko.FileHelper.utf8 = Engine.TextEncoding.ASCII; const t = Vesko.FileHelper.ReadText(dir + '" +
                 name + "'); Vesko.FileHelper.utf8 = Engine.TextEncoding.UTF8NoMark; return t"),
              c.text);
  }
  // The property hands back the very same encoding object, not an equal copy.
  EXPECT_EQ(Js("const F = Vesko.FileHelper; return (F.utf8 === Engine.TextEncoding.UTF8NoMark) + ' ' + F.utf8.name"),
            "true utf-8");
  EXPECT_EQ(Js("const F = Vesko.FileHelper; F.utf8 = Engine.TextEncoding.UTF8; F.SaveText(dir + 'm.txt', 'x');"
               "F.utf8 = Engine.TextEncoding.Unicode; F.SaveText(dir + 'u.txt', 'x\\u00e9'); F.SaveText(dir + 'n.txt');"
               "return F.ReadText(dir + 'u.txt')"),
            "x\xC3\xA9");
  EXPECT_EQ(FileBytes("m.txt"), Bytes("\xEF\xBB\xBFx"));
  EXPECT_EQ(FileBytes("u.txt"), Bytes(std::string_view("\xFF\xFEx\0\xE9\0", 6)));
  // Saving without a text still writes the mark of the current encoding. The file is empty only
  // when the encoding has no mark, as with the default.
  EXPECT_EQ(FileBytes("n.txt"), Bytes("\xFF\xFE"));
  // Anything but an encoding stores none; both text functions fail until one is stored again.
  EXPECT_EQ(Js("Vesko.FileHelper.utf8 = 5; return Vesko.FileHelper.utf8 === null"), "true");
  EXPECT_EQ(Throws("Vesko.FileHelper.ReadText(dir + 'm.txt')"), "[host] FileHelper.ReadText: utf8 holds no encoding");
  EXPECT_NE(Throws("Vesko.FileHelper.SaveText(dir + 'm.txt', 'y')"), "no throw");
  // The failed save left the old contents in place, so the missing encoding is noticed before the
  // file is cut.
  EXPECT_EQ(FileBytes("m.txt"), Bytes("\xEF\xBB\xBFx"));
  // The file holds four bytes, but the mark is not part of the text, which leaves one character.
  EXPECT_EQ(Js("Vesko.FileHelper.utf8 = Engine.TextEncoding.UTF8NoMark; return Vesko.FileHelper.ReadText(dir + "
               "'m.txt').length"),
            "1");
}

TEST_F(FileHelperScript, FoldersAndOddPathsFailOrTestAbsent) {
  fs::create_directory(dir / "folder");
  dir.Write("file", "f");
  // Every one of these must raise. The two paths with a zero character show that a path is not cut
  // there: 'file\0.txt' cut short would name the existing file and read it, and 'cut\0tail' would
  // create a file called cut.
  for (const char* call :
       {"SaveBytes(dir + 'missing/x', new ArrayBuffer(1))", "SaveText(dir + 'missing/x', 'x')",
        "ReadBytes(dir + 'missing')", "ReadText(dir + 'missing')", "ReadBytes(dir + 'folder')",
        "SaveBytes(dir + 'folder', new ArrayBuffer(1))", "ReadBytes('')", "SaveText('', 'x')", "ReadBytes(null)",
        "SaveText(undefined, 'x')", "DeleteFile(null)", "DeleteFile('')", "DeleteFile(dir + 'folder')",
        "ReadBytes(dir + 'file\\0.txt')", "SaveText(dir + 'cut\\0tail', 'x')"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(Throws(std::string("Vesko.FileHelper.") + call), "no throw");
  }
  EXPECT_FALSE(fs::exists(dir / "missing")) << "no folder is made";
  EXPECT_FALSE(fs::exists(dir / "cut"));
  EXPECT_TRUE(fs::is_directory(dir / "folder")) << "an empty folder is not deleted";

  struct Case {
    const char* path;
    const char* exists;
  };
  // Unlike the calls above, FileExist answers false for absent, empty and malformed paths and does
  // not raise. Folders count as false too, and so does a file's name with a slash behind it.
  for (const Case& c : {Case{"dir + 'file'", "true"}, Case{"dir + 'folder'", "false"}, Case{"dir + 'missing'", "false"},
                        Case{"dir + 'file/'", "false"}, Case{"dir + 'file\\0'", "false"}, Case{"''", "false"},
                        Case{"null", "false"}, Case{"undefined", "false"}, Case{"dir", "false"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Js(std::string("return Vesko.FileHelper.FileExist(") + c.path + ")"), c.exists);
  }
  // Deleting a file that is not there is quiet, so the second delete of the same file passes. Only
  // absent or empty paths and folders raise.
  EXPECT_EQ(Js("const F = Vesko.FileHelper; F.DeleteFile(dir + 'missing'); F.DeleteFile(dir + 'file');"
               "F.DeleteFile(dir + 'file'); return F.FileExist(dir + 'file')"),
            "false");
}

TEST_F(FileHelperScript, RelativePathsResolveAgainstTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is remembered here and put back before
  // the results are checked.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::string got =
      Js("Vesko.FileHelper.SaveText('relative.txt', 'here');"
         "return Vesko.FileHelper.FileExist('relative.txt') + ' ' +"
         "Vesko.FileHelper.ReadText('./relative.txt')");
  fs::current_path(before);
  EXPECT_EQ(got, "true here");
  // Looks in the temporary folder by its own path, which proves that the relative name landed
  // there and not in the folder the test was started from.
  EXPECT_EQ(FileBytes("relative.txt"), Bytes("here"));
}

}  // namespace
