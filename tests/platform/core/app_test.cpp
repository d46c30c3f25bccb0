// Stored preferences, application facts, time and input.
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core_test_support.h"

using namespace engine;
using namespace vesko::test;
namespace fs = std::filesystem;

namespace {

// Gives each test its own data folder. The engine is not pointed at it until Start, so a test can
// first put files there and see what loading does with them.
class App : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id keeps test programs running side by side apart, and the test name separates
    // tests within one. The folder is cleared first because an ended run may have had the same id.
    dir_ = fs::temp_directory_path() / ("vesko-core-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    EngineTest::TearDown();
    fs::remove_all(dir_);
  }
  // Configure is the step that loads the preferences file, so files meant to be found must be
  // written before this call. The other settings keep their defaults.
  void Start() {
    ApplicationSettings s;
    s.persistentDataPath = dir_;
    Application::Configure(s);
  }
  fs::path dir_;
};

TEST_F(App, PreferencesSurviveARestart) {
  Start();
  // Keys and values with punctuation, a URL and non-ASCII text must come through the JSON file
  // unchanged.
  PlayerPrefs::SetString("$SCRIPT_URL", "[1]https://example.test/bundle.js");
  PlayerPrefs::SetString("中文", "值");
  PlayerPrefs::SetInt("count", 3);
  PlayerPrefs::SetFloat("volume", 0.25f);
  PlayerPrefs::SetString("gone", "x");
  PlayerPrefs::DeleteKey("gone");
  PlayerPrefs::Save();
  // A restart: a fresh engine reads the file back.
  Engine::Reset();
  // Reset has emptied the memory, so the values read after Start can only come from the file.
  EXPECT_FALSE(PlayerPrefs::HasKey("count"));
  Start();
  EXPECT_EQ(PlayerPrefs::GetString("$SCRIPT_URL"), "[1]https://example.test/bundle.js");
  EXPECT_EQ(PlayerPrefs::GetString("中文"), "值");
  EXPECT_EQ(PlayerPrefs::GetInt("count"), 3);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  EXPECT_EQ(PlayerPrefs::GetString("missing", "default"), "default");
  // The key exists but holds an integer. A type mismatch gives the default; the number is not
  // turned into text.
  EXPECT_EQ(PlayerPrefs::GetString("count", "not a text"), "not a text");
  // No temporary files are left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    ++files;
    EXPECT_EQ(e.path().filename(), "playerprefs.json");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(App, UnsavedChangesAreWrittenWhenTheApplicationQuits) {
  Start();
  PlayerPrefs::SetString("k", "v");
  // There is no Save call: quitting alone must get the value to disk before Reset drops it from
  // memory.
  Application::Quit();
  EXPECT_FALSE(Engine::RunFrame(0.02f));
  Engine::Reset();
  Start();
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
}

TEST_F(App, CorruptPreferencesAreKeptAsideNotLost) {
  // Nested too deep to be copied and written out again safely.
  const std::string deep = R"({"values": {"x": )" + std::string(5000, '[') + std::string(5000, ']') + "}}";
  for (const std::string& text : {std::string("{ not json"), deep}) {
    SCOPED_TRACE(text.substr(0, 20));
    // Removes the copy kept in the previous round, so the check below sees only what this round
    // sets aside.
    fs::remove(dir_ / "playerprefs.json.corrupt");
    { std::ofstream(dir_ / "playerprefs.json") << text; }
    LogCapture log;
    Start();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not valid"));
    EXPECT_FALSE(PlayerPrefs::HasKey("x"));
    EXPECT_TRUE(fs::exists(dir_ / "playerprefs.json.corrupt"));
    EXPECT_EQ(ReadFileText(dir_ / "playerprefs.json.corrupt"), text);
    PlayerPrefs::SetString("x", "1");
    PlayerPrefs::Save();
    // A later save writes a new preferences file and must leave the copy set aside as it was.
    EXPECT_EQ(ReadFileText(dir_ / "playerprefs.json.corrupt"), text);
    Engine::Reset();
  }
}

TEST_F(App, NumbersBeyondTheirTypeReadAsAbsent) {
  {
    // Written by hand because SetInt and SetFloat could not store such numbers. The inner block
    // closes the stream, and so flushes it, before Start reads the file.
    std::ofstream(dir_ / "playerprefs.json") << R"({"format": "vesko-prefs", "version": 1, "values": {
        "huge": 1e300, "wide": 3000000000, "low": -3000000000, "top": 18446744073709551615,
        "edge": 2147483647, "f": 0.5}})";
  }
  Start();
  struct Case {
    const char* key;
    int asInt;
    float asFloat;
  };
  // Types do not mix: 2147483647, the largest 32-bit int, reads as an int but not as a float, and
  // 0.5 only as a float. 3000000000 is too wide for an int and still does not read as a float,
  // although a float could hold it roughly.
  const Case cases[] = {{"huge", -1, -1.0f}, {"wide", -1, -1.0f},         {"low", -1, -1.0f},
                        {"top", -1, -1.0f},  {"edge", 2147483647, -1.0f}, {"f", -1, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.asInt);
    EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1.0f), c.asFloat);
  }
}

