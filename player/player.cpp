#include "player/player.h"

#include "platform/assets/codec.h"
#include "platform/audio/audio.h"
#include "platform/core/editor.h"
#include "platform/render/render.h"
#include "platform/script/script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace vesko::player {

namespace fs = std::filesystem;

namespace {
double ParseNumber(const std::string& option, const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
    throw UsageError(option + ": '" + text + "' is not a number");
  }
  return v;
}

int64_t ParseInteger(const std::string& option, const std::string& text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end) throw UsageError(option + ": '" + text + "' is not a whole number");
  return v;
}

fs::path DefaultDataDir(const std::string& project) {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = fs::path(home) / ".local" / "share";
  } else {
    base = fs::temp_directory_path();
  }
  return base / "vesko" / (project.empty() ? "default" : project);
}
// The script roots: the folders given, each of which must exist, or
// PROJECT_DIR/scripts when it exists.
std::vector<fs::path> ScriptRoots(const Options& options) {
  std::vector<fs::path> roots;
  std::error_code ec;
  for (const fs::path& root : options.scriptRoots) {
    if (!fs::is_directory(root, ec)) throw UsageError("--script-root: no folder '" + root.string() + "'");
    roots.push_back(fs::absolute(root).lexically_normal());
  }
  if (roots.empty()) {
    const fs::path fallback = fs::absolute(options.projectDir) / "scripts";
    if (fs::is_directory(fallback, ec)) roots.push_back(fallback.lexically_normal());
  }
  return roots;
}
}  // namespace

