#include "platform/packages/packages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include "platform/assets/codec.h"
#include "platform/net/net.h"
#include "support/test_server.h"
#include "tools/pack/pack.h"

namespace {

namespace fs = std::filesystem;
namespace codec = engine::assetcodec;
using engine::AssetKind;
using engine::AssetPackage;
using engine::AssetPackageManager;
using engine::OperationStatus;
using engine::PackageError;
using ::testing::HasSubstr;
using vesko::test::TempDir;
using vesko::test::TestResponse;
using vesko::test::TestServer;

constexpr const char* kPkg = "DefaultPackage";

// ---------------------------------------------------------------- services as the shell supplies them

class Remote : public engine::RemoteAddressService {
 public:
  Remote(std::string main, std::string fallback) : main_(std::move(main)), fallback_(std::move(fallback)) {}
  std::string GetRemoteMainURL(const std::string& f) override { return main_ + "/" + f; }
  std::string GetRemoteFallbackURL(const std::string& f) override { return fallback_ + "/" + f; }

 private:
  std::string main_, fallback_;
};

// Descrambles in the block read only, like the application's bundle stream.
class XorStream : public engine::FileStream {
 public:
  explicit XorStream(const std::string& p)
      : FileStream(p, engine::FileMode::Open, engine::FileAccess::Read, engine::FileShare::Read) {}
  size_t Read(uint8_t* a, size_t off, size_t n) override {
    size_t got = FileStream::Read(a, off, n);
    for (size_t i = 0; i < got; ++i) a[off + i] ^= vesko::pack::kDefaultBundleKey;
    return got;
  }
};

class XorDecryption : public engine::BundleDecryptionService {
 public:
  std::shared_ptr<engine::AssetBundle> LoadBundle(const engine::BundleFileInfo& info,
                                                  std::shared_ptr<engine::ReadableStream>& managed) override {
    auto s = std::make_shared<XorStream>(info.fileLoadPath);
    managed = s;
    return engine::AssetBundle::LoadFromStream(*s, info.contentCrc, 1024);
  }
  std::shared_ptr<engine::AssetBundleCreateRequest> LoadBundleAsync(
      const engine::BundleFileInfo& info, std::shared_ptr<engine::ReadableStream>& managed) override {
    ++asyncLoads;
    auto s = std::make_shared<XorStream>(info.fileLoadPath);
    managed = s;
    return engine::AssetBundle::LoadFromStreamAsync(s, info.contentCrc, 1024);
  }
  int asyncLoads = 0;
};

class BuiltIn : public engine::BuiltInFileQueryService {
 public:
  explicit BuiltIn(std::set<std::string> names) : names_(std::move(names)) {}
  bool Query(const std::string&, const std::string& file, uint32_t) override { return names_.count(file) > 0; }

