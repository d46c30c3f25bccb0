// The player: command line, project file, input script, whole runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/assets/assets.h"
#include "platform/audio/audio.h"
#include "platform/core/editor.h"
#include "platform/script/script.h"
#include "player/player.h"

using namespace engine;
using namespace vesko::player;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Records what the frame loop shows it, for the input-script run.
class InputProbe : public SceneComponent {
 public:
  // The engine creates the component from a scene file and a test has no handle on it, so the
  // notes go into a static list. It outlives a run, which is why the tests that read it clear it
  // first.
  static inline std::vector<std::string> seen;

 protected:
  // A note is the frame number and the event, such as "2 down 10" for frame 2 with the pointer at
  // x = 10. Press, release and right press are checked in a fixed order, so the notes of one frame
  // come out in that order.
  void Update() override {
    const auto f = std::to_string(Time::frameCount());
    if (Input::GetMouseButtonDown(0)) {
      seen.push_back(f + " down " + std::to_string(static_cast<int>(Input::mousePosition().x)));
    }
    if (Input::GetMouseButtonUp(0)) seen.push_back(f + " up");
    if (Input::GetMouseButtonDown(1)) seen.push_back(f + " right");
  }
  void OnApplicationPause(bool paused) override {
    seen.push_back(std::to_string(Time::frameCount()) + (paused ? " paused" : " resumed"));
  }
  void OnApplicationQuit() override { seen.push_back(std::to_string(Time::frameCount()) + " quit"); }
};
ENGINE_REGISTER_COMPONENT(InputProbe, "Test.InputProbe")

// An editor command that bakes a field, and one that fails.
class FieldBaker : public SceneComponent {
 public:
  std::string value;
  void Bake() { value = "baked in " + std::string(Application::isEditor() ? "editor" : "player"); }
  void Fail() { throw std::runtime_error("cannot bake"); }
};
// The registered name is the "type" that the scene files below use, and the listed field is what a
// saved scene keeps of the component.
ENGINE_REGISTER_COMPONENT(FieldBaker, "Test.FieldBaker", field("value", &FieldBaker::value))
ENGINE_EDITOR_COMMAND(FieldBaker, "bake", Bake)
ENGINE_EDITOR_COMMAND(FieldBaker, "fail", Fail)

class Player : public ::testing::Test {
 protected:
  // Process id and test name make the folder unique, so tests running side by side in separate
  // processes do not share files. Leftovers of an earlier run with the same id are removed before
  // the folder is made anew.
  void SetUp() override {
    Engine::Reset();
    dir_ = fs::temp_directory_path() / ("vesko-player-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scenes");
  }
  void TearDown() override {
    Engine::Reset();
    fs::remove_all(dir_);
  }
  // Creates missing parent folders first, since an output stream creates a file but no folder. The
  // stream is a temporary that closes at the end of its statement, so the text is written out
  // before the player reads it.
  void Write(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << text;
  }
  // Wraps a JSON array of components into the smallest scene the tests need: one object named "o".
  // The text goes in as it is, so the caller passes valid JSON, "[]" for an object without
  // components.
  void WriteScene(const std::string& rel, const std::string& componentsJson) {
    Write(rel, R"({"format": "vesko-scene", "version": 1, "objects": [{"name": "o", "components": )" + componentsJson +
                   "}]}");
  }
  // The defaults make runs repeatable: a fixed step of 0.02 s per frame and a data folder inside
  // the temporary one. The extra arguments follow them, and a repeated option replaces the earlier
  // value, which is how the audio test gets its own --fixed-delta.
  Options Opts(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {dir_.string(), "--fixed-delta", "0.02", "--data-dir", (dir_ / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return ParseArgs(args);
  }
  fs::path dir_;
};

TEST_F(Player, CommandLine) {
  const Options o = ParseArgs({"proj", "--frames", "10", "--rate", "30", "--editor", "--platform", "android",
                               "--language", "ChineseSimplified", "--data-dir", "/d", "--builtin-dir", "/b",
                               "--resources-dir", "/r", "--input", "in.txt"});
  EXPECT_EQ(o.projectDir, "proj");
  EXPECT_EQ(o.frames, 10);
  EXPECT_EQ(o.rate, 30);
  EXPECT_FALSE(o.fixedDelta.has_value());
  EXPECT_TRUE(o.editor);
  EXPECT_EQ(o.platform, RuntimePlatform::Android);
  EXPECT_EQ(o.language, "ChineseSimplified");
  EXPECT_EQ(o.dataDir, "/d");
  EXPECT_EQ(o.builtinDir, "/b");
  EXPECT_EQ(o.resourcesDir, "/r");
  EXPECT_EQ(o.inputFile, "in.txt");
  EXPECT_EQ(ParseArgs({"p", "--audio-out", "mix.wav"}).audioOut, "mix.wav");
  EXPECT_TRUE(ParseArgs({"--help"}).help);
  EXPECT_EQ(*ParseArgs({"p", "--fixed-delta", "0.016"}).fixedDelta, 0.016f);

  // Each pair is an argument list and a part of the message it must produce. Checking the text as
  // well as the exception shows that a value is refused for its own reason: "-1" is a whole number
  // and fails for its sign, "ten" fails for not being one.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{}, "no project folder"},
      {{"p", "--frames"}, "needs a value"},
      {{"p", "--frames", "ten"}, "not a whole number"},
      {{"p", "--frames", "-1"}, "cannot be negative"},
      {{"p", "--rate", "0"}, "--rate"},
      {{"p", "--fixed-delta", "nan"}, "not a number"},
      {{"p", "--fixed-delta", "-0.1"}, "--fixed-delta"},
      {{"p", "--platform", "amiga"}, "unknown platform 'amiga'"},
      {{"p", "--wat"}, "unknown option '--wat'"},
      {{"p", "q"}, "only one project folder"},
      {{"p", "--audio-out", ""}, "--audio-out: empty file name"},
  };
  for (const auto& [args, message] : bad) {
    try {
      ParseArgs(args);
      ADD_FAILURE() << "accepted: " << ::testing::PrintToString(args);
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(message));
    }
  }
  EXPECT_THAT(HelpText(), HasSubstr("--fixed-delta"));
}