std::string HelpText() {
  return R"(Usage: vesko-player PROJECT_DIR [options]

Runs the project's scenes (PROJECT_DIR/project.json, first scene first) until
the application quits.

Options:
  --frames N           stop after N frames (the quit callbacks still run)
  --rate HZ            real-time frame rate (default 60)
  --fixed-delta S      run as fast as possible, every frame S seconds long
  --editor             run as inside the editor
  --platform NAME      running platform: Android, IPhonePlayer (ios), WebGLPlayer
                       (webgl), LinuxPlayer, LinuxEditor, WindowsEditor, ...
                       or its numeric code (default LinuxPlayer, LinuxEditor
                       with --editor)
  --language L         system language by name, e.g. ChineseSimplified (default
                       English; a name outside the engine's list reads Unknown)
  --data-dir DIR       persistent data folder (default
                       $XDG_DATA_HOME/vesko/<project name>)
  --builtin-dir DIR    built-in files folder (default: the project's "builtinDir",
                       else PROJECT_DIR/StreamingAssets)
  --resources-dir DIR  resources folder (default: the project's "resourcesDir",
                       else PROJECT_DIR/Resources)
  --input FILE         input script (pointer, touch, pause and quit by frame;
                       default: the project's "input")
  --screen WxH         screen size in pixels (default 1080x1920)
  --audio-out FILE     write the session's audio mix to FILE at the end
                       (16-bit WAV, stereo at the mixer's rate)
  --script-root DIR    a folder of script modules (repeatable, searched in
                       order; default PROJECT_DIR/scripts when it exists)
  --run-command SCENE_FILE OBJECT LABEL
                       with --editor: run the editor command LABEL on the
                       first component of OBJECT (a path from a root) that
                       offers it, save the scene file and exit; nothing wakes
                       and no frame runs (exit 1 and the file untouched when
                       the command fails or logs an error)
  --scene NAME         start at this scene of the project instead of the first
  --save-scenes DIR    after the quit callbacks, write every loaded scene that
                       came from a scene file to DIR/<name>.json (nothing when
                       an editor command of the input script failed)
  --help               this text
)";
}

Options ParseArgs(const std::vector<std::string>& args) {
  Options o;
  bool haveProject = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--frames") {
      o.frames = ParseInteger(a, value());
      if (o.frames < 0) throw UsageError("--frames: the frame count cannot be negative");
    } else if (a == "--rate") {
      o.rate = ParseNumber(a, value());
      if (o.rate <= 0 || o.rate > 10000)
        throw UsageError("--rate: expected a rate between 0 and 10000 frames per second");
    } else if (a == "--fixed-delta") {
      const double d = ParseNumber(a, value());
      if (d < 0 || d > 10) throw UsageError("--fixed-delta: expected seconds between 0 and 10");
      o.fixedDelta = static_cast<float>(d);
    } else if (a == "--editor") {
      o.editor = true;
    } else if (a == "--platform") {
      const std::string& v = value();
      o.platform = engine::ParseRuntimePlatform(v);
      if (!o.platform) throw UsageError("--platform: unknown platform '" + v + "'");
    } else if (a == "--language") {
      o.language = value();
      if (o.language.empty()) throw UsageError("--language: empty language");
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (a == "--builtin-dir") {
      o.builtinDir = value();
    } else if (a == "--resources-dir") {
      o.resourcesDir = value();
    } else if (a == "--input") {
      o.inputFile = value();
    } else if (a == "--audio-out") {
      o.audioOut = value();
      if (o.audioOut.empty()) throw UsageError("--audio-out: empty file name");
    } else if (a == "--screen") {
      const std::string& v = value();
      const size_t x = v.find('x');
      if (x == std::string::npos) throw UsageError("--screen: expected WxH, not '" + v + "'");
      const int64_t w = ParseInteger(a, v.substr(0, x));
      const int64_t h = ParseInteger(a, v.substr(x + 1));
      constexpr int64_t kMaxSide = 65536;
      if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        throw UsageError("--screen: sides run from 1 to " + std::to_string(kMaxSide) + " pixels, not '" + v + "'");
      }
      o.screenWidth = static_cast<int>(w);
      o.screenHeight = static_cast<int>(h);
    } else if (a == "--script-root") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--script-root: empty folder name");
      o.scriptRoots.emplace_back(v);
    } else if (a == "--run-command") {
      Options::EditorRun run;
      run.sceneFile = value();
      run.object = value();
      run.label = value();
      if (run.sceneFile.empty() || run.object.empty() || run.label.empty()) {
        throw UsageError("--run-command: SCENE_FILE, OBJECT and LABEL cannot be empty");
      }
      o.runCommand = std::move(run);
    } else if (a == "--scene") {
      o.startScene = value();
      if (o.startScene.empty()) throw UsageError("--scene: empty scene name");
    } else if (a == "--save-scenes") {
      o.saveScenesDir = value();
      if (o.saveScenesDir.empty()) throw UsageError("--save-scenes: empty folder name");
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option '" + a + "' (see --help)");
    } else if (haveProject) {
      throw UsageError("only one project folder can be given ('" + a + "' is extra)");
    } else {
      o.projectDir = a;
      haveProject = true;
    }
  }
  if (!haveProject && !o.help) throw UsageError("no project folder given (see --help)");
  return o;
}

