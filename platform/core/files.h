// Whole-file reads and atomic writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Reads a whole file (std::runtime_error naming the file on failure).
std::string ReadFileText(const std::filesystem::path& file);
// Writes a temporary file beside `file`, flushes it to disk and renames it
// over `file`, so readers see the old or the new content, never a part.
// Creates missing folders unless told not to (then a missing folder fails).
// std::runtime_error on failure (the old file stays).
enum class MissingFolder { Create, Fail };
void WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                         MissingFolder missing = MissingFolder::Create);
// Removes the temporary files that WriteFileAtomically left beside `file` when
// its writer died before the rename ("<name>.tmp<digits>.<pid>" whose process
// is not running); files of writers still running are left alone, since
// several may write at once. Failures to remove are ignored. Returns how many
// were removed.
size_t RemoveStaleTemporaries(const std::filesystem::path& file);

// The process id a temporary file's name carries, or 0 when the name is not
// one of the temporaries looked for.
using WriterOfName = std::function<long(std::string_view fileName)>;
// Removes the files directly in `folder` whose writer (by `writerOf`) is
// neither this process nor any other that still runs. Failures to remove are
// ignored. Returns how many were removed.
size_t RemoveFilesOfDeadWriters(const std::filesystem::path& folder, const WriterOfName& writerOf);
// The process id in `text` when it is all digits and names a possible process,
// else 0.
long ProcessIdOf(std::string_view text);

// Reads a whole file as bytes. std::runtime_error naming the file when the
// path is empty or holds a NUL, names no file or a folder, or cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file);

// Replaces the whole content of `file`, creating it when it does not exist:
// the bytes go to a new temporary file in the same folder, are flushed to disk
// and renamed over the file, so a failed write leaves the old content (and no
// temporary) behind. A symbolic link is followed and its target replaced; an
// existing file keeps its permission bits, a new one gets 0666 less the umask.
// Other hard links to the old file keep the old content. No folder is created:
// a missing folder, a folder at `file`, an empty path or one holding a NUL
// fail with std::runtime_error naming the file.
void ReplaceFileContent(const std::filesystem::path& file, std::span<const uint8_t> content);

}  // namespace engine
