// Tile layers: cells, colours, bounds, world conversions and the scene
// fields that carry them through a save.
#include "platform/tiles/tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core_test_support.h"

using namespace engine;

namespace {

// Gives each test an empty layer on a child of an object with a Grid, so that cell size and
// position come from the parent.
class TileLayerTest : public vesko::test::EngineTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, before any scene object is created.
    EngineTest::SetUp();
    board_ = SceneObject::Create("Board");
    board_->AddComponent<Grid>();
    layer_ = SceneObject::Create("base", &board_->transform())->AddComponent<TileLayer>();
  }
  std::shared_ptr<SceneObject> board_;
  std::shared_ptr<TileLayer> layer_;
};

TEST_F(TileLayerTest, BoundsGrowWithSetTileAndShrinkOnlyWhenCompressed) {
  auto grass = std::make_shared<Tile>("grass", ColorRGBA::green());
  EXPECT_EQ(layer_->cellBounds(), BoundsInt{});
  layer_->SetTile({2, 5, 0}, grass);
  EXPECT_EQ(layer_->cellBounds(), (BoundsInt{{2, 5, 0}, {1, 1, 1}}));
  layer_->SetTile({3, 7, 0}, grass);
  layer_->SetTile({-1, 6, 0}, grass);
  // Bounds are an origin and a size. Cells now span x from -1 to 3 and y from 5 to 7, which gives
  // the size 5 by 3.
  EXPECT_EQ(layer_->cellBounds(), (BoundsInt{{-1, 5, 0}, {5, 3, 1}}));
  layer_->SetTile({-1, 6, 0}, nullptr);
  EXPECT_EQ(layer_->cellBounds().xMin(), -1);  // removing keeps the bounds
  layer_->CompressBounds();
  EXPECT_EQ(layer_->cellBounds(), (BoundsInt{{2, 5, 0}, {2, 3, 1}}));
  // The maximum is exclusive: origin 2 plus size 2 is 4, although the last filled column is 3.
  EXPECT_EQ(layer_->cellBounds().xMax(), 4);
  EXPECT_EQ(layer_->cellBounds().yMax(), 8);
  layer_->SetTile({2, 5, 0}, nullptr);
  layer_->SetTile({3, 7, 0}, nullptr);
  layer_->CompressBounds();
  EXPECT_EQ(layer_->cellBounds(), BoundsInt{});
  EXPECT_EQ(layer_->tileCount(), 0);
}

TEST_F(TileLayerTest, ACellKeepsItsColourUntilRefreshedAndTileMatesKeepTheirs) {
  auto fog = std::make_shared<Tile>("fog", ColorRGBA{0.5f, 0.5f, 0.5f, 1});
  layer_->SetTile({0, 0, 0}, fog);
  layer_->SetTile({1, 0, 0}, fog);
  EXPECT_EQ(layer_->GetTile({0, 0, 0}), fog);
  EXPECT_EQ(layer_->GetTile<Tile>({1, 0, 0}), fog);
  EXPECT_EQ(layer_->GetTile({2, 0, 0}), nullptr);
  // SetTile gives the cell the tile's colour at that moment; the steps below show that the cell
  // keeps its own copy.
  EXPECT_EQ(layer_->GetColor({1, 0, 0}), fog->color());

  fog->SetColor(ColorRGBA::clear());
  EXPECT_EQ(layer_->GetColor({1, 0, 0}).a, 1);  // not until refreshed
  // Compared as a difference, so the test does not depend on whether the SetTile calls above were
  // counted.
  const int64_t before = layer_->refreshCount();
  layer_->RefreshTile({1, 0, 0});
  EXPECT_EQ(layer_->refreshCount(), before + 1);
  EXPECT_EQ(layer_->GetColor({1, 0, 0}), ColorRGBA::clear());
  EXPECT_EQ(layer_->GetColor({0, 0, 0}).a, 1);

  layer_->SetColor({0, 0, 0}, ColorRGBA::red());
  EXPECT_EQ(layer_->GetColor({0, 0, 0}), ColorRGBA::red());
  layer_->SetColor({9, 9, 0}, ColorRGBA::red());  // empty cell: nothing
  // An empty cell reports white, so this also shows that the red was not stored for later.
  EXPECT_EQ(layer_->GetColor({9, 9, 0}), ColorRGBA::white());
  layer_->RefreshTile({9, 9, 0});
  // Refreshing an empty cell still counts, while the two SetColor calls in between do not, which
  // makes exactly two.
  EXPECT_EQ(layer_->refreshCount(), before + 2);
}

TEST_F(TileLayerTest, WorldAndCellConvertByFloorInTheLayersSpace) {
  board_->GetComponent<Grid>()->SetCellSize({2, 1, 0});
  board_->transform().SetPosition({10, 0, 0});
  struct Case {
    Vec3f world;
    Vec3i cell;
  };
  // The board's position is taken off before dividing by the cell size. World x 11.9 gives 1.9 / 2
  // = 0.95 and cell 0; 9.5 gives -0.25 and cell -1, where cutting off the fraction would wrongly
  // give 0. A point on an edge belongs to the higher cell: x 12 gives exactly 1.
  const Case cases[] = {
      {{10, 0, 0}, {0, 0, 0}},         {{11.9f, 0.9f, 0}, {0, 0, 0}}, {{12, 1, 0}, {1, 1, 0}},
      {{9.5f, -0.5f, 0}, {-1, -1, 0}}, {{6, -3, 0}, {-2, -3, 0}},
  };
  for (const auto& c : cases) {
    const Vec3i got = layer_->WorldToCell(c.world);
    EXPECT_EQ(got, c.cell) << c.world.x << "," << c.world.y;
  }
  const Vec3f centre = layer_->GetCellCenterWorld({-1, 2, 0});
  // Cell -1 has its middle at -0.5 cells, so x is 10 - 0.5 * 2 = 9; y is 2.5 with cells of height
  // 1.
  EXPECT_FLOAT_EQ(centre.x, 9);
  EXPECT_FLOAT_EQ(centre.y, 2.5f);
  EXPECT_EQ(layer_->WorldToCell(centre), (Vec3i{-1, 2, 0}));
}