TEST_F(Player, ScreenSizeComesFromTheCommandLine) {
  const Options d = ParseArgs({"p"});
  EXPECT_EQ(d.screenWidth, 1080);
  EXPECT_EQ(d.screenHeight, 1920);
  const Options o = ParseArgs({"p", "--screen", "1080x2340"});
  EXPECT_EQ(o.screenWidth, 1080);
  EXPECT_EQ(o.screenHeight, 2340);
  // In order: no separator, a zero width, a negative height, letters, no height, and a width
  // beyond the accepted range. Each must name the option in its message.
  for (const char* bad : {"1080", "0x10", "10x-1", "axb", "10x", "70000x10"}) {
    try {
      ParseArgs({"p", "--screen", bad});
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr("--screen")) << bad;
    }
  }
}

TEST_F(Player, ProjectFile) {
  WriteScene("scenes/First.scene.json", "[]");
  WriteScene("scenes/Second.json", "[]");
  Write("project.json",
        R"({"name": "P", "scenes": ["scenes/First.scene.json", {"name": "Two", "file": "scenes/Second.json"}]})");
  const Project p = LoadProject(dir_);
  EXPECT_EQ(p.name, "P");
  ASSERT_EQ(p.scenes.size(), 2u);
  // A plain path takes its scene name from the file name without ".scene.json"; an object entry
  // names the scene itself. The relative paths of the project file come out absolute, so they do
  // not depend on the working directory.
  EXPECT_EQ(p.scenes[0].name, "First");
  EXPECT_EQ(p.scenes[1].name, "Two");
  EXPECT_TRUE(p.scenes[1].file.is_absolute());

  const std::pair<const char*, const char*> bad[] = {
      {"{", "not valid JSON"},
      {R"({"scenes": [], "x": 1e999})", "not valid JSON"},  // beyond a double: not a syntax error
      {R"({"scenes": []})", "at least one scene"},
      {R"({"scenes": ["scenes/Missing.json"]})", "no scene file"},
      {R"({"scenes": [{"name": "A", "file": "scenes/Second.json"}, {"name": "A", "file": "scenes/Second.json"}]})",
       "listed twice"},
      {R"({"scenes": [42]})", "scenes[0]"},
  };
  for (const auto& [text, message] : bad) {
    // Each case overwrites the same project file. Both scene files written above stay in place, so
    // the duplicate-name case fails on the name and not on a missing file.
    Write("project.json", text);
    try {
      LoadProject(dir_);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(message));
    }
  }
  fs::remove(dir_ / "project.json");
  EXPECT_THROW(LoadProject(dir_), UsageError);
}

