// The tile-map board on a real scene with a real camera: the index and its
// inverse, the bake, showing cells, clicks from injected touches and the
// script surface through the real V8.
#include "shell/components/MapTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/core/editor.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/MapToolsWrappers.h"
#include "tests/support/script_test_support.h"

namespace {

using engine::ColorRGBA;
using engine::LogLevel;
using engine::SceneObject;
using engine::Tile;
using engine::TileLayer;
using engine::Vec3f;
using engine::Vec3i;
using engine::script::MemberKind;
using vesko::MapTools;
using vesko::ParseTileNumber;

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// Collects the log lines written while it lives, as "<level>:<text>".
class LogLines {
 public:
  LogLines()
      : sink_(engine::Log::AddSink([this](LogLevel level, std::string_view s) {
          lines.push_back(std::string(engine::ToString(level)) + ":" + std::string(s));
        })) {}
  ~LogLines() { engine::Log::RemoveSink(sink_); }
  std::vector<std::string> lines;

 private:
  int sink_;
};

// The demo's board: levels and items on x 2-3, y 5-7; base and fog on the
// same cells, one shared tile each; a main camera looking at it.
class MapToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    board = SceneObject::Create("Board");
    board->AddComponent<engine::Grid>();
    base = Layer("base");
    fog = Layer("fog");
    levels = Layer("levels");
    items = Layer("items");
    grass = std::make_shared<Tile>("grass", ColorRGBA::green());
    mist = std::make_shared<Tile>("mist", ColorRGBA{0.5f, 0.5f, 0.5f, 1});
    for (int x = 2; x <= 3; ++x)
      for (int y = 5; y <= 7; ++y) {
        base->SetTile({x, y, 0}, grass);
        fog->SetTile({x, y, 0}, mist);
      }
    const std::pair<Vec3i, const char*> levelTiles[] = {{{2, 5, 0}, "door"},
                                                        {{2, 6, 0}, "start"},
                                                        {{2, 7, 0}, "level3"},
                                                        {{3, 5, 0}, "level12"},
                                                        {{3, 7, 0}, "level-4"}};
    for (const auto& [cell, name] : levelTiles) levels->SetTile(cell, std::make_shared<Tile>(name));
    const std::pair<Vec3i, const char*> itemTiles[] = {
        {{2, 5, 0}, "item9"}, {{2, 7, 0}, "item+5"}, {{3, 5, 0}, "item 2"}, {{3, 6, 0}, "item7"}};
    for (const auto& [cell, name] : itemTiles) items->SetTile(cell, std::make_shared<Tile>(name));

    auto cam = SceneObject::Create("Main Camera");
    cam->SetTag(engine::Camera::kMainCameraTag);
    cam->transform().SetPosition({3, 6.5f, -10});
    camera = cam->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
  }
  void TearDown() override { engine::Engine::Reset(); }

  std::shared_ptr<TileLayer> Layer(const char* name) {
    return SceneObject::Create(name, &board->transform())->AddComponent<TileLayer>();
  }
  std::shared_ptr<MapTools> Tools() {
    auto t = board->AddComponent<MapTools>();
    t->xMin = 2;
    t->yMin = 5;
    t->cols = 3;
    return t;
  }
  // The screen point at which the main camera shows a cell's centre.
  Vec3f ScreenOf(Vec3i cell) const { return camera->WorldToScreenPoint(base->GetCellCenterWorld(cell)); }

  std::shared_ptr<SceneObject> board;
  std::shared_ptr<TileLayer> base, fog, levels, items;
  std::shared_ptr<Tile> grass, mist;
  std::shared_ptr<engine::Camera> camera;
};

