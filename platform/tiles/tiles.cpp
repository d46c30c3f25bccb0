/*
 * Keeps a tile layer in two forms, flat registered fields and a sorted map for lookups, and turns
 * its cells into textured quads. The first access through EnsureBuilt checks the fields and builds
 * the map and tile objects from them. From then on SetTile edits both forms together, and each map
 * entry remembers the slot of its quadruple so that neither form has to be searched. The renderer
 * reads the layer through Cells and CellToWorld, so drawing alone can trigger the first build and
 * any exception it raises.
 */
#include "platform/tiles/tiles.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {
constexpr size_t kCellWords = 4;    // x, y, z, palette index
constexpr size_t kBoundsWords = 6;  // x, y, z, size x, size y, size z
// Also the floor of exactly -2^31, so a caller cannot tell that cell from a value that had none.
constexpr int32_t kNoCell = std::numeric_limits<int32_t>::min();

std::string Owner(const SceneComponent& c) {
  return c.sceneObject() ? "'" + c.sceneObject()->Name() + "'" : std::string("a detached layer");
}

// Wrapping addition (a cell at the edge of the range must not overflow).
int32_t WrapAdd(int32_t a, int32_t b) {
  // Unsigned arithmetic wraps by definition where signed overflow would be undefined: INT32_MAX +
  // 1 gives INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
}  // namespace

int32_t FloorToCell(float v) {
  const float f = std::floor(v);
  // 2^31 is exactly representable; anything at or beyond it (and NaN) has no
  // int32 value.
  constexpr float kLimit = 2147483648.0f;
  // Written as a negated range test because every comparison with NaN is false, which sends NaN
  // into this branch too.
  if (!(f >= -kLimit && f < kLimit)) return kNoCell;
  return static_cast<int32_t>(f);
}

ENGINE_REGISTER_COMPONENT(Grid, "Engine.Grid", field("cellSize", &Grid::cellSize_))

ENGINE_REGISTER_COMPONENT(TileLayer, "Engine.TileLayer", field("paletteNames", &TileLayer::paletteNames_),
                          field("paletteColors", &TileLayer::paletteColors_), field("cells", &TileLayer::cells_),
                          field("bounds", &TileLayer::bounds_))

void TileLayer::EnsureBuilt() const {
  // Everything is built in locals and moved into the mutable members at the end. A throw on bad
  // data therefore leaves built_ false, and the next access checks the fields again and reports
  // the same error.
  if (built_) return;
  if (cells_.size() % kCellWords != 0) {
    throw std::invalid_argument("tile layer " + Owner(*this) + ": \"cells\" must hold (x, y, z, index) quadruples");
  }
  // Empty bounds are accepted; cellBounds then reports a zero box.
  if (!bounds_.empty() && bounds_.size() != kBoundsWords) {
    throw std::invalid_argument("tile layer " + Owner(*this) + ": \"bounds\" must hold x, y, z, sizeX, sizeY, sizeZ");
  }
  std::vector<std::shared_ptr<TileBase>> palette;
  palette.reserve(paletteNames_.size());
  for (size_t i = 0; i < paletteNames_.size(); ++i) {
    // The colour list may be shorter than the name list: with three names and one colour, entries
    // 1 and 2 are white.
    const ColorRGBA color = i < paletteColors_.size() ? paletteColors_[i] : ColorRGBA::white();
    palette.push_back(std::make_shared<Tile>(paletteNames_[i], color));
  }
  std::map<Vec3i, CellState> map;
  for (size_t slot = 0; slot < cells_.size() / kCellWords; ++slot) {
    const int32_t* q = &cells_[slot * kCellWords];
    const int32_t index = q[3];
    // The sign is tested first, since a negative index cast to size_t would turn into a huge
    // number.
    if (index < 0 || static_cast<size_t>(index) >= palette.size()) {
      throw std::invalid_argument("tile layer " + Owner(*this) + ": cell (" + std::to_string(q[0]) + ", " +
                                  std::to_string(q[1]) + ", " + std::to_string(q[2]) + ") names palette entry " +
                                  std::to_string(index) + " of " + std::to_string(palette.size()));
    }
    const Vec3i cell{q[0], q[1], q[2]};
    // A cell has one map entry and so one slot. A second quadruple for it would be out of reach of
    // SetTile and would stay in the field after the cell was emptied.
    if (map.contains(cell)) {
      throw std::invalid_argument("tile layer " + Owner(*this) + ": cell (" + std::to_string(q[0]) + ", " +
                                  std::to_string(q[1]) + ", " + std::to_string(q[2]) + ") is listed twice");
    }
    // The static cast holds because this palette was filled with Tile objects just above. The
    // member palette can later gain other kinds through SetTile, so code reading that one casts
    // dynamically.
    auto tile = std::static_pointer_cast<Tile>(palette[static_cast<size_t>(index)]);
    map.emplace(cell, CellState{index, tile->color(), slot});
  }
  palette_ = std::move(palette);
  map_ = std::move(map);
  built_ = true;
}