TEST_F(Player, InputScriptErrorsNameTheLine) {
  const std::pair<const char*, const char*> bad[] = {
      {"1 move 1", "in.txt:1: 'move' takes 2"},
      {"# ok\n\nx move 1 2", "in.txt:3: a line starts with the frame number"},
      {"0 quit", "frames count from 1"},
      {"3 jump", "unknown command 'jump'"},
      {"3 down 7", "buttons are 0, 1 and 2"},
      {"3 quit now", "'quit' takes 0"},
      {"3", "no command"},
  };
  for (const auto& [text, message] : bad) {
    try {
      InputScript::Parse(text, "in.txt");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(message));
    }
  }
  // Commands come out sorted by frame: the quit of frame 5 is written first but the two lines of
  // frame 2 lead, in their written order. The Windows line end after "quit" must not become part
  // of the command.
  const auto s = InputScript::Parse("5 quit\r\n2 down\n2 up 1\n", "in.txt");
  ASSERT_EQ(s.commands().size(), 3u);
  EXPECT_EQ(s.commands()[0].frame, 2);
  EXPECT_EQ(s.commands()[1].button, 1);
}

TEST_F(Player, RunsTheFirstSceneUntilItQuits) {
  // The logger ends the run itself after three frames of 0.02 s, hence the time of 0.06. No
  // --frames limit is passed that could stop it instead.
  WriteScene("scenes/Main.json", R"([{"type": "Demo.FrameLogger", "fields": {"label": "main", "framesToRun": 3}}])");
  WriteScene("scenes/Other.json", "[]");
  Write("project.json", R"({"name": "T", "scenes": ["scenes/Main.json", "scenes/Other.json"]})");
  LogCapture log;
  EXPECT_EQ(vesko::player::Run(Opts({"--platform", "Android", "--language", "Japanese"})), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "main: running on Android, language Japanese"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "main: frame 3, time 0.06"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "main: done after 3 frames"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "main: quit"));
  EXPECT_EQ(Time::frameCount(), 3);
  EXPECT_EQ(Application::persistentDataPath(), dir_ / "data");
  EXPECT_EQ(Application::streamingAssetsPath(), dir_ / "StreamingAssets");
  EXPECT_TRUE(SceneManager::HasScene("Other"));
}

TEST_F(Player, FrameLimitStillDeliversQuit) {
  // The logger wants 100 frames, so the run ends at frame 4 by the limit alone. Components must
  // still get their quit call, as in a normal exit.
  WriteScene("scenes/Main.json", R"([{"type": "Demo.FrameLogger", "fields": {"label": "m", "framesToRun": 100}}])");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  LogCapture log;
  EXPECT_EQ(vesko::player::Run(Opts({"--frames", "4", "--editor"})), 0);
  EXPECT_EQ(Time::frameCount(), 4);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "frame limit reached after 4 frames"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "m: quit"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "on LinuxEditor (editor)"));
}

// A silent session still writes its WAV; a file that cannot be written is
// a failed run that names it.
TEST_F(Player, AudioOutWritesTheMixOrFailsTheRun) {
  WriteScene("scenes/Main.json", "[]");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  const fs::path file = dir_ / "silence.wav";
  // 0.015625 is 1/64 and exact in binary, so the sample count needs no rounding: 48000 / 64 = 750
  // per frame, 2250 for three.
  EXPECT_EQ(vesko::player::Run(Opts({"--frames", "3", "--fixed-delta", "0.015625", "--audio-out", file.string()})), 0);
  const std::string bytes = ReadFileText(file);
  auto mix = AudioClip::FromWav(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(mix);
  // Three frames of 1/64 s at 48000 Hz.
  EXPECT_EQ(mix->samples(), 3 * Audio::kDefaultOutputRate / 64);
  EXPECT_EQ(mix->data(), std::vector<float>(mix->data().size(), 0.0f));

  LogCapture log;
  // A folder takes the output's name, so the file cannot be opened for writing. Exit code 1 marks
  // a run that failed, while a project or input script that is refused gives 2.
  fs::create_directories(dir_ / "taken.wav");
  EXPECT_EQ(vesko::player::Run(Opts({"--frames", "1", "--audio-out", (dir_ / "taken.wav").string()})), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "--audio-out: "));
  // Capturing is global state: left on after a failure, it would carry over into the next run in
  // this process.
  EXPECT_FALSE(Audio::capturing());
}