 private:
  std::set<std::string> names_;
};

// One byte of `file` changed, its size kept.
void FlipByte(const fs::path& file) {
  std::string bytes = vesko::test::ReadFile(file);
  ASSERT_FALSE(bytes.empty());
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The id of a process that has ended.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  EXPECT_GT(child, 0);
  EXPECT_EQ(::waitpid(child, nullptr, 0), child);
  return child;
}

// ---------------------------------------------------------------- fixture

class PackagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    content_ = new TempDir("vesko-pkg-server");
    server_->ServeDirectory(content_->path());
  }
  static void TearDownTestSuite() {
    engine::net::HttpClient::Instance().AbortAll();
    delete server_;
    delete content_;
  }

  // Each test serves its files under a folder of its own, so programmed
  // failures and holds (bound to exact paths, and bundle names follow the
  // content) never reach another test.
  void SetUp() override {
    engine::Engine::Reset();
    AssetPackageManager::Shutdown();
    static int counter = 0;
    prefix_ = "/t" + std::to_string(++counter);
    engine::net::HttpClient::Instance().SetCaBundle(server_->ca_file());
    server_->ResetHits();
    Configure(false);
    WriteSource();
  }
  void TearDown() override {
    AssetPackageManager::Shutdown();
    server_->ReleaseHeld();
    engine::net::HttpClient::Instance().AbortAll();
    engine::Engine::Reset();
  }
  // Server path of a file of this test ("/t3/pc/<name>").
  std::string Path(const std::string& rel) const { return prefix_ + rel; }

  void Configure(bool editor, engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer) {
    engine::ApplicationSettings s;
    s.isEditor = editor;
    s.platform = platform;
    s.persistentDataPath = app_.path() / "data";
    s.streamingAssetsPath = app_.path() / "StreamingAssets";
    s.resourcesPath = app_.path() / "Resources";
    engine::Application::Configure(s);
  }

  void WriteSource() {
    src_.Write("Assets/Res/JS/bundle.txt", "console.log('from package');");
    codec::Image img{3, 2, std::vector<uint8_t>(24, 77)};
    auto png = codec::EncodePng(img);
    src_.Write("Assets/Res/Img/logo.png", std::string(png.begin(), png.end()));
    src_.Write("Assets/Res/Prefabs/Hero.prefab", R"({"format":"vesko-template","version":1,"object":{"name":"Hero"}})");
    src_.Write("Assets/Scenes/Game.scene", R"({"format":"vesko-scene","version":1,"objects":[{"name":"GameRoot"}]})");
  }

  // Builds the package onto the server (and optionally into the built-in folder).
  vesko::pack::Result Pack(const std::string& version, bool builtin = false) {
    vesko::pack::Options o;
    o.source = src_.path();
    o.package = kPkg;
    o.version = version;
    o.out = content_->path() / prefix_.substr(1);
    if (builtin) {
      o.builtin = app_.path() / "StreamingAssets";
      o.resources = app_.path() / "Resources";
    }
    return vesko::pack::BuildPackage(o);
  }

  std::shared_ptr<Remote> MakeRemote() {
    return std::make_shared<Remote>(server_->url(Path("/pc")), server_->url(Path("/pc")));
  }
  fs::path Served(const std::string& rel) const { return content_->path() / prefix_.substr(1) / rel; }

  engine::HostPlayModeParameters HostParams(std::set<std::string> builtin = {}) {
    engine::HostPlayModeParameters p;
    p.remoteServices = MakeRemote();
    p.buildinQueryServices = std::make_shared<BuiltIn>(std::move(builtin));
    p.decryptionServices = decryption_;
    return p;
  }

  // Runs frames until `done` holds (the limit only guards against a hang).
  static void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "condition not reached";
      engine::Engine::RunFrame(0.016f);
      engine::net::HttpClient::Instance().Poll(1);
    }
  }
  template <class Op>
  static void Await(const std::shared_ptr<Op>& op) {
    RunUntil([&] { return op->IsDone(); });
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(0.016f);
  }

  // Start, version, manifest: the boot's first steps. Returns the package.
  std::shared_ptr<AssetPackage> StartHost(std::set<std::string> builtin = {}) {
    if (!AssetPackageManager::IsInitialized()) AssetPackageManager::Initialize();
    auto p = AssetPackageManager::TryGetPackage(kPkg);
    if (!p) p = AssetPackageManager::CreatePackage(kPkg);
    AssetPackageManager::SetDefaultPackage(p);
    auto init = p->InitializeAsync(HostParams(std::move(builtin)));
    EXPECT_EQ(init->Status(), OperationStatus::Processing);
    Await(init);
    EXPECT_EQ(init->Status(), OperationStatus::Succeeded) << init->Error();
    auto ver = AssetPackageManager::GetPackage(kPkg)->RequestPackageVersionAsync(true, 60);
    Await(ver);
    EXPECT_EQ(ver->Status(), OperationStatus::Succeeded) << ver->Error();
    auto man = AssetPackageManager::GetPackage(kPkg)->UpdatePackageManifestAsync(ver->PackageVersion(), true, 60);
    Await(man);
    EXPECT_EQ(man->Status(), OperationStatus::Succeeded) << man->Error();
    return p;
  }

  engine::OfflinePlayModeParameters OfflineParams() {
    engine::OfflinePlayModeParameters p;
    p.decryptionServices = decryption_;
    return p;
  }

  // The manager started and the package made, not yet started itself.
  static std::shared_ptr<AssetPackage> NewPackage() {
    AssetPackageManager::Initialize();
    return AssetPackageManager::CreatePackage(kPkg);
  }

  // The editor's simulation over a copy of the source under `root`: the
  // package made and `params` naming its simulated manifest.
  std::shared_ptr<AssetPackage> StartEditorSimulation(const TempDir& root,
                                                      engine::EditorSimulateModeParameters& params) {
    Configure(true, engine::RuntimePlatform::LinuxEditor);
    fs::create_directories(root / kPkg);
    fs::copy(src_.path(), root / kPkg, fs::copy_options::recursive);
    engine::EditorSimulateModeHelper::SetSourceRoot(root.path());
    auto p = NewPackage();
    params.simulateManifestPath = engine::EditorSimulateModeHelper::SimulateBuild(kPkg);
    return p;
  }

  // Every bundle the package still lacks, fetched to the end.
  std::shared_ptr<engine::PackageDownloader> Download(AssetPackage& p) {
    auto d = p.CreateResourceDownloader(10, 3, 60);
    d->BeginDownload();
    Await(d);
    return d;
  }

  std::shared_ptr<engine::AssetLoadHandle> LoadAndWait(AssetPackage& p, const std::string& address, AssetKind kind) {
    auto h = p.LoadAssetAsync(address, kind, 0);
    RunUntil([&] { return h->Task().IsCompleted(); });
    EXPECT_FALSE(h->Task().IsFaulted());
    return h;
  }

  static std::string BundleOf(const vesko::pack::Result& r, const std::string& address) {
    for (const auto& b : r.manifest.bundles)
      for (const auto& a : b.assets)
        if (a.address == address) return b.name;
    return {};
  }

  static TestServer* server_;
  static TempDir* content_;
  std::string prefix_;
  TempDir app_{"vesko-pkg-app"};
  TempDir src_{"vesko-pkg-src"};
  std::shared_ptr<XorDecryption> decryption_ = std::make_shared<XorDecryption>();
};

// ---------------------------------------------------------------- host mode

TestServer* PackagesTest::server_ = nullptr;
TempDir* PackagesTest::content_ = nullptr;