std::shared_ptr<TileBase> TileLayer::GetTile(Vec3i cell) const {
  EnsureBuilt();
  auto it = map_.find(cell);
  // The index needs no check here: EnsureBuilt validated the loaded ones and PaletteIndexOf
  // supplied the rest.
  return it == map_.end() ? nullptr : palette_[static_cast<size_t>(it->second.tile)];
}

// Finds the tile by object identity, not by name, so two tiles with equal names get separate
// entries. Needs a built layer and a non-null tile. Entries are only appended, which keeps the
// indices already stored in cells_ valid.
int32_t TileLayer::PaletteIndexOf(const std::shared_ptr<TileBase>& tile) {
  for (size_t i = 0; i < palette_.size(); ++i) {
    if (palette_[i] == tile) return static_cast<int32_t>(i);
  }
  palette_.push_back(tile);
  paletteNames_.push_back(tile->Name());
  auto colored = std::dynamic_pointer_cast<Tile>(tile);
  paletteColors_.push_back(colored ? colored->color() : ColorRGBA::white());
  return static_cast<int32_t>(palette_.size() - 1);
}

// Handles three cases: emptying a cell, replacing the tile of an occupied cell, and adding a new
// cell. Emptying leaves the bounds as they are; CompressBounds is what shrinks them.
void TileLayer::SetTile(Vec3i cell, std::shared_ptr<TileBase> tile) {
  EnsureBuilt();
  auto it = map_.find(cell);
  if (!tile) {
    if (it == map_.end()) return;
    // Swap-remove the quadruple and re-point the cell that moved into it.
    const size_t slot = it->second.slot;
    // The cell was found, so at least one quadruple exists and the subtraction cannot go below
    // zero. With three cells and slot 0 removed, quadruple 2 is copied to slot 0, its map entry
    // gets slot 0, and cells_ shrinks to 8 words.
    const size_t last = cells_.size() / kCellWords - 1;
    if (slot != last) {
      for (size_t w = 0; w < kCellWords; ++w) cells_[slot * kCellWords + w] = cells_[last * kCellWords + w];
      const Vec3i moved{cells_[slot * kCellWords], cells_[slot * kCellWords + 1], cells_[slot * kCellWords + 2]};
      map_.at(moved).slot = slot;
    }
    cells_.resize(last * kCellWords);
    map_.erase(it);
    return;
  }
  // May grow the palette but leaves map_ alone, so the iterator found above stays valid.
  const int32_t index = PaletteIndexOf(tile);
  auto colored = std::dynamic_pointer_cast<Tile>(tile);
  const ColorRGBA color = colored ? colored->color() : ColorRGBA::white();
  if (it != map_.end()) {
    it->second.tile = index;
    it->second.color = color;
    // Only the index word changes; position, slot and bounds stay the same.
    cells_[it->second.slot * kCellWords + 3] = index;
    return;
  }
  const size_t slot = cells_.size() / kCellWords;
  cells_.insert(cells_.end(), {cell.x, cell.y, cell.z, index});
  map_.emplace(cell, CellState{index, color, slot});
  BoundsInt b = cellBounds();
  // An empty box holds no cell, so its corner must not take part in the minimum and maximum below.
  const bool empty = b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0;
  if (empty) {
    b = BoundsInt{cell, {1, 1, 1}};
  } else {
    // Box (0, 0, 0) with size (1, 1, 1) joined with cell (3, -1, 0) gives lower corner (0, -1, 0)
    // and exclusive upper corner (4, 1, 1), so the size becomes (4, 2, 1).
    const int32_t x0 = std::min(b.xMin(), cell.x), y0 = std::min(b.yMin(), cell.y), z0 = std::min(b.zMin(), cell.z);
    const int32_t x1 = std::max(b.xMax(), WrapAdd(cell.x, 1)), y1 = std::max(b.yMax(), WrapAdd(cell.y, 1)),
                  z1 = std::max(b.zMax(), WrapAdd(cell.z, 1));
    b = BoundsInt{{x0, y0, z0}, {WrapSub(x1, x0), WrapSub(y1, y0), WrapSub(z1, z0)}};
  }
  StoreBounds(b);
}

