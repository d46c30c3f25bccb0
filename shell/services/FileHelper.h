// Whole files for scripts: read and replace bytes and texts, test and delete.
// Scripts reach it as Vesko.FileHelper.
//
// Paths pass as given (relative ones against the current folder); no folder is
// made. A save replaces the file through a temporary in its folder, so a
// failed save keeps the old content. Texts are written in the encoding `utf8`
// holds (with its byte-order mark, if it has one) and read by a leading mark
// or else in `utf8`. Every failure throws, except that FileExist never fails.
// Main thread only: `utf8` is read and written without a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/data/text.h"
#include "platform/script/binding.h"
#include "platform/script/binding_data.h"

namespace vesko {

class FileHelper final {
 public:
  FileHelper() = delete;
  using Buffer = engine::script::ScriptByteBuffer;

  static Buffer ReadBytes(std::optional<std::string> path);
  // An absent buffer (anything that is not an ArrayBuffer or a view) fails
  // and leaves the file as it was.
  static void SaveBytes(std::optional<std::string> path, std::optional<Buffer> buf);
  static std::string ReadText(std::optional<std::string> path);
  // An absent text writes an empty one (the mark alone, if `utf8` has one).
  static void SaveText(std::optional<std::string> path, std::optional<std::string> data);
  // True for something that is not a folder at `path`; false for everything
  // else, an absent, empty or malformed path included.
  static bool FileExist(std::optional<std::string> path);
  // Nothing at `path` is no failure; a folder is.
  static void DeleteFile(std::optional<std::string> path);

  // The encoding of ReadText and SaveText: UTF-8 without a mark until the
  // script stores another one, or none (then both fail).
  static inline std::shared_ptr<engine::TextEncoding> utf8 = engine::TextEncoding::UTF8NoMark();
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::FileHelper, "Vesko.FileHelper")
