#include "shell/boot/GlobalGame.h"

#include <stdexcept>
#include <utility>

#include "shell/boot/JSComponent.h"
#include "shell/boot/JsBridge.h"

namespace vesko {

ENGINE_REGISTER_COMPONENT(GlobalGame, "Vesko.GlobalGame");

std::shared_ptr<GlobalGame> GlobalGame::Instance() { return instance_.lock(); }

void GlobalGame::Awake() {
  // An earlier hub is replaced, not destroyed.
  instance_ = SharedAs<GlobalGame>();
  if (engine::SceneObject* object = sceneObject()) engine::DontDestroyOnLoad(*object);
}

void GlobalGame::Quit() { engine::Application::Quit(); }

void GlobalGame::Reboot() { engine::SceneManager::LoadScene("BootScene"); }

JsBridge& GlobalGame::RequireHost(const char* what) {
  std::shared_ptr<JsBridge> host = JsBridge::instance();
  if (!engine::IsAlive(host)) {
    throw std::logic_error(std::string("GlobalGame.") + what + ": there is no script host");
  }
  // The host lives on its own persistent object until it is destroyed,
  // which clears the instance; the reference stays valid for the call.
  return *host;
}

void GlobalGame::LoadModule(const std::string& moduleName) {
  std::shared_ptr<JsBridge> host = JsBridge::instance();
  RequireHost("LoadModule");
  host->LoadModule(moduleName);
}

void GlobalGame::RegisterUpdateEvent(FloatCallback cb) { RequireHost("RegisterUpdateEvent").jsUpdate = std::move(cb); }

void GlobalGame::RegisterLateUpdateEvent(VoidCallback cb) {
  RequireHost("RegisterLateUpdateEvent").jsLateUpdate = std::move(cb);
}

void GlobalGame::RegisterGlobalEvent(IntCallback cb) {
  RequireHost("RegisterGlobalEvent").jsGlobalAction = std::move(cb);
}

void GlobalGame::RegisterComponentEvent(ComponentEventCallback cb) {
  RequireHost("RegisterComponentEvent").jsAction = std::move(cb);
}

void GlobalGame::RegisterCustomMessage(TextCallback cb) {
  RequireHost("RegisterCustomMessage").jsCustomMessage = std::move(cb);
}

void GlobalGame::TriggerCustomMessage(const std::string& data) {
  std::shared_ptr<JsBridge> host = JsBridge::instance();
  RequireHost("TriggerCustomMessage");
  // A copy: the callback may replace the host's field while it runs.
  TextCallback cb = host->jsCustomMessage;
  if (cb) cb(data);
}

}  // namespace vesko
