// Whole-file reads and atomic writes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace engine