Project LoadProject(const fs::path& projectDir) {
  const fs::path file = projectDir / "project.json";
  std::string text;
  try {
    text = engine::ReadFileText(file);
  } catch (const std::exception& e) {
    throw UsageError(std::string("cannot read the project: ") + e.what());
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Not only syntax: a number beyond a double's range is out_of_range.
    throw UsageError(file.string() + ": not valid JSON: " + e.what());
  }
  if (!doc.is_object()) throw UsageError(file.string() + ": expected a JSON object");
  Project p;
  if (doc.contains("name")) {
    if (!doc["name"].is_string()) throw UsageError(file.string() + ": \"name\" must be a text");
    p.name = doc["name"].get<std::string>();
  } else {
    p.name = fs::absolute(projectDir).lexically_normal().filename().string();
  }
  if (!doc.contains("scenes") || !doc["scenes"].is_array() || doc["scenes"].empty()) {
    throw UsageError(file.string() + ": \"scenes\" must list at least one scene");
  }
  const fs::path base = fs::absolute(projectDir);
  for (size_t i = 0; i < doc["scenes"].size(); ++i) {
    const auto& s = doc["scenes"][i];
    const std::string where = file.string() + ": scenes[" + std::to_string(i) + "]";
    SceneEntry e;
    if (s.is_string()) {
      e.file = s.get<std::string>();
      e.name = e.file.stem().string();
      if (e.name.size() > 6 && e.name.ends_with(".scene")) e.name.resize(e.name.size() - 6);
    } else if (s.is_object() && s.contains("name") && s["name"].is_string() && s.contains("file") &&
               s["file"].is_string()) {
      e.name = s["name"].get<std::string>();
      e.file = s["file"].get<std::string>();
    } else {
      throw UsageError(where + ": expected a path or {\"name\": text, \"file\": path}");
    }
    if (e.name.empty()) throw UsageError(where + ": empty scene name");
    for (const auto& other : p.scenes) {
      if (other.name == e.name) throw UsageError(where + ": the scene '" + e.name + "' is listed twice");
    }
    if (e.file.is_relative()) e.file = base / e.file;
    std::error_code ec;
    if (!fs::is_regular_file(e.file, ec)) throw UsageError(where + ": no scene file '" + e.file.string() + "'");
    p.scenes.push_back(std::move(e));
  }
  if (doc.contains("input")) {
    if (!doc["input"].is_string() || doc["input"].get<std::string>().empty()) {
      throw UsageError(file.string() + ": \"input\" must be a path");
    }
    p.inputFile = fs::path(doc["input"].get<std::string>());
    if (p.inputFile.is_relative()) p.inputFile = base / p.inputFile;
  }
  const std::pair<const char*, fs::path*> folders[] = {{"builtinDir", &p.builtinDir},
                                                       {"resourcesDir", &p.resourcesDir}};
  for (const auto& [key, target] : folders) {
    if (!doc.contains(key)) continue;
    if (!doc[key].is_string() || doc[key].get<std::string>().empty()) {
      throw UsageError(file.string() + ": \"" + key + "\" must be a path");
    }
    std::string text = doc[key].get<std::string>();
    constexpr std::string_view kBuildDir = "${buildDir}";
    fs::path dir;
    if (text.starts_with(kBuildDir)) {
#if defined(VESKO_BUILD_DIR)
      dir = fs::path(VESKO_BUILD_DIR) / fs::path(text.substr(kBuildDir.size())).relative_path();
#else
      throw UsageError(file.string() + ": \"" + key + "\" uses ${buildDir}, which this player does not know");
#endif
    } else {
      dir = fs::path(text);
      if (dir.is_relative()) dir = base / dir;
    }
    *target = dir.lexically_normal();
  }
  return p;
}

// ------------------------------------------------------------------ input script
InputScript InputScript::Parse(std::string_view text, const std::string& origin) {
  InputScript script;
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    const std::string where = origin + ":" + std::to_string(lineNo);
    Command c;
    c.line = lineNo;
    std::string frameText = first;
    if (const size_t plus = first.rfind('+'); plus != std::string::npos && plus > 0) {
      c.scene = first.substr(0, plus);
      frameText = first.substr(plus + 1);
    }
    try {
      c.frame = ParseInteger("frame", frameText);
    } catch (const UsageError&) {
      throw UsageError(where + ": a line starts with the frame number or <scene>+<n>, not '" + first + "'");
    }
    if (c.frame < 1) throw UsageError(where + ": frames count from 1");
    if (!(words >> c.action)) throw UsageError(where + ": no command after the frame number");
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    auto needs = [&](size_t n) {
      if (rest.size() != n) {
        throw UsageError(where + ": '" + c.action + "' takes " + std::to_string(n) + " value(s)");
      }
    };
    auto number = [&](size_t i) {
      try {
        return static_cast<float>(ParseNumber(c.action, rest[i]));
      } catch (const UsageError& e) {
        throw UsageError(where + ": " + e.what());
      }
    };
    if (c.action == "move" || c.action == "touch" || c.action == "drag" || c.action == "release") {
      needs(2);
      c.x = number(0);
      c.y = number(1);
    } else if (c.action == "down" || c.action == "up") {
      if (rest.size() > 1) needs(1);
      if (!rest.empty()) {
        const float b = number(0);
        if (b != 0 && b != 1 && b != 2) throw UsageError(where + ": buttons are 0, 1 and 2");
        c.button = static_cast<int>(b);
      }
    } else if (c.action == "pause" || c.action == "resume" || c.action == "quit") {
      needs(0);
    } else if (c.action == "command") {
      // The label is the rest of the line: labels may hold spaces.
      if (rest.size() < 2) throw UsageError(where + ": 'command' takes an object path and a label");
      c.object = rest[0];
      for (size_t i = 1; i < rest.size(); ++i) c.label += (i > 1 ? " " : "") + rest[i];
    } else {
      throw UsageError(where + ": unknown command '" + c.action + "'");
    }
    script.commands_.push_back(std::move(c));
  }
  // Plain lines first, by frame; the scene lines keep their file order.
  std::stable_sort(script.commands_.begin(), script.commands_.end(), [](const Command& a, const Command& b) {
    if (a.scene.empty() != b.scene.empty()) return a.scene.empty();
    return a.scene.empty() && a.frame < b.frame;
  });
  return script;
}