TEST_F(Player, InputScriptDrivesTheFrames) {
  WriteScene("scenes/Main.json", R"([{"type": "Test.InputProbe"}])");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  Write("in.txt", "2 touch 10 20\n3 release 11 21\n4 down 1\n4 up 1\n5 pause\n6 resume\n7 quit\n");
  InputProbe::seen.clear();
  EXPECT_EQ(vesko::player::Run(Opts({"--input", (dir_ / "in.txt").string()})), 0);
  // A touch shows up as mouse button 0. The pause of frame 5 and the resume of frame 6 reach the
  // component before the frame counter goes up, so they are noted with 4 and 5. The quit of frame
  // 7 likewise stops the run at 6, and that frame is not run.
  EXPECT_THAT(InputProbe::seen,
              ::testing::ElementsAre("2 down 10", "3 up", "4 right", "4 paused", "5 resumed", "6 quit"));
  EXPECT_EQ(Time::frameCount(), 6);
}

// Lines counted from a scene's first load, beside plain frame lines; the
// project names the script.
TEST_F(Player, InputLinesCountFramesFromASceneLoad) {
  WriteScene("scenes/Main.json", R"([{"type": "Test.InputProbe"}])");
  // The script is named by the project here, so no --input option is passed, and its path is
  // relative to the project folder.
  Write("project.json", R"({"scenes": ["scenes/Main.json", "scenes/Next.json"], "input": "in.txt"})");
  Write(
      "scenes/Next.json",
      R"({"format": "vesko-scene", "version": 1, "objects": [{"name": "n", "components": [{"type": "Test.InputProbe"}]}]})");
  // Next loads at the end of frame 3: Next+1 is frame 4. Main+2 is frame 2
  // (Main loads before frame 1). A second load of Next counts nothing.
  Write("in.txt", "Next+2 quit\nNext+1 move 7 0\nNext+1 down\nMain+2 touch 5 5\n3 release 5 5\n");
  InputProbe::seen.clear();
  int frames = 0;
  // Counts frames and loads Next on its third call. The callback holds a reference to the local
  // counter, so the service has to be removed before the test returns.
  const int service = AddFrameService("loader", [&frames] {
    if (++frames == 3) SceneManager::LoadScene("Next");
  });
  EXPECT_EQ(vesko::player::Run(Opts()), 0);
  RemoveFrameService(service);
  // The lines are not in time order in the file, and still Main+2 touches in frame 2, the plain
  // line releases in frame 3, and Next+1 moves and then presses in frame 4 at x = 7. Next+2 is
  // frame 5, so the quit is noted with the count of 4, before that frame begins.
  EXPECT_THAT(InputProbe::seen, ::testing::ElementsAre("2 down 5", "3 up", "4 down 7", "4 quit"));
  const auto s = InputScript::Parse("Level+3 down\n2 up\n", "in.txt");
  ASSERT_EQ(s.commands().size(), 2u);
  // An empty scene marks a plain frame line. It sorts ahead of the scene-counted one although it
  // is written second. Counting starts at 1 for scenes too, so "Level+0" is refused.
  EXPECT_EQ(s.commands()[0].scene, "");
  EXPECT_EQ(s.commands()[1].scene, "Level");
  EXPECT_EQ(s.commands()[1].frame, 3);
  EXPECT_THROW(InputScript::Parse("Level+0 down\n", "in.txt"), UsageError);
  EXPECT_THROW(InputScript::Parse("Level+x down\n", "in.txt"), UsageError);
}

TEST_F(Player, BadProjectOrScriptIsAnErrorExit) {
  LogCapture log;
  EXPECT_EQ(vesko::player::Run(Opts()), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read the project"));
  WriteScene("scenes/Main.json", "[]");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  Write("in.txt", "1 fly\n");
  EXPECT_EQ(vesko::player::Run(Opts({"--input", (dir_ / "in.txt").string()})), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "unknown command 'fly'"));
}