TEST_F(MapToolsTest, IndexAndCellConvertBothWays) {
  auto tools = Tools();
  struct Case {
    int32_t index;
    Vec3i cell;
  };
  const Case cases[] = {
      {0, {2, 5, 0}},  {2, {2, 7, 0}}, {3, {3, 5, 0}},
      {5, {3, 7, 0}},  {6, {4, 5, 0}}, {-1, {2, 4, 0}},  // truncating division: the remainder takes the index's sign
      {-4, {1, 4, 0}},
  };
  for (const auto& c : cases) {
    const Vec3f centre = tools->PosIndex2WorldPos(c.index);
    EXPECT_EQ(centre, base->GetCellCenterWorld(c.cell)) << c.index;
  }
  // Every cell of the board comes back from the screen point showing it.
  for (int32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(tools->WorldPos2PosIndex(camera->WorldToScreenPoint(tools->PosIndex2WorldPos(k))), k);
  }
  const std::pair<Vec3i, int32_t> around[] = {
      {{1, 5, 0}, -1}, {{2, 4, 0}, -1}, {{2, 8, 0}, -1}, {{3, 8, 0}, -1},  // left, below, above
      {{4, 5, 0}, 6},  {{5, 6, 0}, 10},                                    // right: the formula
  };
  for (const auto& [cell, index] : around) EXPECT_EQ(tools->WorldPos2PosIndex(ScreenOf(cell)), index);

  tools->cols = 0;
  EXPECT_THROW(tools->PosIndex2WorldPos(1), std::domain_error);
  tools->cols = -1;
  EXPECT_THROW(tools->PosIndex2WorldPos(kMinInt), std::domain_error);
  EXPECT_EQ(tools->PosIndex2WorldPos(3), base->GetCellCenterWorld({-1, 5, 0}));
  // Index arithmetic wraps in 32 bits.
  tools->cols = 1;
  tools->xMin = kMaxInt;
  tools->yMin = 0;
  EXPECT_EQ(tools->PosIndex2WorldPos(1), base->GetCellCenterWorld({kMinInt, 0, 0}));
}

TEST_F(MapToolsTest, MissingCameraOrBaseLayerRaise) {
  auto tools = Tools();
  engine::DestroyImmediate(*camera->sceneObject());
  EXPECT_THROW(tools->WorldPos2PosIndex({0, 0, 0}), std::logic_error);
  auto bare = SceneObject::Create("Bare")->AddComponent<MapTools>();
  bare->cols = 3;
  EXPECT_THROW(bare->PosIndex2WorldPos(0), std::logic_error);
  EXPECT_THROW(bare->ShowTile(0, false), std::logic_error);
  bare->ShowFog(0, false);  // no fog layer: nothing
}

TEST_F(MapToolsTest, ShowTileTintsTheSharedTileAndRefreshesOneCell) {
  auto tools = Tools();
  const int64_t refreshes = base->refreshCount();
  tools->ShowTile(4, false);  // (3, 6)
  EXPECT_EQ(grass->color(), (ColorRGBA{1, 1, 1, 0}));
  EXPECT_EQ(base->refreshCount(), refreshes + 1);
  EXPECT_EQ(base->GetColor({3, 6, 0}).a, 0);
  EXPECT_EQ(base->GetColor({3, 7, 0}), ColorRGBA::green());  // its tile-mate keeps what it shows
  tools->ShowFog(0, false);
  EXPECT_EQ(fog->GetColor({2, 5, 0}).a, 0);
  EXPECT_EQ(fog->GetColor({2, 6, 0}).a, 1);
  tools->ShowFog(0, true);
  EXPECT_EQ(fog->GetColor({2, 5, 0}), ColorRGBA::white());
  tools->ShowTile(100, false);  // an empty cell: nothing
  EXPECT_EQ(base->refreshCount(), refreshes + 1);
}

TEST(ParseTileNumberTest, TheRestOfTheNameMustBeAWholeInt32) {
  struct Case {
    const char* name;
    size_t skip;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"level3", 5, 3},
      {"level-4", 5, -4},
      {"item+5", 4, 5},
      {"item 2", 4, 2},
      {"item 2 ", 4, 2},
      {"item\t7\n", 4, 7},
      {"关卡00012", 5, 12},
      {"item2147483647", 4, kMaxInt},
      {"item-2147483648", 4, kMinInt},
      {"level", 5, {}},
      {"lvl", 5, {}},
      {"item12ab", 4, {}},
      {"item+-5", 4, {}},
      {"item2147483648", 4, {}},
      {"item99999999999999999999", 4, {}},
      {"item 1 2", 4, {}},
      {"item+", 4, {}},
      {"item\xc2\xa0"
       "5",
       4,
       {}},  // no-break space is not ASCII white space
      {"abc\xf0\x9f\x98\x80"
       "12",
       4,
       {}},  // the cut splits a surrogate pair
      {"ab\xf0\x9f\x98\x80"
       "12",
       4, 12},
      {"item\xff", 4, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTileNumber(c.name, c.skip), c.value) << c.name;
}

TEST_F(MapToolsTest, TheBakeWritesAllFiveFieldsTogether) {
  auto tools = board->AddComponent<MapTools>();
  LogLines log;
  tools->GenerateMapData();
  EXPECT_EQ(tools->xMin, 2);
  EXPECT_EQ(tools->yMin, 5);
  EXPECT_EQ(tools->cols, 3);
  EXPECT_EQ(tools->tiles, "[0,0,3,12,-1,-4]");
  EXPECT_EQ(tools->bonus, "[16,15,5,2,7,0]");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Info:生成数据Start......", "Info:生成数据OK"}));
}

