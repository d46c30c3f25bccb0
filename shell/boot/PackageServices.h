// The services the asset-package manager is started with: where package
// files lie on the content server, how scrambled bundle files are opened, and
// which files ship inside the application.
//
// The manager calls these on the main thread; scripts never see them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/packages/packages.h"

namespace vesko::PackageServices {

// Server addresses of package files: base address + platform folder + "/" +
// file name. The platform is read once, when the service is made.
class RemoteServices : public engine::RemoteAddressService {
 public:
  RemoteServices(const std::string& defaultHostServer, const std::string& fallbackHostServer);

  std::string GetRemoteMainURL(const std::string& fileName) override;
  std::string GetRemoteFallbackURL(const std::string& fileName) override;

  // `baseUrl` + the platform folder ("/android", "/ios", "/webgl", else
  // "/pc"). Nothing is trimmed: a base ending in "/" gives a doubled slash.
  std::string GetHostServerUrl(const std::string& baseUrl) const;

  const std::string& defaultHostServer() const { return _defaultHostServer; }
  const std::string& fallbackHostServer() const { return _fallbackHostServer; }

  // The folder for the running platform; inside the editor always "/pc".
  static std::string PlatformFolder();

 private:
  std::string folder_;
  std::string _defaultHostServer;
  std::string _fallbackHostServer;
};

// A bundle file opened for reading whose block reads descramble: every byte
// on disk is the bundle's byte XOR KEY. The key does not depend on the
// position, so seeking and re-reading give the same bytes. Single-byte reads
// are the plain file stream's and deliver the stored bytes.
class BundleStream : public engine::FileStream {
 public:
  // Must equal the key the package builder scrambles with.
  static constexpr uint8_t KEY = 0x5A;

  BundleStream(const std::filesystem::path& path, engine::FileMode mode, engine::FileAccess access,
               engine::FileShare share);

  // Reads up to `count` bytes into array[offset..] and descrambles exactly the
  // bytes delivered; the rest of `array` is left untouched.
  size_t Read(uint8_t* array, size_t offset, size_t count) override;
};

// Opens package bundle files through BundleStream.
class FileStreamDecryption : public engine::BundleDecryptionService {
 public:
  // Bytes per block read that bundle loads ask the stream for.
  static uint32_t GetReadBufferSize() { return 1024; }

  std::shared_ptr<engine::AssetBundle> LoadBundle(const engine::BundleFileInfo& fileInfo,
                                                  std::shared_ptr<engine::ReadableStream>& managedStream) override;
  std::shared_ptr<engine::AssetBundleCreateRequest> LoadBundleAsync(
      const engine::BundleFileInfo& fileInfo, std::shared_ptr<engine::ReadableStream>& managedStream) override;
};

// The list of package files that ship inside the application: the data asset
// "BuildinFileManifest" in the resources folder, made when the application is
// built ({"type": "BuildinFileManifest", "data": {"BuildinFiles": [...]}}).
class BuildinFileManifest : public engine::DataAsset {
 public:
  std::vector<std::string> BuildinFiles;

 protected:
  void Deserialize(const nlohmann::json& data) override;
  void ReleaseData() override;
};

// Answers from the built-in list, whatever the package name or CRC.
class GameQueryServices : public engine::BuiltInFileQueryService {
 public:
  bool Query(const std::string& packageName, const std::string& fileName, uint32_t fileCRC) override;
};

// The built-in list, loaded at the first question of the process and kept to
// its end. Names compare exactly (case-sensitive).
class StreamingAssetsHelper {
 public:
  static bool FileExists(const std::string& packageName, const std::string& fileName);
  static void Init();
  // Forgets the list so the next question loads it again (tests).
  static void Reset();

 private:
  static inline bool _isInit = false;
  static inline std::set<std::string> _cacheData;
};

}  // namespace vesko::PackageServices