InputScript InputScript::Load(const fs::path& file) {
  std::string text;
  try {
    text = engine::ReadFileText(file);
  } catch (const std::exception& e) {
    throw UsageError(std::string("cannot read the input script: ") + e.what());
  }
  return Parse(text, file.string());
}

bool InputScript::hasEditorCommands() const {
  return std::any_of(commands_.begin(), commands_.end(), [](const Command& c) { return c.action == "command"; });
}

void InputScript::NoteSceneLoaded(const std::string& scene, int64_t frameCount) {
  for (const auto& [name, at] : loaded_) {
    if (name == scene) return;
  }
  loaded_.emplace_back(scene, frameCount);
}

void InputScript::Apply(int64_t frame) {
  const auto plainEnd =
      std::find_if(commands_.begin(), commands_.end(), [](const Command& c) { return !c.scene.empty(); });
  auto it =
      std::lower_bound(commands_.begin(), plainEnd, frame, [](const Command& c, int64_t f) { return c.frame < f; });
  for (; it != plainEnd && it->frame == frame; ++it) Feed(*it);
  for (auto s = plainEnd; s != commands_.end(); ++s) {
    for (const auto& [name, at] : loaded_) {
      if (name == s->scene && at + s->frame == frame) Feed(*s);
    }
  }
}

void InputScript::Feed(const Command& c) {
  if (c.action == "move") {
    engine::InputInjector::SetMousePosition({c.x, c.y});
  } else if (c.action == "down") {
    engine::InputInjector::PressButton(c.button);
  } else if (c.action == "up") {
    engine::InputInjector::ReleaseButton(c.button);
  } else if (c.action == "touch") {
    engine::InputInjector::TouchBegin({c.x, c.y});
  } else if (c.action == "drag") {
    engine::InputInjector::TouchMove({c.x, c.y});
  } else if (c.action == "release") {
    engine::InputInjector::TouchEnd({c.x, c.y});
  } else if (c.action == "pause") {
    engine::Application::Pause(true);
  } else if (c.action == "resume") {
    engine::Application::Pause(false);
  } else if (c.action == "quit") {
    engine::Application::Quit();
  } else if (c.action == "command") {
    try {
      engine::EditorCommands::RunInLoadedScenes(c.object, c.label);
      engine::Log::Info("vesko-player: '" + c.label + "' ran on " + c.object);
    } catch (const std::exception& e) {
      engine::Log::Error("vesko-player: input line " + std::to_string(c.line) + ": " + e.what());
      commandFailed_ = true;
    }
  }
}

