// The script host: the component on the persistent "[JsBridge]" object that
// the boot flow creates. It owns the script environment, evaluates the
// source map, the guard and the script, and from then on ticks the
// environment every frame and hands frames and application events to the
// callbacks the script registered through GlobalGame.
//
// The per-frame loop is the component's enabled state: off from the wake
// until the script has been evaluated without error. Scripts never reach the
// host itself (it has no member table).
#pragma once

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/script/script.h"
#include "shell/boot/Callbacks.h"
#include "shell/boot/FloatText.h"

namespace vesko {

class JsBridge final : public engine::SceneComponent {
 public:
  // The host that woke last; null once a host was destroyed (whichever one).
  static std::shared_ptr<JsBridge> instance();

  // Creates the environment (the host's module loader, `debugPort`: -1 opens
  // no debugger), prepares the callback conversions, then evaluates the
  // source map (when not empty), the guard and `script` under `chunkName`,
  // and switches the loop on. A failing evaluation is logged as
  // "JSBridge:" + message and leaves the loop off; failures to create the
  // environment or to prepare a conversion propagate. A second call only
  // logs "JSBridge:repeat init".
  void InitScript(const std::string& script, const std::string& sourceMap, const std::string& chunkName, int debugPort);

  // Destroys the host's own object now; the environment is disposed before
  // this returns.
  void Dispose();

  // Offered to the shell, never called by it. Without an environment they
  // throw std::logic_error; script failures arrive as ScriptError.
  void Eval(const std::string& code);
  void LoadModule(const std::string& moduleName);
  void JSCallback(const std::shared_ptr<JSComponent>& sender, int eventId);

  // The script's callbacks (GlobalGame's registrations fill them).
  FloatCallback jsUpdate;           // every frame, scaled delta time in seconds
  VoidCallback jsLateUpdate;        // after all per-frame updates
  IntCallback jsGlobalAction;       // JSEventID 10, 11, 12
  TextCallback jsCustomMessage;     // GlobalGame.TriggerCustomMessage
  ComponentEventCallback jsAction;  // JSComponent events

  // The environment, null before InitScript and after destruction.
  engine::script::ScriptEnvironment* environment() const { return jsEngine_.get(); }

  ~JsBridge() override;

 protected:
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  engine::script::ScriptEnvironment& RequireEnvironment(const char* what) const;
  void ReleaseEnvironment();

  std::unique_ptr<engine::script::ScriptEnvironment> jsEngine_;
  static inline std::weak_ptr<JsBridge> instance_;
};

}  // namespace vesko
