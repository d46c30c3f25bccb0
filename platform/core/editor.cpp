/*
 * Keeps a process-wide list of editor commands and runs one by its label, either on a scene file
 * or on an object in the loaded scenes. Both routes look the object up by path and pass it to
 * RunOn, which picks the first component offering the label and turns whatever the command throws
 * into EditorCommandError. The file route reads, loads, finds, runs and then saves, and a failure
 * at any step ends it before the save. The scene it loads is separate from the loaded ones and is
 * taken apart on the way out.
 */
#include "platform/core/editor.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "platform/core/internal.h"

namespace engine {

namespace {
std::vector<EditorCommand>& Commands() {
  // Never destroyed: registrations run during static initialisation of any
  // library, in any order.
  static auto* commands = new std::vector<EditorCommand>();
  return *commands;
}

// The root named by the first segment, then Transform::Find for the rest.
SceneObject* FindByPath(const Scene& scene, std::string_view path) {
  // "Board/base/top" splits into the root "Board" and the rest "base/top". Without a slash, find
  // gives npos and substr returns the whole path as the root name.
  const size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  for (const auto& root : scene.GetRootObjects()) {
    if (root->Name() != rootName) continue;
    if (slash == std::string_view::npos) return root.get();
    // Roots may share a name. When one has no such child, the loop goes on to the next root of
    // that name.
    if (Transform* t = root->transform().Find(path.substr(slash + 1))) return t->sceneObject();
  }
  return nullptr;
}

// The name the file gives its scene, so a save writes it back unchanged.
std::string SceneNameOf(const std::string& text, const std::filesystem::path& file) {
  try {
    const auto doc = nlohmann::json::parse(text);
    if (doc.is_object() && doc.contains("name") && doc["name"].is_string()) return doc["name"].get<std::string>();
  } catch (const nlohmann::json::exception&) {
    // The scene reader reports malformed files itself.
  }
  // Used when the text does not parse or has no string "name": "maps/Level.json" gives "Level".
  return file.stem().string();
}

// Destroys what a detached scene holds when it goes out of scope.
struct DetachedScene {
  Scene scene;
  explicit DetachedScene(std::string name) : scene(std::move(name), 0) {}
  DetachedScene(const DetachedScene&) = delete;
  DetachedScene& operator=(const DetachedScene&) = delete;
  ~DetachedScene() {
    // The roots are collected before any is destroyed, so the loop does not lean on the scene
    // while DestroyImmediate takes it apart.
    auto roots = scene.GetRootObjects();
    for (auto& r : roots) DestroyImmediate(*r);
  }
};

// Counts the error lines logged while it lives.
class ErrorCounter {
 public:
  // The sink captures the shared counter and not `this`, so the callback owns all it touches.
  ErrorCounter()
      : count_(std::make_shared<int>(0)), sink_(Log::AddSink([c = count_](LogLevel level, std::string_view) {
          if (level == LogLevel::Error) ++*c;
        })) {}
  ~ErrorCounter() { Log::RemoveSink(sink_); }
  ErrorCounter(const ErrorCounter&) = delete;
  ErrorCounter& operator=(const ErrorCounter&) = delete;
  int count() const { return *count_; }

 private:
  // Must stay declared before sink_: members are initialised in declaration order, and the sink's
  // lambda copies this pointer.
  std::shared_ptr<int> count_;
  int sink_;
};

// Runs the command on the first component of `object` offering it.
void RunOn(SceneObject& object, std::string_view objectPath, std::string_view label) {
  std::shared_ptr<SceneComponent> target;
  const EditorCommand* command = nullptr;
  for (const auto& c : object.components()) {
    if ((command = EditorCommands::Find(*c, label)) != nullptr) {
      target = c;  // kept alive while the command runs
      break;
    }
  }
  if (command == nullptr) {
    throw EditorCommandError("no component of '" + std::string(objectPath) + "' offers the command '" +
                             std::string(label) + "'");
  }
  try {
    command->run(*target);
  } catch (const std::exception& e) {
    throw EditorCommandError("the command '" + std::string(label) + "' failed: " + e.what());
  } catch (...) {
    throw EditorCommandError("the command '" + std::string(label) +
                             "' failed: " + detail::ExceptionText(std::current_exception()));
  }
}
}  // namespace

namespace EditorCommands {
// Class and label together form the key, so a base and a derived class may both register the same
// label.
bool Register(EditorCommand command) {
  auto& all = Commands();
  for (const auto& c : all) {
    if (c.type == command.type && c.label == command.label) return false;
  }
  all.push_back(std::move(command));
  return true;
}

// The earliest registration wins. If a base and a derived class share a label, a derived component
// gets whichever was registered first.
const EditorCommand* Find(const SceneComponent& component, std::string_view label) {
  for (const auto& c : Commands()) {
    if (c.label == label && c.offeredBy(component)) return &c;
  }
  return nullptr;
}

std::vector<std::string> LabelsOf(const SceneComponent& component) {
  std::vector<std::string> out;
  for (const auto& c : Commands()) {
    if (c.offeredBy(component)) out.push_back(c.label);
  }
  return out;
}

void RunOnSceneFile(const std::filesystem::path& sceneFile, std::string_view objectPath, std::string_view label) {
  std::string text;
  try {
    text = ReadFileText(sceneFile);
  } catch (const std::exception& e) {
    throw EditorCommandError(e.what());
  }
  // Declared before the load, so objects created by a load that then fails are destroyed too.
  DetachedScene detached(SceneNameOf(text, sceneFile));
  try {
    SceneFile::LoadText(detached.scene, text, sceneFile.string());
  } catch (const std::exception& e) {
    throw EditorCommandError(e.what());
  }
  SceneObject* object = FindByPath(detached.scene, objectPath);
  if (object == nullptr) {
    throw EditorCommandError(sceneFile.string() + ": no object '" + std::string(objectPath) + "'");
  }
  {
    // Lives only around the run, so errors logged while loading are not counted. A command that
    // returns normally but logged an error still counts as failed.
    ErrorCounter errors;
    RunOn(*object, objectPath, label);
    if (errors.count() > 0) {
      throw EditorCommandError("the command '" + std::string(label) + "' logged " + std::to_string(errors.count()) +
                               " error(s); the scene was not saved");
    }
  }
  try {
    SceneFile::SaveFile(detached.scene, sceneFile);
  } catch (const std::exception& e) {
    throw EditorCommandError(e.what());
  }
}

void RunInLoadedScenes(std::string_view objectPath, std::string_view label) {
  if (!Application::isEditor()) {
    throw EditorCommandError("the command '" + std::string(label) +
                             "' is an editor command; it runs only in the editor");
  }
  for (int i = 0; i < SceneManager::sceneCount(); ++i) {
    // The first scene holding the path decides. If its object does not offer the command, RunOn
    // throws and later scenes are not tried.
    if (SceneObject* object = FindByPath(SceneManager::GetSceneAt(i), objectPath)) {
      RunOn(*object, objectPath, label);
      return;
    }
  }
  throw EditorCommandError("no object '" + std::string(objectPath) + "' in the loaded scenes");
}
}  // namespace EditorCommands

}  // namespace engine
