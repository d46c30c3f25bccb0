// Preferences files as a user may edit or a crash may leave them: whatever
// loads reads and saves again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/core.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesko::fuzz::QuietLog();
  static const fs::path dir = [] {
    // Saving flushes to disk: in memory when the machine has such a folder.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("vesko-prefs-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  fs::remove(dir / "playerprefs.json.corrupt");
  {
    std::ofstream out(dir / "playerprefs.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::Engine::Reset();
  engine::ApplicationSettings s;
  s.persistentDataPath = dir;
  engine::Application::Configure(s);
  for (const char* key : {"volume", "count", "$SCRIPT_URL", "language"}) {
    engine::PlayerPrefs::GetString(key);
    engine::PlayerPrefs::GetInt(key);
    engine::PlayerPrefs::GetFloat(key);
  }
  engine::PlayerPrefs::SetInt("count", engine::PlayerPrefs::GetInt("count") + 1);
  engine::PlayerPrefs::Save();
  return 0;
}
