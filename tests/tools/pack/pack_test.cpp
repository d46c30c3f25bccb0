/*
 * Tests package building through BuildPackage and through the command-line tool, on temporary
 * folders made anew for each test. The fixture writes a small source tree of text, image and
 * sprite files; the tests pack it and read the output back with the engine's manifest and bundle
 * code. They check layout and checksums, repeatable output, merging of built-in file lists,
 * refused input and the tool's exit codes.
 */
#include "tools/pack/pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/assets/codec.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;
namespace codec = engine::assetcodec;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vesko::pack::BuildPackage;
using vesko::pack::Options;
using vesko::test::ReadFile;
using vesko::test::TempDir;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::string s = ReadFile(p);
  return {s.begin(), s.end()};
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    src.Write("Assets/Res/JS/bundle.txt", "console.log('demo');");
    // Must not turn up in the package: the layout test counts four assets without it.
    src.Write("Assets/Res/JS/bundle.txt.meta", "ignored");
    // 2 x 2 pixels of four bytes each need 16 bytes.
    codec::Image img{2, 2, std::vector<uint8_t>(16, 200)};
    auto png = codec::EncodePng(img);
    src.Write("Assets/Res/Img/icon.png", std::string(png.begin(), png.end()));
    src.Write("Assets/Res/Img/icon.sprite", R"({"image":"icon.png","rect":[0,0,2,2]})");
    src.Write("top.txt", "root level");
  }
  // Returns a fresh copy on each call, so a test can change its options freely. Key and platform
  // keep their defaults, which the layout test expects to be kDefaultBundleKey and "pc".
  Options Opts() {
    Options o;
    o.source = src.path();
    o.package = "DefaultPackage";
    o.version = "1.2.3";
    o.out = out.path();
    return o;
  }
  TempDir src, out;
};

TEST_F(PackTest, WritesTheServerLayoutWithScrambledBundles) {
  auto r = BuildPackage(Opts());
  const fs::path pc = out / "pc";
  EXPECT_EQ(ReadFile(pc / "DefaultPackage.version"), "1.2.3");
  auto m = engine::PackageManifest::FromText(ReadFile(pc / "DefaultPackage_1.2.3.json"));
  EXPECT_EQ(m.packageName, "DefaultPackage");
  EXPECT_EQ(m.version, "1.2.3");
  EXPECT_EQ(m.platform, "pc");
  // JS, Img and the root hold files; Assets and Res hold only folders and get no bundle.
  ASSERT_EQ(m.bundles.size(), 3u);  // one per folder
  std::map<std::string, engine::AssetKind> seen;
  for (const auto& b : m.bundles) {
    EXPECT_THAT(b.name, ::testing::StartsWith("defaultpackage_"));
    auto bytes = ReadBytes(pc / b.name);
    // `size` and `crc` describe the stored, scrambled bytes, so both are checked before Scramble()
    // changes the buffer in place; `contentCrc` belongs to the unscrambled content.
    EXPECT_EQ(bytes.size(), b.size);
    EXPECT_EQ(codec::Crc32(bytes), b.crc);
    EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 4), "VKAB");  // stored scrambled
    vesko::pack::Scramble(bytes, vesko::pack::kDefaultBundleKey);
    std::string error;
    auto entries = codec::DecodeBundle(bytes, b.contentCrc, &error);
    // Fatal, because `entries` is dereferenced next.
    ASSERT_TRUE(entries) << error;
    ASSERT_EQ(entries->size(), b.assets.size());
    for (const auto& a : b.assets) seen[a.address] = a.kind;
  }
  // Checked before the lookups below, since operator[] would add an entry for a missing address.
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen["Assets/Res/JS/bundle.txt"], engine::AssetKind::TextAsset);
  EXPECT_EQ(seen["Assets/Res/Img/icon.png"], engine::AssetKind::Texture2D);
  EXPECT_EQ(seen["Assets/Res/Img/icon.sprite"], engine::AssetKind::Sprite);
  EXPECT_EQ(seen["top.txt"], engine::AssetKind::TextAsset);
  // Three bundles, the version file and the JSON manifest.
  EXPECT_EQ(r.written.size(), 5u);
  EXPECT_TRUE(r.builtinFiles.empty());
}

