#include "shell/boot/BootLoader.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/assets/assets.h"
#include "platform/script/script.h"
#include "shell/boot/GlobalGame.h"
#include "shell/boot/JsBridge.h"
#include "shell/boot/PackageServices.h"

namespace vesko {

namespace {

constexpr int kPackageTimeoutSeconds = 60;
constexpr int kDownloadingMaxNumber = 10;
constexpr int kFailedTryAgain = 3;
// The boot's own limit for the script and source-map fetches, so a server
// that never answers cannot hold the boot for ever; the built-in bundle
// then runs.
constexpr int kFetchTimeoutSeconds = 60;
constexpr const char* kBuiltInScript = "Assets/Res/JS/bundle.txt";

// White space as Unicode counts it (the White_Space property), in UTF-8: a
// value typed on a phone may well carry a no-break or ideographic space.
constexpr std::string_view kSpaces[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

std::string_view TrimSpace(std::string_view s) {
  for (bool more = true; more;) {
    more = false;
    for (std::string_view space : kSpaces) {
      if (s.starts_with(space)) {
        s.remove_prefix(space.size());
        more = true;
      }
      if (s.ends_with(space)) {
        s.remove_suffix(space.size());
        more = true;
      }
    }
  }
  return s;
}

std::string_view Trim(std::string_view s, bool (*drop)(char)) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

// One https GET through the engine's client; `text` gets the body unless the
// request failed, `error` the reason when it did. The request is dropped as
// soon as its text is taken.
engine::FrameRoutine FetchText(std::string url, bool* ok, std::string* text, std::string* error) {
  *ok = false;
  text->clear();
  error->clear();
  if (std::string reason = BootLoader::RefusedAddressReason(url); !reason.empty()) {
    *error = std::move(reason);
    co_return;
  }
  auto request = engine::net::HttpRequest::Get(url);
  request->SetHttpsOnly(true);
  request->SetTimeout(kFetchTimeoutSeconds);
  request->Send();
  co_await request;
  if (engine::net::IsRequestFailure(request->result())) {
    *error = request->error();
  } else {
    *ok = true;
    *text = request->text();
  }
  request->Dispose();
  request.reset();
}

// The host evaluates the source map as a script expression. Only a JSON
// object is let through: a fetched text must never run as code, least of
// all beside the built-in bundle when the script itself could not be
// fetched.
bool IsSourceMapText(const std::string& text) {
  const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  return parsed.is_object();
}

}  // namespace

ENGINE_REGISTER_COMPONENT(BootLoader, "Vesko.BootLoader", field("debugScriptUrl", &BootLoader::debugScriptUrl),
                          field("isDebugMode", &BootLoader::isDebugMode),
                          field("resHostServer", &BootLoader::resHostServer), field("playMode", &BootLoader::playMode))

namespace {
[[maybe_unused]] const bool playModeNamesRegistered = [] {
  engine::ComponentRegistry::Instance().RegisterEnum<engine::PlayMode>(
      {{"EditorSimulateMode", static_cast<int>(engine::PlayMode::EditorSimulateMode)},
       {"OfflinePlayMode", static_cast<int>(engine::PlayMode::OfflinePlayMode)},
       {"HostPlayMode", static_cast<int>(engine::PlayMode::HostPlayMode)},
       {"WebPlayMode", static_cast<int>(engine::PlayMode::WebPlayMode)}});
  return true;
}();

// Host and web play read from the content server: both get the same
// services, with `server` as the main and the fallback address.
template <class Parameters>
std::unique_ptr<engine::PlayModeParameters> ServerPlayParameters(const std::string& server) {
  namespace ps = PackageServices;
  auto p = std::make_unique<Parameters>();
  p->decryptionServices = std::make_shared<ps::FileStreamDecryption>();
  p->buildinQueryServices = std::make_shared<ps::GameQueryServices>();
  p->remoteServices = std::make_shared<ps::RemoteServices>(server, server);
  return p;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& BootLoader::InspectorHeadings() {
  static const std::vector<std::pair<std::string, std::string>> headings = {
      {"debugScriptUrl", "调试脚本地址"},
      {"isDebugMode", "开启调试模式"},
      {"resHostServer", "资源服务器地址"},
      {"playMode", "资源加载方式"},
  };
  return headings;
}

std::string BootLoader::AddressFromStoredValue(std::string_view stored, bool* tagged) {
  std::string_view v = TrimSpace(stored);
  v = Trim(v, [](char c) { return c == '"'; });
  const std::string tag = "[" + std::to_string(GlobalGame::ClientVersion) + "]";
  if (!v.starts_with(tag)) {
    if (tagged) *tagged = false;
    return {};
  }
  if (tagged) *tagged = true;
  std::string address;
  for (size_t pos = 0;;) {
    size_t hit = v.find(tag, pos);
    address.append(v.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
    if (hit == std::string_view::npos) break;
    pos = hit + tag.size();
  }
  return address;
}

std::string BootLoader::RefusedAddressReason(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  bool https = address.size() > scheme.size();
  for (size_t i = 0; https && i < scheme.size(); ++i) {
    https = std::tolower(static_cast<unsigned char>(address[i])) == scheme[i];
  }
  if (https) return {};
  return "the address does not use https and was not requested: ";
}

void BootLoader::Start() { StartRoutine(Boot()); }

// ---------------------------------------------------------------- steps

engine::FrameRoutine BootLoader::Boot() {
  Dispose();
  if (engine::Application::isEditor()) {
    debugFlag_ = isDebugMode;
  } else {
    isDebugMode = false;
    debugFlag_ = false;
  }
  GlobalGame::isAutoRefresh = debugFlag_;
  GlobalGame::isDebugMode = debugFlag_;
  co_await InitPackage();
}

void BootLoader::Dispose() {
  if (auto hub = GlobalGame::Instance(); engine::IsAlive(hub)) {
    if (auto object = hub->sceneObjectPtr()) {
      engine::DestroyImmediate(*object);
    } else {
      engine::DestroyImmediate(*hub);
    }
  }
  if (auto bridge = JsBridge::instance(); engine::IsAlive(bridge)) bridge->Dispose();
}

engine::FrameRoutine BootLoader::InitPackage() {
  using engine::AssetPackageManager;
  namespace ps = PackageServices;
  if (!AssetPackageManager::IsInitialized()) AssetPackageManager::Initialize();
  auto package = AssetPackageManager::TryGetPackage(packageName_);
  if (!package) package = AssetPackageManager::CreatePackage(packageName_);
  AssetPackageManager::SetDefaultPackage(package);

  std::unique_ptr<engine::PlayModeParameters> parameters;
  switch (playMode) {
    case engine::PlayMode::WebPlayMode:
      parameters = ServerPlayParameters<engine::WebPlayModeParameters>(resHostServer);
      break;
    case engine::PlayMode::HostPlayMode:
      parameters = ServerPlayParameters<engine::HostPlayModeParameters>(resHostServer);
      break;
    case engine::PlayMode::OfflinePlayMode: {
      auto p = std::make_unique<engine::OfflinePlayModeParameters>();
      p->decryptionServices = std::make_shared<ps::FileStreamDecryption>();
      parameters = std::move(p);
      break;
    }
    default: {  // editor simulation, and any value the scene file may hold beyond the named ones
      auto p = std::make_unique<engine::EditorSimulateModeParameters>();
      p->simulateManifestPath = engine::EditorSimulateModeHelper::SimulateBuild(packageName_);
      parameters = std::move(p);
      break;
    }
  }
  // A refused start raises here and ends the chain (the routine runner logs it).
  auto op = package->InitializeAsync(*parameters);
  co_await op;
  if (op->Status() == engine::OperationStatus::Succeeded) {
    co_await UpdatePackageVer();
  } else {
    TriggerError("Init Error:" + op->Error());
  }
}

engine::FrameRoutine BootLoader::UpdatePackageVer() {
  auto op =
      engine::AssetPackageManager::GetPackage(packageName_)->RequestPackageVersionAsync(true, kPackageTimeoutSeconds);
  co_await op;
  if (op->Status() == engine::OperationStatus::Succeeded) {
    co_await UpdateManifest(op->PackageVersion());
  } else {
    TriggerError("Update Ver Error:" + op->Error());
  }
}

engine::FrameRoutine BootLoader::UpdateManifest(std::string packageVer) {
  auto op = engine::AssetPackageManager::GetPackage(packageName_)
                ->UpdatePackageManifestAsync(packageVer, true, kPackageTimeoutSeconds);
  co_await op;
  if (op->Status() == engine::OperationStatus::Succeeded) {
    co_await UpdateFiles();
  } else {
    TriggerError("Update Manifest Error:" + op->Error());
  }
}

engine::FrameRoutine BootLoader::UpdateFiles() {
  auto downloader = engine::AssetPackageManager::GetPackage(packageName_)
                        ->CreateResourceDownloader(kDownloadingMaxNumber, kFailedTryAgain, kPackageTimeoutSeconds);
  if (downloader->TotalDownloadCount() == 0) {
    co_await LoadScript();
    co_return;
  }
  engine::Log::Info("totalDownloadCount" + std::to_string(downloader->TotalDownloadCount()));
  engine::Log::Info("totalDownloadSize" + std::to_string(downloader->TotalDownloadBytes()));
  downloader->BeginDownload();
  co_await downloader;
  if (downloader->Status() != engine::OperationStatus::Succeeded) {
    TriggerError("Update Fails Error:" + downloader->Error());
    co_return;
  }
  downloader.reset();
  // Its outcome is not looked at: a file left behind costs disk space only.
  auto clear = engine::AssetPackageManager::GetPackage(packageName_)->ClearUnusedCacheFilesAsync();
  co_await clear;
  co_await LoadScript();
}

engine::FrameRoutine BootLoader::LoadScript() {
  std::string address;
  if (debugFlag_ && !debugScriptUrl.empty()) {
    address = debugScriptUrl;
  } else {
    bool tagged = false;
    address = AddressFromStoredValue(engine::PlayerPrefs::GetString(GlobalGame::ScriptStorageKey, ""), &tagged);
    if (!tagged) engine::PlayerPrefs::DeleteKey(GlobalGame::ScriptStorageKey);
  }
  GlobalGame::scriptUrl = address;
  std::string script;
  std::string sourceMap;
  engine::Log::Info("加载脚本地址" + address);

  if (!address.empty()) {
    bool ok = false;
    std::string text;
    std::string error;
    co_await FetchText(address, &ok, &text, &error);
    if (ok) {
      script = std::move(text);
    } else {
      engine::Log::Error("check script error:" + error + address);
    }
    co_await FetchText(address + ".map", &ok, &text, &error);
    if (ok && !text.empty() && !IsSourceMapText(text)) {
      ok = false;
      error = "the source map is not a JSON object";
    }
    if (ok) {
      sourceMap = std::move(text);
    } else {
      engine::Log::Info("sourcemap not found:" + error);
    }
  }

  if (!script.empty()) {
    CreateJsEngine(script, sourceMap, "chunk");
    co_return;
  }

  engine::Log::Info("加载内置脚本");
  auto handle =
      engine::AssetPackageManager::GetPackage(packageName_)->LoadAssetAsync<engine::TextAsset>(kBuiltInScript, 0);
  co_await handle;
  auto asset = handle->GetAssetObject<engine::TextAsset>();
  std::string builtIn = asset ? asset->text() : std::string();
  if (!asset) engine::Log::Error("the built-in script could not be loaded: " + handle->LastError());
  handle->Release();
  handle.reset();
  asset.reset();
  if (!builtIn.empty()) CreateJsEngine(builtIn, sourceMap, "chunk");
}

namespace {

// Modules the script loads by name that no script root holds come from the
// default package's text assets under this folder. The package is looked up
// at each load, so one destroyed since gives nothing.
constexpr std::string_view kPackageModuleFolder = "Assets/Res/JS/";

std::optional<std::string> PackageModuleSource(std::string_view path) {
  if (!engine::AssetPackageManager::IsInitialized()) return std::nullopt;
  auto package = engine::AssetPackageManager::GetDefaultPackage();
  if (!package) return std::nullopt;
  return package->TryLoadTextSync(std::string(kPackageModuleFolder) + std::string(path));
}

}  // namespace

void BootLoader::CreateJsEngine(const std::string& script, const std::string& sourceMap, const std::string& chunkName) {
  // The environment's loader takes the extra source as it is when it is made.
  engine::script::DefaultModuleLoader::SetHostExtraSource(&PackageModuleSource);
  auto object = engine::SceneObject::Create("[JsBridge]");
  auto bridge = object->AddComponent<JsBridge>();
  // An environment that cannot be made raises here; "[JsBridge]" then stays
  // behind in this scene without being kept.
  bridge->InitScript(script, sourceMap, chunkName, debugFlag_ ? 9222 : -1);
  engine::DontDestroyOnLoad(*object);
}

void BootLoader::TriggerError(const std::string& msg) {
  engine::Log::Info(msg);
  if (OnError) OnError(msg);
}

}  // namespace vesko