TEST_F(App, TemporariesOfDeadWritersAreRemovedAtLoad) {
  // A process that has ended: its pid names a writer that died mid-save.
  const pid_t child = ::fork();
  // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
  // buffers it inherited from the test program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child stays in the process table and its id still looks
  // alive; reaping it makes the id name no process.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  // A file is removed only if it has the preferences name, digits after tmp and the id of a dead
  // process. The kept ones each miss a part: a live id, a letter in place of digits, no tmp
  // ending, or another file's name.
  const std::vector<std::pair<std::string, bool>> files = {
      {"playerprefs.json.tmp123." + dead, false}, {"playerprefs.json.tmp7." + dead, false},
      {"playerprefs.json.tmp123." + alive, true},  // a writer still running
      {"playerprefs.json.tmpx." + dead, true},    {"playerprefs.json.corrupt", true},
      {"other.json.tmp1." + dead, true}};
  for (const auto& [name, kept] : files) std::ofstream(dir_ / name) << "partial";
  Start();
  for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(dir_ / name), kept) << name;
}

TEST_F(App, SaveFailureIsReportedAndNothingIsLost) {
  Start();
  PlayerPrefs::SetString("a", "1");
  PlayerPrefs::Save();
  // The data folder turns into a file: the next save cannot write.
  ApplicationSettings s;
  // No file can be created below a path that is itself a regular file. Unlike a folder without
  // write permission, this fails for root too.
  s.persistentDataPath = dir_ / "playerprefs.json";
  Application::Configure(s);
  PlayerPrefs::SetString("b", "2");
  LogCapture log;
  PlayerPrefs::Save();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "could not be saved"));
  // A failed save keeps the new value in memory, and the earlier file still holds what was saved
  // before.
  EXPECT_EQ(PlayerPrefs::GetString("b"), "2");
  EXPECT_THAT(ReadFileText(dir_ / "playerprefs.json"), ::testing::HasSubstr("\"a\""));
}

// Start is not called, so there is no data path; Save then has nowhere to write and must leave the
// values readable.
TEST_F(App, WithoutADataFolderPreferencesStayInMemory) {
  PlayerPrefs::SetString("a", "1");
  PlayerPrefs::Save();
  EXPECT_EQ(PlayerPrefs::GetString("a"), "1");
  EXPECT_TRUE(PlayerPrefs::filePath().empty());
}

TEST_F(App, ApplicationFactsAreSettable) {
  EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Application::isEditor());
  ApplicationSettings s;
  s.platform = RuntimePlatform::Android;
  s.isEditor = true;
  s.systemLanguage = "ChineseSimplified";
  s.streamingAssetsPath = "/builtin";
  s.resourcesPath = "/res";
  Application::Configure(s);
  // The numbers are part of the contract as well as the names: the table below also parses the
  // text 11 as Android.
  EXPECT_EQ(static_cast<int>(Application::platform()), 11);
  EXPECT_TRUE(Application::isEditor());
  EXPECT_TRUE(Application::isMobilePlatform());
  EXPECT_EQ(Application::systemLanguage(), "ChineseSimplified");
  EXPECT_EQ(Application::streamingAssetsPath(), "/builtin");
  EXPECT_EQ(Application::resourcesPath(), "/res");
  EXPECT_EQ(static_cast<int>(RuntimePlatform::IPhonePlayer), 8);

  // Accepted forms are the enum name in either case, the short names ios and WebGL, and a known
  // number. Unknown words, empty text and a number without a platform give no value.
  const std::pair<const char*, std::optional<RuntimePlatform>> names[] = {
      {"android", RuntimePlatform::Android},
      {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
      {"ios", RuntimePlatform::IPhonePlayer},
      {"WebGL", RuntimePlatform::WebGLPlayer},
      {"LinuxEditor", RuntimePlatform::LinuxEditor},
      {"11", RuntimePlatform::Android},
      {"windowseditor", RuntimePlatform::WindowsEditor},
      {"nintendo", std::nullopt},
      {"", std::nullopt},
      {"99999", std::nullopt},
  };
  for (const auto& [text, want] : names) {
    EXPECT_EQ(ParseRuntimePlatform(text), want) << text;
    if (want) {
      // The name ToString gives must parse back to the same platform, even when the input was an
      // alias or a number.
      EXPECT_EQ(ParseRuntimePlatform(ToString(*want)), want);
    }
  }
}

