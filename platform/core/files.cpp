/*
 * Reads whole files and replaces files in one step: the content goes to a temporary in the same
 * folder, is flushed, and is then renamed over the target, so readers find either the old content
 * or the new. WriteFileAtomically can create the folder, while ReplaceFileContent follows symbolic
 * links and keeps the permission bits of an existing file. Temporary names end in the writer's
 * process id, which is how the clean-up functions recognise those whose writer no longer runs.
 * Reading and writing report failure by throwing std::runtime_error; clean-up only returns how
 * many files it removed.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/internal.h"

namespace engine {

namespace fs = std::filesystem;

std::string ReadFileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open '" + file.string() + "': " + std::strerror(errno));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read '" + file.string() + "'");
  return ss.str();
}

namespace {
[[noreturn]] void Fail(const fs::path& file, const char* what, int err) {
  throw std::runtime_error(std::string("cannot write '") + file.string() + "' (" + what + "): " + std::strerror(err));
}
}  // namespace

// With MissingFolder::Fail the folder must already exist; otherwise it is created with its
// parents. The rename replaces whatever has this name, so a symbolic link is itself replaced and
// not followed.
void WriteFileAtomically(const fs::path& file, std::string_view content, MissingFolder missing) {
  std::error_code ec;
  const fs::path dir = file.parent_path();
  if (!dir.empty() && missing == MissingFolder::Fail) {
    if (!fs::is_directory(dir, ec)) Fail(file, "finding its folder", ENOENT);
  } else if (!dir.empty()) {
    fs::create_directories(dir, ec);
    if (ec) Fail(file, "creating its folder", ec.value());
  }
  // A unique temporary name so concurrent writers never share one.
  std::random_device rd;
  // "a.json" becomes for example "a.json.tmp4829.7021", with 7021 the process id.
  // RemoveStaleTemporaries parses this shape, so change both together. Staying in the target's
  // folder keeps the rename within one file system.
  const fs::path tmp = file.string() + ".tmp" + std::to_string(rd() % 1000000) + "." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(file, "creating the temporary file", errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      Fail(file, "writing", err);
    }
    // write may take fewer bytes than asked for, so the next round continues from here.
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    Fail(file, "flushing", err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    Fail(file, "closing", err);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    Fail(file, "renaming", err);
  }
  // Make the rename itself durable.
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is ignored: the new file is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Signal 0 delivers nothing and only checks whether the process exists.
bool ProcessRunning(pid_t pid) {
  // EPERM: it runs, as somebody else.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}
}  // namespace

// Returns 0 for anything but a positive id that fits pid_t: "7021" gives 7021, while "70x", "0"
// and an overflowing number give 0. Zero and negative ids must not get through, since kill would
// take them as process groups.
long ProcessIdOf(std::string_view text) {
  if (!AllDigits(text)) return 0;
  pid_t pid = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (err != std::errc() || end != text.data() + text.size() || pid <= 0) return 0;
  return pid;
}

// Collects the names first and removes them afterwards, so the folder does not change under the
// iterator. A writerOf result of 0 or less means the file is not one to consider, and this
// process's own files are kept. A folder that cannot be opened gives 0.
size_t RemoveFilesOfDeadWriters(const fs::path& folder, const WriterOfName& writerOf) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return 0;
  std::vector<fs::path> stale;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const long pid = writerOf(it->path().filename().string());
    if (pid <= 0 || pid == ::getpid() || ProcessRunning(static_cast<pid_t>(pid))) continue;
    stale.push_back(it->path());
  }
  size_t removed = 0;
  for (const auto& p : stale) {
    if (fs::remove(p, ec)) ++removed;
  }
  return removed;
}

// For "a.json" and the name "a.json.tmp4829.7021", the rest after the prefix is "4829.7021", so
// the id is 7021. "a.json.tmp4829.7021.bak" gives 0 and is left alone, because the part after the
// first dot must be all digits.
size_t RemoveStaleTemporaries(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".tmp";
  return RemoveFilesOfDeadWriters(file.parent_path(), [&prefix](std::string_view name) -> long {
    if (name.substr(0, prefix.size()) != prefix) return 0;
    const std::string_view rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos || !AllDigits(rest.substr(0, dot))) return 0;
    return ProcessIdOf(rest.substr(dot + 1));
  });
}

}  // namespace engine

namespace engine {

namespace {

// Following a chain of links ends after this many, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;
// Tries for a free temporary name before giving up.
constexpr int kTemporaryNameTries = 16;
constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kPermissionBits = 07777;

[[noreturn]] void FailFile(const char* doing, const fs::path& file, const std::string& why) {
  throw std::runtime_error(std::string("cannot ") + doing + " '" + file.string() + "': " + why);
}

// C calls would cut a path at its first NUL and act on another file.
void CheckPath(const char* doing, const fs::path& file) {
  if (file.empty()) FailFile(doing, file, "the path is empty");
  if (file.native().find('\0') != std::string::npos) FailFile(doing, file, "the path holds a NUL character");
}

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Hands the descriptor to the caller, and the destructor then leaves it alone.
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// The file a chain of symbolic links ends at (the path itself when it is none).
fs::path ResolveLinks(const fs::path& file) {
  fs::path p = file;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    // A path that does not exist is returned as well, so a link to a missing file leads to that
    // file being created at the link's target.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) FailFile("write", file, "reading its link: " + ec.message());
    // A relative target counts from the link's own folder: "/a/link" pointing to "b/f" gives
    // "/a/b/f".
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  // Links that form a circle end up here instead of looping forever.
  FailFile("write", file, std::strerror(ELOOP));
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const fs::path& file) {
  CheckPath("read", file);
  Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) FailFile("read", file, std::strerror(errno));
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) FailFile("read", file, std::strerror(errno));
  // Opening a folder read-only succeeds, so it has to be refused explicitly.
  if (S_ISDIR(st.st_mode)) FailFile("read", file, "it is a folder");
  std::vector<uint8_t> out;
  // The size is a first guess only: a file may grow or shrink while it is read.
  out.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t done = 0;
  for (;;) {
    // A full buffer does not prove the end of the file. A 100-byte file fills its 100 bytes, the
    // buffer grows to 4096, and the next read returns 0 and ends the loop. An empty file starts at
    // 4096 the same way.
    if (done == out.size()) out.resize(std::max<std::size_t>(out.size() * 2, 4096));
    const ssize_t n = ::read(in.fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailFile("read", file, std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

void ReplaceFileContent(const fs::path& file, std::span<const uint8_t> content) {
  CheckPath("write", file);
  const fs::path target = ResolveLinks(file);
  const fs::path dir = target.parent_path();
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) FailFile("write", file, "it is a folder");
  // errno still comes from the stat above, as nothing is called in between when that failed.
  // ENOENT just means a new file.
  if (!exists && errno != ENOENT) FailFile("write", file, std::strerror(errno));
  struct stat dirStat {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &dirStat) != 0)
    FailFile("write", file, std::string("its folder: ") + std::strerror(errno));
  if (!S_ISDIR(dirStat.st_mode)) FailFile("write", file, "its folder is not a folder");

  std::random_device rd;
  fs::path tmp;
  Fd out;
  for (int i = 0; i < kTemporaryNameTries && out.fd < 0; ++i) {
    tmp = target;
    tmp += ".tmp" + std::to_string(rd()) + "." + std::to_string(::getpid());
    // O_EXCL refuses a name that is already taken, links included, so no other file is
    // overwritten. Only that case is retried with a new number.
    out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (out.fd < 0 && errno != EEXIST) FailFile("write", file, std::string("its temporary: ") + std::strerror(errno));
  }
  if (out.fd < 0) FailFile("write", file, "no free temporary name");
  // From here on every failure removes the temporary before it is reported.
  auto fail = [&](const char* what, int err) {
    ::unlink(tmp.c_str());
    // The error number was passed by value before unlink ran, so the message names the original
    // cause. The descriptor is closed as the exception leaves the function.
    FailFile("write", file, std::string(what) + ": " + std::strerror(err));
  };
  // Set explicitly because the umask narrows the mode given to open. A new file keeps that
  // narrowed mode.
  if (exists && ::fchmod(out.fd, old.st_mode & kPermissionBits) != 0) fail("keeping its mode", errno);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(out.fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("writing", errno);
    }
    // No progress would repeat this loop forever, so it is reported as a full disk.
    if (n == 0) fail("writing", ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(out.fd) != 0) fail("flushing", errno);
  // Released before closing, so that the destructor does not close the same number again. The
  // result is checked because close can report a late write error.
  if (::close(out.Release()) != 0) fail("closing", errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) fail("renaming", errno);
  // Make the rename itself durable.
  Fd d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);
}

}  // namespace engine
