// Tile maps: a Grid of cells, tile objects, and tile layers that hold one
// tile and one colour per integer cell.
//
// A layer's registered fields are its whole state: the palette (the tile
// objects its cells use), the cells as (x, y, z, palette index) quadruples
// and the cell bounds. Every change writes them at once, so a layer works
// in a scene that never woke (an editor command) and a save keeps what
// changed. The run-time tile objects are built from the palette on first
// use; one tile object may serve many cells.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/render/renderers.h"

namespace engine {

class Sprite;

// Integer cell coordinates.
struct Vec3i {
  int32_t x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3i&, const Vec3i&) = default;
  friend auto operator<=>(const Vec3i&, const Vec3i&) = default;
};

// An integer box: `position` is the inclusive lower corner, `size` its
// extent, so the upper corner position + size is exclusive.
struct BoundsInt {
  Vec3i position;
  Vec3i size;
  int32_t xMin() const { return position.x; }
  int32_t yMin() const { return position.y; }
  int32_t zMin() const { return position.z; }
  // Wrapping in 32 bits (a box at the edge of the range must not overflow).
  int32_t xMax() const { return Wrap(position.x, size.x); }
  int32_t yMax() const { return Wrap(position.y, size.y); }
  int32_t zMax() const { return Wrap(position.z, size.z); }
  friend bool operator==(const BoundsInt&, const BoundsInt&) = default;

 private:
  static int32_t Wrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  }
};

// float to int32 toward minus infinity; NaN and values beyond the range give
// INT32_MIN rather than undefined behaviour.
int32_t FloorToCell(float v);

// The cell layout of the layers below it: cells of `cellSize` world units
// along the object's local x and y (z scales the layer index).
class Grid : public SceneComponent {
  ENGINE_COMPONENT(Grid);

 public:
  Vec3f cellSize() const { return cellSize_; }
  void SetCellSize(Vec3f size) { cellSize_ = size; }

 private:
  Vec3f cellSize_{1, 1, 0};
};

// A tile object: what a cell holds. Shared by the cells that use it.
class TileBase : public EngineObject {
 public:
  explicit TileBase(std::string name = {}) : EngineObject(std::move(name)) {}
};

// The colour-carrying tile: drawn with its sprite tinted by the cell's
// colour, or filled with that colour when it has no sprite.
class Tile : public TileBase {
 public:
  explicit Tile(std::string name = {}, ColorRGBA color = ColorRGBA::white())
      : TileBase(std::move(name)), color_(color) {}
  ColorRGBA color() const { return color_; }
  void SetColor(ColorRGBA color) { color_ = color; }
  // Lifetime: shared with the caller; null for a filled tile.
  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }

 private:
  ColorRGBA color_;
  std::shared_ptr<Sprite> sprite_;
};

// One layer of tiles on the Grid of its parent (or of its own object).
//
// Scene fields: "paletteNames" and "paletteColors" (one Tile per entry),
// "cells" ([x, y, z, index, ...]) and "bounds" ([x, y, z, sizeX, sizeY,
// sizeZ]). Bad field data (a cell list that is not quadruples, an index
// outside the palette) raises std::invalid_argument at the first use.
class TileLayer : public SceneComponent {
  ENGINE_COMPONENT(TileLayer);

 public:
  // Lifetime: shared; null when the cell is empty.
  std::shared_ptr<TileBase> GetTile(Vec3i cell) const;
  template <class T>
  std::shared_ptr<T> GetTile(Vec3i cell) const {
    return std::dynamic_pointer_cast<T>(GetTile(cell));
  }
  bool HasTile(Vec3i cell) const { return GetTile(cell) != nullptr; }
  // Places `tile` (null empties the cell). The cell's colour becomes the
  // tile's colour (white for other tile kinds); the bounds grow to hold it.
  void SetTile(Vec3i cell, std::shared_ptr<TileBase> tile);
  // The colour the cell is drawn with; white for an empty cell.
  ColorRGBA GetColor(Vec3i cell) const;
  // No effect on an empty cell.
  void SetColor(Vec3i cell, ColorRGBA color);
  // Redraws one cell: it takes its tile's current colour. Only this cell
  // changes, so cells sharing the tile keep what they show.
  void RefreshTile(Vec3i cell);
  // Refreshes made so far (what the drawing was asked to redo).
  int64_t refreshCount() const { return refreshCount_; }

  BoundsInt cellBounds() const;
  // Shrinks the bounds to the cells that hold a tile; zero when none does.
  void CompressBounds();
  int tileCount() const;
  // Every occupied cell with its tile and colour, ordered by (x, y, z).
  struct CellView {
    Vec3i cell;
    std::shared_ptr<TileBase> tile;
    ColorRGBA color;
  };
  std::vector<CellView> Cells() const;

  // The cell size of the Grid on this object or its parents ((1, 1, 0)
  // without one).
  Vec3f cellSize() const;
  // World position of a cell's centre and the cell containing a world
  // position (by floor, so local -0.5 is cell -1). A layer without an object
  // works in its own local space.
  Vec3f GetCellCenterWorld(Vec3i cell) const;
  Vec3f CellToWorld(Vec3i cell) const;  // the cell's lower corner
  Vec3i WorldToCell(Vec3f world) const;

 private:
  struct CellState {
    int32_t tile;  // palette index
    ColorRGBA color;
    size_t slot;  // position of its quadruple in cells_ / 4
  };
  void EnsureBuilt() const;
  int32_t PaletteIndexOf(const std::shared_ptr<TileBase>& tile);
  void StoreBounds(const BoundsInt& b);

  // Registered fields.
  std::vector<std::string> paletteNames_;
  std::vector<ColorRGBA> paletteColors_;
  std::vector<int32_t> cells_;
  std::vector<int32_t> bounds_;

  // Built from the fields on first use.
  mutable bool built_ = false;
  mutable std::vector<std::shared_ptr<TileBase>> palette_;
  mutable std::map<Vec3i, CellState> map_;
  int64_t refreshCount_ = 0;
};

// Draws the TileLayer on its object: each cell a quad of the grid's cell
// size with its tile's sprite, or filled, tinted by the cell's colour (and
// the material's "_Color").
class TileLayerRenderer : public Renderer {
 public:
  std::vector<DrawBatch> Batches() const override;

 private:
  ENGINE_COMPONENT(TileLayerRenderer);
};

}  // namespace engine
