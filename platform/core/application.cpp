// Time, application facts, stored preferences and input.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/internal.h"
#include "platform/core/json_limits.h"

namespace engine {

using detail::State;
namespace fs = std::filesystem;

// ------------------------------------------------------------------ Time
namespace Time {
float deltaTime() { return State().deltaTime; }
float unscaledDeltaTime() { return State().unscaledDeltaTime; }
float timeScale() { return State().timeScale; }
// Zero is accepted. A negative, NaN or infinite value throws before anything is stored, so the
// scale in effect survives a refused call.
void SetTimeScale(float scale) {
  if (!std::isfinite(scale) || scale < 0.0f) {
    throw std::invalid_argument("time scale must be finite and not negative");
  }
  State().timeScale = scale;
}
double time() { return State().time; }
double unscaledTime() { return State().unscaledTime; }
float fixedDeltaTime() { return State().fixedDeltaTime; }
// Stricter than the time scale: zero is refused too, so readers of the fixed step can rely on it
// being positive and finite.
void SetFixedDeltaTime(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0f) {
    throw std::invalid_argument("fixed delta time must be finite and positive");
  }
  State().fixedDeltaTime = seconds;
}
double realtimeSinceStartup() {
  // The steady clock never goes back when the wall clock is adjusted. It is read on each call, so
  // two calls within one frame can differ, while time() and unscaledTime() return stored values.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - State().start).count();
}
int64_t frameCount() { return State().frameCount; }
}  // namespace Time

// ------------------------------------------------------------------ platform
std::string_view ToString(RuntimePlatform p) {
  switch (p) {
    case RuntimePlatform::OSXEditor:
      return "OSXEditor";
    case RuntimePlatform::OSXPlayer:
      return "OSXPlayer";
    case RuntimePlatform::WindowsPlayer:
      return "WindowsPlayer";
    case RuntimePlatform::WindowsEditor:
      return "WindowsEditor";
    case RuntimePlatform::IPhonePlayer:
      return "IPhonePlayer";
    case RuntimePlatform::Android:
      return "Android";
    case RuntimePlatform::LinuxPlayer:
      return "LinuxPlayer";
    case RuntimePlatform::LinuxEditor:
      return "LinuxEditor";
    case RuntimePlatform::WebGLPlayer:
      return "WebGLPlayer";
  }
  // Reached only for a value cast from a number that matches no enumerator. The switch has no
  // default label, so compilers can warn when a new enumerator lacks a case.
  return "Unknown";
}

