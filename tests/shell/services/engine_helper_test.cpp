// The engine helpers: sheet frames, blend set-ups and their render queues,
// transforms and the ancestor test, directly and as scripts call them.
#include "shell/services/EngineHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/render/renderers.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/EngineHelperWrappers.h"
#include "tests/support/script_test_support.h"

namespace {

using engine::LogLevel;
using engine::Material;
using engine::SceneObject;
using engine::Vec4f;
using engine::script::MemberKind;
using StaticWrappers::ScriptBindingRegistry;
using StaticWrappers::Vesko_EngineHelper_Wrap;
using vesko::EngineHelper;

// Collects the information lines logged while it lives.
class InfoLines {
 public:
  // The sink captures this, so the object must stay where it is for as long as the sink is
  // registered. Members are built in declaration order, which means that lines already exists when
  // AddSink runs.
  InfoLines()
      : sink_(engine::Log::AddSink([this](LogLevel level, std::string_view s) {
          // Other levels are dropped, so a warning logged meanwhile does not upset the line
          // counts. The view is copied into a string because the text behind it need not outlive
          // the call.
          if (level == LogLevel::Info) lines.emplace_back(s);
        })) {}
  // Without this, the next log line would be written into a destroyed vector.
  ~InfoLines() { engine::Log::RemoveSink(sink_); }
  std::vector<std::string> lines;

