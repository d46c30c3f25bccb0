/*
 * Reads, replaces, tests and deletes whole files named by optional paths. Each method checks its
 * arguments before it touches the disk, so a rejected call changes nothing. Bytes go straight to
 * the engine's file functions, while texts pass through the shared encoding in `utf8`, which must
 * hold a value for reading as well as saving.
 */
#include "shell/services/FileHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/core/files.h"

namespace vesko {

namespace {

namespace fs = std::filesystem;

// Returns a reference into the caller's own optional, valid as long as that parameter lives.
const std::string& RequirePath(const std::optional<std::string>& path, const char* function) {
  if (!path) throw std::invalid_argument(std::string("FileHelper.") + function + ": the path is absent");
  return *path;
}

const engine::TextEncoding& RequireEncoding(const char* function) {
  if (!FileHelper::utf8) throw std::runtime_error(std::string("FileHelper.") + function + ": utf8 holds no encoding");
  return *FileHelper::utf8;
}

// A NUL has to be caught here because c_str() would end there: "a\0b" would test the file "a".
bool MalformedPath(const std::string& p) { return p.empty() || p.find('\0') != std::string::npos; }

}  // namespace

FileHelper::Buffer FileHelper::ReadBytes(std::optional<std::string> path) {
  return Buffer{engine::ReadFileBytes(RequirePath(path, "ReadBytes"))};
}

void FileHelper::SaveBytes(std::optional<std::string> path, std::optional<Buffer> buf) {
  const std::string& p = RequirePath(path, "SaveBytes");
  if (!buf) throw std::invalid_argument("FileHelper.SaveBytes: the buffer is absent");
  engine::ReplaceFileContent(p, buf->bytes);
}

std::string FileHelper::ReadText(std::optional<std::string> path) {
  const std::string& p = RequirePath(path, "ReadText");
  const engine::TextEncoding& encoding = RequireEncoding("ReadText");
  return engine::DecodeText(engine::ReadFileBytes(p), encoding);
}

void FileHelper::SaveText(std::optional<std::string> path, std::optional<std::string> data) {
  const std::string& p = RequirePath(path, "SaveText");
  const engine::TextEncoding& encoding = RequireEncoding("SaveText");
  // The mark goes first and the encoded text is appended, so both reach the disk in a single
  // replacement.
  std::vector<uint8_t> bytes = encoding.preamble();
  const std::vector<uint8_t> text = encoding.Encode(data ? *data : std::string());
  bytes.insert(bytes.end(), text.begin(), text.end());
  engine::ReplaceFileContent(p, bytes);
}

bool FileHelper::FileExist(std::optional<std::string> path) {
  if (!path || MalformedPath(*path) || path->back() == '/') return false;
  struct stat st {};
  // stat follows symbolic links, so a link counts by its target: one to a folder or to nothing
  // gives false.
  return ::stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void FileHelper::DeleteFile(std::optional<std::string> path) {
  const std::string& p = RequirePath(path, "DeleteFile");
  if (p.empty()) throw std::invalid_argument("FileHelper.DeleteFile: the path is empty");
  if (p.find('\0') != std::string::npos) throw std::invalid_argument("FileHelper.DeleteFile: the path holds a NUL");
  // unlink, not std::filesystem::remove: that would delete an empty folder.
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link to a folder is not refused; unlink then
  // removes the link and leaves the folder.
  if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw std::runtime_error("FileHelper.DeleteFile: '" + p + "' is a folder");
  // ENOENT and ENOTDIR both mean that nothing exists at the path, which counts as success.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    throw std::runtime_error("FileHelper.DeleteFile: cannot delete '" + p + "': " + std::strerror(errno));
}

}  // namespace vesko