// Tries names first, ignoring case, then short decimal codes. "IOS" is lowered to "ios" and gives
// IPhonePlayer; "editor" alone gives LinuxEditor. Text that matches neither way, the empty string
// included, gives nullopt.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text) {
  std::string t(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 would be where char is signed.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::map<std::string, RuntimePlatform> names = {
      {"osxeditor", RuntimePlatform::OSXEditor},
      {"osxplayer", RuntimePlatform::OSXPlayer},
      {"osx", RuntimePlatform::OSXPlayer},
      {"windowsplayer", RuntimePlatform::WindowsPlayer},
      {"windows", RuntimePlatform::WindowsPlayer},
      {"windowseditor", RuntimePlatform::WindowsEditor},
      {"iphoneplayer", RuntimePlatform::IPhonePlayer},
      {"ios", RuntimePlatform::IPhonePlayer},
      {"android", RuntimePlatform::Android},
      {"linuxplayer", RuntimePlatform::LinuxPlayer},
      {"linux", RuntimePlatform::LinuxPlayer},
      {"linuxeditor", RuntimePlatform::LinuxEditor},
      {"editor", RuntimePlatform::LinuxEditor},
      {"webglplayer", RuntimePlatform::WebGLPlayer},
      {"webgl", RuntimePlatform::WebGLPlayer},
  };
  if (auto it = names.find(t); it != names.end()) return it->second;
  // The numeric codes are accepted as well.
  if (!t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }) && t.size() < 4) {
    // At most three digits get here, so the value is no more than 999 and std::stoi cannot
    // overflow.
    const int v = std::stoi(t);
    for (auto p : {RuntimePlatform::OSXEditor, RuntimePlatform::OSXPlayer, RuntimePlatform::WindowsPlayer,
                   RuntimePlatform::WindowsEditor, RuntimePlatform::IPhonePlayer, RuntimePlatform::Android,
                   RuntimePlatform::LinuxPlayer, RuntimePlatform::LinuxEditor, RuntimePlatform::WebGLPlayer}) {
      // Comparing against the listed enumerators, rather than casting the number, keeps a code
      // without an enumerator from becoming an invalid RuntimePlatform. A new enumerator has to be
      // added to this list and to the names above.
      if (static_cast<int>(p) == v) return p;
    }
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ PlayerPrefs state
namespace {
// `values` is always a JSON object, as the setters and Find index it by key. `dirty` means it
// changed since the last load or successful save. An empty `file` means the preferences live in
// memory only.
struct PrefsState {
  nlohmann::json values = nlohmann::json::object();
  bool dirty = false;
  fs::path file;
};
// Created on first use and never destroyed, so it can still be used while other static objects are
// being torn down.
PrefsState& Prefs() {
  static PrefsState* s = new PrefsState();
  return *s;
}

ApplicationSettings& Settings() {
  static ApplicationSettings* s = new ApplicationSettings();
  return *s;
}

constexpr const char* kPrefsFile = "playerprefs.json";

// Replaces the preferences in memory with those under the current persistentDataPath, dropping
// unsaved changes, so a caller that wants them must save first. The state is reset before the file
// is touched, which leaves every early return with an empty, usable set.
void LoadPrefs() {
  auto& p = Prefs();
  p.values = nlohmann::json::object();
  p.dirty = false;
  p.file = Settings().persistentDataPath.empty() ? fs::path() : Settings().persistentDataPath / kPrefsFile;
  if (p.file.empty()) return;
  // Clears temporaries left by writers whose process has ended, before the preferences themselves
  // are read.
  RemoveStaleTemporaries(p.file);
  std::error_code ec;
  // With the error_code overload, a path that cannot be queried counts as a missing file instead
  // of throwing.
  if (!fs::exists(p.file, ec)) return;
  std::string text;
  try {
    text = ReadFileText(p.file);
  } catch (const std::exception& e) {
    Log::Error(std::string("Preferences could not be read: ") + e.what());
    return;
  }
  nlohmann::json parsed;
  try {
    // The final false makes a syntax error return a discarded value instead of throwing. The
    // nesting limit still throws, and the handler turns that into the same discarded value, so one
    // check below covers both cases.
    parsed = nlohmann::json::parse(text, RefuseNestingDeeperThan(), false);
  } catch (const JsonTooDeep&) {
    parsed = nlohmann::json(nlohmann::json::value_t::discarded);
  }
  // The order matters: the type is tested before the key, and the key before operator[], which
  // would insert a null into a non-const object. "format" and "version" are not looked at.
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("values") || !parsed["values"].is_object()) {
    // Keep the unreadable file aside rather than overwriting it later.
    fs::path aside = p.file;
    // Gives "playerprefs.json.corrupt" beside the original. A file already there under that name
    // is replaced by the rename.
    aside += ".corrupt";
    fs::rename(p.file, aside, ec);
    Log::Error("Preferences file '" + p.file.string() + "' is not valid; kept as '" + aside.string() +
               "' and starting empty");
    return;
  }
  // The single entries are not checked here. Each getter tests the type of its entry when it is
  // read.
  p.values = std::move(parsed["values"]);
}

// The pointer leads into the stored values and is good only until they next change or are
// reloaded, so callers read it at once and do not keep it.
const nlohmann::json* Find(std::string_view key) {
  auto& v = Prefs().values;
  auto it = v.find(std::string(key));
  return it == v.end() ? nullptr : &*it;
}
}  // namespace

