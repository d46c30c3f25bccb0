#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/assets/assets.h"

namespace engine {

int ReadableStream::ReadByte() {
  uint8_t b = 0;
  return Read(&b, 0, 1) == 1 ? b : -1;
}

// ---------------------------------------------------------------- FileStream

namespace {

std::string Errno(const std::string& what, const std::filesystem::path& path) {
  return what + " '" + path.string() + "': " + std::strerror(errno);
}

}  // namespace

FileStream::FileStream(const std::filesystem::path& path, FileMode mode, FileAccess access, FileShare share)
    : path_(path), access_(access) {
  (void)share;  // nothing locks files here; readers and writers may share freely
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
    default:
      throw std::invalid_argument("FileStream: bad access value");
  }
  const bool writes = access != FileAccess::Read;
  switch (mode) {
    case FileMode::Open:
      break;
    case FileMode::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileMode::Create:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileMode::OpenOrCreate:
      flags |= O_CREAT;
      break;
    case FileMode::Truncate:
      flags |= O_TRUNC;
      break;
    case FileMode::Append:
      flags |= O_CREAT | O_APPEND;
      break;
    default:
      throw std::invalid_argument("FileStream: bad mode value");
  }
  if (mode != FileMode::Open && mode != FileMode::OpenOrCreate && !writes)
    throw std::invalid_argument("FileStream: this mode needs write access");
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) {
    if (errno == ENOENT) throw FileNotFoundError("Could not find file '" + path.string() + "'");
    throw IOError(Errno("Could not open file", path));
  }
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw IOError("Could not open file '" + path.string() + "': it is a directory");
  }
}

FileStream::~FileStream() { Close(); }

void FileStream::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void FileStream::CheckOpen() const {
  if (fd_ < 0) throw IOError("Cannot access a closed file: '" + path_.string() + "'");
}

size_t FileStream::ReadRaw(uint8_t* dst, size_t count) {
  CheckOpen();
  if (access_ == FileAccess::Write) throw IOError("Stream does not support reading: '" + path_.string() + "'");
  size_t total = 0;
  while (total < count) {
    ssize_t n = ::read(fd_, dst + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IOError(Errno("Could not read file", path_));
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

size_t FileStream::Read(uint8_t* array, size_t offset, size_t count) {
  if (count == 0) return 0;
  if (!array) throw std::invalid_argument("FileStream.Read: null array");
  return ReadRaw(array + offset, count);
}

int FileStream::ReadByte() {
  uint8_t b = 0;
  return ReadRaw(&b, 1) == 1 ? b : -1;
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  CheckOpen();
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? Position() : Length();
  if (base + offset < 0) throw IOError("An attempt was made to move the position before the beginning of the stream");
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) throw IOError(Errno("Could not seek in file", path_));
  return r;
}

int64_t FileStream::Position() const {
  CheckOpen();
  off_t r = ::lseek(fd_, 0, SEEK_CUR);
  if (r < 0) throw IOError(Errno("Could not tell position in file", path_));
  return r;
}

int64_t FileStream::Length() const {
  CheckOpen();
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw IOError(Errno("Could not stat file", path_));
  return st.st_size;
}

void FileStream::Write(const uint8_t* array, size_t offset, size_t count) {
  CheckOpen();
  if (access_ == FileAccess::Read) throw IOError("Stream does not support writing: '" + path_.string() + "'");
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, array + offset + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IOError(Errno("Could not write file", path_));
    }
    done += static_cast<size_t>(n);
  }
}

void FileStream::Flush() {
  CheckOpen();
  if (access_ != FileAccess::Read && ::fsync(fd_) != 0) throw IOError(Errno("Could not flush file", path_));
}

// ---------------------------------------------------------------- MemoryStream

size_t MemoryStream::Read(uint8_t* array, size_t offset, size_t count) {
  if (count == 0 || pos_ >= static_cast<int64_t>(bytes_.size())) return 0;
  if (!array) throw std::invalid_argument("MemoryStream.Read: null array");
  size_t n = std::min(count, bytes_.size() - static_cast<size_t>(pos_));
  std::memcpy(array + offset, bytes_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Length();
  if (base + offset < 0) throw IOError("An attempt was made to move the position before the beginning of the stream");
  pos_ = base + offset;
  return pos_;
}

}  // namespace engine
