// The platform-account helper for a Steam account: achievements, statistics
// and cloud saves. Nothing here talks to Steam: every operation ignores its
// arguments and gives the same fixed answer, and none fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/script/binding.h"

namespace vesko {

class SteamHelper {
 public:
  SteamHelper() = delete;

  enum class UnlockAchievementResult : int32_t { OK = 0, SaveFail = 1, UnlockFail = 2 };

  static constexpr int32_t kNoAchievement = -1;

  static bool IsInited() { return false; }
  static std::string GetSteamID() { return {}; }
  static int32_t GetAchievement(const std::string& /*achievementName*/) { return kNoAchievement; }
  static bool ClearAchievement(const std::string& /*achievementName*/) { return true; }
  static int32_t GetStat(const std::string& /*statName*/) { return 0; }
  static bool SetStat(const std::string& /*statName*/, int32_t /*value*/) { return false; }
  static bool AddStat(const std::string& /*statName*/, int32_t /*value*/) { return false; }
  static UnlockAchievementResult UnlockAchievement(const std::string& /*achievementName*/) {
    return UnlockAchievementResult::UnlockFail;
  }
  static bool SaveToCloud(const std::string& /*key*/, const std::string& /*str*/) { return false; }
  static std::string LoadFromCloud(const std::string& /*key*/) { return {}; }
  static bool DeleteFromCloud(const std::string& /*key*/) { return false; }
};

}  // namespace vesko

ENGINE_SCRIPT_STATIC(vesko::SteamHelper, "Vesko.SteamHelper")