TEST_F(PackagesTest, HostModeBringsThePackageUpToDateAndLoads) {
  auto built = Pack("v1");
  auto p = StartHost();
  EXPECT_EQ(p->GetPackageVersion(), "v1");
  // Time-stamped version request.
  auto vr = server_->last_request(Path("/pc/DefaultPackage.version"));
  ASSERT_TRUE(vr);
  EXPECT_TRUE(vr->query.count("t"));
  EXPECT_EQ(vesko::test::ReadFile(p->CacheRoot() / "DefaultPackage.version"), "v1");

  auto d = p->CreateResourceDownloader(10, 3, 60);
  EXPECT_EQ(d->Status(), OperationStatus::None);
  EXPECT_EQ(d->TotalDownloadCount(), static_cast<int32_t>(built.manifest.bundles.size()));
  int64_t bytes = 0;
  for (const auto& b : built.manifest.bundles) bytes += static_cast<int64_t>(b.size);
  EXPECT_EQ(d->TotalDownloadBytes(), bytes);
  d->BeginDownload();
  EXPECT_EQ(d->Status(), OperationStatus::Processing);
  Await(d);
  ASSERT_EQ(d->Status(), OperationStatus::Succeeded) << d->Error();
  EXPECT_EQ(d->CurrentDownloadCount(), d->TotalDownloadCount());
  for (const auto& b : built.manifest.bundles) EXPECT_TRUE(fs::exists(p->CacheRoot() / "bundles" / b.name));

  auto clear = p->ClearUnusedCacheFilesAsync();
  Await(clear);
  EXPECT_EQ(clear->Status(), OperationStatus::Succeeded);

  EXPECT_TRUE(p->CheckLocationValid("Assets/Res/JS/bundle.txt"));
  EXPECT_FALSE(p->CheckLocationValid("Assets/Res/JS/none.txt"));
  auto h = LoadAndWait(*AssetPackageManager::GetPackage(kPkg), "Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  auto text = h->GetAssetObject<engine::TextAsset>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "console.log('from package');");
  EXPECT_GT(decryption_->asyncLoads, 0);
  EXPECT_EQ(p->LiveHandleCount(), 1u);
  h->Release();
  EXPECT_EQ(p->LiveHandleCount(), 0u);
  EXPECT_EQ(h->AssetObject(), nullptr);
}

TEST_F(PackagesTest, WarmCacheDownloadsNothingOnTheNextStart) {
  Pack("v1");
  {
    auto p = StartHost();
    auto d = Download(*p);
    ASSERT_EQ(d->Status(), OperationStatus::Succeeded);
  }
  // A new process: manager and package made again, same cache.
  AssetPackageManager::Shutdown();
  server_->ResetHits();
  auto p = StartHost();
  auto d = p->CreateResourceDownloader(10, 3, 60);
  EXPECT_EQ(d->TotalDownloadCount(), 0);
  EXPECT_EQ(d->TotalDownloadBytes(), 0);
  d->BeginDownload();
  EXPECT_EQ(d->Status(), OperationStatus::Succeeded);
  // Only the version was asked for: the manifest came from the cache.
  EXPECT_EQ(server_->total_hits(), 1);
  auto h = LoadAndWait(*p, "Assets/Res/Img/logo.png", AssetKind::Texture);
  auto tex = h->GetAssetObject<engine::Texture2D>();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 3);
  h->Release();
}

TEST_F(PackagesTest, AFileFailingTwiceArrivesOnTheThirdTry) {
  auto built = Pack("v1");
  auto p = StartHost();
  const std::string name = built.manifest.bundles[0].name;
  server_->FailTimes(Path("/pc/" + name), 2, 503);
  auto d = Download(*p);
  EXPECT_EQ(d->Status(), OperationStatus::Succeeded) << d->Error();
  EXPECT_EQ(server_->hits(Path("/pc/" + name)), 3);
  EXPECT_TRUE(fs::exists(p->CacheRoot() / "bundles" / name));
}

TEST_F(PackagesTest, AFileThatNeverArrivesFailsTheDownloadWithItsName) {
  auto built = Pack("v1");
  auto p = StartHost();
  const std::string name = built.manifest.bundles[1].name;
  fs::remove(Served("pc/" + name));
  engine::LogCapture quiet;
  auto d = Download(*p);
  EXPECT_EQ(d->Status(), OperationStatus::Failed);
  EXPECT_THAT(d->Error(), HasSubstr(name));
  EXPECT_THAT(d->Error(), HasSubstr("4 attempts"));
  EXPECT_EQ(server_->hits(Path("/pc/" + name)), 4);  // first try and 3 retries
  EXPECT_FALSE(fs::exists(p->CacheRoot() / "bundles" / name));
  // Nothing partial passes as cached: a new downloader still wants it.
  EXPECT_GE(p->CreateResourceDownloader(10, 3, 60)->TotalDownloadCount(), 1);
}

TEST_F(PackagesTest, DamagedOrCutDownloadsNeverEnterTheCache) {
  auto built = Pack("v1");
  auto p = StartHost();
  const std::string a = built.manifest.bundles[0].name;
  const std::string b = built.manifest.bundles[1].name;
  std::string body = vesko::test::ReadFile(Served("pc/" + a));
  server_->Handle(Path("/pc/" + a), [body](const vesko::test::TestRequest&) {
    TestResponse r;
    r.body = body;
    r.body[r.body.size() / 2] ^= 1;  // same size, wrong CRC
    return r;
  });
  std::string bodyB = vesko::test::ReadFile(Served("pc/" + b));
  server_->Handle(Path("/pc/" + b), [bodyB](const vesko::test::TestRequest&) {
    TestResponse r;
    r.body = bodyB;
    r.truncateAfter = bodyB.size() / 2;
    return r;
  });
  engine::LogCapture quiet;
  auto d = p->CreateResourceDownloader(1, 1, 60);
  d->BeginDownload();
  Await(d);
  EXPECT_EQ(d->Status(), OperationStatus::Failed);
  EXPECT_FALSE(fs::exists(p->CacheRoot() / "bundles" / a));
  EXPECT_FALSE(fs::exists(p->CacheRoot() / "bundles" / b));
  EXPECT_EQ(p->CreateResourceDownloader(10, 3, 60)->TotalDownloadCount(),
            static_cast<int32_t>(built.manifest.bundles.size()) - (d->CurrentDownloadCount()));
}