TEST_F(Player, EditorCommandExitCodes) {
  WriteScene("scenes/Main.json", R"([{"type": "Test.FieldBaker"}])");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  const std::string scene = (dir_ / "scenes/Main.json").string();
  // Kept to show that neither a command that throws nor one aimed at an unknown object changes the
  // scene file.
  const std::string before = ReadFileText(scene);
  LogCapture log;
  // Exit code 2 is for a refused command line, as the command needs the editor mode; 1 is for a
  // command that was tried and failed.
  EXPECT_EQ(vesko::player::Run(Opts({"--run-command", scene, "o", "bake"})), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "needs --editor"));
  EXPECT_EQ(vesko::player::Run(Opts({"--editor", "--run-command", scene, "o", "fail"})), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot bake"));
  EXPECT_EQ(vesko::player::Run(Opts({"--editor", "--run-command", scene, "nobody", "bake"})), 1);
  EXPECT_EQ(ReadFileText(scene), before);
  EXPECT_EQ(vesko::player::Run(Opts({"--editor", "--run-command", scene, "o", "bake"})), 0);
  EXPECT_NE(ReadFileText(scene).find("baked in editor"), std::string::npos);
  EXPECT_EQ(Time::frameCount(), 0);
  // --run-command takes three values, scene file, object and command; here the last is missing.
  EXPECT_THROW(ParseArgs({"p", "--run-command", scene, "o"}), UsageError);
}

TEST_F(Player, InputScriptEditorCommandsAndSavedScenes) {
  WriteScene("scenes/Main.json", R"([{"type": "Test.FieldBaker"}])");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  const fs::path saved = dir_ / "saved";
  fs::create_directories(saved);
  struct Case {
    const char* line;
    bool editor;
    int code;
    const char* logged;  // an error line holding this, or "" for none
  };
  // Order matters: the successful bake comes last because its saved file is read after the loop,
  // while each case removes the file first. A command without --editor is refused with 2; an
  // unknown command, an unknown object and a handler that throws all give 1.
  const Case cases[] = {
      {"2 command o bake", false, 2, "need --editor"},
      {"2 command o polish", true, 1, "offers the command 'polish'"},
      {"2 command nobody bake", true, 1, "no object 'nobody'"},
      {"2 command o fail", true, 1, "cannot bake"},
      {"2 command o bake", true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(saved / "Main.json");
    Write("in.txt", std::string(c.line) + "\n3 quit\n");
    std::vector<std::string> extra = {"--input", (dir_ / "in.txt").string(), "--save-scenes", saved.string()};
    if (c.editor) extra.push_back("--editor");
    LogCapture log;
    EXPECT_EQ(vesko::player::Run(Opts(extra)), c.code);
    if (*c.logged != '\0') {
      EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged));
    }
    // A failed command must never overwrite what was saved before.
    EXPECT_EQ(fs::exists(saved / "Main.json"), c.code == 0);
    Engine::Reset();
  }
  EXPECT_NE(ReadFileText(saved / "Main.json").find("baked in editor"), std::string::npos);
  EXPECT_THROW(InputScript::Parse("2 command o", "in.txt"), UsageError);
  EXPECT_EQ(InputScript::Parse("2 command a/b 生成 数据", "in.txt").commands()[0].label, "生成 数据");
}

TEST_F(Player, StartsAtTheSceneNamedOnTheCommandLine) {
  WriteScene("scenes/Main.json", R"([{"type": "Demo.FrameLogger", "fields": {"label": "main", "framesToRun": 1}}])");
  WriteScene("scenes/Other.json", R"([{"type": "Demo.FrameLogger", "fields": {"label": "other", "framesToRun": 1}}])");
  Write("project.json", R"({"scenes": ["scenes/Main.json", "scenes/Other.json"]})");
  LogCapture log;
  // Main comes first in the project and would be the default start; its missing quit line shows
  // that --scene replaced it. A name the project does not list is refused with exit code 2.
  EXPECT_EQ(vesko::player::Run(Opts({"--scene", "Other"})), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "other: quit"));
  EXPECT_FALSE(log.Contains(LogLevel::Info, "main: quit"));
  EXPECT_EQ(vesko::player::Run(Opts({"--scene", "Nowhere"})), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no scene 'Nowhere'"));
}