// ------------------------------------------------------------------ running
namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The mix since the capture began, as a 16-bit WAV over `file`; false
// (logged) when it cannot be written.
bool WriteAudioOut(const fs::path& file) {
  constexpr size_t kChannels = engine::Audio::kOutputChannels;
  constexpr size_t kWavHeaderBytes = 44;
  constexpr size_t kBytesPerSample = 2;
  std::vector<float> mix = engine::Audio::TakeCapture();
  // A WAV file counts its data bytes in 32 bits.
  constexpr size_t kMaxFrames = (UINT32_MAX - kWavHeaderBytes) / (kBytesPerSample * kChannels);
  if (mix.size() / kChannels > kMaxFrames) {
    engine::Log::Warning(
        "vesko-player: --audio-out: the session's mix is longer than a WAV file holds; only its "
        "first " +
        std::to_string(kMaxFrames) + " frames are written");
    mix.resize(kMaxFrames * kChannels);
  }
  const int rate = engine::Audio::outputRate();
  try {
    const std::vector<uint8_t> wav = engine::assetcodec::EncodeWav16(static_cast<int>(kChannels), rate, mix);
    engine::WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("vesko-player: --audio-out: ") + e.what());
    return false;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(mix.size() / kChannels) / rate);
  engine::Log::Info("vesko-player: wrote " + std::string(seconds) + " s of audio (" + std::to_string(rate) +
                    " Hz stereo) to " + file.string());
  return true;
}

int RunEditorCommand(const Options::EditorRun& run) {
  int code = kExitOk;
  try {
    engine::EditorCommands::RunOnSceneFile(run.sceneFile, run.object, run.label);
    engine::Log::Info("vesko-player: '" + run.label + "' ran on " + run.object + " and saved " +
                      run.sceneFile.string());
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("vesko-player: ") + e.what());
    code = kExitFailed;
  }
  engine::Engine::Shutdown();
  return code;
}

// The loaded scenes that came from the project's scene files, each to
// DIR/<name>.json.
bool SaveScenes(const fs::path& dir, const Project& project) {
  bool ok = true;
  for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
    const engine::Scene& scene = engine::SceneManager::GetSceneAt(i);
    const bool fromFile = std::any_of(project.scenes.begin(), project.scenes.end(),
                                      [&](const SceneEntry& s) { return s.name == scene.name(); });
    if (!fromFile) continue;
    const fs::path file = dir / (scene.name() + ".json");
    try {
      engine::SceneFile::SaveFile(scene, file);
      engine::Log::Info("vesko-player: saved the scene '" + scene.name() + "' to " + file.string());
    } catch (const std::exception& e) {
      engine::Log::Error("vesko-player: cannot save the scene '" + scene.name() + "': " + e.what());
      ok = false;
    }
  }
  return ok;
}
}  // namespace

