#include "shell/boot/PackageServices.h"

#include <stdexcept>

#include "platform/core/core.h"

namespace vesko::PackageServices {

ENGINE_REGISTER_DATA_ASSET(BuildinFileManifest, "BuildinFileManifest");

// ---------------------------------------------------------------- RemoteServices

std::string RemoteServices::PlatformFolder() {
  // The editor serves the desktop files whatever the build targets.
  if (engine::Application::isEditor()) return "/pc";
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android:
      return "/android";
    case engine::RuntimePlatform::IPhonePlayer:
      return "/ios";
    case engine::RuntimePlatform::WebGLPlayer:
      return "/webgl";
    default:
      return "/pc";
  }
}

RemoteServices::RemoteServices(const std::string& defaultHostServer, const std::string& fallbackHostServer)
    : folder_(PlatformFolder()),
      _defaultHostServer(GetHostServerUrl(defaultHostServer)),
      _fallbackHostServer(GetHostServerUrl(fallbackHostServer)) {}

std::string RemoteServices::GetHostServerUrl(const std::string& baseUrl) const { return baseUrl + folder_; }

std::string RemoteServices::GetRemoteMainURL(const std::string& fileName) {
  return _defaultHostServer + "/" + fileName;
}

std::string RemoteServices::GetRemoteFallbackURL(const std::string& fileName) {
  return _fallbackHostServer + "/" + fileName;
}

// ---------------------------------------------------------------- BundleStream

BundleStream::BundleStream(const std::filesystem::path& path, engine::FileMode mode, engine::FileAccess access,
                           engine::FileShare share)
    : engine::FileStream(path, mode, access, share) {}

size_t BundleStream::Read(uint8_t* array, size_t offset, size_t count) {
  size_t n = engine::FileStream::Read(array, offset, count);
  // Never touch more than was asked for, whatever the file stream reports.
  if (n > count) n = count;
  for (size_t i = offset; i < offset + n; ++i) array[i] = static_cast<uint8_t>(array[i] ^ KEY);
  return n;
}

// ---------------------------------------------------------------- FileStreamDecryption

std::shared_ptr<engine::AssetBundle> FileStreamDecryption::LoadBundle(
    const engine::BundleFileInfo& fileInfo, std::shared_ptr<engine::ReadableStream>& managedStream) {
  auto stream = std::make_shared<BundleStream>(fileInfo.fileLoadPath, engine::FileMode::Open, engine::FileAccess::Read,
                                               engine::FileShare::Read);
  managedStream = stream;
  return engine::AssetBundle::LoadFromStream(*stream, fileInfo.contentCrc, GetReadBufferSize());
}

std::shared_ptr<engine::AssetBundleCreateRequest> FileStreamDecryption::LoadBundleAsync(
    const engine::BundleFileInfo& fileInfo, std::shared_ptr<engine::ReadableStream>& managedStream) {
  auto stream = std::make_shared<BundleStream>(fileInfo.fileLoadPath, engine::FileMode::Open, engine::FileAccess::Read,
                                               engine::FileShare::Read);
  managedStream = stream;
  return engine::AssetBundle::LoadFromStreamAsync(stream, fileInfo.contentCrc, GetReadBufferSize());
}

// ---------------------------------------------------------------- BuildinFileManifest

void BuildinFileManifest::Deserialize(const nlohmann::json& data) {
  BuildinFiles.clear();
  if (!data.is_object()) throw std::invalid_argument("BuildinFileManifest: data must be an object");
  auto it = data.find("BuildinFiles");
  if (it == data.end()) return;
  if (!it->is_array()) throw std::invalid_argument("BuildinFileManifest: BuildinFiles must be a list of texts");
  for (const auto& e : *it) {
    if (!e.is_string()) throw std::invalid_argument("BuildinFileManifest: BuildinFiles must be a list of texts");
    BuildinFiles.push_back(e.get<std::string>());
  }
}

void BuildinFileManifest::ReleaseData() {
  BuildinFiles = {};
  engine::DataAsset::ReleaseData();
}

// ---------------------------------------------------------------- queries

bool GameQueryServices::Query(const std::string& packageName, const std::string& fileName, uint32_t fileCRC) {
  (void)fileCRC;
  return StreamingAssetsHelper::FileExists(packageName, fileName);
}

bool StreamingAssetsHelper::FileExists(const std::string& packageName, const std::string& fileName) {
  (void)packageName;  // one list serves every package
  if (!_isInit) Init();
  return _cacheData.count(fileName) > 0;
}

void StreamingAssetsHelper::Init() {
  if (_isInit) return;
  // Set first: a missing or broken list is not looked for again.
  _isInit = true;
  auto manifest = engine::Resources::Load<BuildinFileManifest>("BuildinFileManifest");
  if (!manifest) return;
  _cacheData.insert(manifest->BuildinFiles.begin(), manifest->BuildinFiles.end());
}

void StreamingAssetsHelper::Reset() {
  _isInit = false;
  _cacheData.clear();
}

}  // namespace vesko::PackageServices