TEST_F(Player, TheDesignersDiceRunRecordsPlaysAndSavesTheRoll) {
  const fs::path saved = dir_ / "saved";
  fs::create_directories(saved);
  LogCapture log;
  // The options are spelled out because Opts points at the temporary folder, and this run uses the
  // demo project in the source tree. Saved scenes and data still go to the temporary folder.
  auto o = ParseArgs({VESKO_SOURCE_DIR "/demo", "--editor", "--scene", "DiceScene", "--fixed-delta", "0.02", "--frames",
                      "260", "--input", VESKO_SOURCE_DIR "/demo/input/dice.txt", "--save-scenes", saved.string(),
                      "--data-dir", (dir_ / "data").string()});
  ASSERT_EQ(vesko::player::Run(o), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "simulate frames"));
  const auto doc = nlohmann::json::parse(ReadFileText(saved / "DiceScene.json"));
  const auto& recorder = doc["objects"][0];
  const auto& poses = recorder["components"][0]["fields"]["poses"];
  ASSERT_EQ(poses.size(), 250u);
  EXPECT_EQ(recorder["children"][0]["name"], "Die");
  // The saved die stands where the last of the 250 recorded poses puts it, so the playback has run
  // to its end within the 260 frames.
  EXPECT_EQ(recorder["children"][0]["transform"]["position"], poses.back()["pos"]);
  EXPECT_FALSE(fs::exists(saved / "PhysicsScene.json"));
}

// The demo's committed level scene is the bake's own output: the player's
// bake command on a copy changes no byte.
TEST_F(Player, TheLevelBakeReproducesTheCommittedScene) {
  // The bake rewrites the scene file in place, so it works on a copy and the demo's own file is
  // there to compare with.
  const fs::path source = VESKO_SOURCE_DIR "/demo/package/Assets/Res/Scenes/Level.scene";
  const fs::path copy = dir_ / "Level.scene";
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
  LogCapture log;
  auto o = ParseArgs({VESKO_SOURCE_DIR "/demo", "--editor", "--data-dir", (dir_ / "data").string(), "--run-command",
                      copy.string(), "Board", "生成数据"});
  EXPECT_EQ(vesko::player::Run(o), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "生成数据OK"));
  EXPECT_EQ(ReadFileText(copy), ReadFileText(source));
}

TEST_F(Player, TheDemoProjectRuns) {
  LogCapture log;
  // The folder "out" does not exist yet; the player has to make it for the mix to be written.
  const fs::path mixFile = dir_ / "out" / "mix.wav";
  auto o = ParseArgs({VESKO_SOURCE_DIR "/demo", "--fixed-delta", "0.016", "--data-dir", (dir_ / "data").string(),
                      "--audio-out", mixFile.string()});
  EXPECT_EQ(vesko::player::Run(o), 0);
  // Splash, boot through the built-in package, then the script until it quits.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "加载内置脚本"));
  // It quits after five frames at the earliest, once its package loads are through.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: done after "));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: texture 'logo' (Texture2D)"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: text 'Hello from the demo package.'"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: prefab 'Hero'"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: active scene 'Level', packages: DefaultPackage"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: quit"));
  // Its module comes from PROJECT_DIR/scripts; the game scene's script
  // component reports to the script.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo module: greeting loaded"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: component 'Hero' event 21 (module 'greeting', data 'hero')"));
  // Audio: the music at half volume, the channel's and Steam's fixed answers.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: music 'tone' playing, volume 0.5"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: Google login: error 'Please run at android', result ''"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: Steam UnlockAchievement('first') = 2"));
  // The level's board: touches on two cells, above and left of it, then the snapshot.
  for (const char* cell : {"0", "5", "-1"}) {
    EXPECT_TRUE(log.Contains(LogLevel::Info, std::string("demo script: board cell ") + cell)) << cell;
  }
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: board [0,0,3,12,-1,-4] [16,15,5,2,7,0], language English"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo snapshot: HSV of (1, 0.5, 0) is {29.88,1.00,1.00}"));
  EXPECT_TRUE(fs::exists(dir_ / "data" / "board.png"));
  // The pointer scene, driven by the project's input script: the pointer
  // over UI, the cover over the button until the highlight raises it, a long
  // and a short press, the made-up release of the right-click, the quit.
  const char* pointer[] = {
      "demo ui: canvasSize 1080,1920 (pointer demo)",
      "demo ui: IsPointerOverGameObject true",
      "demo ui: Button onClick at 200,1500 button 0",
      "demo ui: Button highlight on, sorting order 2000, override true",
      "demo ui: Button onClick at 425,1500 button 0",
      "demo ui: Button highlight off, sorting order 0, override false",
      "demo ui: Handle onBeginDrag at 330,1100 button 0",
      "demo ui: Handle onEndDrag at 360,1120 button 0",
      "demo ui: Hold onPress true",
      "demo ui: Hold onPress false",
      "demo ui: Triangle onClick at 540,650 button 0",
      "demo ui: Crate onEnter at 828,384 button 0",
      "demo ui: Crate onClick at 840,390 button 0",
      "demo ui: Crate onExit at 1000,1800 button 0",
      "demo ui: IsPointerOverGameObject false",
      "demo ui: Button onPointerUp at 0,0 button 0",
      "demo ui: Button onPointerUp at 200,1500 button 1",
  };
  for (const char* line : pointer) EXPECT_TRUE(log.Contains(LogLevel::Info, line)) << line;
  // Counts log lines holding a text, at whatever level, for the checks where a line must not
  // appear too often. lines() gives pairs whose second part is the text.
  const auto count = [&](std::string_view text) {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const auto& l) { return l.second.find(text) != std::string::npos; });
  };
  // The cover took the press before and after the highlight; the second
  // press in the triangle's rectangle missed its polygon.
  EXPECT_EQ(count("demo ui: Button onPointerDown at 425,1500"), 1);
  // The two lines are the one true and the one false of the list above; a third would mean that
  // the short press also counted as a long one.
  EXPECT_EQ(count("demo ui: Hold onPress"), 2);
  EXPECT_EQ(count("demo ui: Triangle onPointerDown"), 1);
  // The data helpers save under the data folder, which the player made.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: saved logo.png (PNG, "));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "characters zipped to 116 Base64 characters, back: true"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: RSA ciphertext of 172 characters, back: true"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: pass-phrase ciphertext of 216 characters, back: true"));
  // The digest depends on each character of the JSON, so it pins the key order and number format
  // too.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "demo script: MD5 of the JSON EC53847296B4EC80F0465A7518A8B85F"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "data" / "logo.png"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "data" / "logo.jpg"));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);

  // The session's mix, read back by the WAV decoder: 48 kHz stereo, not
  // silent, at least as long as the frames the demo waits for its sounds.
  const std::string bytes = ReadFileText(mixFile);
  std::string error;
  auto mix = AudioClip::FromWav(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error);
  ASSERT_TRUE(mix) << error;
  EXPECT_EQ(mix->channels(), 2);
  EXPECT_EQ(mix->frequency(), Audio::kDefaultOutputRate);
  EXPECT_GT(mix->samples(), Audio::kDefaultOutputRate / 2);
  float peak = 0;
  // The largest swing over both channels; silence would give 0, and a level above 0.1 shows that
  // sounds were really mixed in.
  for (float s : mix->data()) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.1f);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Hz stereo) to " + mixFile.string()));
}