ColorRGBA TileLayer::GetColor(Vec3i cell) const {
  EnsureBuilt();
  auto it = map_.find(cell);
  return it == map_.end() ? ColorRGBA::white() : it->second.color;
}

// Changes this cell alone, not its tile. The colour lasts until SetTile or RefreshTile replaces it
// with the tile's own.
void TileLayer::SetColor(Vec3i cell, ColorRGBA color) {
  EnsureBuilt();
  auto it = map_.find(cell);
  if (it != map_.end()) it->second.color = color;
}

void TileLayer::RefreshTile(Vec3i cell) {
  EnsureBuilt();
  // Counts requests, so refreshing an empty cell counts as well.
  ++refreshCount_;
  auto it = map_.find(cell);
  if (it == map_.end()) return;
  if (auto colored = std::dynamic_pointer_cast<Tile>(palette_[static_cast<size_t>(it->second.tile)])) {
    it->second.color = colored->color();
  }
}

BoundsInt TileLayer::cellBounds() const {
  // Reads the field directly without building the layer, so a list of the wrong length yields a
  // zero box here instead of an exception.
  if (bounds_.size() != kBoundsWords) return {};
  return BoundsInt{{bounds_[0], bounds_[1], bounds_[2]}, {bounds_[3], bounds_[4], bounds_[5]}};
}

void TileLayer::StoreBounds(const BoundsInt& b) {
  bounds_ = {b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z};
}

void TileLayer::CompressBounds() {
  EnsureBuilt();
  if (map_.empty()) {
    StoreBounds({});
    return;
  }
  // Starting from a real cell keeps the origin out of the result. Cells (-2, 0, 0) and (3, 1, 0)
  // give lower corner (-2, 0, 0) and size (6, 2, 1), the 1 added because the upper corner is
  // exclusive.
  Vec3i lo = map_.begin()->first, hi = lo;
  for (const auto& [cell, state] : map_) {
    lo = {std::min(lo.x, cell.x), std::min(lo.y, cell.y), std::min(lo.z, cell.z)};
    hi = {std::max(hi.x, cell.x), std::max(hi.y, cell.y), std::max(hi.z, cell.z)};
  }
  StoreBounds(BoundsInt{
      lo, {WrapAdd(WrapSub(hi.x, lo.x), 1), WrapAdd(WrapSub(hi.y, lo.y), 1), WrapAdd(WrapSub(hi.z, lo.z), 1)}});
}

int TileLayer::tileCount() const {
  EnsureBuilt();
  return static_cast<int>(map_.size());
}

std::vector<TileLayer::CellView> TileLayer::Cells() const {
  EnsureBuilt();
  std::vector<CellView> out;
  out.reserve(map_.size());
  for (const auto& [cell, state] : map_) {
    out.push_back(CellView{cell, palette_[static_cast<size_t>(state.tile)], state.color});
  }
  return out;
}

Vec3f TileLayer::cellSize() const {
  SceneObject* o = sceneObject();
  if (o == nullptr) return {1, 1, 0};
  auto grid = o->GetComponentInParent<Grid>();
  return grid ? grid->cellSize() : Vec3f{1, 1, 0};
}

