// Modules the booted script loads by name: from the script roots first, else
// from the default package's text assets under "Assets/Res/JS/".
#include "boot_test_support.h"
#include "platform/script/script.h"

namespace vesko::test {
namespace {

using ::testing::HasSubstr;

class BootModulesTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    src_.Write("Assets/Res/JS/greeting.js",
               "const util = require('./lib/util');"
               "console.log('greeting from package: ' + util.twice('hi'));");
    src_.Write("Assets/Res/JS/lib/util.js", "module.exports = { twice: (s) => s + s };");
    src_.Write("Assets/Res/JS/farewell.js", "console.log('farewell from package');");
  }
  void TearDown() override {
    engine::script::DefaultModuleLoader::SetHostRoots({});
    BootTest::TearDown();
  }

  // An offline boot from the built-in package, up to the running script.
  void Boot() {
    Pack("b1", true);
    StartBoot(OfflineFields());
    ASSERT_TRUE(RunUntil([] { return HostAlive(); }));
  }

  // What the script gets from a LoadModule call: "ok" or the error text.
  static std::string LoadModule(const std::string& name) {
    engine::LogCapture log;
    vesko::JsBridge::instance()->Eval("try { Vesko.GlobalGame.LoadModule('" + name +
                                      "'); console.log('load: ok'); }"
                                      "catch (e) { console.log('load: ' + e.message); }");
    std::string line = FirstLineStarting(log, LogLevel::Info, "load: ");
    return line.substr(std::string("load: ").size());
  }
};

TEST_F(BootModulesTest, AModuleOnlyInThePackageLoadsAndRequiresItsNeighbours) {
  Boot();
  engine::LogCapture log;
  EXPECT_EQ(LoadModule("greeting"), "ok");
  EXPECT_TRUE(HasLine(log, LogLevel::Info, "greeting from package: hihi"));
  // A module runs once; the same name again runs nothing.
  EXPECT_EQ(LoadModule("greeting.js"), "ok");
  EXPECT_EQ(LinesStarting(log, "greeting from package"), 1u);

  // Neither on disk nor in the package: a clear error.
  std::string missing = LoadModule("nothing");
  EXPECT_THAT(missing, HasSubstr("Cannot find module 'nothing'"));
  // Nothing outside the package's script folder is reachable by climbing.
  EXPECT_THAT(LoadModule("../Text/hello.txt"), HasSubstr("Cannot find module '../Text/hello.txt'"));

  // The package is looked up at each load: once it is gone, nothing comes.
  engine::AssetPackageManager::DestroyPackage(kPackage);
  EXPECT_THAT(LoadModule("farewell"), HasSubstr("Cannot find module 'farewell'"));
  EXPECT_FALSE(HasLine(log, LogLevel::Info, "farewell from package"));
}

TEST_F(BootModulesTest, AScriptRootOnDiskTakesPrecedenceOverThePackage) {
  TempDir root("vesko-boot-scripts");
  root.Write("greeting.js",
             "const util = require('./lib/util');"
             "console.log('greeting from disk: ' + util.twice('ho'));");
  engine::script::DefaultModuleLoader::SetHostRoots({root.path()});
  Boot();
  engine::LogCapture log;
  EXPECT_EQ(LoadModule("greeting"), "ok");
  // The disk's module, with the neighbour only the package has.
  EXPECT_TRUE(HasLine(log, LogLevel::Info, "greeting from disk: hoho"));
  EXPECT_EQ(LinesStarting(log, "greeting from package"), 0u);
  EXPECT_EQ(LoadModule("farewell"), "ok");
  EXPECT_TRUE(HasLine(log, LogLevel::Info, "farewell from package"));
}

}  // namespace
}  // namespace vesko::test