namespace PlayerPrefs {
// An entry of another type reads as absent: after SetInt on a key, GetString returns the default
// rather than the number as text.
std::string GetString(std::string_view key, std::string_view defaultValue) {
  const auto* v = Find(key);
  if (v == nullptr || !v->is_string()) return std::string(defaultValue);
  return v->get<std::string>();
}
void SetString(std::string_view key, std::string_view value) {
  Prefs().values[std::string(key)] = std::string(value);
  Prefs().dirty = true;
}
// Only integers count, so a stored 2.0 gives the default. Out-of-range numbers are refused, not
// clamped or wrapped: with a 32-bit int, 3000000000 gives the default, while -5 takes the signed
// branch and is returned.
int GetInt(std::string_view key, int defaultValue) {
  const auto* v = Find(key);
  if (v == nullptr || !v->is_number_integer()) return defaultValue;
  // An edited file may hold integers no int holds: they read as absent.
  if (v->is_number_unsigned()) {
    // The JSON parser stores nonnegative integers as unsigned. Reading them as uint64_t keeps a
    // huge value from turning negative and slipping through the signed range check below.
    const uint64_t u = v->get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(u) : defaultValue;
  }
  const int64_t i = v->get<int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return defaultValue;
  return static_cast<int>(i);
}
void SetInt(std::string_view key, int value) {
  Prefs().values[std::string(key)] = value;
  Prefs().dirty = true;
}
// An integer entry gives the default, even one that would convert exactly. Values written by
// SetFloat still come back after a reload, because 2.0 is dumped as "2.0" and parsed as a
// floating-point number.
float GetFloat(std::string_view key, float defaultValue) {
  const auto* v = Find(key);
  if (v == nullptr || !v->is_number_float()) return defaultValue;
  const double d = v->get<double>();
  // A double such as 1e300 is finite but beyond float, and converting it would be undefined, so
  // the range is tested before the cast.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return defaultValue;
  return static_cast<float>(d);
}
void SetFloat(std::string_view key, float value) {
  // JSON has no NaN or infinity and the library would write null, so the value would be lost on
  // the next load.
  if (!std::isfinite(value)) throw std::invalid_argument("PlayerPrefs::SetFloat: value is not finite");
  Prefs().values[std::string(key)] = static_cast<double>(value);
  Prefs().dirty = true;
}
bool HasKey(std::string_view key) { return Find(key) != nullptr; }
void DeleteKey(std::string_view key) {
  // Deleting a missing key leaves the flag alone, so it causes no write.
  if (Prefs().values.erase(std::string(key)) > 0) Prefs().dirty = true;
}
// Empties the set in memory only. The file keeps its old entries until the next Save.
void DeleteAll() {
  Prefs().values = nlohmann::json::object();
  Prefs().dirty = true;
}
// Writes whether or not anything changed. A failure is logged rather than thrown and leaves
// `dirty` set, so SavePrefsIfDirty tries again at its next call.
void Save() {
  auto& p = Prefs();
  // With no file there is nothing to write to. The values stay readable in memory, and clearing
  // the flag stops further attempts.
  if (p.file.empty()) {
    p.dirty = false;
    return;
  }
  nlohmann::json doc = {{"format", "vesko-prefs"}, {"version", 1}, {"values", p.values}};
  try {
    // dump() throws on a string that is not valid UTF-8, so it has to stay inside the try along
    // with the write.
    WriteFileAtomically(p.file, doc.dump(2) + "\n");
    p.dirty = false;
  } catch (const std::exception& e) {
    Log::Error(std::string("Preferences could not be saved: ") + e.what());
  }
}
fs::path filePath() { return Prefs().file; }
}  // namespace PlayerPrefs

// ------------------------------------------------------------------ Application
namespace {
// A name's position is the numeric value of its SystemLanguage, and both conversions below rely on
// it: "Afrikaans" is 0 and "English" is 10. Keep the order in step with the enum and "Unknown"
// last, since ToString falls back to the last entry.
constexpr std::array<std::string_view, kSystemLanguageCount> kSystemLanguageNames = {
    "Afrikaans",  "Arabic",   "Basque",  "Belarusian",    "Bulgarian",  "Catalan",           "Chinese",
    "Czech",      "Danish",   "Dutch",   "English",       "Estonian",   "Faroese",           "Finnish",
    "French",     "German",   "Greek",   "Hebrew",        "Hungarian",  "Icelandic",         "Indonesian",
    "Italian",    "Japanese", "Korean",  "Latvian",       "Lithuanian", "Norwegian",         "Polish",
    "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",     "Slovenian",         "Spanish",
    "Swedish",    "Thai",     "Turkish", "Ukrainian",     "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Unknown",
};
}  // namespace

