// The Steam helper through real scripts: its table without a constructor,
// the refused `new`, and the fixed answers whatever the arguments.
#include <string>
#include <vector>

#include "services_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/AccountWrappers.h"
#include "shell/services/SteamHelper.h"

namespace {

using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_SteamHelper_Wrap;
using vesko::SteamHelper;

using SteamHelperTest = vesko::test::ServicesTest;

TEST_F(SteamHelperTest, TableInOrderWithoutAConstructor) {
  using W = Vesko_SteamHelper_Wrap;
  constexpr auto F = MemberKind::Method;
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_SteamHelper_Wrap(),
      {
          {"IsInited_static", "IsInited", true, F, W::F_IsInited, nullptr},
          {"GetSteamID_static", "GetSteamID", true, F, W::F_GetSteamID, nullptr},
          {"GetAchievement_static", "GetAchievement", true, F, W::F_GetAchievement, nullptr},
          {"ClearAchievement_static", "ClearAchievement", true, F, W::F_ClearAchievement, nullptr},
          {"GetStat_static", "GetStat", true, F, W::F_GetStat, nullptr},
          {"SetStat_static", "SetStat", true, F, W::F_SetStat, nullptr},
          {"AddStat_static", "AddStat", true, F, W::F_AddStat, nullptr},
          {"UnlockAchievement_static", "UnlockAchievement", true, F, W::F_UnlockAchievement, nullptr},
          {"SaveToCloud_static", "SaveToCloud", true, F, W::F_SaveToCloud, nullptr},
          {"LoadFromCloud_static", "LoadFromCloud", true, F, W::F_LoadFromCloud, nullptr},
          {"DeleteFromCloud_static", "DeleteFromCloud", true, F, W::F_DeleteFromCloud, nullptr},
      });
  static_assert(static_cast<int>(SteamHelper::UnlockAchievementResult::OK) == 0);
  static_assert(static_cast<int>(SteamHelper::UnlockAchievementResult::SaveFail) == 1);
  static_assert(static_cast<int>(SteamHelper::UnlockAchievementResult::UnlockFail) == 2);
}

TEST_F(SteamHelperTest, ScriptsCannotConstructIt) {
  const std::string thrown = Thrown("new Vesko.SteamHelper()");
  EXPECT_NE(thrown, "no throw");
  EXPECT_EQ(Js("return typeof Vesko.SteamHelper.IsInited"), "function");
}

// Every answer is fixed: the same for absent, empty and odd arguments.
TEST_F(SteamHelperTest, EveryOperationGivesItsFixedAnswerWhateverTheArguments) {
  struct Row {
    const char* call;  // "$" stands for the argument under test
    const char* answer;
  };
  const std::vector<Row> rows = {
      {"IsInited($)", "boolean false"},
      {"GetSteamID($)", "string \"\""},
      {"GetAchievement($)", "number -1"},
      {"ClearAchievement($)", "boolean true"},
      {"GetStat($)", "number 0"},
      {"SetStat($, $)", "boolean false"},
      {"AddStat($, $)", "boolean false"},
      {"UnlockAchievement($)", "number 2"},
      {"SaveToCloud($, $)", "boolean false"},
      {"LoadFromCloud($)", "string \"\""},
      {"DeleteFromCloud($)", "boolean false"},
  };
  for (const char* arg : {"undefined", "null", "''", "'first'", "NaN", "Infinity", "-Infinity", "1e10"}) {
    for (const Row& r : rows) {
      std::string call = r.call;
      for (size_t at; (at = call.find('$')) != std::string::npos;) call.replace(at, 1, arg);
      SCOPED_TRACE(call);
      EXPECT_EQ(Js("const v = Vesko.SteamHelper." + call + "; return typeof v + ' ' + JSON.stringify(v)"), r.answer);
    }
  }
  EXPECT_EQ(Js("const v = Vesko.SteamHelper.GetStat(); return typeof v + ' ' + v"), "number 0");
}

}  // namespace