TEST_F(Player, ScriptRootsGoToTheScriptHostsLoader) {
  using engine::script::DefaultModuleLoader;
  WriteScene("scenes/Main.json", "[]");
  Write("project.json", R"({"scenes": ["scenes/Main.json"]})");
  // No scripts/ folder and no option: no roots.
  EXPECT_EQ(vesko::player::Run(Opts({"--frames", "1"})), 0);
  EXPECT_TRUE(DefaultModuleLoader::hostRoots().empty());
  // The project's scripts/ folder by default.
  fs::create_directories(dir_ / "scripts");
  Engine::Reset();
  EXPECT_EQ(vesko::player::Run(Opts({"--frames", "1"})), 0);
  EXPECT_EQ(DefaultModuleLoader::hostRoots(), std::vector<fs::path>{(dir_ / "scripts").lexically_normal()});
  // Given folders instead, in order.
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  Engine::Reset();
  // b is given before a, so the check would notice sorting by name. The scripts folder still
  // exists but is absent from the result: given roots replace the default.
  const Options o =
      Opts({"--frames", "1", "--script-root", (dir_ / "b").string(), "--script-root", (dir_ / "a").string()});
  EXPECT_EQ(o.scriptRoots, (std::vector<fs::path>{dir_ / "b", dir_ / "a"}));
  EXPECT_EQ(vesko::player::Run(o), 0);
  EXPECT_EQ(DefaultModuleLoader::hostRoots(), (std::vector<fs::path>{dir_ / "b", dir_ / "a"}));
  // A folder that does not exist is an error exit.
  Engine::Reset();
  LogCapture log;
  EXPECT_EQ(vesko::player::Run(Opts({"--script-root", (dir_ / "missing").string()})), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "--script-root: no folder '" + (dir_ / "missing").string() + "'"));
  EXPECT_THAT(HelpText(), HasSubstr("--script-root"));
  // The roots are static state, cleared here so that later tests in this process do not start with
  // these folders.
  DefaultModuleLoader::SetHostRoots({});
}

}  // namespace
