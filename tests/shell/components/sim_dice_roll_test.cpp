// The dice-roll recorder on the demo's own templates: the recording against
// the same roll built directly on Bullet, failures that must leave the
// designer's scene as it was, and playback frame by frame.
#include "shell/components/SimDiceRoll.h"

#include <gmock/gmock.h>

#include <cstring>
#include <regex>

#include "core_test_support.h"
#include "platform/core/editor.h"
#include "platform/physics/dynamics.h"
#include "support/bullet_roll.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;
// Read from the source tree, so the tests depend on the demo scene's contents and on the order of
// its objects.
const std::filesystem::path kDiceScene = std::filesystem::path(VESKO_SOURCE_DIR) / "demo/scenes/DiceScene.json";

// Loads the demo scene and finds its recorder, so the tests roll the die with the templates set up
// there.
class SimDiceRollTest : public vesko::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Physics::SetAutoSimulation(true);
    SceneManager::RegisterSceneFile("DiceScene", kDiceScene);
    SceneManager::LoadScene("DiceScene");
    recorder_ = FindObjectOfType<SimDiceRoll>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test dereferences a null
    // recorder.
    ASSERT_TRUE(recorder_);
    Frames(1);  // Start makes the physics scene
  }
  void TearDown() override {
    // The flag is static; a test that fails halfway must not leave simulation switched off for the
    // next one.
    Physics::SetAutoSimulation(true);
    EngineTest::TearDown();
  }
  static Scene& Designer() { return *SceneManager::GetSceneByName("DiceScene"); }
  // Usable only after SetUp's frame has made the scene. Inside the fixture Physics() calls this
  // function, while Physics:: still names the engine's class, because name lookup before ::
  // ignores functions.
  static Scene& Physics() { return *SceneManager::GetSceneByName(SimDiceRoll::kPhysicsSceneName); }
  // The first child of the first root object, the transform that playback moves.
  static std::shared_ptr<SceneObject> Die() {
    return Designer().GetRootObjects()[0]->transform().GetChild(0)->sceneObject()->SharedAs<SceneObject>();
  }

  std::shared_ptr<SimDiceRoll> recorder_;
};

