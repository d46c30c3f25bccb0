// The resource manager: the registry of package components by package name.
// When it wakes it becomes `Instance` and creates the component of
// "DefaultPackage", published as `Main`. Scripts create, find and destroy
// package components through it and start the engine-wide unload of unused
// assets.
//
// Nothing in the shell creates one: it comes with the game's scenes (or the
// script adds it), must wake after the boot has started the package
// manager, must survive the single-mode scene loads made through its
// components (their objects are its children), and must be gone before a
// reboot reaches the boot's package step. One lives at a time: a second one
// waking while the first holds "DefaultPackage" fails its own wake (logged)
// and leaves `Main` as it was.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/core.h"
#include "platform/script/binding_fwd.h"
#include "shell/resources/Mod.h"

namespace vesko {

// Package components by package name, compared exactly (byte-wise).
using ModMap = std::map<std::string, std::shared_ptr<Mod>>;

class ResManager final : public engine::SceneComponent {
 public:
  ResManager() = default;

  // The manager that woke last, and the "DefaultPackage" component made by
  // the last wake that got that far. Never cleared: after destruction they
  // still refer to their (destroyed, so absent-testing) components.
  static const std::shared_ptr<ResManager>& Instance();
  static const std::shared_ptr<Mod>& Main();

  // Makes the object "Mod_" + modName with a component bound to that
  // package (the registered one, or a new one that is not started),
  // registers it and places it under the object of `Instance`, keeping its
  // world position. Completes or leaves nothing behind: a name already
  // registered fails before anything is made; an empty or absent name, a
  // manager never started or a package held by another component fails
  // with no object left. Fails on a manager that never woke.
  std::shared_ptr<Mod> CreateMod(std::optional<std::string> modName);
  // The registered component (destroyed ones included), or none. An absent
  // name, or a manager that never woke: error.
  std::shared_ptr<Mod> GetMod(std::optional<std::string> modName) const;
  // When the registered component is alive: removes the name now and
  // destroys the component's object at the end of the frame (which ends its
  // package). Otherwise nothing. An absent name, or a manager that never
  // woke: error. The name's spelling is the scripts' API: keep it.
  void DestoryMod(std::optional<std::string> modName);
  // Starts the engine-wide unload of unused assets; the task completes once
  // it is done, tested once per turn of the main task context (at once when
  // already done). Failures fault the task.
  engine::Task<void> UnloadAssets();

  // The registry itself (live); null before the wake.
  const std::shared_ptr<ModMap>& ModList() const { return modList_; }

 protected:
  void Awake() override;

 private:
  ModMap& RequireModList(const char* what) const;

  std::shared_ptr<ModMap> modList_;
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::ResManager, "Vesko.ResManager", engine::SceneComponent)
