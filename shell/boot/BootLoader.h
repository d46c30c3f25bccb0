// The boot component of "BootScene": removes the hub and script host of an
// earlier boot, starts "DefaultPackage" and brings its version, manifest and
// files up to date, fetches the script (or takes the built-in one) and
// creates the script host "[JsBridge]".
//
// The steps run as one chain of frame routines, each handing over to the
// next; a failed step is logged, passed to OnError and ends the chain. There
// is no retry of its own (the downloader retries each file).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "platform/packages/packages.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

class BootLoader final : public engine::SceneComponent {
 public:
  ENGINE_COMPONENT(BootLoader);

  // Receives the text of a failed step. The shell never sets it.
  TextCallback OnError;

  const std::string& packageName() const { return packageName_; }

  // The inspector heading of each designer field, by field name.
  static const std::vector<std::pair<std::string, std::string>>& InspectorHeadings();

  // How the script address is taken from the stored preference
  // "$SCRIPT_URL": white space, then double quotes trimmed from both ends;
  // it must then begin with the client-version tag "[1]", and every "[1]" is
  // removed. Nothing (and *tagged false) when it does not begin with the tag.
  static std::string AddressFromStoredValue(std::string_view stored, bool* tagged);

  // The error text for a script address that is not fetched because it does
  // not use https; empty for an https address.
  static std::string RefusedAddressReason(std::string_view address);

 protected:
  void Start() override;

 private:
  engine::FrameRoutine Boot();
  void Dispose();
  engine::FrameRoutine InitPackage();
  engine::FrameRoutine UpdatePackageVer();
  engine::FrameRoutine UpdateManifest(std::string packageVer);
  engine::FrameRoutine UpdateFiles();
  engine::FrameRoutine LoadScript();
  void CreateJsEngine(const std::string& script, const std::string& sourceMap, const std::string& chunkName);
  void TriggerError(const std::string& msg);

  // Designer fields.
  std::string debugScriptUrl;
  bool isDebugMode = false;
  std::string resHostServer;
  engine::PlayMode playMode = engine::PlayMode::EditorSimulateMode;

  const std::string packageName_ = "DefaultPackage";
  // The debug flag as settled by the first step.
  bool debugFlag_ = false;
};

}  // namespace vesko