// Compares bytes, with no tolerance: even 0.0 and -0.0 count as different.
bool SameBits(Vec3f a, Vec3f b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(Quatf a, Quatf b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(SimDiceRollTest, RecordsTheRollBitForBitAsBulletRollsItAndAgainAFrameLater) {
  // Three old poses to start with: the 250 expected below, not 253, show that Record replaces the
  // list.
  recorder_->poses.assign(3, Pose{});
  LogCapture log;
  recorder_->Record();
  const auto expected = vesko::test::DirectRoll(*recorder_->prefab, *recorder_->groundPrefab);
  ASSERT_EQ(recorder_->poses.size(), 250u);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(SameBits(recorder_->poses[i].pos, expected[i].pos)) << "step " << i;
    ASSERT_TRUE(SameBits(recorder_->poses[i].rot, expected[i].rot)) << "step " << i;
  }
  // The die fell, hit the ground and came to rest on it.
  EXPECT_LT(std::fabs(recorder_->poses.back().pos.y - 0.5f), 0.05f);

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The figure differs from run to run, so only its form is checked: digits, perhaps a fraction,
  // perhaps a negative exponent, as in 0.0125 or 1E-05.
  EXPECT_TRUE(std::regex_match(lines[0].second, std::regex("simulate frames[0-9]+(\\.[0-9]+)?(E-[0-9]+)?")))
      << lines[0].second;

  // The designer's scene is active again; the instances go at the frame's end.
  EXPECT_EQ(&SceneManager::GetActiveScene(), &Designer());
  EXPECT_TRUE(Physics::autoSimulation());
  Frames(1);
  EXPECT_EQ(Physics().rootCount(), 0);
  const auto first = recorder_->poses;
  // Runs after the frame that emptied the physics scene. Anything left over from the first roll
  // could touch the die and change the bits.
  recorder_->Record();
  for (size_t i = 0; i < first.size(); ++i) ASSERT_TRUE(SameBits(recorder_->poses[i].pos, first[i].pos)) << i;
}

TEST_F(SimDiceRollTest, WithoutGroundTheDieFallsFiveSecondsFromRest) {
  // An empty object rather than null, because Record fails without a ground template.
  recorder_->groundPrefab = SceneObject::Create("nothing");
  auto body = recorder_->prefab->GetComponent<Rigidbody>();
  // Set on the template, since Record rolls an instance of it.
  body->SetVelocity({0, 0, 0});
  body->SetAngularVelocity({0, 0, 0});
  recorder_->Record();
  // Each step adds speed first and then moves, so 250 steps of 0.02 s fall 9.81 * 0.02 * 0.02 *
  // (250 * 251 / 2) = 123.1155. From a start height of 3 that ends at -120.1155.
  EXPECT_NEAR(recorder_->poses.back().pos.y, -120.1155f, 1e-3f);
  // After 250 steps the speed is 9.81 * 5 = 49.05, so the last step alone covers 0.981. This pins
  // the last pose to the state after the final step.
  EXPECT_NEAR(recorder_->poses.back().pos.y - recorder_->poses[248].pos.y, -49.05f * kStep, 1e-4f);
}

TEST_F(SimDiceRollTest, AFailedRecordRestoresTheSceneAndTheFlagAndKeepsThePoses) {
  struct Case {
    const char* name;
    std::function<void(SimDiceRoll&)> breakIt;
  };
  const Case cases[] = {
      {"no die template", [](SimDiceRoll& r) { r.prefab = nullptr; }},
      {"no ground template", [](SimDiceRoll& r) { r.groundPrefab = nullptr; }},
      {"a die without a body", [](SimDiceRoll& r) { r.prefab = SceneObject::Create("bodiless"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two marker poses; their count afterwards shows that a failed Record did not clear the list.
    recorder_->poses.assign(2, Pose{{1, 2, 3}, Quatf::identity()});
    const auto prefab = recorder_->prefab, ground = recorder_->groundPrefab;
    c.breakIt(*recorder_);
    EXPECT_ANY_THROW(recorder_->Record());
    EXPECT_EQ(&SceneManager::GetActiveScene(), &Designer());
    EXPECT_TRUE(Physics::autoSimulation());
    // Checked without running a frame: after a failure the physics scene must already be empty,
    // while a successful roll clears it only at the frame's end.
    EXPECT_EQ(Physics().rootCount(), 0);
    EXPECT_EQ(recorder_->poses.size(), 2u);
    // Put back so that the next case breaks one thing only.
    recorder_->prefab = prefab;
    recorder_->groundPrefab = ground;
  }
}

TEST_F(SimDiceRollTest, RecordBeforeStartFailsAndChangesNothing) {
  auto fresh = SceneObject::Create("late");
  auto late = fresh->AddComponent<SimDiceRoll>();
  late->prefab = recorder_->prefab;
  late->groundPrefab = recorder_->groundPrefab;
  // No frame has run since AddComponent, so this recorder's Start has not run. Record throws
  // although both templates are set and the fixture's recorder has already made a physics scene.
  EXPECT_THROW(late->Record(), std::logic_error);
  EXPECT_TRUE(late->poses.empty());
  EXPECT_EQ(&SceneManager::GetActiveScene(), &Designer());
}

TEST_F(SimDiceRollTest, PlayAppliesOnePosePerFrameToTheChildStartingInsideTheCall) {
  recorder_->poses = {Pose{{1, 0, 0}, Quatf::Euler(0, 10, 0)}, Pose{{2, 0, 0}, Quatf::Euler(0, 20, 0)},
                      Pose{{3, 0, 0}, Quatf::Euler(0, 30, 0)}};
  recorder_->Play();
  // The first pose is applied before Play returns, so after n further frames the die shows pose n
  // + 1.
  EXPECT_EQ(Die()->transform().position(), (Vec3f{1, 0, 0}));
  Frames(1);
  EXPECT_EQ(Die()->transform().position(), (Vec3f{2, 0, 0}));
  Frames(1);
  EXPECT_EQ(Die()->transform().position(), (Vec3f{3, 0, 0}));
  EXPECT_LT(Quatf::Angle(Die()->transform().rotation(), Quatf::Euler(0, 30, 0)), 1e-3f);
  // The wait after the last pose ends the routine; nothing moves after it.
  Die()->transform().SetPosition({9, 9, 9});
  // A routine still running would overwrite the (9, 9, 9) set above.
  Frames(2);
  EXPECT_EQ(Die()->transform().position(), (Vec3f{9, 9, 9}));
}

TEST_F(SimDiceRollTest, PlayEdges) {
  // Empty: ends without moving anything.
  recorder_->poses.clear();
  const Vec3f at = Die()->transform().position();
  recorder_->Play();
  Frames(1);
  EXPECT_EQ(Die()->transform().position(), at);

  // A Record during playback: the running routine reads the new list, and a
  // shorter one ends it with an error.
  recorder_->poses.assign(5, Pose{{1, 1, 1}, Quatf::identity()});
  recorder_->Play();
  // Play applied pose 0 while the list held five. The next frame applies index 1, and the one
  // after reaches index 2, past the new end. The error arises inside a frame, so it is logged and
  // does not reach the test as an exception.
  recorder_->poses.resize(2);
  LogCapture log;
  Frames(3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "recording changed during playback"));

  // No child: the call fails.
  auto lonely = SceneObject::Create("lonely");
  auto other = lonely->AddComponent<SimDiceRoll>();
  EXPECT_THROW(other->Play(), std::out_of_range);
}

TEST_F(SimDiceRollTest, TwoPlaybacksRunSideBySide) {
  recorder_->poses = {Pose{{1, 0, 0}, Quatf::identity()}, Pose{{2, 0, 0}, Quatf::identity()}};
  recorder_->Play();
  Frames(1);
  recorder_->Play();  // the second starts over while the first applies its last pose
  EXPECT_EQ(Die()->transform().position(), (Vec3f{1, 0, 0}));
  // The first routine only finishes its last wait in this frame, while the second moves on to its
  // second pose, so the die ends at x = 2.
  Frames(1);
  EXPECT_EQ(Die()->transform().position(), (Vec3f{2, 0, 0}));
}

TEST_F(SimDiceRollTest, PosesGoThroughASceneFileBitForBit) {
  recorder_->Record();
  const auto recorded = recorder_->poses;
  // The text must carry each float with enough digits to read back as the same bits, or the
  // comparison below fails.
  const std::string text = SceneFile::SaveText(Designer());
  SceneManager::LoadScene("Reloaded", [&](Scene& s) { SceneFile::LoadText(s, text); });
  auto reloaded = FindObjectOfType<SimDiceRoll>();
  ASSERT_EQ(reloaded->poses.size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    ASSERT_TRUE(SameBits(reloaded->poses[i].pos, recorded[i].pos)) << i;
    ASSERT_TRUE(SameBits(reloaded->poses[i].rot, recorded[i].rot)) << i;
  }
}

TEST_F(SimDiceRollTest, OffersRecordAndPlayAsEditorCommands) {
  // ElementsAre checks the whole list and its order, so an added or moved command fails here.
  EXPECT_THAT(EditorCommands::LabelsOf(*recorder_), ::testing::ElementsAre("Record", "Play"));
}

}  // namespace
