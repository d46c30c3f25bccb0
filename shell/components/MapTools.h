// The tile-map board: numbers the cells of the board's layers with one
// index, converts between index, world positions and screen points, shows
// and hides single cells, reports clicks on the board to the script, and
// bakes the board's level and item tiles into two index-ordered arrays (the
// editor command "生成数据").
//
// The board's children carry the layers: "base" (required), "fog"
// (optional), "levels" (read by the bake, required there) and "items"
// (optional). Cell index = (x - xMin) * cols + (y - yMin): column after
// column along x, each running along y.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/core.h"
#include "platform/script/binding.h"
#include "platform/tiles/tiles.h"

namespace vesko {

class MapTools : public engine::SceneComponent {
 public:
  MapTools() = default;

  // Saved with the scene; the bake writes all five together.
  std::string tiles;  // "[" + level numbers + "]", one per cell in index order
  std::string bonus;  // the item numbers, same form
  int32_t xMin = 0;
  int32_t yMin = 0;
  int32_t cols = 0;  // cells along y: the index stride
  // Run time only: receives the index of a click on the board (-1 off it).
  engine::script::IntCallback OnClickPos;

  // The centre of the index's cell on the base layer. Integer division by
  // `cols`: cols 0, or the smallest index with cols -1, raise
  // std::domain_error. No "base" layer: std::logic_error.
  engine::Vec3f PosIndex2WorldPos(int32_t posIdx);
  // The index of the base cell under a screen point (pixels, z in front of
  // the main camera); -1 left of, below or above the board. No main camera:
  // std::logic_error.
  int32_t WorldPos2PosIndex(engine::Vec3f worldPos);
  // The bake. Reads "levels" (none: std::runtime_error, nothing changed) and
  // "items", compresses the level layer's bounds, and writes xMin, yMin,
  // cols, tiles and bonus together once every name parsed. A level name
  // that does not parse raises std::invalid_argument; an item name that does
  // not parse is logged and the bake ends with its error line; either way no
  // field changes.
  void GenerateMapData();
  // Tints the cell's tile white, opaque or transparent, and redraws that
  // cell. The tile object is shared: its other cells change at their next
  // refresh. ShowFog without a fog layer does nothing.
  void ShowFog(int32_t pos, bool isShow);
  void ShowTile(int32_t pos, bool isShow);

 protected:
  void Awake() override;
  void Update() override;

 private:
  ENGINE_COMPONENT(MapTools);
  engine::Vec3i IndexToCell(int32_t index) const;
  int32_t CellToIndex(engine::Vec3i cell) const;
  engine::TileLayer& Base(const char* what) const;
  bool PointerOverUI();

  std::shared_ptr<engine::TileLayer> basemap_;
  std::shared_ptr<engine::TileLayer> fogmap_;
  bool warnedNoCamera_ = false;
  bool warnedNoEventSystem_ = false;
};

// The number in a tile name after its first `skip` characters, counted in
// UTF-16 units: ASCII white space around it, one optional sign, decimal
// digits, within int32. Nothing when the name is too short, the rest is
// not such a number, or a character is cut in half.
std::optional<int32_t> ParseTileNumber(std::string_view name, size_t skip);

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::MapTools, "Vesko.MapTools", engine::SceneComponent)
