#include "shell/boot/PackageServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "platform/assets/codec.h"
#include "support/test_server.h"
#include "tools/pack/pack.h"

namespace {

namespace fs = std::filesystem;
namespace ps = vesko::PackageServices;
using engine::RuntimePlatform;
using vesko::test::TempDir;

void Configure(const TempDir& app, RuntimePlatform platform = RuntimePlatform::LinuxPlayer, bool editor = false) {
  engine::ApplicationSettings s;
  s.platform = platform;
  s.isEditor = editor;
  s.persistentDataPath = app / "data";
  s.streamingAssetsPath = app / "StreamingAssets";
  s.resourcesPath = app / "Resources";
  engine::Application::Configure(s);
}

class PackageServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Resources::UnloadUnusedAssetsNow();
    ps::StreamingAssetsHelper::Reset();
    Configure(app_);
  }
  void TearDown() override {
    ps::StreamingAssetsHelper::Reset();
    engine::Resources::UnloadUnusedAssetsNow();
    engine::Engine::Reset();
  }

  void WriteBuiltInList(const std::string& json) { app_.Write("Resources/BuildinFileManifest.asset", json); }

  TempDir app_{"vesko-services"};
};

// ---------------------------------------------------------------- RemoteServices

TEST_F(PackageServicesTest, RemoteAddressesFollowThePlatformAndKeepTheBaseAsGiven) {
  struct Case {
    RuntimePlatform platform;
    bool editor;
    std::string base;
    std::string main;
  };
  const std::vector<Case> cases = {
      {RuntimePlatform::Android, false, "https://cdn.example", "https://cdn.example/android/a.bundle"},
      {RuntimePlatform::IPhonePlayer, false, "https://cdn.example", "https://cdn.example/ios/a.bundle"},
      {RuntimePlatform::WebGLPlayer, false, "https://cdn.example", "https://cdn.example/webgl/a.bundle"},
      {RuntimePlatform::LinuxPlayer, false, "https://cdn.example", "https://cdn.example/pc/a.bundle"},
      {RuntimePlatform::WindowsPlayer, false, "https://cdn.example", "https://cdn.example/pc/a.bundle"},
      {RuntimePlatform::LinuxEditor, true, "https://cdn.example", "https://cdn.example/pc/a.bundle"},
      // Inside the editor the desktop folder serves whatever the target.
      {RuntimePlatform::Android, true, "https://cdn.example", "https://cdn.example/pc/a.bundle"},
      // Nothing is trimmed: a trailing slash doubles.
      {RuntimePlatform::LinuxPlayer, false, "https://cdn.example/", "https://cdn.example//pc/a.bundle"},
      {RuntimePlatform::Android, false, "", "/android/a.bundle"},
  };
  for (const auto& c : cases) {
    Configure(app_, c.platform, c.editor);
    ps::RemoteServices remote(c.base, c.base + "fb");
    EXPECT_EQ(remote.GetRemoteMainURL("a.bundle"), c.main) << c.base << " " << static_cast<int>(c.platform);
    EXPECT_EQ(remote.GetRemoteFallbackURL("a.bundle"), remote.GetHostServerUrl(c.base + "fb") + "/a.bundle");
  }
}

