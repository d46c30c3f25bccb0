/*
 * Turns a module name into source text in two steps: the name is first normalised to a
 * slash-separated path relative to the roots, then tried with several endings against each root
 * directory. The callback is asked only after every root has missed. An unresolvable or unfound
 * name gives nullopt, while a file that is found but unreadable throws.
 */
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/script/script.h"

namespace engine::script {

DefaultModuleLoader::DefaultModuleLoader(std::vector<std::filesystem::path> roots, SourceCallback extra)
    : roots_(std::move(roots)), extra_(std::move(extra)) {}

std::optional<std::string> DefaultModuleLoader::ResolveName(std::string_view name, std::string_view referrer) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  // These views point into `name` and `referrer`, so nothing is copied until the final join.
  std::vector<std::string_view> parts;
  auto push = [&parts](std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view part = path.substr(start, end - start);
      if (part == "..") {
        if (parts.empty()) return false;  // would leave the roots
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    return true;
  };
  // From "a/b/c.js", "../x" pushes a and b, pops b and gives "a/x"; a plain "x" ignores the
  // referrer.
  bool relative = name == "." || name == ".." || name.starts_with("./") || name.starts_with("../");
  if (relative) {
    size_t slash = referrer.rfind('/');
    if (slash != std::string_view::npos && !push(referrer.substr(0, slash))) return std::nullopt;
  }
  if (!push(name) || parts.empty()) return std::nullopt;
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::optional<ModuleSource> DefaultModuleLoader::Load(std::string_view name, std::string_view referrer) {
  std::optional<std::string> base = ResolveName(name, referrer);
  if (!base) return std::nullopt;
  const std::string candidates[] = {*base, *base + ".js", *base + ".mjs", *base + "/index.js"};
  // Root order outranks ending order: "x/index.js" in the first root beats "x" in the second.
  for (const std::filesystem::path& root : roots_) {
    for (const std::string& candidate : candidates) {
      std::filesystem::path file = root / candidate;
      std::error_code ec;
      if (!std::filesystem::is_regular_file(file, ec)) continue;
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // An empty file sets failbit on `text`, not `in`, so it loads as empty source.
      if (!in || in.bad()) throw std::runtime_error("cannot read module file '" + file.string() + "'");
      return ModuleSource{candidate, std::move(text).str()};
    }
  }
  if (extra_) {
    for (const std::string& candidate : candidates) {
      if (std::optional<std::string> text = extra_(candidate)) return ModuleSource{candidate, std::move(*text)};
    }
  }
  return std::nullopt;
}

}  // namespace engine::script