TEST_F(PackTest, SameInputGivesTheSameFilesAndAnotherKeyOtherBytes) {
  auto a = BuildPackage(Opts());
  // Read now, because the second build writes to the same folder.
  auto first = ReadBytes(out / "pc" / a.manifest.bundles[0].name);
  auto b = BuildPackage(Opts());
  EXPECT_EQ(ReadBytes(out / "pc" / b.manifest.bundles[0].name), first);
  auto o = Opts();
  o.key = 0x33;
  o.platform = "android";
  auto c = BuildPackage(o);
  // The content checksum does not depend on the key, while the checksum of the stored bytes does.
  EXPECT_EQ(c.manifest.bundles[0].contentCrc, a.manifest.bundles[0].contentCrc);
  EXPECT_NE(c.manifest.bundles[0].crc, a.manifest.bundles[0].crc);
  EXPECT_TRUE(fs::exists(out / "android" / c.manifest.bundles[0].name));
}

TEST_F(PackTest, BuiltInFilesAndTheirListMergeWithOtherPackages) {
  TempDir app;
  fs::create_directories(app / "Resources");
  // A list left by another package, whose entry has to survive the merge.
  app.Write("Resources/BuildinFileManifest.asset",
            R"({"type":"BuildinFileManifest","data":{"BuildinFiles":["other_package.bundle"]}})");
  auto o = Opts();
  o.builtin = app / "StreamingAssets";
  o.resources = app / "Resources";
  auto r = BuildPackage(o);
  // Only the bundles are counted here; the version file and manifest are copied as well and
  // checked separately.
  ASSERT_EQ(r.builtinFiles.size(), 3u);
  for (const auto& name : r.builtinFiles) EXPECT_TRUE(fs::exists(app / "StreamingAssets" / "DefaultPackage" / name));
  EXPECT_TRUE(fs::exists(app / "StreamingAssets/DefaultPackage/DefaultPackage.version"));
  EXPECT_TRUE(fs::exists(app / "StreamingAssets/DefaultPackage/DefaultPackage_1.2.3.json"));
  auto j = nlohmann::json::parse(ReadFile(app / "Resources/BuildinFileManifest.asset"));
  EXPECT_EQ(j["type"], "BuildinFileManifest");
  auto listed = j["data"]["BuildinFiles"].get<std::vector<std::string>>();
  // One earlier entry plus three bundles. With all four names found below, there is no room for
  // anything else in the list.
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_THAT(listed, ::testing::Contains("other_package.bundle"));
  for (const auto& name : r.builtinFiles) EXPECT_THAT(listed, ::testing::Contains(name));
}

TEST_F(PackTest, BadInputIsRefusedWithAClearError) {
  struct Case {
    const char* what;
    // Spoils either the options or, through the captured fixture, the source tree.
    std::function<void(Options&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"version", [](Options& o) { o.version = "1.0/../x"; }, "version"},
      {"package", [](Options& o) { o.package = ""; }, "package name"},
      {"source", [](Options& o) { o.source = "/nonexistent/folder"; }, "source folder"},
      {"builtin alone", [](Options& o) { o.builtin = "/tmp/x"; }, "--builtin and --resources"},
      {"broken image", [this](Options&) { src.Write("Assets/Res/Img/broken.png", "nope"); }, "broken.png"},
      {"sprite image missing", [this](Options&) { src.Write("Assets/s.sprite", R"({"image":"gone.png"})"); },
       "gone.png"},
  };
  for (const auto& c : cases) {
    auto o = Opts();
    c.change(o);
    try {
      BuildPackage(o);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
    // The source tree is shared by all cases, so a leftover broken image would make the next case
    // fail with the wrong message. Removing a file that does not exist is no error.
    fs::remove(src / "Assets/Res/Img/broken.png");
    fs::remove(src / "Assets/s.sprite");
  }
}

TEST_F(PackTest, CommandLine) {
  const std::string tool = VESKO_PACK_TOOL;
  // Runs the tool through the shell with its output discarded. system() returns a wait status,
  // from which the exit code is extracted; -1 stands for a run that did not exit normally and
  // matches no expected code.
  auto run = [&](const std::string& args) {
    int rc = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  const std::string base = "--source " + src.path().string() + " --package DefaultPackage --out " + out.path().string();
  // Exit codes: 0 for success, 2 for a command line that is refused, 1 for a build that fails.
  // This call also shows that the key may be given in hexadecimal.
  EXPECT_EQ(run(base + " --version 7 --key 0x5A"), 0);
  EXPECT_EQ(ReadFile(out / "pc/DefaultPackage.version"), "7");
  EXPECT_EQ(run(base), 2);                             // no version
  EXPECT_EQ(run(base + " --version 7 --key 300"), 2);  // not a byte
  EXPECT_EQ(run(base + " --version 7 --bogus 1"), 2);
  // The shell quotes keep "a b" one argument, so it gets past option parsing and the build refuses
  // it.
  EXPECT_EQ(run(base + " --version 'a b'"), 1);  // build error
  EXPECT_EQ(run("--help"), 0);
}

}  // namespace
