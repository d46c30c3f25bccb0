// Scene and object-template files in our own JSON format, and copies of
// object subtrees.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/scene.h"

namespace engine {

// A malformed scene or template file; the message names the file and place.
class SceneFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Our own JSON format for scenes and object templates:
//   {"format": "vesko-scene", "version": 1, "objects": [OBJECT...]}
//   {"format": "vesko-template", "version": 1, "object": OBJECT}
//   OBJECT = {"name": text, "id": text, "active": bool, "tag": text,
//             "transform": {"position": [x,y,z], "rotation": [x,y,z,w],
//                           "scale": [x,y,z]},
//             "rect": {"anchorMin": [x,y], "anchorMax": [x,y], "pivot": [x,y],
//                      "anchoredPosition": [x,y], "sizeDelta": [x,y]},
//             "components": [{"type": registered name, "enabled": bool,
//                             "fields": {name: value}}],
//             "children": [OBJECT...]}
// Field values: numbers, texts, truth values, enumerations (name or integer),
// vectors/quaternions/rectangles/colours as number arrays, {"asset": path},
// {"object": id} for objects, {"object": id, "component": type, "index": n}
// for components, null for no reference, arrays for lists. Everything is
// checked before anything is added: a bad file adds nothing. Objects nest at
// most kMaxNestingDepth levels (platform/core/json_limits.h), the top objects
// being the first level; deeper files are refused.
namespace SceneFile {
// Adds the file's objects as roots of `scene`; they wake if the scene is
// loaded.
void LoadText(Scene& scene, std::string_view jsonText, std::string_view origin = "<text>");
void LoadFile(Scene& scene, const std::filesystem::path& file);
std::string SaveText(const Scene& scene);
void SaveFile(const Scene& scene, const std::filesystem::path& file);  // atomic

// A new object from a template, as a child of `parent` or a root of the
// active scene.
std::shared_ptr<SceneObject> InstantiateText(std::string_view jsonText, Transform* parent = nullptr,
                                             std::string_view origin = "<text>");
std::shared_ptr<SceneObject> InstantiateFile(const std::filesystem::path& file, Transform* parent = nullptr);
std::string SaveTemplateText(const SceneObject& root);
void SaveTemplateFile(const SceneObject& root, const std::filesystem::path& file);
}  // namespace SceneFile

// A copy of `original` and its subtree (registered components only; others:
// SceneFileError), as a child of `parent` or a root of the active scene.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent = nullptr);

}  // namespace engine