TEST(FloorToCellTest, ValuesWithoutACellGiveTheSmallestInteger) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(FloorToCell(-0.5f), -1);
  EXPECT_EQ(FloorToCell(2.999f), 2);
  EXPECT_EQ(FloorToCell(std::nanf("")), kMin);
  // 3e9 exceeds the largest int32_t, 2147483647, and converting such a float directly would be
  // undefined behaviour in C++.
  EXPECT_EQ(FloorToCell(3e9f), kMin);
  EXPECT_EQ(FloorToCell(-3e9f), kMin);
  // This float is exactly the smallest int32_t, so the true floor and the value for "no cell" are
  // the same here and callers cannot tell them apart.
  EXPECT_EQ(FloorToCell(-2147483648.0f), kMin);
  EXPECT_EQ(FloorToCell(std::numeric_limits<float>::infinity()), kMin);
}

TEST_F(TileLayerTest, TheSceneFieldsCarryTheLayerThroughASaveWithoutWaking) {
  Scene& scene = SceneManager::CreateScene("Tiles");
  // `cells` holds four numbers per tile: x, y, z and an index into the palette. The run 2, 7, 0, 1
  // puts entry 1, the green 'level3', at (2, 7, 0). `bounds` is an origin followed by a size, so
  // 2, 5, 0, 8, 5, 1 just reaches cell (9, 9, 0).
  SceneFile::LoadText(scene, R"({"format": "vesko-scene", "version": 1, "objects": [
    {"name": "Board", "components": [{"type": "Engine.Grid"}], "children": [
      {"name": "levels", "components": [{"type": "Engine.TileLayer", "fields": {
        "paletteNames": ["door", "level3"], "paletteColors": [[1, 1, 1, 1], [0, 1, 0, 1]],
        "cells": [2, 5, 0, 0, 2, 7, 0, 1, 9, 9, 0, 1], "bounds": [2, 5, 0, 8, 5, 1]}}]}]}]})");
  auto levels = scene.GetRootObjects().at(0)->transform().Find("levels")->sceneObject()->GetComponent<TileLayer>();
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->GetTile({2, 5, 0})->Name(), "door");
  EXPECT_EQ(levels->GetTile({9, 9, 0}), levels->GetTile({2, 7, 0}));  // one shared tile object
  EXPECT_EQ(levels->GetColor({2, 7, 0}), ColorRGBA::green());
  levels->SetTile({9, 9, 0}, nullptr);
  // The new name is not in the loaded palette, so saving has to build the palette from the tiles
  // present now instead of writing back what was read.
  levels->SetTile({3, 5, 0}, std::make_shared<Tile>("level12"));
  levels->CompressBounds();

  const std::string saved = SceneFile::SaveText(scene);
  Scene& again = SceneManager::CreateScene("Again");
  SceneFile::LoadText(again, saved);
  auto copy = again.GetRootObjects().at(0)->transform().Find("levels")->sceneObject()->GetComponent<TileLayer>();
  // Tiles remain at (2, 5), (2, 7) and (3, 5), so x covers 2 to 3 and y covers 5 to 7. The size is
  // therefore 2 by 3, and the count is 3.
  EXPECT_EQ(copy->cellBounds(), (BoundsInt{{2, 5, 0}, {2, 3, 1}}));
  EXPECT_EQ(copy->GetTile({3, 5, 0})->Name(), "level12");
  EXPECT_EQ(copy->GetTile({9, 9, 0}), nullptr);
  EXPECT_EQ(copy->tileCount(), 3);
}

TEST_F(TileLayerTest, BadFieldDataRaisesAtFirstUse) {
  struct Case {
    const char* fields;
    const char* message;
  };
  // Three numbers do not make a whole cell entry. With one palette name, index 0 is the sole valid
  // one, so 1 and -1 both fail. Eight zeros are two entries for the same cell. Bounds need six
  // numbers, not three.
  const Case cases[] = {
      {R"("paletteNames": ["a"], "cells": [0, 0, 0])", "quadruples"},
      {R"("paletteNames": ["a"], "cells": [0, 0, 0, 1])", "palette entry 1 of 1"},
      {R"("paletteNames": ["a"], "cells": [0, 0, 0, -1])", "palette entry -1"},
      {R"("paletteNames": ["a"], "cells": [0, 0, 0, 0, 0, 0, 0, 0])", "listed twice"},
      {R"("bounds": [0, 0, 0])", "bounds"},
  };
  int n = 0;
  for (const auto& c : cases) {
    Scene& scene = SceneManager::CreateScene("Bad" + std::to_string(n++));
    // Loading stands outside the try block, so it must accept the bad data without throwing; the
    // error may come only once the layer is used.
    SceneFile::LoadText(scene, std::string(R"({"format": "vesko-scene", "version": 1, "objects": [
      {"name": "L", "components": [{"type": "Engine.TileLayer", "fields": {)") +
                                   c.fields + "}}]}]}");
    auto layer = scene.GetRootObjects().at(0)->GetComponent<TileLayer>();
    try {
      // Any cell will do here, since the fields are checked as a whole: the bad bounds are
      // reported even though no cells are given.
      layer->GetTile({0, 0, 0});
      ADD_FAILURE() << c.fields;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