std::string_view ToString(SystemLanguage language) {
  const int code = static_cast<int>(language);
  if (code < 0 || code >= kSystemLanguageCount) return kSystemLanguageNames.back();
  return kSystemLanguageNames[static_cast<size_t>(code)];
}

// The match is exact and case-sensitive, so "english" gives Unknown.
SystemLanguage ParseSystemLanguage(std::string_view name) {
  for (size_t i = 0; i < kSystemLanguageNames.size(); ++i) {
    if (kSystemLanguageNames[i] == name) return static_cast<SystemLanguage>(i);
  }
  return SystemLanguage::Unknown;
}

namespace Application {
RuntimePlatform platform() { return Settings().platform; }
bool isEditor() { return Settings().isEditor; }
bool isMobilePlatform() {
  return Settings().platform == RuntimePlatform::Android || Settings().platform == RuntimePlatform::IPhonePlayer;
}
SystemLanguage systemLanguageCode() { return ParseSystemLanguage(Settings().systemLanguage); }
// Goes through the enum and back, so a configured language that is not in the table reads as
// "Unknown" instead of its raw text.
std::string systemLanguage() { return std::string(ToString(systemLanguageCode())); }
std::string productName() { return Settings().productName; }
std::string version() { return Settings().version; }
// Only raises a flag. The caller carries on, and stopping is up to the code that checks
// isQuitRequested.
void Quit() { State().quitRequested = true; }
bool isQuitRequested() { return State().quitRequested; }
// Tells components about a change of the pause state; repeating the current state does nothing.
// The new state is stored before the callbacks run, so isPaused() already agrees with the argument
// they receive.
void Pause(bool paused) {
  auto& st = State();
  if (st.paused == paused) return;
  st.paused = paused;
  // Marks updateList as being walked. It is a counter rather than a flag, so walks may nest, and
  // it is lowered again after the loop.
  ++st.iterating;
  // Walks by index and reads the size each round, because a callback may make the list grow, which
  // would invalidate iterators.
  for (size_t i = 0; i < st.updateList.size(); ++i) {
    SceneComponent* c = st.updateList[i];
    if (c == nullptr || !detail::EngineAccess::delivered(*c)) continue;
    // Holds a strong reference through the callback, so a component that drops its own last owner
    // is not freed while its method is still running.
    auto keep = c->weak_from_this().lock();
    detail::EngineAccess::CallPause(*c, paused);
  }
  --st.iterating;
}
bool isPaused() { return State().paused; }
fs::path persistentDataPath() { return Settings().persistentDataPath; }
fs::path streamingAssetsPath() { return Settings().streamingAssetsPath; }
fs::path resourcesPath() { return Settings().resourcesPath; }
void Configure(const ApplicationSettings& settings) {
  // Unsaved preferences must go out before the settings change: LoadPrefs then switches to the new
  // folder and discards what is in memory.
  if (Prefs().dirty) detail::SavePrefsIfDirty();
  Settings() = settings;
  LoadPrefs();
}
const ApplicationSettings& settings() { return Settings(); }
}  // namespace Application

// ------------------------------------------------------------------ Input
namespace {
constexpr int kButtons = 3;
// Input passes through two stages. The injector changes the pending fields under the mutex, and
// LatchInput copies them into the latched ones, so all reads within a frame agree. The Input
// getters take no lock and therefore belong on the thread that latches.
struct InputState {
  std::mutex mutex;
  // Fed by the injector, applied at the next latch.
  Vec2f pendingPosition{0, 0};
  std::array<bool, kButtons> pendingHeld{};
  std::array<bool, kButtons> pendingDown{};
  std::array<bool, kButtons> pendingUp{};
  bool touching = false;
  // Set by LatchInput from `touching` and read by touchCount, so this is the latched touch state.
  bool pendingTouch = false;
  PointerSource pendingSource = PointerSource::Mouse;
  PointerSource source = PointerSource::Mouse;
  // Latched for the current frame.
  Vec2f position{0, 0};
  std::array<bool, kButtons> held{};
  std::array<bool, kButtons> down{};
  std::array<bool, kButtons> up{};
};
InputState& In() {
  static InputState* s = new InputState();
  return *s;
}
void CheckButton(int button) {
  if (button < 0 || button >= kButtons) {
    throw std::invalid_argument("invalid mouse button index " + std::to_string(button));
  }
}
// Records a down edge only when the button was not held, so repeated presses count once. The
// caller holds the mutex and has checked the index.
void Press(InputState& s, int b) {
  if (!s.pendingHeld[b]) s.pendingDown[b] = true;
  s.pendingHeld[b] = true;
}
// The counterpart of Press: releasing a button that is not held records no up edge.
void Release(InputState& s, int b) {
  if (s.pendingHeld[b]) s.pendingUp[b] = true;
  s.pendingHeld[b] = false;
}
}  // namespace