int Run(const Options& options) {
  using Clock = std::chrono::steady_clock;
  Project project;
  InputScript input;
  std::vector<fs::path> scriptRoots;
  try {
    project = LoadProject(options.projectDir);
    if (!options.inputFile.empty()) {
      input = InputScript::Load(options.inputFile);
    } else if (!project.inputFile.empty()) {
      input = InputScript::Load(project.inputFile);
    }
    scriptRoots = ScriptRoots(options);
  } catch (const UsageError& e) {
    engine::Log::Error(std::string("vesko-player: ") + e.what());
    return kExitUsage;
  }
  if (options.runCommand && !options.editor) {
    engine::Log::Error("vesko-player: --run-command runs editor commands and needs --editor");
    return kExitUsage;
  }
  if (input.hasEditorCommands() && !options.editor) {
    engine::Log::Error("vesko-player: the input script runs editor commands ('command' lines), which need --editor");
    return kExitUsage;
  }
  std::string firstScene = project.scenes.front().name;
  if (!options.startScene.empty()) {
    const bool known = std::any_of(project.scenes.begin(), project.scenes.end(),
                                   [&](const SceneEntry& s) { return s.name == options.startScene; });
    if (!known) {
      engine::Log::Error("vesko-player: --scene: the project has no scene '" + options.startScene + "'");
      return kExitUsage;
    }
    firstScene = options.startScene;
  }

  engine::ApplicationSettings settings;
  settings.isEditor = options.editor;
  settings.platform = options.platform.value_or(options.editor ? engine::RuntimePlatform::LinuxEditor
                                                               : engine::RuntimePlatform::LinuxPlayer);
  settings.systemLanguage = options.language;
  settings.productName = project.name;
  const fs::path base = fs::absolute(options.projectDir);
  settings.persistentDataPath = options.dataDir.empty() ? DefaultDataDir(project.name) : fs::absolute(options.dataDir);
  auto folder = [&](const fs::path& option, const fs::path& fromProject, const char* fallback) {
    if (!option.empty()) return fs::absolute(option);
    if (!fromProject.empty()) return fromProject;
    return base / fallback;
  };
  settings.streamingAssetsPath = folder(options.builtinDir, project.builtinDir, "StreamingAssets");
  settings.resourcesPath = folder(options.resourcesDir, project.resourcesDir, "Resources");
  // Scripts save under persistentDataPath straight away; the file helpers
  // create no folders of their own.
  if (std::error_code ec; !fs::create_directories(settings.persistentDataPath, ec) && ec) {
    engine::Log::Error("vesko-player: cannot create the data folder '" + settings.persistentDataPath.string() +
                       "': " + ec.message());
    return 1;
  }
  engine::Application::Configure(settings);
  if (options.runCommand) return RunEditorCommand(*options.runCommand);
  engine::Screen::SetResolution(options.screenWidth, options.screenHeight);
  // Modules that the script loads by name come from these folders (and,
  // through the host's extra source, from the default package).
  engine::script::DefaultModuleLoader::SetHostRoots(scriptRoots);

  for (const auto& s : project.scenes) engine::SceneManager::RegisterSceneFile(s.name, s.file);
  engine::Log::Info("vesko-player: project '" + project.name + "' on " +
                    std::string(engine::ToString(settings.platform)) + (settings.isEditor ? " (editor)" : "") +
                    ", first scene '" + firstScene + "'");
  if (!options.audioOut.empty()) engine::Audio::BeginCapture();
  // Input lines counted from a scene start at its first load.
  const int sceneListener = engine::SceneManager::AddSceneLoadedListener(
      [&input](engine::Scene& scene) { input.NoteSceneLoaded(scene.name(), engine::Time::frameCount()); });
  engine::SceneManager::LoadScene(firstScene);

  const bool fixed = options.fixedDelta.has_value();
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.rate));
  auto next = Clock::now();
  auto last = next;
  int64_t frame = 0;
  for (;;) {
    if (options.frames >= 0 && frame >= options.frames) {
      engine::Log::Info("vesko-player: frame limit reached after " + std::to_string(frame) + " frames");
      engine::Engine::Quit();
      break;
    }
    input.Apply(frame + 1);
    float dt;
    if (fixed) {
      dt = *options.fixedDelta;
    } else {
      const auto now = Clock::now();
      // The first frame and frames after a long stall count one period; a
      // stall must not turn into one huge step.
      const double measured = frame == 0 ? 1.0 / options.rate : std::chrono::duration<double>(now - last).count();
      dt = static_cast<float>(std::min(measured, 1.0 / 3.0));
      last = now;
    }
    if (!engine::Engine::RunFrame(dt)) break;
    ++frame;
    if (!fixed) {
      next += period;
      const auto now = Clock::now();
      if (next > now) {
        std::this_thread::sleep_until(next);
      } else {
        next = now;  // a late frame must not make the next ones run back to back
      }
    }
  }
  engine::SceneManager::RemoveSceneLoadedListener(sceneListener);
  int code = kExitOk;
  if (input.commandFailed()) {
    code = kExitFailed;
    if (!options.saveScenesDir.empty()) {
      engine::Log::Error("vesko-player: an editor command failed; no scene is saved");
    }
  } else if (!options.saveScenesDir.empty() && !SaveScenes(options.saveScenesDir, project)) {
    code = kExitFailed;
  }
  // The mix is written whatever else failed: it loses nothing.
  if (!options.audioOut.empty() && !WriteAudioOut(options.audioOut)) code = kExitFailed;
  engine::Engine::Shutdown();
  return code;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  try {
    options = ParseArgs(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vesko-player: %s\n", e.what());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  engine::Log::AddConsoleSink();
  try {
    return Run(options);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("vesko-player: ") + e.what());
    return 1;
  }
}

}  // namespace vesko::player