TEST_F(PackagesTest, ACorruptCachedBundleIsRemovedAndTheNextStartDownloadsItAgain) {
  auto built = Pack("v1");
  const std::string address = "Assets/Res/JS/bundle.txt";
  const std::string name = BundleOf(built, address);
  {
    auto p = StartHost();
    ASSERT_EQ(Download(*p)->Status(), OperationStatus::Succeeded);
  }
  const fs::path file = app_.path() / "data" / "packages" / kPkg / "bundles" / name;
  for (const bool readNow : {false, true}) {
    SCOPED_TRACE(readNow ? "read now" : "loaded in frames");
    FlipByte(file);
    AssetPackageManager::Shutdown();
    engine::LogCapture log;
    auto p = StartHost();
    if (readNow) {
      EXPECT_THROW(p->TryLoadTextSync(address), PackageError);
    } else {
      auto h = p->LoadAssetAsync(address, AssetKind::TextAsset);
      RunUntil([&] { return h->IsDone(); });
      EXPECT_EQ(h->AssetObject(), nullptr);
      h->Release();
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cached bundle " + name + " is corrupt and was removed"));

    // The next start: the update fetches the file again and the load works.
    AssetPackageManager::Shutdown();
    p = StartHost();
    auto d = Download(*p);
    ASSERT_EQ(d->Status(), OperationStatus::Succeeded) << d->Error();
    EXPECT_EQ(d->TotalDownloadCount(), 1);
    auto h = LoadAndWait(*p, address, AssetKind::TextAsset);
    ASSERT_TRUE(h->GetAssetObject<engine::TextAsset>());
    EXPECT_EQ(h->GetAssetObject<engine::TextAsset>()->text(), "console.log('from package');");
    h->Release();
  }
}

TEST_F(PackagesTest, ACorruptBuiltInBundleFailsItsLoadsButStays) {
  auto built = Pack("b7", true);
  const fs::path file = app_.path() / "StreamingAssets" / kPkg / BundleOf(built, "Assets/Res/JS/bundle.txt");
  FlipByte(file);
  auto p = NewPackage();
  auto init = p->InitializeAsync(OfflineParams());
  Await(init);
  auto man = p->UpdatePackageManifestAsync("b7", true, 60);
  Await(man);
  ASSERT_EQ(man->Status(), OperationStatus::Succeeded) << man->Error();
  engine::LogCapture quiet;
  EXPECT_THROW(p->TryLoadTextSync("Assets/Res/JS/bundle.txt"), PackageError);
  auto h = p->LoadAssetAsync("Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  RunUntil([&] { return h->IsDone(); });
  EXPECT_EQ(h->AssetObject(), nullptr);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(PackagesTest, LeftoversOfKilledWritersAreRemovedAtTheStart) {
  Pack("v1");
  const fs::path root = app_.path() / "data" / "packages" / kPkg;
  const std::string dead = std::to_string(DeadProcess()), alive = std::to_string(::getpid());
  const std::vector<std::pair<fs::path, bool>> files = {
      {root / ("DefaultPackage.version.tmp381." + dead), false},
      {root / ("DefaultPackage.version.tmp381." + alive), true},  // a writer still running
      {root / "manifests" / ("DefaultPackage_v0.json.part-" + dead + "-a1B2c3"), false},
      {root / "manifests" / ("DefaultPackage_v0.json.part-" + alive + "-a1B2c3"), true},
      {root / "bundles" / ("old.bundle.part-" + dead + "-Zz09aa"), false},
      {root / "bundles" / ("old.bundle.part-" + dead + "-long-suffix"), true},  // not a download's temporary
      {root / "bundles" / "old.bundle.part-x-a1B2c3", true},
  };
  for (const auto& [file, kept] : files) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "partial";
  }
  StartHost();
  for (const auto& [file, kept] : files) EXPECT_EQ(fs::exists(file), kept) << file;
}

TEST_F(PackagesTest, FallbackAddressServesWhenTheMainOneFails) {
  auto built = Pack("v1");
  auto p = NewPackage();
  auto params = HostParams();
  params.remoteServices = std::make_shared<Remote>(server_->url(Path("/main/pc")), server_->url(Path("/pc")));
  auto init = p->InitializeAsync(params);
  Await(init);
  engine::LogCapture quiet;
  auto ver = p->RequestPackageVersionAsync(false, 60);
  Await(ver);
  ASSERT_EQ(ver->Status(), OperationStatus::Succeeded) << ver->Error();
  EXPECT_EQ(server_->hits(Path("/main/pc/DefaultPackage.version")), 1);
  EXPECT_FALSE(server_->last_request(Path("/pc/DefaultPackage.version"))->query.count("t"));
  auto man = p->UpdatePackageManifestAsync("v1", false, 60);
  Await(man);
  ASSERT_EQ(man->Status(), OperationStatus::Succeeded) << man->Error();
  EXPECT_FALSE(fs::exists(p->CacheRoot() / "DefaultPackage.version"));  // not saved
  auto d = p->CreateResourceDownloader(4, 1, 60);
  d->BeginDownload();
  Await(d);
  EXPECT_EQ(d->Status(), OperationStatus::Succeeded) << d->Error();
  for (const auto& b : built.manifest.bundles) EXPECT_EQ(server_->hits(Path("/main/pc/" + b.name)), 1);
}

TEST_F(PackagesTest, VersionAndManifestFailuresCarryTheirErrorText) {
  auto p = NewPackage();
  Await(p->InitializeAsync(HostParams()));
  engine::LogCapture quiet;
  auto ver = p->RequestPackageVersionAsync(true, 60);
  Await(ver);
  EXPECT_EQ(ver->Status(), OperationStatus::Failed);
  EXPECT_THAT(ver->Error(), HasSubstr("DefaultPackage.version"));
  auto man = p->UpdatePackageManifestAsync("v9", true, 60);
  Await(man);
  EXPECT_EQ(man->Status(), OperationStatus::Failed);
  EXPECT_THAT(man->Error(), HasSubstr("DefaultPackage_v9.json"));
  auto bad = p->UpdatePackageManifestAsync("../etc", true, 60);
  Await(bad);
  EXPECT_EQ(bad->Status(), OperationStatus::Failed);
  EXPECT_THAT(bad->Error(), HasSubstr("Invalid package version"));
  // A time limit: a held request fails once it is over.
  server_->Hold(Path("/pc/DefaultPackage.version"));
  auto slow = p->RequestPackageVersionAsync(false, 1);
  Await(slow);
  server_->ReleaseHeld();
  EXPECT_EQ(slow->Status(), OperationStatus::Failed);
}

TEST_F(PackagesTest, ClearUnusedCacheRemovesOnlyUnlistedFiles) {
  auto built = Pack("v1");
  auto p = StartHost();
  Download(*p);
  vesko::test::TempDir unused;
  const fs::path stray = p->CacheRoot() / "bundles" / "defaultpackage_old_00000000.bundle";
  { std::ofstream(stray) << "old"; }
  auto op = p->ClearUnusedCacheFilesAsync();
  Await(op);
  EXPECT_EQ(op->Status(), OperationStatus::Succeeded);
  EXPECT_FALSE(fs::exists(stray));
  for (const auto& b : built.manifest.bundles) EXPECT_TRUE(fs::exists(p->CacheRoot() / "bundles" / b.name));
}

TEST_F(PackagesTest, BuiltInFilesAreNotDownloadedInHostMode) {
  auto built = Pack("v1", true);
  std::set<std::string> names(built.builtinFiles.begin(), built.builtinFiles.end());
  auto p = StartHost(names);
  auto d = p->CreateResourceDownloader(10, 3, 60);
  EXPECT_EQ(d->TotalDownloadCount(), 0);
  auto h = LoadAndWait(*p, "Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  ASSERT_TRUE(h->GetAssetObject<engine::TextAsset>());
  h->Release();
}

// ---------------------------------------------------------------- offline and editor

TEST_F(PackagesTest, OfflineModeLoadsFromBuiltInFiles) {
  Pack("b7", true);
  fs::remove_all(Served("pc"));  // no server involved
  auto p = NewPackage();
  const auto params = OfflineParams();
  auto init = p->InitializeAsync(params);
  Await(init);
  ASSERT_EQ(init->Status(), OperationStatus::Succeeded) << init->Error();
  auto ver = p->RequestPackageVersionAsync(true, 60);
  Await(ver);
  EXPECT_EQ(ver->PackageVersion(), "b7");
  auto man = p->UpdatePackageManifestAsync("b7", true, 60);
  Await(man);
  EXPECT_EQ(man->Status(), OperationStatus::Succeeded);
  EXPECT_EQ(p->CreateResourceDownloader(10, 3, 60)->TotalDownloadCount(), 0);
  auto h = LoadAndWait(*p, "Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  ASSERT_TRUE(h->GetAssetObject<engine::TextAsset>());
  EXPECT_EQ(h->GetAssetObject<engine::TextAsset>()->text(), "console.log('from package');");
  h->Release();
  EXPECT_EQ(server_->total_hits(), 0);
}

TEST_F(PackagesTest, AFailedStartMayBeRepeated) {
  auto p = NewPackage();
  const auto params = OfflineParams();
  auto first = p->InitializeAsync(params);
  Await(first);
  EXPECT_EQ(first->Status(), OperationStatus::Failed);
  EXPECT_THAT(first->Error(), HasSubstr("DefaultPackage.version"));
  Pack("b1", true);
  auto second = p->InitializeAsync(params);
  Await(second);
  EXPECT_EQ(second->Status(), OperationStatus::Succeeded) << second->Error();
  EXPECT_THROW(p->InitializeAsync(params), PackageError);
}

TEST_F(PackagesTest, EditorSimulationReadsTheSourceFolder) {
  TempDir root;
  engine::EditorSimulateModeParameters params;
  auto p = StartEditorSimulation(root, params);
  EXPECT_TRUE(fs::exists(params.simulateManifestPath));
  auto init = p->InitializeAsync(params);
  Await(init);
  ASSERT_EQ(init->Status(), OperationStatus::Succeeded) << init->Error();
  auto ver = p->RequestPackageVersionAsync(true, 60);
  Await(ver);
  auto man = p->UpdatePackageManifestAsync(ver->PackageVersion(), true, 60);
  Await(man);
  EXPECT_EQ(man->Status(), OperationStatus::Succeeded);
  EXPECT_EQ(p->CreateResourceDownloader(10, 3, 60)->TotalDownloadCount(), 0);
  auto h = LoadAndWait(*p, "Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  EXPECT_EQ(h->GetAssetObject<engine::TextAsset>()->text(), "console.log('from package');");
  h->Release();
  engine::EditorSimulateModeHelper::SetSourceRoot({});
  // A package without a source folder: a path, and a start that fails.
  auto other = AssetPackageManager::CreatePackage("Nothing");
  engine::EditorSimulateModeParameters none;
  none.simulateManifestPath = engine::EditorSimulateModeHelper::SimulateBuild("Nothing");
  auto failed = other->InitializeAsync(none);
  Await(failed);
  EXPECT_EQ(failed->Status(), OperationStatus::Failed);
  EXPECT_THAT(failed->Error(), HasSubstr("simulated manifest not found"));
}

// ---------------------------------------------------------------- refusals

TEST_F(PackagesTest, ManagerRefusals) {
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Case> beforeStart = {
      {"GetPackage", [] { AssetPackageManager::GetPackage(kPkg); }},
      {"TryGetPackage", [] { AssetPackageManager::TryGetPackage(kPkg); }},
      {"CreatePackage", [] { AssetPackageManager::CreatePackage(kPkg); }},
      {"DestroyPackage", [] { AssetPackageManager::DestroyPackage(kPkg); }},
      {"GetDefaultPackage", [] { AssetPackageManager::GetDefaultPackage(); }},
  };
  for (const auto& c : beforeStart) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const PackageError& e) {
      EXPECT_THAT(e.what(), HasSubstr("not initialized")) << c.what;
    }
  }
  AssetPackageManager::Initialize();
  EXPECT_THROW(AssetPackageManager::Initialize(), PackageError);
  const std::vector<Case> started = {
      {"empty get", [] { AssetPackageManager::GetPackage(""); }},
      {"empty try", [] { AssetPackageManager::TryGetPackage(""); }},
      {"empty create", [] { AssetPackageManager::CreatePackage(""); }},
      {"empty destroy", [] { AssetPackageManager::DestroyPackage(""); }},
      {"absent get", [] { AssetPackageManager::GetPackage("Nope"); }},
      {"duplicate",
       [] {
         AssetPackageManager::CreatePackage("Dup");
         AssetPackageManager::CreatePackage("Dup");
       }},
  };
  for (const auto& c : started) EXPECT_THROW(c.call(), PackageError) << c.what;
  EXPECT_EQ(AssetPackageManager::TryGetPackage("Nope"), nullptr);
  EXPECT_EQ(AssetPackageManager::TryGetPackage("dup"), nullptr);  // names are exact
  EXPECT_NO_THROW(AssetPackageManager::DestroyPackage("Nope"));
  auto dup = AssetPackageManager::GetPackage("Dup");
  AssetPackageManager::SetDefaultPackage(dup);
  EXPECT_EQ(AssetPackageManager::GetDefaultPackage(), dup);
  AssetPackageManager::DestroyPackage("Dup");
  EXPECT_FALSE(dup->IsValid());
  EXPECT_EQ(AssetPackageManager::GetDefaultPackage(), nullptr);
  EXPECT_FALSE(AssetPackageManager::ContainsPackage("Dup"));
}

TEST_F(PackagesTest, StartRefusalsAndCallsOnAPackageNeverStarted) {
  auto p = NewPackage();
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"editor outside the editor",
       [&] {
         engine::EditorSimulateModeParameters e;
         e.simulateManifestPath = engine::EditorSimulateModeHelper::SimulateBuild(kPkg);
         p->InitializeAsync(e);
       },
       "editor"},
      {"web outside the web player", [&] { p->InitializeAsync(engine::WebPlayModeParameters{}); }, "web player"},
      {"load", [&] { p->LoadAssetAsync("Assets/Res/JS/bundle.txt", AssetKind::TextAsset); }, "not initialized"},
      {"scene", [&] { p->LoadSceneAsync("Assets/Scenes/Game.scene"); }, "not initialized"},
      {"check", [&] { p->CheckLocationValid("x"); }, "not initialized"},
      {"unload", [&] { p->UnloadUnusedAssetsAsync(); }, "not initialized"},
      {"version", [&] { p->RequestPackageVersionAsync(); }, "not initialized"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const PackageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
  }
  EXPECT_EQ(p->InitializeStatus(), OperationStatus::None);

  // A second start of a started package, also while the first still runs.
  Pack("v1");
  auto init = p->InitializeAsync(HostParams());
  EXPECT_THROW(p->InitializeAsync(HostParams()), PackageError);
  Await(init);
  EXPECT_THROW(p->InitializeAsync(HostParams()), PackageError);
  // In the web player web mode is accepted.
  Configure(false, engine::RuntimePlatform::WebGLPlayer);
  auto web = AssetPackageManager::CreatePackage("Web");
  engine::WebPlayModeParameters wp;
  wp.remoteServices = MakeRemote();
  auto wi = web->InitializeAsync(wp);
  Await(wi);
  EXPECT_EQ(wi->Status(), OperationStatus::Succeeded) << wi->Error();
}

// ---------------------------------------------------------------- loads and handles

TEST_F(PackagesTest, AssetLoadsByKindAndHandlesReleaseOnce) {
  Pack("v1");
  auto p = StartHost();
  Download(*p);

  // Any texture kind through the base kind; a template address as a texture: none.
  auto tex = LoadAndWait(*p, "Assets/Res/Img/logo.png", AssetKind::Texture);
  EXPECT_TRUE(tex->GetAssetObject<engine::Texture2D>());
  auto wrong = LoadAndWait(*p, "Assets/Res/Prefabs/Hero.prefab", AssetKind::Texture);
  EXPECT_EQ(wrong->AssetObject(), nullptr);
  EXPECT_EQ(wrong->Status(), OperationStatus::Failed);
  EXPECT_THAT(wrong->LastError(), HasSubstr("ObjectTemplate"));

  // Unknown address: complete at once, with none, task not faulted.
  engine::LogCapture log;
  auto missing = p->LoadAssetAsync("Assets/none.txt", AssetKind::TextAsset);
  EXPECT_TRUE(missing->IsDone());
  EXPECT_TRUE(missing->Task().IsCompletedSuccessfully());
  EXPECT_EQ(missing->AssetObject(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Assets/none.txt"));

  // Loaded already: the handle is complete when it is handed out.
  auto again = p->LoadAssetAsync("Assets/Res/Img/logo.png", AssetKind::Texture2D);
  EXPECT_TRUE(again->Task().IsCompleted());
  EXPECT_EQ(again->AssetObject(), tex->AssetObject());

  // A template instantiates through the core.
  auto prefab = LoadAndWait(*p, "Assets/Res/Prefabs/Hero.prefab", AssetKind::ObjectTemplate);
  auto tmpl = prefab->GetAssetObject<engine::ObjectTemplate>();
  ASSERT_TRUE(tmpl);
  auto hero = tmpl->Instantiate();
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->Name(), "Hero");

  const size_t live = p->LiveHandleCount();
  tex->Release();
  tex->Release();  // counted once
  EXPECT_EQ(p->LiveHandleCount(), live - 1);
  EXPECT_TRUE(tex->IsReleased());
  EXPECT_FALSE(tex->IsValid());

  // Released while loading: its task completes at once.
  auto pending = p->LoadAssetAsync("Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  EXPECT_FALSE(pending->IsDone());
  pending->Release();
  EXPECT_TRUE(pending->Task().IsCompletedSuccessfully());
  EXPECT_EQ(pending->AssetObject(), nullptr);
  for (auto* h : {wrong.get(), missing.get(), again.get(), prefab.get()}) h->Release();
  EXPECT_EQ(p->LiveHandleCount(), 0u);
}

TEST_F(PackagesTest, UnloadUnusedFreesWhatNoHandleOrScriptHolds) {
  Pack("v1");
  auto p = StartHost();
  Download(*p);
  auto a = LoadAndWait(*p, "Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  auto b = LoadAndWait(*p, "Assets/Res/Img/logo.png", AssetKind::Texture2D);
  std::weak_ptr<engine::Asset> weakA = a->AssetObject();
  auto script = b->AssetObject();  // what a script keeps after the shell released the handle
  a->Release();
  b->Release();
  auto op = p->UnloadUnusedAssetsAsync();
  EXPECT_TRUE(weakA.expired());
  ASSERT_TRUE(engine::IsAlive(script));
  Await(op);
  EXPECT_EQ(op->Status(), OperationStatus::Succeeded);
  // The held texture's bundle stays open; the text's bundle closed.
  EXPECT_EQ(p->LoadedBundleCount(), 1u);
  script.reset();
  auto all = engine::Resources::UnloadUnusedAssets();
  RunUntil([&] { return all->IsDone(); });
  Await(p->UnloadUnusedAssetsAsync());
  EXPECT_EQ(p->LoadedBundleCount(), 0u);
}

TEST_F(PackagesTest, SceneLoadsReportRisingProgressAndEndDone) {
  Pack("v1");
  auto p = StartHost();
  Download(*p);
  auto h = p->LoadSceneAsync("Assets/Scenes/Game.scene", true, false, 0);
  std::vector<float> seen{h->Progress()};
  RunUntil([&] {
    if (seen.back() != h->Progress()) seen.push_back(h->Progress());
    return h->IsDone();
  });
  EXPECT_EQ(h->Status(), OperationStatus::Succeeded) << h->LastError();
  EXPECT_EQ(seen.front(), 0.0f);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(h->Progress(), 1.0f);
  EXPECT_EQ(h->SceneName(), "Game");
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Game");
  EXPECT_TRUE(engine::SceneObject::Find("GameRoot"));
  EXPECT_EQ(p->LiveHandleCount(), 0u);  // the scene asset's own handle is released

  // Unknown address: done in a later frame, failed, progress 1.
  engine::LogCapture quiet;
  auto bad = p->LoadSceneAsync("Assets/Scenes/None.scene");
  EXPECT_FALSE(bad->IsDone());
  Frames(1);
  EXPECT_TRUE(bad->IsDone());
  EXPECT_EQ(bad->Status(), OperationStatus::Failed);
  EXPECT_EQ(bad->Progress(), 1.0f);
  // Not a scene: failed as well.
  auto notScene = p->LoadSceneAsync("Assets/Res/JS/bundle.txt");
  Await(notScene);
  EXPECT_EQ(notScene->Status(), OperationStatus::Failed);

  // A suspended load waits for its activation.
  auto held = p->LoadSceneAsync("Assets/Scenes/Game.scene", true, true);
  Frames(5);
  EXPECT_FALSE(held->IsDone());
  EXPECT_LT(held->Progress(), 1.0f);
  held->ActivateScene();
  Await(held);
  EXPECT_EQ(held->Status(), OperationStatus::Succeeded);
}

TEST_F(PackagesTest, DestroyingAPackageCompletesItsLoadsWithNone) {
  Pack("v1");
  auto p = StartHost();
  Download(*p);
  auto h = p->LoadAssetAsync("Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  auto s = p->LoadSceneAsync("Assets/Scenes/Game.scene");
  bool continued = false;
  h->Task().OnCompleted([&] { continued = true; });
  ASSERT_FALSE(h->IsDone());
  AssetPackageManager::DestroyPackage(kPkg);
  EXPECT_TRUE(h->IsDone());
  EXPECT_TRUE(h->Task().IsCompletedSuccessfully());
  EXPECT_EQ(h->AssetObject(), nullptr);
  EXPECT_TRUE(s->IsDone());
  EXPECT_EQ(s->Status(), OperationStatus::Failed);
  Frames(3);
  EXPECT_TRUE(continued);
  h->Release();
  EXPECT_THROW(p->LoadAssetAsync("Assets/Res/JS/bundle.txt", AssetKind::TextAsset), PackageError);
  // The name is free again: a fresh package that is not started.
  auto fresh = AssetPackageManager::CreatePackage(kPkg);
  EXPECT_EQ(fresh->InitializeStatus(), OperationStatus::None);
}

TEST_F(PackagesTest, DestroyingAPackageStopsItsDownload) {
  Pack("v1");
  auto p = StartHost();
  for (const auto& b :
       engine::PackageManifest::FromText(vesko::test::ReadFile(Served("pc/DefaultPackage_v1.json"))).bundles)
    server_->Hold(Path("/pc/" + b.name));
  auto d = p->CreateResourceDownloader(10, 3, 60);
  d->BeginDownload();
  Frames(3);
  EXPECT_EQ(d->Status(), OperationStatus::Processing);
  AssetPackageManager::DestroyPackage(kPkg);
  EXPECT_EQ(d->Status(), OperationStatus::Failed);
  server_->ReleaseHeld();
  RunUntil([] { return engine::net::HttpClient::Instance().idle(); });
  EXPECT_TRUE(fs::is_empty(p->CacheRoot() / "bundles"));
}

// ---------------------------------------------------------------- synchronous text reads

TEST_F(PackagesTest, TextReadsNowComeFromTheLocalBundleThroughTheDecryption) {
  src_.Write("Assets/Res/JS/greeting.js", "module.exports = 'hi';");
  auto built = Pack("v1");
  AssetPackageManager::Initialize();
  EXPECT_EQ(AssetPackageManager::CreatePackage(kPkg)->TryLoadTextSync("Assets/Res/JS/bundle.txt"), std::nullopt);
  AssetPackageManager::DestroyPackage(kPkg);
  auto p = StartHost();
  // Listed, but its bundle is not on this device yet.
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/JS/bundle.txt"), std::nullopt);
  auto d = Download(*p);
  ASSERT_EQ(d->Status(), OperationStatus::Succeeded) << d->Error();

  // Another load of the same bundle is still opening it: the read finishes it.
  auto h = p->LoadAssetAsync("Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  Frames(1);
  ASSERT_EQ(decryption_->asyncLoads, 1);
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/JS/greeting.js"), "module.exports = 'hi';");
  Frames(1);
  ASSERT_TRUE(h->IsDone());
  EXPECT_EQ(h->GetAssetObject<engine::TextAsset>()->text(), "console.log('from package');");
  h->Release();
  // No text asset there: nothing, and no error.
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/Img/logo.png"), std::nullopt);
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/JS/none.js"), std::nullopt);
  EXPECT_EQ(p->TryLoadTextSync(""), std::nullopt);

  // A new process: the read opens the cached bundle itself, and later loads
  // find it open.
  AssetPackageManager::Shutdown();
  decryption_->asyncLoads = 0;
  p = StartHost();
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/JS/bundle.txt"), "console.log('from package');");
  EXPECT_EQ(p->LoadedBundleCount(), 1u);
  auto again = LoadAndWait(*p, "Assets/Res/JS/greeting.js", AssetKind::TextAsset);
  EXPECT_EQ(again->GetAssetObject<engine::TextAsset>()->text(), "module.exports = 'hi';");
  again->Release();
  EXPECT_EQ(decryption_->asyncLoads, 0);
  // Unused, the bundle closes as after any load.
  auto unload = p->UnloadUnusedAssetsAsync();
  Await(unload);
  EXPECT_EQ(p->LoadedBundleCount(), 0u);

  // A damaged file is an error, not an absent module; nothing stays open.
  const fs::path file = p->CacheRoot() / "bundles" / BundleOf(built, "Assets/Res/JS/bundle.txt");
  const auto size = fs::file_size(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
  try {
    p->TryLoadTextSync("Assets/Res/JS/bundle.txt");
    ADD_FAILURE() << "no error for a damaged bundle";
  } catch (const PackageError& e) {
    EXPECT_THAT(e.what(), HasSubstr("failed to load bundle " + file.filename().string()));
  }
  EXPECT_EQ(p->LoadedBundleCount(), 0u);
  AssetPackageManager::DestroyPackage(kPkg);
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/JS/bundle.txt"), std::nullopt);
}

TEST_F(PackagesTest, TextReadsNowInEditorSimulationComeFromTheSourceFolder) {
  TempDir root;
  engine::EditorSimulateModeParameters params;
  auto p = StartEditorSimulation(root, params);
  engine::EditorSimulateModeHelper::SetSourceRoot({});
  Await(p->InitializeAsync(params));
  auto ver = p->RequestPackageVersionAsync(true, 60);
  Await(ver);
  Await(p->UpdatePackageManifestAsync(ver->PackageVersion(), true, 60));
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/JS/bundle.txt"), "console.log('from package');");
  EXPECT_EQ(p->TryLoadTextSync("Assets/Res/Prefabs/Hero.prefab"), std::nullopt);
  // The same asset a load gets.
  auto h = LoadAndWait(*p, "Assets/Res/JS/bundle.txt", AssetKind::TextAsset);
  EXPECT_EQ(h->GetAssetObject<engine::TextAsset>()->text(), "console.log('from package');");
  h->Release();
  // Listed but gone from the folder: a clear error.
  auto unload = p->UnloadUnusedAssetsAsync();
  Await(unload);
  fs::remove(root / kPkg / "Assets/Res/JS/bundle.txt");
  EXPECT_THROW(p->TryLoadTextSync("Assets/Res/JS/bundle.txt"), PackageError);
}

}  // namespace
