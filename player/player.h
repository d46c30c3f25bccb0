// The headless player: runs a project's scenes frame by frame.
//
//   vesko-player PROJECT_DIR [options]
//
// PROJECT_DIR/project.json lists the scenes in build order; the first one is
// loaded at start. The player runs frames until the application quits or a
// frame limit is reached.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"

namespace vesko::player {

struct Options {
  std::filesystem::path projectDir;
  int64_t frames = -1;              // -1: no limit
  double rate = 60.0;               // frames per second in real time
  std::optional<float> fixedDelta;  // set: as fast as possible with this delta
  bool editor = false;
  std::optional<engine::RuntimePlatform> platform;  // default: editor or player of Linux
  std::string language = "English";
  std::filesystem::path dataDir;       // default: $XDG_DATA_HOME/vesko/<project name>
  std::filesystem::path builtinDir;    // default: PROJECT_DIR/StreamingAssets
  std::filesystem::path resourcesDir;  // default: PROJECT_DIR/Resources
  std::filesystem::path inputFile;     // input script, optional (default: the project's "input")
  int screenWidth = 1080;              // --screen WxH, in pixels
  int screenHeight = 1920;
  // --audio-out FILE: the session's mix, written as a 16-bit WAV at the end.
  std::filesystem::path audioOut;
  // Folders the script host's module loader searches, in order; default
  // PROJECT_DIR/scripts when that folder exists.
  std::vector<std::filesystem::path> scriptRoots;
  // --run-command SCENE_FILE OBJECT LABEL: run one editor command on a
  // scene file instead of playing (needs --editor).
  struct EditorRun {
    std::filesystem::path sceneFile;
    std::string object;
    std::string label;
  };
  std::optional<EditorRun> runCommand;
  // --scene NAME: start at this scene of the project instead of the first.
  std::string startScene;
  // --save-scenes DIR: after the quit callbacks, every loaded scene that came
  // from a scene file is written to DIR/<name>.json (atomically), unless an
  // editor command of the input script failed.
  std::filesystem::path saveScenesDir;
  bool help = false;
};

// Bad command line or project: the message says what and where.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options ParseArgs(const std::vector<std::string>& args);  // args without the program name
std::string HelpText();

struct SceneEntry {
  std::string name;
  std::filesystem::path file;  // absolute
};

struct Project {
  std::string name;
  std::vector<SceneEntry> scenes;  // build order
  // Default folders named by the project (absolute; empty when not named).
  std::filesystem::path builtinDir;
  std::filesystem::path resourcesDir;
  std::filesystem::path inputFile;  // the project's input script
};

// Reads PROJECT_DIR/project.json:
//   {"name": "Demo", "scenes": [{"name": "DemoScene", "file": "scenes/DemoScene.json"}, ...],
//    "builtinDir": "${buildDir}/demo/StreamingAssets", "resourcesDir": "..."}
// A scene may also be given as a bare path; its name is then the file name
// without extension. "builtinDir" and "resourcesDir" (optional) replace the
// default folders (the command line still wins); paths are relative to the
// project folder, and a leading "${buildDir}" stands for the build folder
// the player was built in, where the build puts generated content.
// "input" (optional) names the input script run when --input is not given.
Project LoadProject(const std::filesystem::path& projectDir);

// Input script, one command per line, applied before the numbered frame runs
// (frames count from 1). A line may count its frame from a scene instead:
// "<scene>+<n>" is the n-th frame (n >= 1) after the scene of that name
// finished its first load ("Level+3 down"). Commands:
//   <frame> move <x> <y>       pointer position
//   <frame> down [button]      press (button 0 when omitted)
//   <frame> up [button]        release
//   <frame> touch <x> <y>      touch begins (moves the pointer, presses 0)
//   <frame> drag <x> <y>       touch moves
//   <frame> release <x> <y>    touch ends
//   <frame> pause | resume | quit
//   <frame> command <object path> <label>
//                              with --editor: run an editor command on the
//                              first component of the object (a path from a
//                              root of a loaded scene) offering the label
// Blank lines and lines starting with '#' are ignored.
class InputScript {
 public:
  struct Command {
    std::string scene;  // empty: `frame` counts from the start
    int64_t frame;
    std::string action;
    float x = 0, y = 0;
    int button = 0;
    int line = 0;
    std::string object, label;  // command
  };
  static InputScript Parse(std::string_view text, const std::string& origin);
  static InputScript Load(const std::filesystem::path& file);
  // Feeds the commands of `frame` to the engine: the plain ones first, then
  // those counted from a scene, each group in file order. An editor command
  // that fails is logged as an error and remembered (commandFailed).
  void Apply(int64_t frame);
  // A scene finished loading while `frameCount` frames had begun (0 before
  // the first). Only the first load of a name counts.
  void NoteSceneLoaded(const std::string& scene, int64_t frameCount);
  const std::vector<Command>& commands() const { return commands_; }
  bool hasEditorCommands() const;
  bool commandFailed() const { return commandFailed_; }

 private:
  void Feed(const Command& c);
  std::vector<Command> commands_;  // plain ones sorted by frame (stable), then the scene ones in file order
  std::vector<std::pair<std::string, int64_t>> loaded_;  // first load of each scene
  bool commandFailed_ = false;
};

// Runs a whole session: configure, load the first scene, frames, quit,
// shutdown. Returns the process exit code. Logs through engine::Log.
// With runCommand: configure, run the editor command, exit 0 when it ran and
// saved, 1 when it failed (the scene file untouched), 2 without --editor.
int Run(const Options& options);

// The command-line entry: parses, prints help or errors, adds the console
// log sink and runs.
int Main(int argc, char** argv);

}  // namespace vesko::player
