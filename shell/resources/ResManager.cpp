#include "shell/resources/ResManager.h"

#include <stdexcept>
#include <utility>

#include "platform/assets/assets.h"

namespace vesko {

namespace {

// The statics live for the whole process and are never torn down, so no
// component is released while the engine itself is being taken apart.
std::shared_ptr<ResManager>& InstanceSlot() {
  static auto* slot = new std::shared_ptr<ResManager>();
  return *slot;
}
std::shared_ptr<Mod>& MainSlot() {
  static auto* slot = new std::shared_ptr<Mod>();
  return *slot;
}

const std::string& RequireName(const std::optional<std::string>& name, const char* what) {
  if (!name) throw std::invalid_argument(std::string(what) + ": the package name is null");
  return *name;
}

engine::Task<void> UnloadUnused() {
  const auto& hook = resourceHooks().unloadUnusedAssets;
  std::shared_ptr<engine::AsyncOperation> op = hook ? hook() : engine::Resources::UnloadUnusedAssets();
  if (!op) throw std::runtime_error("UnloadAssets: the engine gave no unload operation");
  while (!op->IsDone()) co_await engine::YieldTurn();
}

}  // namespace

const std::shared_ptr<ResManager>& ResManager::Instance() { return InstanceSlot(); }
const std::shared_ptr<Mod>& ResManager::Main() { return MainSlot(); }

void ResManager::Awake() {
  InstanceSlot() = SharedAs<ResManager>();
  modList_ = std::make_shared<ModMap>();
  // A failure (manager not started, "DefaultPackage" held by another
  // manager's component) ends the wake here; the engine logs it, and Main
  // keeps what it was.
  MainSlot() = CreateMod(std::string("DefaultPackage"));
}

ModMap& ResManager::RequireModList(const char* what) const {
  if (!modList_)
    throw std::logic_error(std::string(what) + ": the resource manager has not woken, so it has no ModList");
  return *modList_;
}

std::shared_ptr<Mod> ResManager::CreateMod(std::optional<std::string> modName) {
  ModMap& list = RequireModList("CreateMod");
  const std::string name = RequireName(modName, "CreateMod");
  if (list.count(name)) throw std::invalid_argument("An item with the same key has already been added. Key: " + name);

  std::shared_ptr<engine::SceneObject> object = engine::SceneObject::Create("Mod_" + name);
  bool registered = false;
  std::shared_ptr<Mod> mod;
  try {
    mod = object->AddComponent<Mod>();
    mod->InitPackage(name);
    list.emplace(name, mod);
    registered = true;
    // Under the current Instance's object; when that one is gone, under this
    // manager's own object rather than under a destroyed parent.
    engine::Transform* parent = nullptr;
    const auto& instance = Instance();
    if (engine::IsAlive(instance) && engine::IsAlive(instance->sceneObject())) {
      parent = instance->transform();
    } else if (engine::IsAlive(sceneObject())) {
      parent = transform();
    }
    if (parent) object->transform().SetParent(parent, true);
    return mod;
  } catch (...) {
    if (registered) list.erase(name);
    engine::DestroyImmediate(*object);
    throw;
  }
}

std::shared_ptr<Mod> ResManager::GetMod(std::optional<std::string> modName) const {
  const ModMap& list = RequireModList("GetMod");
  auto it = list.find(RequireName(modName, "GetMod"));
  return it == list.end() ? nullptr : it->second;
}

void ResManager::DestoryMod(std::optional<std::string> modName) {
  ModMap& list = RequireModList("DestoryMod");
  auto it = list.find(RequireName(modName, "DestoryMod"));
  if (it == list.end() || !engine::IsAlive(it->second)) return;
  std::shared_ptr<Mod> mod = it->second;
  list.erase(it);
  if (auto* object = mod->sceneObject()) {
    engine::Destroy(*object);
  } else {
    engine::Destroy(*mod);
  }
}

engine::Task<void> ResManager::UnloadAssets() { return UnloadUnused(); }

ENGINE_REGISTER_COMPONENT(ResManager, "Vesko.ResManager")

}  // namespace vesko