Vec3f TileLayer::CellToWorld(Vec3i cell) const {
  const Vec3f s = cellSize();
  const Vec3f local{static_cast<float>(cell.x) * s.x, static_cast<float>(cell.y) * s.y,
                    static_cast<float>(cell.z) * s.z};
  return transform() ? transform()->TransformPoint(local) : local;
}

Vec3f TileLayer::GetCellCenterWorld(Vec3i cell) const {
  const Vec3f s = cellSize();
  // The half-cell shift applies to x and y only. With cell size (2, 2, 0), cell (1, 0, 0) has its
  // local centre at (3, 1, 0).
  const Vec3f local{(static_cast<float>(cell.x) + 0.5f) * s.x, (static_cast<float>(cell.y) + 0.5f) * s.y,
                    static_cast<float>(cell.z) * s.z};
  return transform() ? transform()->TransformPoint(local) : local;
}

Vec3i TileLayer::WorldToCell(Vec3f world) const {
  const Vec3f s = cellSize();
  const Vec3f local = transform() ? transform()->InverseTransformPoint(world) : world;
  // A zero size would divide by zero, so that axis reports cell 0; with the default z size of 0
  // this happens for z. With size 2, local 5 falls in cell 2 and local -0.5 in cell -1.
  auto axis = [](float v, float size) { return size == 0.0f ? 0 : FloorToCell(v / size); };
  return {axis(local.x, s.x), axis(local.y, s.y), axis(local.z, s.z)};
}

// Builds one batch of two triangles per occupied cell, in the order Cells returns them.
std::vector<DrawBatch> TileLayerRenderer::Batches() const {
  SceneObject* o = sceneObject();
  if (o == nullptr) return {};
  auto layer = o->GetComponent<TileLayer>();
  if (!::engine::IsAlive(layer)) return {};
  const ColorRGBA m = MaterialColor();
  std::vector<DrawBatch> out;
  for (const auto& c : layer->Cells()) {
    DrawBatch b;
    auto tile = std::dynamic_pointer_cast<Tile>(c.tile);
    Vec2f u0{0, 0}, u1{1, 1};
    if (tile && ::engine::IsAlive(tile->sprite()) && ::engine::IsAlive(tile->sprite()->texture())) {
      const auto& sprite = tile->sprite();
      b.texture = sprite->texture();
      const float tw = static_cast<float>(b.texture->width()), th = static_cast<float>(b.texture->height());
      const RectF r = sprite->rect();
      // An empty texture keeps the full 0 to 1 range, avoiding a division by zero. Otherwise a 16
      // by 16 rect at (16, 0) in a 64 by 32 texture runs from (0.25, 0) to (0.5, 0.5).
      if (tw > 0 && th > 0) {
        u0 = {r.x / tw, r.y / th};
        u1 = {(r.x + r.width) / tw, (r.y + r.height) / th};
      }
    }
    b.tint = {c.color.r * m.r, c.color.g * m.g, c.color.b * m.b, c.color.a * m.a};
    const Vec3f p00 = layer->CellToWorld(c.cell), p11 = layer->CellToWorld({c.cell.x + 1, c.cell.y + 1, c.cell.z});
    const Vec3f p10 = layer->CellToWorld({c.cell.x + 1, c.cell.y, c.cell.z});
    const Vec3f p01 = layer->CellToWorld({c.cell.x, c.cell.y + 1, c.cell.z});
    // Both triangles share the p00 to p11 diagonal and wind the same way round; changing the order
    // of one would turn it to face the other way.
    b.triangles.push_back({{p00, p01, p11}, {u0, {u0.x, u1.y}, u1}});
    b.triangles.push_back({{p00, p11, p10}, {u0, u1, {u1.x, u0.y}}});
    out.push_back(std::move(b));
  }
  return out;
}

ENGINE_REGISTER_COMPONENT(TileLayerRenderer, "Engine.TileLayerRenderer",
                          field("sortingOrder", &TileLayerRenderer::sortingOrder_))

}  // namespace engine
