#include <fcntl.h>
#include <signal.h>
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
  const fs::path tmp = file.string() + ".tmp" + std::to_string(rd() % 1000000) + "." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(file, "creating the temporary file", errno);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      Fail(file, "writing", err);
    }
    done += static_cast<size_t>(n);
  }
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
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ProcessRunning(pid_t pid) {
  // EPERM: it runs, as somebody else.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}
}  // namespace

long ProcessIdOf(std::string_view text) {
  if (!AllDigits(text)) return 0;
  pid_t pid = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (err != std::errc() || end != text.data() + text.size() || pid <= 0) return 0;
  return pid;
}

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