 private:
  // The handle from AddSink, needed to take the same sink out again.
  int sink_;
};

class EngineHelperTest : public ::testing::Test {
 protected:
  // The engine's state is shared by the whole process, so it is reset on both sides of a test and
  // scene objects do not carry over.
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
};

TEST_F(EngineHelperTest, SheetFramesRunDownEachColumn) {
  auto obj = SceneObject::Create("Sheet");
  auto renderer = obj->AddComponent<engine::MeshRenderer>();
  auto material = std::make_shared<Material>("Standard");
  renderer->SetMaterial(material);
  struct Case {
    int idx, rows, cols;
    Vec4f st;
  };
  // The expected vector holds the scale 1/cols and 1/rows, then the offset col/cols and 1 - (row +
  // 1)/rows, where col is idx / cols and row is idx % cols. For idx 5 with 2 rows and 4 columns,
  // col is 1 and row is 1, which gives offsets 0.25 and 0. Integer division truncates towards
  // zero, so idx -1 has col 0 and row -1 and its last offset is 1. Zero rows divide in floating
  // point and yield infinities, not an error.
  const Case cases[] = {
      {0, 4, 4, {0.25f, 0.25f, 0, 0.75f}},
      {1, 4, 4, {0.25f, 0.25f, 0, 0.5f}},
      {4, 4, 4, {0.25f, 0.25f, 0.25f, 0.75f}},
      {5, 2, 4, {0.25f, 0.5f, 0.25f, 0}},
      {-1, 4, 4, {0.25f, 0.25f, 0, 1}},
      {7, 0, 4, {0.25f, std::numeric_limits<float>::infinity(), 0.25f, -INFINITY}},
  };
  for (const auto& c : cases) {
    EngineHelper::SetMaterialSheetIndex(obj.get(), c.idx, c.rows, c.cols);
    // A new block for each case, so a value left from the case before cannot pass for this one.
    engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    const Vec4f st = block.GetVector("_MainTex_ST");
    // Exact comparison works because the finite values are quarters and halves, which floats hold
    // exactly. A tolerance check would fail on the infinite ones, as infinity minus infinity is
    // not a number.
    EXPECT_EQ(st.x, c.st.x) << c.idx;
    EXPECT_EQ(st.y, c.st.y) << c.idx;
    EXPECT_EQ(st.z, c.st.z) << c.idx;
    EXPECT_EQ(st.w, c.st.w) << c.idx;
  }
  EXPECT_FALSE(material->HasProperty("_MainTex_ST"));  // the shared material is untouched

  // Negative sizes change nothing, even for an absent object; an absent
  // object otherwise raises; cols 0 names no frame.
  EngineHelper::SetMaterialSheetIndex(nullptr, 1, -1, 4);
  EngineHelper::SetMaterialSheetIndex(nullptr, 1, 4, -1);
  // With valid sizes the absent object is noticed, so the size check has to come before the object
  // check for the two calls above to stay quiet.
  EXPECT_THROW(EngineHelper::SetMaterialSheetIndex(nullptr, 1, 4, 4), engine::script::NullReferenceError);
  // The index is divided by cols as an integer, so a zero must be caught before the division,
  // unlike zero rows.
  EXPECT_THROW(EngineHelper::SetMaterialSheetIndex(obj.get(), 1, 4, 0), std::domain_error);
  auto bare = SceneObject::Create("Bare");
  EngineHelper::SetMaterialSheetIndex(bare.get(), 1, 4, 0);  // no renderer: nothing, silently
  // The lowest index divided by a single column must pass without an exception. The frame that
  // results is not checked.
  EngineHelper::SetMaterialSheetIndex(obj.get(), std::numeric_limits<int32_t>::min(), 4, 1);
}

TEST_F(EngineHelperTest, BlendModesSetTheirRowAndCorrectTheQueue) {
  struct Case {
    int mode;
    int queueBefore;
    // When set, the out-of-range queues below go to the mode's default without a log line.
    bool override;
    int queueAfter;
    const char* message;  // null: none
  };
  // The cases sit on the edges of each mode's range. Mode 0 keeps -1 to 2449, mode 1 keeps 2450 to
  // 2500, mode 3 names 2501 to 3999 and mode 2 keeps 3999. Any other number, negative ones
  // included, keeps -1 to 5000. A queue outside goes to the default: -1, 2450, 3000, 3000 and -1
  // again. So 2501 in mode 1 becomes 2450, while 2500 stays.
  const Case cases[] = {
      {0, 3000, false, -1, "(-1 - 2449)"},
      {0, 2000, false, 2000, nullptr},
      {1, 2450, false, 2450, nullptr},
      {1, 2500, false, 2500, nullptr},
      {1, 2449, false, 2450, "(2450 - 2500)"},
      {1, 2501, false, 2450, "(2450 - 2500)"},
      {2, 3999, false, 3999, nullptr},
      {2, 2000, true, 3000, nullptr},
      {3, -1, false, 3000, "(2501 - 3999)"},
      {7, 6000, false, -1, "(-1 - 5000)"},
      {7, 6000, true, -1, nullptr},
      {-3, 5000, false, 5000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Material m("Standard");
    m.SetRenderQueue(c.queueBefore);
    // Built after the starting queue is set and anew for each case, so it holds only what
    // SetMaterialMode logs.
    InfoLines log;
    EngineHelper::SetMaterialMode(&m, c.mode, c.override);
    EXPECT_EQ(m.renderQueue(), c.queueAfter);
    if (c.message) {
      // A fatal check, because lines[0] below must not be read from an empty list.
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0], std::string("Render queue value outside of the allowed range ") + c.message +
                                  " for selected Blend mode, resetting render queue to default");
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }

  struct Row {
    int mode;
    const char* tag;
    float src, dst, zwrite;
    bool test, blend, premultiply;
  };
  const Row rows[] = {
      {0, "", 1, 0, 1, false, false, false},
      {1, "TransparentCutout", 1, 0, 1, true, false, false},
      {2, "Transparent", 5, 10, 0, false, true, false},
      {3, "Transparent", 1, 10, 0, false, false, true},
  };
  // One material goes through all rows, so each mode must also undo the one before: mode 2 has to
  // switch off the keyword that mode 1 enabled, and mode 3 the one from mode 2.
  Material m("Standard");
  for (const auto& r : rows) {
    EngineHelper::SetMaterialMode(&m, r.mode, true);
    EXPECT_EQ(m.GetTag("RenderType", "unset"), r.tag);
    EXPECT_EQ(m.GetFloat("_SrcBlend"), r.src);
    EXPECT_EQ(m.GetFloat("_DstBlend"), r.dst);
    EXPECT_EQ(m.GetFloat("_ZWrite"), r.zwrite);
    EXPECT_EQ(m.IsKeywordEnabled("_ALPHATEST_ON"), r.test);
    EXPECT_EQ(m.IsKeywordEnabled("_ALPHABLEND_ON"), r.blend);
    EXPECT_EQ(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"), r.premultiply);
  }
  // Any other mode leaves the last row's set-up alone.
  EngineHelper::SetMaterialMode(&m, 7, false);
  // These are the values of mode 3, the last row. An unknown mode may correct the render queue,
  // but it does not touch blend factors or keywords.
  EXPECT_EQ(m.GetFloat("_SrcBlend"), 1);
  EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  EXPECT_THROW(EngineHelper::SetMaterialMode(nullptr, 0, true), engine::script::NullReferenceError);
}

TEST_F(EngineHelperTest, TransformsAncestorsAndNullTests) {
  auto root = SceneObject::Create("Root");
  auto mid = SceneObject::Create("Mid", &root->transform());
  auto leaf = SceneObject::Create("Leaf", &mid->transform());
  // Moving the root off the origin exposes a mix-up of local and world space: an x of 3 stored as
  // local and read as world would come back as 4.
  root->transform().SetPosition({1, 0, 0});
  EngineHelper::SetPosition(&leaf->transform(), 3, 4, 5);
  EXPECT_EQ(leaf->transform().position(), (engine::Vec3f{3, 4, 5}));
  EngineHelper::SetRotation(&leaf->transform(), 0, 90, 30);
  const engine::Quatf q = leaf->transform().rotation(), want = engine::Quatf::Euler(0, 90, 30);
  // The angle between the two is compared, not their components, because a quaternion and its
  // negation stand for the same rotation and rounding may differ.
  EXPECT_NEAR(engine::Quatf::Angle(q, want), 0, 1e-3);
  EXPECT_THROW(EngineHelper::SetPosition(nullptr, 1, 2, 3), engine::script::NullReferenceError);
  EXPECT_THROW(EngineHelper::SetRotation(nullptr, 1, 2, 3), engine::script::NullReferenceError);

  // Ancestry reaches over any number of levels but is strict: an object is not its own ancestor.
  // An absent object answers false and does not raise, unlike in the setters.
  EXPECT_TRUE(EngineHelper::IsAncestor(root.get(), leaf.get()));
  EXPECT_TRUE(EngineHelper::IsAncestor(mid.get(), leaf.get()));
  EXPECT_FALSE(EngineHelper::IsAncestor(leaf.get(), root.get()));
  EXPECT_FALSE(EngineHelper::IsAncestor(leaf.get(), leaf.get()));
  EXPECT_FALSE(EngineHelper::IsAncestor(nullptr, leaf.get()));
  EXPECT_FALSE(EngineHelper::IsNullObj(mid.get()));
  // The shared pointer keeps the memory of mid alive after this, so the raw pointer can still be
  // passed. A destroyed object counts as null from then on, and no longer as an ancestor of leaf.
  engine::DestroyImmediate(*mid);
  EXPECT_TRUE(EngineHelper::IsNullObj(mid.get()));
  EXPECT_TRUE(EngineHelper::IsNullObj(nullptr));
  EXPECT_FALSE(EngineHelper::IsAncestor(mid.get(), leaf.get()));
}

TEST(EngineHelperTables, TableInOrderWithoutConstructor) {
  using W = Vesko_EngineHelper_Wrap;
  constexpr auto M = MemberKind::Method;
  // All helpers are static, and no constructor is expected in the table. The script test below
  // shows the same from the other side, where new is refused.
  vesko::test::ExpectMemberTable(
      ScriptBindingRegistry::GetMemberTable_Vesko_EngineHelper_Wrap(),
      {
          {"GetSystemLanguageName_static", "GetSystemLanguageName", true, M, W::F_GetSystemLanguageName, nullptr},
          {"IsNullObj_static", "IsNullObj", true, M, W::F_IsNullObj, nullptr},
          {"SetPosition_static", "SetPosition", true, M, W::F_SetPosition, nullptr},
          {"SetRotation_static", "SetRotation", true, M, W::F_SetRotation, nullptr},
          {"SetMaterialSheetIndex_static", "SetMaterialSheetIndex", true, M, W::F_SetMaterialSheetIndex, nullptr},
          {"SetMaterialMode_static", "SetMaterialMode", true, M, W::F_SetMaterialMode, nullptr},
          {"IsAncestor_static", "IsAncestor", true, M, W::F_IsAncestor, nullptr},
      });
}

class EngineHelperScript : public EngineHelperTest {
 protected:
  // The engine is reset first, so the environment is created on the fresh state.
  void SetUp() override {
    EngineHelperTest::SetUp();
    env = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
  }
  // The reverse order of SetUp: the environment goes while the engine state it was built on still
  // stands.
  void TearDown() override {
    env->Dispose();
    EngineHelperTest::TearDown();
  }
  std::unique_ptr<engine::script::ScriptEnvironment> env;
};

TEST_F(EngineHelperScript, ScriptsCallTheHelpersAndCannotConstructThem) {
  engine::ApplicationSettings s;
  s.systemLanguage = "ChineseSimplified";
  engine::Application::Configure(s);
  auto parent = SceneObject::Create("P");
  auto child = SceneObject::Create("C", &parent->transform());
  // The script returns one line of words, so a single comparison covers every answer. The words
  // "refused" and "raised" appear only if construction and the null transform throw something that
  // a script can catch.
  EXPECT_EQ(vesko::test::RunScript(*env, R"(
    const H = Vesko.EngineHelper, O = Engine.SceneObject;
    const p = O.Find("P"), c = O.Find("P/C");
    H.SetPosition(c.transform, 1.1, 2, 3);
    let threw = "";
    try { new H(); } catch (e) { threw = "refused"; }
    let absent = "";
    try { H.SetPosition(null, 1, 2, 3); } catch (e) { absent = "raised"; }
    return [H.GetSystemLanguageName(), H.IsAncestor(p, c), H.IsAncestor(c, p), H.IsNullObj(c), H.IsNullObj(null),
            threw, absent].join(" ");)"),
            "ChineseSimplified true false false true refused raised");
  EXPECT_EQ(child->transform().position().x, 1.1f);  // narrowed to single precision

  // A renderer's material and sheet frame, as the demo's script sets them.
  auto renderer = child->AddComponent<engine::MeshRenderer>();
  renderer->SetMaterial(std::make_shared<Material>("Standard"));
  // The script works on the material that the renderer hands out, and the check below reads it
  // back through the same renderer, so the change must reach the material in use and not a stray
  // copy.
  EXPECT_EQ(vesko::test::RunScript(*env, R"(
    const H = Vesko.EngineHelper, c = Engine.SceneObject.Find("P/C");
    H.SetMaterialMode(c.GetComponent(Engine.Renderer).material, 2, true);
    H.SetMaterialSheetIndex(c, 4, 4, 4);
    return "ok";)"),
            "ok");
  EXPECT_EQ(renderer->material()->renderQueue(), 3000);
  engine::MaterialPropertyBlock block;
  renderer->GetPropertyBlock(block);
  // Index 4 with 4 columns is column 1, row 0, so the horizontal offset is 1/4.
  EXPECT_EQ(block.GetVector("_MainTex_ST").z, 0.25f);
}

}  // namespace