namespace Input {
Vec2f mousePosition() { return In().position; }
bool GetMouseButton(int button) {
  CheckButton(button);
  // A press and release between two latches leaves `held` false but `down` true. Testing both
  // reports such a quick click as pressed for one frame.
  return In().held[button] || In().down[button];
}
bool GetMouseButtonDown(int button) {
  CheckButton(button);
  return In().down[button];
}
bool GetMouseButtonUp(int button) {
  CheckButton(button);
  return In().up[button];
}
int touchCount() { return In().pendingTouch ? 1 : 0; }
PointerSource pointerSource() { return In().source; }
// Looks at the pointer buttons only, with the same rule for quick clicks as GetMouseButton.
bool anyKey() {
  auto& s = In();
  return std::any_of(s.held.begin(), s.held.end(), [](bool b) { return b; }) ||
         std::any_of(s.down.begin(), s.down.end(), [](bool b) { return b; });
}
}  // namespace Input

void InputInjector::SetMousePosition(Vec2f position) {
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingSource = PointerSource::Mouse;
  s.pendingPosition = position;
}
void InputInjector::PressButton(int button) {
  CheckButton(button);
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingSource = PointerSource::Mouse;
  Press(s, button);
}
void InputInjector::ReleaseButton(int button) {
  CheckButton(button);
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingSource = PointerSource::Mouse;
  Release(s, button);
}
// A touch also drives button 0, so code that asks for GetMouseButtonDown(0) responds to mouse and
// touch alike.
void InputInjector::TouchBegin(Vec2f position) {
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingSource = PointerSource::Touch;
  s.pendingPosition = position;
  s.touching = true;
  Press(s, 0);
}
void InputInjector::TouchMove(Vec2f position) {
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingSource = PointerSource::Touch;
  s.pendingPosition = position;
}
// A touch that begins and ends between two latches shows up as down and up edges of button 0,
// while touchCount stays 0.
void InputInjector::TouchEnd(Vec2f position) {
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingSource = PointerSource::Touch;
  s.pendingPosition = position;
  s.touching = false;
  Release(s, 0);
}
void InputInjector::Clear() { detail::ResetInput(); }

namespace detail {
// Meant to run once per frame. Press and hold button 0: the first latch gives down and held, the
// second only held. Release it, and the next latch gives up with held false.
void LatchInput() {
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.position = s.pendingPosition;
  s.held = s.pendingHeld;
  s.down = s.pendingDown;
  s.up = s.pendingUp;
  // Edges are cleared once copied, so each is seen for one latch only. pendingHeld is kept,
  // because a button stays held until it is released.
  s.pendingDown = {};
  s.pendingUp = {};
  s.pendingTouch = s.touching;
  s.source = s.pendingSource;
}

// Clears both stages at once, so the getters change immediately instead of at the next latch. Held
// buttons are dropped without an up edge.
void ResetInput() {
  auto& s = In();
  std::lock_guard lock(s.mutex);
  s.pendingPosition = s.position = {0, 0};
  s.pendingHeld = s.pendingDown = s.pendingUp = {};
  s.held = s.down = s.up = {};
  s.touching = s.pendingTouch = false;
  s.pendingSource = s.source = PointerSource::Mouse;
}

void ResetApplication() {
  // The settings are reset first because LoadPrefs takes its folder from them. Unsaved preferences
  // are dropped here, unlike in Configure.
  Settings() = ApplicationSettings{};
  LoadPrefs();
}

void SavePrefsIfDirty() {
  if (Prefs().dirty) PlayerPrefs::Save();
}
}  // namespace detail

}  // namespace engine
