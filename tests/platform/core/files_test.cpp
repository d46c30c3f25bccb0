// Whole-file reads and replacing writes in a real temporary folder: folders,
// odd paths, links, modes, and a write that fails half-way keeping the old
// content.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/files.h"
#include "tests/support/test_server.h"

namespace {

namespace fs = std::filesystem;
using engine::ReadFileBytes;
using engine::ReplaceFileContent;

// Exercises whole-file reads and replacing writes on a real file system, where modes, links and
// leftover files can be observed. Each test works in a TempDir of its own, compares content
// through Bytes, and uses ModeOf and Listing for what a write changes besides the content. Bytes
// keeps NULs when given a std::string, but a plain literal ends at its first NUL.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  return st.st_mode & 07777;
}

// Directory iteration has no defined order, hence the sort. Hidden names are listed too, so a
// leftover temporary cannot go unnoticed.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReadFileBytes, ReadsWholeFilesAndRefusesEverythingElse) {
  vesko::test::TempDir dir("vesko-files");
  // The explicit length of 4 keeps the embedded NUL; without it the string would be just "a".
  const std::string binary("a\0b\xFF", 4);
  dir.Write("bin", binary);
  dir.Write("empty", "");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(ReadFileBytes(dir / "bin"), Bytes(binary));
  EXPECT_TRUE(ReadFileBytes(dir / "empty").empty());
  // The path with a NUL would name the existing "bin" if it were cut there, and the last one goes
  // through a plain file as if it were a folder.
  for (const fs::path& bad : {dir / "missing", dir / "folder", fs::path(),
                              fs::path((dir / "bin").string() + '\0' + "x"), dir / "bin" / "below"}) {
    SCOPED_TRACE(bad.string());
    EXPECT_THROW(ReadFileBytes(bad), std::runtime_error);
  }
}

TEST(ReplaceFileContent, WritesNewFilesAndReplacesOldOnesWhole) {
  vesko::test::TempDir dir("vesko-files");
  const fs::path file = dir / "data.bin";
  ReplaceFileContent(file, Bytes("a longer first content"));
  EXPECT_EQ(ReadFileBytes(file), Bytes("a longer first content"));
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the new file must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(file), 0666 & ~mask);
  // Shorter than the first content, so a write over the old bytes without truncation would leave a
  // tail.
  ReplaceFileContent(file, Bytes("short"));
  EXPECT_EQ(ReadFileBytes(file), Bytes("short"));
  ReplaceFileContent(file, {});
  EXPECT_TRUE(ReadFileBytes(file).empty());
  // An existing file keeps its mode.
  fs::permissions(file, fs::perms(0640));
  ReplaceFileContent(file, Bytes("again"));
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"data.bin"}) << "no temporary stays behind";
}

TEST(ReplaceFileContent, CreatesNoFolderAndRefusesFoldersAndOddPaths) {
  vesko::test::TempDir dir("vesko-files");
  EXPECT_THROW(ReplaceFileContent(dir / "missing" / "file", Bytes("x")), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  fs::create_directory(dir / "folder");
  EXPECT_THROW(ReplaceFileContent(dir / "folder", Bytes("x")), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_THROW(ReplaceFileContent(fs::path(), Bytes("x")), std::runtime_error);
  const fs::path cut = dir / "cut";
  EXPECT_THROW(ReplaceFileContent(fs::path(cut.string() + '\0' + "tail"), Bytes("x")), std::runtime_error);
  EXPECT_FALSE(fs::exists(cut)) << "the path must not be cut at its NUL";
  dir.Write("plain", "p");
  EXPECT_THROW(ReplaceFileContent(dir / "plain" / "below", Bytes("x")), std::runtime_error);
}

TEST(ReplaceFileContent, ReplacesTheTargetOfALinkAndKeepsTheLink) {
  vesko::test::TempDir dir("vesko-files");
  dir.Write("target", "old");
  // The link text is relative and counts from the link's own folder, not from the working
  // directory.
  fs::create_symlink("target", dir / "link");
  ReplaceFileContent(dir / "link", Bytes("new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFileBytes(dir / "target"), Bytes("new"));
  // A dangling link gets its target made.
  fs::create_symlink("later", dir / "dangling");
  ReplaceFileContent(dir / "dangling", Bytes("made"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(ReadFileBytes(dir / "later"), Bytes("made"));
}

TEST(ReplaceFileContent, AFailedWriteKeepsTheOldContent) {
  vesko::test::TempDir dir("vesko-files");
  const fs::path file = dir / "kept";
  ReplaceFileContent(file, Bytes("the old content"));
  // A file-size limit makes the write fail half-way (permission bits would
  // stop nothing: the tests may run as root).
  struct sigaction ignore {};
  // Receives the old signal handling, which is put back at the end.
  struct sigaction previous {};
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error instead.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit drops, so it can be raised again without privileges. At most 4 of the 1000
  // bytes fit into a file.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(ReplaceFileContent(file, std::vector<uint8_t>(1000, 'n')), std::runtime_error);
  // Lifted before the checks, since the limit holds for every file this process writes.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(ReadFileBytes(file), Bytes("the old content"));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"kept"});
}

}  // namespace