TEST_F(PackageServicesTest, RemoteServicesReadThePlatformOnceAtConstruction) {
  Configure(app_, RuntimePlatform::Android);
  ps::RemoteServices remote("https://h", "https://f");
  Configure(app_, RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(remote.GetRemoteMainURL("x"), "https://h/android/x");
  EXPECT_EQ(remote.GetRemoteFallbackURL("x"), "https://f/android/x");
  EXPECT_EQ(remote.defaultHostServer(), "https://h/android");
}

// ---------------------------------------------------------------- BundleStream

class BundleStreamTest : public PackageServicesTest {
 protected:
  void SetUp() override {
    PackageServicesTest::SetUp();
    plain_.resize(300);
    std::iota(plain_.begin(), plain_.end(), uint8_t{0});
    std::vector<uint8_t> stored = plain_;
    vesko::pack::Scramble(stored, vesko::pack::kDefaultBundleKey);
    file_ = app_.Write("b.bundle", std::string(stored.begin(), stored.end()));
  }
  ps::BundleStream Open() {
    return ps::BundleStream(file_, engine::FileMode::Open, engine::FileAccess::Read, engine::FileShare::Read);
  }
  std::vector<uint8_t> plain_;
  fs::path file_;
};

TEST_F(BundleStreamTest, KeyMatchesThePackageBuilder) {
  EXPECT_EQ(ps::BundleStream::KEY, vesko::pack::kDefaultBundleKey);
  EXPECT_EQ(ps::FileStreamDecryption::GetReadBufferSize(), 1024u);
}

TEST_F(BundleStreamTest, ReadAtAnOffsetDescramblesOnlyTheDeliveredBytes) {
  auto s = Open();
  std::vector<uint8_t> buf(20, 0xEE);
  ASSERT_EQ(s.Read(buf.data(), 5, 10), 10u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(buf[5 + i], plain_[i]) << i;
  for (size_t i = 15; i < 20; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
  EXPECT_EQ(s.Position(), 10);
}

TEST_F(BundleStreamTest, ShortReadAtTheEndLeavesTheRestOfTheArrayUntouched) {
  auto s = Open();
  s.Seek(-7, engine::SeekOrigin::End);
  std::vector<uint8_t> buf(64, 0xEE);
  ASSERT_EQ(s.Read(buf.data(), 3, 50), 7u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(buf[i], 0xEE);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(buf[3 + i], plain_[plain_.size() - 7 + i]);
  for (size_t i = 10; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << i;
  EXPECT_EQ(s.Read(buf.data(), 0, 8), 0u);  // at the end
  EXPECT_EQ(buf[0], 0xEE);
}

TEST_F(BundleStreamTest, SeekingBackReadsTheSameBytesAgainAndSingleBytesStayStored) {
  auto s = Open();
  EXPECT_EQ(s.Length(), 300);
  std::vector<uint8_t> first(40), second(40);
  s.Seek(100, engine::SeekOrigin::Begin);
  ASSERT_EQ(s.Read(first.data(), 0, 40), 40u);
  s.Seek(-40, engine::SeekOrigin::Current);
  ASSERT_EQ(s.Read(second.data(), 0, 40), 40u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, std::vector<uint8_t>(plain_.begin() + 100, plain_.begin() + 140));
  // Only the block read descrambles.
  s.Seek(7, engine::SeekOrigin::Begin);
  EXPECT_EQ(s.ReadByte(), plain_[7] ^ ps::BundleStream::KEY);
}

TEST_F(BundleStreamTest, MissingFileRaisesTheFileStreamError) {
  EXPECT_THROW(
      ps::BundleStream(app_ / "none.bundle", engine::FileMode::Open, engine::FileAccess::Read, engine::FileShare::Read),
      engine::FileNotFoundError);
}

// ---------------------------------------------------------------- FileStreamDecryption

class DecryptionTest : public PackageServicesTest {
 protected:
  void SetUp() override {
    PackageServicesTest::SetUp();
    TempDir src("vesko-services-src");
    src.Write("Assets/Res/JS/bundle.txt", "console.log('packed');");
    vesko::pack::Options o;
    o.source = src.path();
    o.package = "DefaultPackage";
    o.version = "v1";
    o.out = app_ / "server";
    auto r = vesko::pack::BuildPackage(o);
    ASSERT_EQ(r.manifest.bundles.size(), 1u);
    info_.bundleName = r.manifest.bundles[0].name;
    info_.fileLoadPath = (app_ / "server" / "pc" / info_.bundleName).string();
    info_.contentCrc = r.manifest.bundles[0].contentCrc;
  }
  engine::BundleFileInfo info_;
};

TEST_F(DecryptionTest, LoadBundleReadsTheScrambledFileAndHandsTheStreamBack) {
  ps::FileStreamDecryption d;
  std::shared_ptr<engine::ReadableStream> managed;
  auto bundle = d.LoadBundle(info_, managed);
  ASSERT_TRUE(bundle);
  ASSERT_TRUE(managed);
  EXPECT_NE(dynamic_cast<ps::BundleStream*>(managed.get()), nullptr);
  auto text = bundle->LoadAsset<engine::TextAsset>("Assets/Res/JS/bundle.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "console.log('packed');");
  managed->Close();
}

TEST_F(DecryptionTest, WrongCrcOrKeyGivesNoBundle) {
  ps::FileStreamDecryption d;
  std::shared_ptr<engine::ReadableStream> managed;
  auto wrong = info_;
  wrong.contentCrc ^= 1;
  EXPECT_FALSE(d.LoadBundle(wrong, managed));
  // The same bundle scrambled with another key.
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(info_.fileLoadPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  vesko::pack::Scramble(bytes, vesko::pack::kDefaultBundleKey);
  vesko::pack::Scramble(bytes, 0x33);
  auto other = info_;
  other.fileLoadPath = app_.Write("other.bundle", std::string(bytes.begin(), bytes.end())).string();
  EXPECT_FALSE(d.LoadBundle(other, managed));
}

TEST_F(DecryptionTest, MissingFileRaisesAndHandsNoStreamBack) {
  ps::FileStreamDecryption d;
  auto missing = info_;
  missing.fileLoadPath = (app_ / "gone.bundle").string();
  std::shared_ptr<engine::ReadableStream> managed;
  EXPECT_THROW(d.LoadBundle(missing, managed), engine::FileNotFoundError);
  EXPECT_FALSE(managed);
  EXPECT_THROW(d.LoadBundleAsync(missing, managed), engine::FileNotFoundError);
  EXPECT_FALSE(managed);
}

TEST_F(DecryptionTest, AsyncLoadCompletesInLaterFrames) {
  ps::FileStreamDecryption d;
  std::shared_ptr<engine::ReadableStream> managed;
  auto request = d.LoadBundleAsync(info_, managed);
  ASSERT_TRUE(request);
  ASSERT_TRUE(managed);
  for (int i = 0; i < 10 && !request->IsDone(); ++i) engine::Engine::RunFrame(0.02f);
  ASSERT_TRUE(request->IsDone());
  ASSERT_TRUE(request->assetBundle());
  EXPECT_TRUE(request->assetBundle()->Contains("Assets/Res/JS/bundle.txt"));
}

// ---------------------------------------------------------------- built-in list

TEST_F(PackageServicesTest, QueryComparesNamesExactlyAndIgnoresPackageAndCrc) {
  WriteBuiltInList(
      R"({"type": "BuildinFileManifest", "data": {"BuildinFiles": ["a_1.bundle", "a_1.bundle", "B_2.bundle"]}})");
  ps::GameQueryServices q;
  struct Case {
    std::string package;
    std::string file;
    uint32_t crc;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"DefaultPackage", "a_1.bundle", 0, true},
      {"Other", "a_1.bundle", 12345, true},
      {"", "B_2.bundle", 7, true},
      {"DefaultPackage", "A_1.bundle", 0, false},
      {"DefaultPackage", "b_2.bundle", 0, false},
      {"DefaultPackage", "a_1.bundle ", 0, false},
      {"DefaultPackage", "", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(q.Query(c.package, c.file, c.crc), c.expected) << c.file;
  EXPECT_TRUE(ps::StreamingAssetsHelper::FileExists("any", "a_1.bundle"));
}

TEST_F(PackageServicesTest, TheListIsLoadedOnceAndNeverAgain) {
  WriteBuiltInList(R"({"type": "BuildinFileManifest", "data": {"BuildinFiles": ["first.bundle"]}})");
  EXPECT_TRUE(ps::StreamingAssetsHelper::FileExists("p", "first.bundle"));
  engine::Resources::UnloadUnusedAssetsNow();
  WriteBuiltInList(R"({"type": "BuildinFileManifest", "data": {"BuildinFiles": ["second.bundle"]}})");
  ps::StreamingAssetsHelper::Init();
  EXPECT_TRUE(ps::StreamingAssetsHelper::FileExists("p", "first.bundle"));
  EXPECT_FALSE(ps::StreamingAssetsHelper::FileExists("p", "second.bundle"));
}

TEST_F(PackageServicesTest, MissingOrBrokenListAnswersFalseAndIsNotLookedForAgain) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file
  };
  const std::vector<Case> cases = {
      {"missing", ""},
      {"another type", R"({"type": "SomethingElse", "data": {"BuildinFiles": ["x.bundle"]}})"},
      {"not a list", R"({"type": "BuildinFileManifest", "data": {"BuildinFiles": "x.bundle"}})"},
      {"not texts", R"({"type": "BuildinFileManifest", "data": {"BuildinFiles": [1, 2]}})"},
      {"not JSON", "{nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ps::StreamingAssetsHelper::Reset();
    engine::Resources::UnloadUnusedAssetsNow();
    std::error_code ec;
    fs::remove(app_ / "Resources/BuildinFileManifest.asset", ec);
    if (!c.content.empty()) WriteBuiltInList(c.content);
    engine::LogCapture log;
    EXPECT_FALSE(ps::StreamingAssetsHelper::FileExists("p", "x.bundle"));
    // A list that appears later is not read: the first attempt counts.
    WriteBuiltInList(R"({"type": "BuildinFileManifest", "data": {"BuildinFiles": ["x.bundle"]}})");
    engine::Resources::UnloadUnusedAssetsNow();
    EXPECT_FALSE(ps::StreamingAssetsHelper::FileExists("p", "x.bundle"));
  }
}

}  // namespace
