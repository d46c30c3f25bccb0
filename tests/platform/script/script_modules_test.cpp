/*
 * Checks how DefaultModuleLoader turns names into modules and how RunModule, require and import
 * behave on top of it. Each fixture test writes script files under a temporary root, then creates
 * its environment with Env and runs modules by name. Modules leave results on `global`, where
 * EvalString reads them. Failures are turned into text by RunError, so message and stack can be
 * searched together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "platform/core/core.h"
#include "script_environment_test_support.h"

using engine::script::DefaultModuleLoader;
using engine::script::ScriptEnvironment;
using engine::script::ScriptError;
using vesko::test::EvalString;
using vesko::test::TickUntil;

namespace {

// A script root in a fresh temporary folder, inside an outer folder that
// holds a file the scripts must not reach.
class ScriptRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    outer_ = std::filesystem::temp_directory_path() / ("vesko-script-" + std::to_string(rd()) + std::to_string(rd()));
    root_ = outer_ / "root";
    std::filesystem::create_directories(root_);
    // This file lies beside the root, one level up, and sets a flag when run, so a name that
    // escaped the root would leave a trace.
    Write(outer_ / "outside.js", "global.outsideRan = true;");
  }
  void TearDown() override {
    // The environment goes first, so no script is still running when its files are deleted. The
    // error_code overload below keeps a failed removal from throwing out of TearDown.
    env_.reset();
    std::error_code ec;
    std::filesystem::remove_all(outer_, ec);
  }
  void Add(const std::string& path, const std::string& text) { Write(root_ / path, text); }
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps '\n' as one byte on all platforms. The temporary stream closes at the end
    // of the statement, so the file is complete before a script can load it.
    std::ofstream(file, std::ios::binary) << text;
  }
  // The reference stays valid until the next Env call or TearDown, since the fixture owns the one
  // environment and a second call replaces it.
  ScriptEnvironment& Env(DefaultModuleLoader::SourceCallback extra = {}) {
    env_ = ScriptEnvironment::Create(
        std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{root_}, std::move(extra)), -1);
    return *env_;
  }
  // A successful run gives the fixed text "(no error)", which lets a caller check for success and
  // failure with the same call.
  std::string RunError(ScriptEnvironment& env, const std::string& name) {
    try {
      env.RunModule(name);
    } catch (const ScriptError& e) {
      return std::string(e.what()) + "\n" + e.stack();
    }
    return "(no error)";
  }

  std::filesystem::path outer_;
  std::filesystem::path root_;
  std::unique_ptr<ScriptEnvironment> env_;
};

}  // namespace

TEST(DefaultModuleLoader, ResolvesNamesInsideTheRootsOnly) {
  struct Case {
    const char* name;
    const char* referrer;
    std::optional<std::string> expected;
  };
  // A relative name starts from the referrer's folder: '../shared/x.js' from 'game/ui/panel.js'
  // goes from game/ui up to game and gives 'game/shared/x.js'. '../../outside' from 'game/main.js'
  // uses up 'game' with its first step and leaves the root with the second, so it has no result. A
  // name that comes to nothing, like '.', has none either.
  const Case cases[] = {
      {"game/main", "", "game/main"},
      {"./util", "game/main.js", "game/util"},
      {"../shared/x.js", "game/ui/panel.js", "game/shared/x.js"},
      {"./a/./b//c", "", "a/b/c"},
      {"/abs/path", "lib/x.js", "abs/path"},  // absolute means root-relative, never the file system's root
      {"lib", "game/main.js", "lib"},         // bare names are root-relative, whatever the referrer
      {"../../outside", "game/main.js", std::nullopt},
      {"..", "", std::nullopt},
      {"a/../../b", "", std::nullopt},
      {"", "", std::nullopt},
      {".", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultModuleLoader::ResolveName(c.name, c.referrer), c.expected) << c.name << " from " << c.referrer;
  }
  // The explicit length keeps the NUL inside the name; a view built from the bare literal would
  // end after 'a'.
  EXPECT_EQ(DefaultModuleLoader::ResolveName(std::string_view("a\0b", 3), ""), std::nullopt);
}

TEST_F(ScriptRoot, CommonJsModulesGetTheirOwnRequireModuleAndExports) {
  Add("main.js", R"(
        const a = require('./lib/a');
        const b = require('lib/b.js');
        const pkg = require('./pkg');
        const data = require('./data.json');
        global.mainRuns = (global.mainRuns || 0) + 1;
        global.result = [a.value, b.value, b.sameInstance, pkg, data.items.length, a.file, a.dir,
                         typeof module, module.id, require('./cycle/one').summary].join('|');
    )");
  Add("lib/a.js", "exports.value = 1; exports.file = __filename; exports.dir = __dirname;");
  Add("lib/b.js",
      "const a = require('./a'); module.exports = { value: a.value + 1, sameInstance: a === require('./a.js') };");
  Add("pkg/index.js", "module.exports = 'from index';");
  Add("data.json", R"({"items": [1, 2, 3]})");
  // The cycle works because a module's exports are registered before its body has finished. one.js
  // sets `early` and requires two.js, which requires one.js again and gets the half-filled
  // exports, so sawOne and then summary become 'one-early'.
  Add("cycle/one.js", "exports.early = 'one-early'; const two = require('./two'); exports.summary = two.sawOne;");
  Add("cycle/two.js", "exports.sawOne = require('./one').early;");
  ScriptEnvironment& env = Env();
  env.RunModule("main");
  EXPECT_EQ(EvalString(env, "global.result"), "1|2|true|from index|3|lib/a.js|lib|object|main.js|one-early");
  // A module runs once; running it again uses the loaded one.
  env.RunModule("main.js");
  // 'main' and 'main.js' lead to the same loaded module, so the counter stays at 1.
  EXPECT_EQ(EvalString(env, "global.mainRuns"), "1");
  // The scripts' own global has no require even after modules ran.
  EXPECT_EQ(EvalString(env, "typeof require"), "undefined");
}

TEST_F(ScriptRoot, EcmaScriptModulesImportThroughTheLoader) {
  Add("esm/main.mjs", R"(
        import { value } from '../lib/a.js';
        import twenty, { twice } from './helper.js';
        import cjsDefault from '../lib/a.js';
        export const done = true;
        global.esmResult = [value, twice(twenty), typeof cjsDefault, import.meta.url].join('|');
    )");
  // This file and lib/a.js share the .js extension, yet one uses export syntax and the other
  // `exports`, so the extension alone cannot decide how a module is loaded.
  Add("esm/helper.js", "export default 20; export function twice(x) { return 2 * x; }");
  Add("lib/a.js", "exports.value = 1;");
  Add("lib/uses-esm.js", "module.exports = require('../esm/helper.js').twice(4);");
  Add("tla.mjs", "await new Promise((resolve) => setTimeout(resolve, 1)); global.tlaDone = true;");
  ScriptEnvironment& env = Env();
  env.RunModule("esm/main");
  // twice(20) gives 40. The default import of a CommonJS module is its exports object, and
  // import.meta.url is the root-relative name, not a file URL.
  EXPECT_EQ(EvalString(env, "global.esmResult"), "1|40|object|esm/main.mjs");

  // CommonJS may require an ECMAScript module without top-level await.
  env.RunModule("lib/uses-esm");
  // The import is resolved against the chunk name 'dynamic.js', which places it at the root. The
  // module's default is its module.exports, twice(4) = 8, and it arrives through microtasks
  // without a Tick.
  env.Eval("import('./lib/uses-esm.js').then((m) => { global.dynamic = m.default; })", "dynamic.js");
  EXPECT_EQ(EvalString(env, "global.dynamic"), "8");

  // Top-level await goes on over ticks.
  env.RunModule("tla");
  // RunModule has returned although the module still waits on its timer, which cannot fire before
  // a tick.
  EXPECT_EQ(EvalString(env, "typeof global.tlaDone"), "undefined");
  EXPECT_TRUE(TickUntil(env, [&] { return EvalString(env, "global.tlaDone === true") == "true"; }));
}

TEST_F(ScriptRoot, ModulesThatFailSayWhy) {
  Add("throws.js", "\nthrow new Error('module failed');");
  Add("needs-missing.js", "require('./nowhere');");
  Add("bad-import.mjs", "import { nothing } from './lib/a.js';");
  Add("lib/a.js", "exports.value = 1;");
  Add("broken.mjs", "export const = 1;");
  Add("esm-throws.mjs", "throw new TypeError('esm failed');");
  // The counter lives on `global`, not in the module, so it survives when the failed module is
  // dropped and tells the second run from the first.
  Add("retry.js", "global.tries = (global.tries || 0) + 1; if (global.tries === 1) throw new Error('first time');");
  ScriptEnvironment& env = Env();
  struct Case {
    const char* name;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"missing", {"Error: Cannot find module 'missing'"}},
      {"needs-missing", {"Cannot find module './nowhere' (imported from 'needs-missing.js')", "needs-missing.js:1"}},
      {"throws", {"Error: module failed", "throws.js:2"}},
      {"bad-import", {"SyntaxError", "nothing"}},
      {"broken", {"SyntaxError", "broken.mjs:1"}},
      {"esm-throws", {"TypeError: esm failed", "esm-throws.mjs:1"}},
      // A name that climbs out of the roots is not found, though the file exists.
      {"../outside", {"Cannot find module '../outside'"}},
  };
  for (const Case& c : cases) {
    std::string error = RunError(env, c.name);
    for (const std::string& part : c.parts) EXPECT_NE(error.find(part), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_EQ(EvalString(env, "typeof global.outsideRan"), "undefined");
  // A CommonJS module that threw is not kept: the next load runs it again.
  EXPECT_NE(RunError(env, "retry").find("first time"), std::string::npos);
  // The second run finds tries at 1, raises it to 2 and so passes; a kept failure would have
  // thrown again.
  EXPECT_EQ(RunError(env, "retry"), "(no error)");
  EXPECT_EQ(EvalString(env, "global.tries"), "2");
}

TEST_F(ScriptRoot, ExtraSourceServesWhatTheRootsLack) {
  Add("shared.js", "module.exports = 'from disk';");
  // 'shared.js' also exists on disk, and the disk version must win. './part' exists only here, as
  // a folder with an index.js, so folder lookup has to work through the callback too.
  std::map<std::string, std::string> assets = {
      {"game/boot.js", "global.bootSaw = require('../shared') + '+' + require('./part');"},
      {"game/part/index.js", "module.exports = 'from assets';"},
      {"shared.js", "module.exports = 'shadowed';"},
  };
  std::vector<std::string> asked;
  // The callback holds `assets` and `asked` by reference while the fixture keeps the environment
  // beyond this body, so modules may be loaded through it only while the test runs.
  ScriptEnvironment& env = Env([&](std::string_view path) -> std::optional<std::string> {
    asked.emplace_back(path);
    auto it = assets.find(std::string(path));
    if (it == assets.end()) return std::nullopt;
    return it->second;
  });
  env.RunModule("game/boot");
  EXPECT_EQ(EvalString(env, "global.bootSaw"), "from disk+from assets");
  // The first question carries the name without an extension, so the callback must expect names
  // that match no asset and answer nullopt.
  EXPECT_EQ(asked.front(), "game/boot");
}
