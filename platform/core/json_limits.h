// How deep the JSON documents the engine reads may nest. The parser works
// iteratively, but copying, comparing and writing a document out again recurse
// per level, so documents that are kept and handed on are bounded. Not part of
// the core umbrella: it needs nlohmann-json, which the core keeps private.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace engine {

// How deep scene and template files may nest objects, and how deep the JSON
// documents the engine keeps may nest (data assets, materials, sprites,
// preferences): everything that walks them recursively stays well inside the
// stack, also under the sanitizers. Deeper files are refused.
inline constexpr int kMaxNestingDepth = 1000;

// A document nested deeper than its bound.
class JsonTooDeep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parser callback for nlohmann::json::parse that stops the parse with
// JsonTooDeep as soon as an object or array opens `maxDepth` levels down, so a
// deep document is refused before it is built. The top level is depth 0.
inline nlohmann::json::parser_callback_t RefuseNestingDeeperThan(int maxDepth = kMaxNestingDepth) {
  return [maxDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= maxDepth) {
      throw JsonTooDeep("nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    return true;
  };
}

}  // namespace engine