TEST_F(App, TimeAdvancesPerFrame) {
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
  Time::SetTimeScale(0.5f);
  Engine::RunFrame(0.1f);
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Time::frameCount(), 2);
  // Half of the 0.1 s step. Over two frames scaled time reaches 0.1 while unscaled time reaches
  // 0.2.
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
  EXPECT_NEAR(Time::time(), 0.1, 1e-6);
  EXPECT_NEAR(Time::unscaledTime(), 0.2, 1e-6);
  // Real time comes from the clock and not from the steps passed to RunFrame, so no exact value
  // can be expected.
  EXPECT_GE(Time::realtimeSinceStartup(), 0.0);
}

TEST_F(App, InjectedInputIsLatchedPerFrame) {
  InputInjector::SetMousePosition({10, 20});
  InputInjector::PressButton(0);
  EXPECT_FALSE(Input::GetMouseButton(0));  // not before the frame latches it
  Engine::RunFrame(0.02f);
  EXPECT_EQ(Input::mousePosition(), (Vec2f{10, 20}));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  Engine::RunFrame(0.02f);
  EXPECT_TRUE(Input::GetMouseButton(0));
  // The button is still held, but Down marks only the frame in which the press was latched.
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  InputInjector::ReleaseButton(0);
  Engine::RunFrame(0.02f);
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // A click between two frames is seen as down and up in one frame.
  InputInjector::PressButton(1);
  InputInjector::ReleaseButton(1);
  Engine::RunFrame(0.02f);
  // Both edges must be kept until the next latch; storing just the latest state would lose the
  // click entirely.
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetMouseButtonUp(1));
  Engine::RunFrame(0.02f);
  EXPECT_FALSE(Input::GetMouseButtonDown(1));
  // A touch is the primary button.
  InputInjector::TouchBegin({5, 5});
  Engine::RunFrame(0.02f);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::touchCount(), 1);
  InputInjector::TouchEnd({6, 6});
  Engine::RunFrame(0.02f);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // Ending a touch also moves the pointer to the place where it ended.
  EXPECT_EQ(Input::mousePosition(), (Vec2f{6, 6}));
  EXPECT_EQ(Input::touchCount(), 0);
  // A button index out of range throws instead of reading as a button that is not pressed.
  EXPECT_THROW(Input::GetMouseButton(3), std::invalid_argument);
  EXPECT_THROW(InputInjector::PressButton(-1), std::invalid_argument);
}

TEST_F(App, LogSinksAreReplaceableAndThreadSafe) {
  std::vector<std::string> got;
  std::mutex m;
  // Four threads log at once, so the sink guards the list with its own mutex.
  const int id = Log::AddSink([&](LogLevel l, std::string_view s) {
    std::lock_guard lock(m);
    got.push_back(std::string(ToString(l)) + ":" + std::string(s));
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) Log::Warning("w");
    });
  }
  // All threads must be joined before the error is logged, or a late warning could take the last
  // place.
  for (auto& t : threads) t.join();
  Log::Error("e");
  Log::RemoveSink(id);
  Log::Info("after");
  // 4 * 100 warnings and one error; the message logged after RemoveSink is not counted.
  EXPECT_EQ(got.size(), 401u);
  EXPECT_EQ(got.back(), "Error:e");
}

TEST(SystemLanguageTest, NamesRoundTripAndOthersReadUnknown) {
  // Pins the numbers themselves, which the round trip below would not notice if two languages
  // traded places.
  const std::pair<int, const char*> known[] = {{0, "Afrikaans"},           {10, "English"},
                                               {31, "SerboCroatian"},      {40, "ChineseSimplified"},
                                               {41, "ChineseTraditional"}, {42, "Unknown"}};
  for (const auto& [code, name] : known) {
    EXPECT_EQ(ToString(static_cast<SystemLanguage>(code)), name);
    EXPECT_EQ(static_cast<int>(ParseSystemLanguage(name)), code);
  }
  // Two codes sharing one name would fail here, since parsing can return only one of them.
  for (int code = 0; code < kSystemLanguageCount; ++code) {
    EXPECT_EQ(static_cast<int>(ParseSystemLanguage(ToString(static_cast<SystemLanguage>(code)))), code);
  }
  // Matching is exact: lower case and a trailing space are not forgiven.
  for (const char* other : {"", "english", "Klingon", "English "}) {
    EXPECT_EQ(ParseSystemLanguage(other), SystemLanguage::Unknown) << other;
  }
  // Codes just outside the range on both sides give a name rather than reading past the table.
  EXPECT_EQ(ToString(static_cast<SystemLanguage>(kSystemLanguageCount)), "Unknown");
  EXPECT_EQ(ToString(static_cast<SystemLanguage>(-1)), "Unknown");
}

TEST_F(App, TheSystemLanguageComesFromTheSettings) {
  EXPECT_EQ(Application::systemLanguageCode(), SystemLanguage::English);
  ApplicationSettings s;
  s.systemLanguage = "Klingon";
  Application::Configure(s);
  EXPECT_EQ(Application::systemLanguageCode(), SystemLanguage::Unknown);
  // The unrecognised name is not handed back as given; the text form agrees with the code.
  EXPECT_EQ(Application::systemLanguage(), "Unknown");
}

}  // namespace