TEST_F(MapToolsTest, FailedBakesChangeNoField) {
  struct Case {
    Vec3i cell;
    const char* layer;
    const char* name;
    std::vector<std::string> log;  // null: raises
    bool raises;
  };
  const Case cases[] = {
      {{3, 6, 0}, "levels", "level", {"Info:生成数据Start......"}, true},  // five characters, empty rest
      {{3, 6, 0}, "levels", "levelX", {"Info:生成数据Start......"}, true},
      {{3, 7, 0},
       "items",
       "item",
       {"Info:生成数据Start......", "Info:parse tile fail......item", "Error:生成数据失败:地块标注不完整"},
       false},
      {{3, 7, 0},
       "items",
       "item99999999999",
       {"Info:生成数据Start......", "Info:parse tile fail......item99999999999", "Error:生成数据失败:地块标注不完整"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = std::string(c.layer) == "levels" ? levels : items;
    const auto before = layer->GetTile(c.cell);
    layer->SetTile(c.cell, std::make_shared<Tile>(c.name));
    auto tools = board->AddComponent<MapTools>();
    tools->tiles = "old";
    tools->bonus = "older";
    tools->xMin = tools->yMin = tools->cols = 9;
    LogLines log;
    if (c.raises) {
      EXPECT_THROW(tools->GenerateMapData(), std::invalid_argument);
    } else {
      tools->GenerateMapData();
    }
    EXPECT_EQ(log.lines, c.log);
    EXPECT_EQ(tools->tiles, "old");
    EXPECT_EQ(tools->bonus, "older");
    EXPECT_EQ(tools->xMin + tools->yMin + tools->cols, 27);
    engine::DestroyImmediate(*tools);
    layer->SetTile(c.cell, before);
  }
}

TEST_F(MapToolsTest, TheBakeCoversEmptyLayersAndBoardsWithoutItems) {
  engine::DestroyImmediate(*items->sceneObject());
  auto tools = board->AddComponent<MapTools>();
  tools->GenerateMapData();
  EXPECT_EQ(tools->bonus, "[16,15,0,0,0,0]");  // no item layer: 0 except door and start

  for (int x = 2; x <= 3; ++x)
    for (int y = 5; y <= 7; ++y) levels->SetTile({x, y, 0}, nullptr);
  LogLines log;
  tools->GenerateMapData();
  EXPECT_EQ(tools->tiles, "[]");
  EXPECT_EQ(tools->bonus, "[]");
  EXPECT_EQ(tools->cols, 0);
  EXPECT_EQ(log.lines.back(), "Info:生成数据OK");

  engine::DestroyImmediate(*levels->sceneObject());
  tools->tiles = "kept";
  EXPECT_THROW(tools->GenerateMapData(), std::runtime_error);
  EXPECT_EQ(tools->tiles, "kept");
}

TEST_F(MapToolsTest, TheEditorCommandBakesASceneFile) {
  // Covered end to end by the player test and the demo's committed scene.
  EXPECT_NE(engine::EditorCommands::Find(*board->AddComponent<MapTools>(), "生成数据"), nullptr);
}

}  // namespace

namespace {

class MapToolsScript : public MapToolsTest {
 protected:
  void SetUp() override {
    MapToolsTest::SetUp();
    env = engine::script::ScriptEnvironment::Create(
        std::make_shared<engine::script::DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
  }
  void TearDown() override {
    env->Dispose();
    MapToolsTest::TearDown();
  }
  std::string Js(const std::string& body) { return vesko::test::RunScript(*env, body); }
  void Touch(Vec3i cell) {
    const Vec3f p = ScreenOf(cell);
    engine::InputInjector::TouchBegin({p.x, p.y});
    engine::Engine::RunFrame(0.02f);
    engine::InputInjector::TouchEnd({p.x, p.y});
    engine::Engine::RunFrame(0.02f);
  }
  std::unique_ptr<engine::script::ScriptEnvironment> env;
};

TEST(MapToolsTables, TableInOrder) {
  using W = StaticWrappers::Vesko_MapTools_Wrap;
  constexpr auto M = MemberKind::Method;
  constexpr auto P = MemberKind::Property;
  vesko::test::ExpectMemberTable(
      StaticWrappers::ScriptBindingRegistry::GetMemberTable_Vesko_MapTools_Wrap(), W::Constructor,
      {
          {"PosIndex2WorldPos", "PosIndex2WorldPos", false, M, W::M_PosIndex2WorldPos, nullptr},
          {"WorldPos2PosIndex", "WorldPos2PosIndex", false, M, W::M_WorldPos2PosIndex, nullptr},
          {"GenerateMapData", "GenerateMapData", false, M, W::M_GenerateMapData, nullptr},
          {"ShowFog", "ShowFog", false, M, W::M_ShowFog, nullptr},
          {"ShowTile", "ShowTile", false, M, W::M_ShowTile, nullptr},
          {"tiles", "tiles", false, P, nullptr, W::G_tiles, W::S_tiles},
          {"bonus", "bonus", false, P, nullptr, W::G_bonus, W::S_bonus},
          {"xMin", "xMin", false, P, nullptr, W::G_xMin, W::S_xMin},
          {"yMin", "yMin", false, P, nullptr, W::G_yMin, W::S_yMin},
          {"cols", "cols", false, P, nullptr, W::G_cols, W::S_cols},
          {"OnClickPos", "OnClickPos", false, P, nullptr, W::G_OnClickPos, W::S_OnClickPos},
      });
}

TEST_F(MapToolsScript, TouchesReportCellsOnceWhenTheButtonGoesDown) {
  Tools();
  ASSERT_EQ(Js(R"(
    globalThis.clicks = [];
    const m = Engine.SceneObject.Find("Board").GetComponent(Vesko.MapTools);
    m.OnClickPos = (i) => clicks.push(i);
    return m.cols;)"),
            "3");
  Touch({2, 5, 0});
  Touch({3, 7, 0});
  Touch({2, 8, 0});  // just above the board
  Touch({1, 5, 0});  // left of it
  // A held button reports nothing after its first frame.
  const Vec3f p = ScreenOf({2, 6, 0});
  engine::InputInjector::TouchBegin({p.x, p.y});
  for (int i = 0; i < 3; ++i) engine::Engine::RunFrame(0.02f);
  EXPECT_EQ(Js("return clicks.join(',');"), "0,5,-1,-1,1");
}

TEST_F(MapToolsScript, NoClickIsReportedWhileThePointerIsOverUI) {
  Tools();
  ASSERT_EQ(Js(R"(
    globalThis.clicks = [];
    Engine.SceneObject.Find("Board").GetComponent(Vesko.MapTools).OnClickPos = (i) => clicks.push(i);
    return "ok";)"),
            "ok");
  auto canvas = SceneObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::GraphicRaycaster>();
  SceneObject::Create("Events")->AddComponent<engine::EventSystem>();
  const Vec3f over = ScreenOf({2, 5, 0});
  auto button = SceneObject::Create("Button", &canvas->transform());
  button->AddComponent<engine::Image>();
  static_cast<engine::RectTransform&>(button->transform())
      .SetLayout({0, 0}, {0, 0}, {0.5f, 0.5f}, {over.x, over.y}, {100, 100});
  engine::InputInjector::SetMousePosition({over.x, over.y});
  engine::Engine::RunFrame(0.02f);
  Touch({2, 5, 0});  // under the button
  const Vec3f away = ScreenOf({3, 7, 0});
  engine::InputInjector::SetMousePosition({away.x, away.y});
  engine::Engine::RunFrame(0.02f);
  Touch({3, 7, 0});
  EXPECT_EQ(Js("return clicks.join(',');"), "5");
}

TEST_F(MapToolsScript, ScriptsBakeReadAndConvert) {
  Tools();
  EXPECT_EQ(Js(R"(
    const m = Engine.SceneObject.Find("Board").GetComponent(Vesko.MapTools);
    m.GenerateMapData();
    const w = m.PosIndex2WorldPos(5);
    m.cols = 0;
    let raised = "";
    try { m.PosIndex2WorldPos(1); } catch (e) { raised = "raised"; }
    m.cols = 3.9;  // integers by the number rule
    const bare = new Vesko.MapTools();
    return [m.tiles, m.bonus, m.xMin, m.yMin, m.cols, w.x, w.y, raised, bare.cols].join(" ");)"),
            "[0,0,3,12,-1,-4] [16,15,5,2,7,0] 2 5 3 3.5 7.5 raised 0");
}

TEST_F(MapToolsScript, LevelNamesThatDoNotParseReachTheScriptAsExceptions) {
  levels->SetTile({3, 6, 0}, std::make_shared<Tile>("start"));
  levels->SetTile({3, 6, 0}, std::make_shared<Tile>("levelX"));
  Tools();
  EXPECT_EQ(Js(R"(
    const m = Engine.SceneObject.Find("Board").GetComponent(Vesko.MapTools);
    try { m.GenerateMapData(); return "no"; } catch (e) { return e.message.includes("levelX") ? "yes" : e.message; })"),
            "yes");
}

}  // namespace
