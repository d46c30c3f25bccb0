// Scene editor commands: a component method offered under a label, run on a
// scene file whose result the file then keeps.
//
//   class MapTools : public engine::SceneComponent { public: void GenerateMapData(); };
//   ENGINE_EDITOR_COMMAND(MapTools, "生成数据", GenerateMapData);   // in the .cpp
//
// The player runs one with
//   vesko-player PROJECT --editor --run-command SCENE_FILE OBJECT LABEL
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/core/core.h"

namespace engine {

// A command that could not run, or that failed; the scene file is untouched.
class EditorCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EditorCommand {
  std::type_index type;  // the class that declared it
  std::string label;
  // True when a component is of the declaring class (or derived from it).
  std::function<bool(const SceneComponent&)> offeredBy;
  std::function<void(SceneComponent&)> run;
};

namespace EditorCommands {
// A second command with the same class and label is refused (false).
bool Register(EditorCommand command);
// The command `label` that `component` offers, or null. Lifetime: the
// registry lives for the process and never removes a command.
const EditorCommand* Find(const SceneComponent& component, std::string_view label);
// The labels `component` offers, in registration order.
std::vector<std::string> LabelsOf(const SceneComponent& component);

// Loads `sceneFile` into a scene of its own without waking anything or
// running frames, runs `label` on the first component of `objectPath` that
// offers it, and saves the scene over the file atomically. `objectPath` is
// a path from a root ("Board", "Board/base"). Throws EditorCommandError when
// the object or the command is missing, the command raises, or it logs an
// error; the file is then left as it was. The scene's objects are destroyed
// before it returns, on every path.
void RunOnSceneFile(const std::filesystem::path& sceneFile, std::string_view objectPath, std::string_view label);

// Runs `label` inside the running editor session on the first component of
// `objectPath` that offers it; the object is looked up in the loaded scenes,
// in load order. Throws EditorCommandError outside the editor
// (Application::isEditor), when the object or the command is missing, or
// when the command raises.
void RunInLoadedScenes(std::string_view objectPath, std::string_view label);
}  // namespace EditorCommands

#define ENGINE_EDITOR_COMMAND(Class, Label, Method)                                                                 \
  namespace {                                                                                                       \
  [[maybe_unused]] const bool ENGINE_CONCAT(engineEditorCommand_,                                                   \
                                            __LINE__) = ::engine::EditorCommands::Register(::engine::EditorCommand{ \
      typeid(Class), Label,                                                                                         \
      [](const ::engine::SceneComponent& c) { return dynamic_cast<const Class*>(&c) != nullptr; },                  \
      [](::engine::SceneComponent& c) { static_cast<Class&>(c).Method(); }});                                       \
  }

}  // namespace engine
