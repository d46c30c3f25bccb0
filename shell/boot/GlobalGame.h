// The global hub: the script's way into the host (callback registration,
// running a module, quitting, rebooting) and a few process-wide values that
// the boot and the script share. Its data are statics of the process: they
// outlive every hub object and every reboot.
//
// Nothing in the shell creates a hub; it comes with the game's scenes (never
// "BootScene", whose boot destroys every live hub) or the script adds one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/script/binding_fwd.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

class JsBridge;

class GlobalGame final : public engine::SceneComponent {
 public:
  // The hub that woke last. Never cleared: a destroyed hub tests absent.
  static std::shared_ptr<GlobalGame> Instance();

  // Tags the stored script address as "[1]".
  static constexpr int32_t ClientVersion = 1;
  // Key of the stored script address.
  static inline const std::string ScriptStorageKey = "$SCRIPT_URL";

  // The address chosen at the last boot ("" when none was chosen).
  static inline std::string scriptUrl;
  // Free texts for the script; the shell never reads them.
  static inline std::string appState;
  static inline std::string tempState;
  // Written by the boot (the debug flag) and the script; the shell never
  // reads them. isDebugMode reads true only before the first boot.
  static inline bool isAutoRefresh = false;
  static inline bool isDebugMode = true;
  static inline bool enableSteam = false;

  // Asks the engine to end the application.
  static void Quit();
  // Loads "BootScene" in single mode; the boot does the rest.
  static void Reboot();

  // These act on JsBridge::instance() and throw std::logic_error without a
  // host. A registration replaces the host's callback; none clears it.
  static void LoadModule(const std::string& moduleName);
  static void RegisterUpdateEvent(FloatCallback cb);
  static void RegisterLateUpdateEvent(VoidCallback cb);
  static void RegisterGlobalEvent(IntCallback cb);
  static void RegisterComponentEvent(ComponentEventCallback cb);
  static void RegisterCustomMessage(TextCallback cb);
  // Calls the host's custom-message callback with `data`, if one is
  // registered; a throw in it propagates.
  void TriggerCustomMessage(const std::string& data);

 protected:
  void Awake() override;

 private:
  static JsBridge& RequireHost(const char* what);
  static inline std::weak_ptr<GlobalGame> instance_;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::GlobalGame, "Vesko.GlobalGame", engine::SceneComponent)
