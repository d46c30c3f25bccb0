// The channel manager through real scripts: its table, the logins' single
// synchronous answer, and a missing or throwing callback.
#include <memory>
#include <string>

#include "services_test_support.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/AccountWrappers.h"
#include "shell/services/ChannelManager.h"

namespace {

using engine::SceneObject;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_ChannelManager_Wrap;
using ::testing::HasSubstr;
using vesko::ChannelManager;

// Each test builds its manager through MakeManager and then reaches it from script through the
// static Instance property, so the C++ object and the one scripts see can be compared by identity.
class ChannelManagerTest : public vesko::test::ServicesTest {
 protected:
  // Adding the component to a scene object is what makes it the current Instance. A component that
  // a script builds with new does not take that place.
  std::shared_ptr<ChannelManager> MakeManager() {
    return SceneObject::Create("Channel")->AddComponent<ChannelManager>();
  }
};

TEST_F(ChannelManagerTest, TableInOrder) {
  using W = Vesko_ChannelManager_Wrap;
  constexpr auto M = MemberKind::Method;
  // Rows are compared in order. The key carries a "_static" suffix only for Instance, while the
  // script-visible name leaves it out. Instance is a property, so its method slot is null and its
  // getter is filled.
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_ChannelManager_Wrap(), W::Constructor,
      {
          {"LoginGoogle", "LoginGoogle", false, M, W::M_LoginGoogle, nullptr},
          {"LoginApple", "LoginApple", false, M, W::M_LoginApple, nullptr},
          {"GetAndroidChannel", "GetAndroidChannel", false, M, W::M_GetAndroidChannel, nullptr},
          {"Instance_static", "Instance", true, MemberKind::Property, nullptr, W::G_Instance},
      });
}

// Each login answers once, inside the call, as failed.
TEST_F(ChannelManagerTest, LoginsAnswerOnceInsideTheCall) {
  auto manager = MakeManager();
  EXPECT_EQ(ChannelManager::Instance(), manager);
  // The order of the entries proves the timing: a callback put off until later would land behind
  // its "after" entry. JSON.stringify shows that the result is an empty text and not null.
  EXPECT_EQ(Js("const seen = []; const mgr = Vesko.ChannelManager.Instance;"
               "mgr.LoginGoogle((err, res) => seen.push('google:' + err + ':' + JSON.stringify(res)));"
               "seen.push('after google');"
               "mgr.LoginApple((err, res) => seen.push('apple:' + err + ':' + JSON.stringify(res)));"
               "seen.push('after apple');"
               "return seen.join('|')"),
            "google:Please run at android:\"\"|after google|apple:Please run at iOS:\"\"|after apple");
  EXPECT_EQ(Js("return JSON.stringify(Vesko.ChannelManager.Instance.GetAndroidChannel())"), "\"\"");
  // A component made by the script never woke, and answers all the same.
  EXPECT_EQ(Js("const made = new Vesko.ChannelManager(); let got = '';"
               "made.LoginApple((err) => got = err);"
               "return [got, made === Vesko.ChannelManager.Instance].join()"),
            "Please run at iOS,false");
  EXPECT_EQ(ChannelManager::Instance(), manager);
}

TEST_F(ChannelManagerTest, ALoginWithoutACallbackFailsAndAThrowingCallbackReachesTheCaller) {
  MakeManager();
  // The empty entry makes a call with no argument at all. Null, a number and a text must all end
  // in the same message as that missing callback.
  for (const char* arg : {"", "null", "5", "'text'"}) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(Thrown(std::string("Vesko.ChannelManager.Instance.LoginGoogle(") + arg + ")"),
              "[host] LoginGoogle: the callback is null");
  }
  EXPECT_EQ(Thrown("Vesko.ChannelManager.Instance.LoginApple()"), "[host] LoginApple: the callback is null");
  EXPECT_THAT(Thrown("let calls = 0; Vesko.ChannelManager.Instance.LoginGoogle(() => { ++calls; throw new "
                     "Error('no account'); })"),
              HasSubstr("no account"));
  // The count stays at 1, so a throw from the callback must not lead to a second call that reports
  // the failure.
  EXPECT_EQ(Js("let calls = 0; try { Vesko.ChannelManager.Instance.LoginGoogle(() => { ++calls; throw 1; }); }"
               "catch (e) {} return calls"),
            "1");
  // On something that is not a channel manager: the receiver check fails.
  EXPECT_THAT(Thrown("Vesko.ChannelManager.Instance.LoginGoogle.call({}, () => {})"), HasSubstr("[host] "));
}

}  // namespace
