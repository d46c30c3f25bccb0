// Time, application facts, stored preferences and input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math/math.h"

namespace engine {

// Time
namespace Time {
float deltaTime();  // scaled
float unscaledDeltaTime();
float timeScale();
void SetTimeScale(float scale);  // negative or not finite: std::invalid_argument
double time();                   // scaled time since start
double unscaledTime();
float fixedDeltaTime();  // 0.02 unless changed
void SetFixedDeltaTime(float seconds);
double realtimeSinceStartup();
int64_t frameCount();  // frames begun; 1 during the first frame
}  // namespace Time

// Application
enum class RuntimePlatform : int {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
  WebGLPlayer = 17,
};
std::string_view ToString(RuntimePlatform platform);
// Accepts the enumerator names and the short forms "android", "ios",
// "webgl", "linux", "windows", "osx", "editor" (case-insensitive).
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text);

// The device's system language; the names are the enumerators' names.
enum class SystemLanguage : int {
  Afrikaans = 0,
  Arabic = 1,
  Basque = 2,
  Belarusian = 3,
  Bulgarian = 4,
  Catalan = 5,
  Chinese = 6,
  Czech = 7,
  Danish = 8,
  Dutch = 9,
  English = 10,
  Estonian = 11,
  Faroese = 12,
  Finnish = 13,
  French = 14,
  German = 15,
  Greek = 16,
  Hebrew = 17,
  Hungarian = 18,
  Icelandic = 19,
  Indonesian = 20,
  Italian = 21,
  Japanese = 22,
  Korean = 23,
  Latvian = 24,
  Lithuanian = 25,
  Norwegian = 26,
  Polish = 27,
  Portuguese = 28,
  Romanian = 29,
  Russian = 30,
  SerboCroatian = 31,
  Slovak = 32,
  Slovenian = 33,
  Spanish = 34,
  Swedish = 35,
  Thai = 36,
  Turkish = 37,
  Ukrainian = 38,
  Vietnamese = 39,
  ChineseSimplified = 40,
  ChineseTraditional = 41,
  Unknown = 42,
};
inline constexpr int kSystemLanguageCount = 43;
// Out of range: "Unknown".
std::string_view ToString(SystemLanguage language);
// Exact enumerator names; anything else is Unknown.
SystemLanguage ParseSystemLanguage(std::string_view name);

struct ApplicationSettings {
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  bool isEditor = false;
  // A SystemLanguage name; others read as Unknown.
  std::string systemLanguage = "English";
  // Empty: preferences stay in memory.
  std::filesystem::path persistentDataPath;
  std::filesystem::path streamingAssetsPath;  // built-in files
  std::filesystem::path resourcesPath;
  std::string productName = "vesko";
  std::string version = "1.0";
};

namespace Application {
RuntimePlatform platform();
bool isEditor();
bool isMobilePlatform();  // Android or iOS
SystemLanguage systemLanguageCode();
std::string systemLanguage();  // the name of systemLanguageCode()
std::string productName();
std::string version();
// Ends the frame loop after the current frame (after the quit callbacks).
void Quit();
bool isQuitRequested();
// Delivers OnApplicationPause(paused) to active components when it changes.
void Pause(bool paused);
bool isPaused();
std::filesystem::path persistentDataPath();
std::filesystem::path streamingAssetsPath();
std::filesystem::path resourcesPath();
// Replaces the facts and reloads the preferences from the new data folder.
void Configure(const ApplicationSettings& settings);
// Lives for the process, but Configure overwrites it: references to its
// members and views into its strings end there.
const ApplicationSettings& settings();
}  // namespace Application

// Preferences
// One JSON file ("playerprefs.json") under the persistent data folder, read
// when the application is configured, written atomically on Save() and when
// the application quits.
namespace PlayerPrefs {
std::string GetString(std::string_view key, std::string_view defaultValue = "");
void SetString(std::string_view key, std::string_view value);
int GetInt(std::string_view key, int defaultValue = 0);
void SetInt(std::string_view key, int value);
float GetFloat(std::string_view key, float defaultValue = 0.0f);
void SetFloat(std::string_view key, float value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
// Writes the file now (nothing without a data folder). Failure: error logged.
void Save();
std::filesystem::path filePath();  // empty without a data folder
}  // namespace PlayerPrefs

// Input
// What fed the pointer: the mouse, or a touch (reported as button 0).
enum class PointerSource : int { Mouse = 0, Touch = 1 };

namespace Input {
// Pointer position in screen pixels (origin bottom left).
Vec2f mousePosition();
// Buttons 0 (primary), 1 (secondary), 2 (middle); others:
// std::invalid_argument. A touch counts as button 0.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);  // went down this frame
bool GetMouseButtonUp(int button);    // went up this frame
int touchCount();
bool anyKey();
// The source of the latest pointer input latched for this frame (a touch
// that ended this frame is still a touch).
PointerSource pointerSource();
}  // namespace Input

// Feeds input; takes effect when the next frame latches input. Presses and
// releases between two frames are all seen (down and up in the same frame).
class InputInjector {
 public:
  static void SetMousePosition(Vec2f position);
  static void PressButton(int button = 0);
  static void ReleaseButton(int button = 0);
  // A touch: moves the pointer and presses / releases button 0.
  static void TouchBegin(Vec2f position);
  static void TouchMove(Vec2f position);
  static void TouchEnd(Vec2f position);
  static void Clear();
};

}  // namespace engine
