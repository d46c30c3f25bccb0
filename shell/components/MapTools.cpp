/*
 * Maps between board cells and a single running index, and builds the board data from its tile
 * layers. Awake looks up the base and fog layers once, and the conversions, the show calls and the
 * click handling in Update work on those. IndexToCell and CellToIndex hold the index formula,
 * based on xMin, yMin and cols; GenerateMapData sets these three and must walk the cells in the
 * same order. It collects everything in locals first and assigns the fields last.
 */
#include "shell/components/MapTools.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/core/editor.h"
#include "platform/render/render.h"
#include "shell/services/UIManager.h"

namespace vesko {

namespace {
constexpr const char* kBaseLayer = "base";
constexpr const char* kFogLayer = "fog";
constexpr const char* kLevelLayer = "levels";
constexpr const char* kItemLayer = "items";
constexpr const char* kDoorTile = "door";
constexpr const char* kStartTile = "start";
constexpr int32_t kDoorLevel = 0, kDoorBonus = 16;
constexpr int32_t kStartLevel = 0, kStartBonus = 15;
// Differs from the 0 of door and start tiles, so an empty cell can be told from those two.
constexpr int32_t kNoLevel = -1;
constexpr int32_t kNoBonus = 0;
// Same number as kNoLevel but another meaning: this is an index result, that one is cell content.
constexpr int32_t kOffBoard = -1;
constexpr size_t kLevelPrefix = 5;  // "level"
constexpr size_t kItemPrefix = 4;   // "item"
constexpr int kPrimaryButton = 0;

// 32-bit arithmetic that wraps instead of overflowing.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Widening one operand makes the whole sum 64-bit, so it cannot overflow before Wrap cuts it down.
int32_t WrapAdd(int32_t a, int32_t b) { return Wrap(int64_t{a} + b); }
int32_t WrapSub(int32_t a, int32_t b) { return Wrap(int64_t{a} - b); }
int32_t WrapMul(int32_t a, int32_t b) { return Wrap(int64_t{a} * b); }

// Gives null alike for a missing child, a child without an object, and an object without a live
// tile layer; callers decide whether that is an error.
std::shared_ptr<engine::TileLayer> LayerOf(engine::SceneObject& board, const char* child) {
  engine::Transform* t = board.transform().Find(child);
  if (t == nullptr || t->sceneObject() == nullptr) return nullptr;
  auto layer = t->sceneObject()->GetComponent<engine::TileLayer>();
  return engine::IsAlive(layer) ? layer : nullptr;
}

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Values 3, -1, 0 become "[3,-1,0]", and an empty list becomes "[]".
std::string Join(const std::vector<int32_t>& values) {
  std::string out = "[";
  // The longest int32, -2147483648, takes 11 characters. to_chars writes no terminator, so the
  // text is appended by its end pointer.
  char buf[16];
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, values[i]);
    (void)ec;  // an int32 always fits
    out.append(buf, end);
  }
  return out + "]";
}
}  // namespace

// With skip 5, "level12" gives 12; with skip 4, "item-3" gives -3; "door" with skip 5 is too short
// and gives nothing.
std::optional<int32_t> ParseTileNumber(std::string_view name, size_t skip) {
  // Skip `skip` UTF-16 units of the UTF-8 name.
  size_t units = 0, at = 0;
  while (units < skip) {
    if (at >= name.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(name[at]);
    // The lead byte tells the length of the character. A stray continuation byte (0x80 to 0xBF)
    // gets length 0 and ends the parse.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > name.size()) return std::nullopt;
    units += length == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    at += length;
  }
  if (units > skip) return std::nullopt;  // the cut splits a surrogate pair
  std::string_view rest = name.substr(at);
  while (!rest.empty() && IsAsciiSpace(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsAsciiSpace(rest.back())) rest.remove_suffix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  int64_t value = 0;
  // One above the int32 maximum, so that the digits of -2147483648 get through; a positive
  // 2147483648 is turned away by the range check at the end.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so even a very long run of digits cannot overflow the 64-bit
    // value.
    if (value > kLimit) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

ENGINE_REGISTER_COMPONENT(MapTools, "Vesko.MapTools", field("tiles", &MapTools::tiles),
                          field("bonus", &MapTools::bonus), field("xMin", &MapTools::xMin),
                          field("yMin", &MapTools::yMin), field("cols", &MapTools::cols))
ENGINE_EDITOR_COMMAND(MapTools, "生成数据", GenerateMapData)

void MapTools::Awake() {
  basemap_ = LayerOf(*sceneObject(), kBaseLayer);
  if (!basemap_) {
    engine::Log::Error("MapTools: board '" + sceneObject()->Name() + "' has no \"" + kBaseLayer +
                       "\" child with a tile layer; clicks are ignored");
  }
  fogmap_ = LayerOf(*sceneObject(), kFogLayer);
}

// `what` is the calling method's name and goes into the error text only.
engine::TileLayer& MapTools::Base(const char* what) const {
  if (!engine::IsAlive(basemap_)) {
    throw std::logic_error(std::string("MapTools.") + what + ": the board has no \"" + kBaseLayer + "\" tile layer");
  }
  return *basemap_;
}

// The inverse of CellToIndex for cells on the board. With xMin -2, yMin 1 and cols 4, index 6 has
// quotient 1 and remainder 2, which is cell (-1, 3).
engine::Vec3i MapTools::IndexToCell(int32_t index) const {
  if (cols == 0) throw std::domain_error("MapTools: cols is 0, so an index names no cell");
  // The true quotient, 2147483648, does not fit in int32, and C++ leaves that division undefined.
  if (cols == -1 && index == std::numeric_limits<int32_t>::min()) {
    throw std::domain_error("MapTools: index " + std::to_string(index) + " divided by cols -1 overflows");
  }
  // Truncating division; the remainder takes the index's sign.
  return {WrapAdd(xMin, index / cols), WrapAdd(yMin, index % cols), 0};
}

int32_t MapTools::CellToIndex(engine::Vec3i cell) const {
  const int32_t a = WrapSub(cell.x, xMin), b = WrapSub(cell.y, yMin);
  // b must stay below cols, or a cell above the board would take the index of one in the next
  // column. With cols 0 no cell passes, so before any bake every click reports -1.
  if (a < 0 || b < 0 || b >= cols) return kOffBoard;
  return WrapAdd(WrapMul(a, cols), b);
}

engine::Vec3f MapTools::PosIndex2WorldPos(int32_t posIdx) {
  engine::TileLayer& base = Base("PosIndex2WorldPos");
  return base.GetCellCenterWorld(IndexToCell(posIdx));
}

int32_t MapTools::WorldPos2PosIndex(engine::Vec3f worldPos) {
  engine::TileLayer& base = Base("WorldPos2PosIndex");
  auto camera = engine::Camera::main();
  if (!camera) throw std::logic_error("MapTools.WorldPos2PosIndex: there is no main camera");
  return CellToIndex(base.WorldToCell(camera->ScreenToWorldPoint(worldPos)));
}

void MapTools::ShowTile(int32_t pos, bool isShow) {
  engine::TileLayer& base = Base("ShowTile");
  const engine::Vec3i cell = IndexToCell(pos);
  auto tile = base.GetTile<engine::Tile>(cell);
  if (!tile) return;
  tile->SetColor({1, 1, 1, isShow ? 1.0f : 0.0f});
  base.RefreshTile(cell);
}

void MapTools::ShowFog(int32_t pos, bool isShow) {
  // Comes before IndexToCell, so without a fog layer even cols 0 raises nothing.
  if (!engine::IsAlive(fogmap_)) return;
  const engine::Vec3i cell = IndexToCell(pos);
  auto tile = fogmap_->GetTile<engine::Tile>(cell);
  if (!tile) return;
  tile->SetColor({1, 1, 1, isShow ? 1.0f : 0.0f});
  fogmap_->RefreshTile(cell);
}

// A failing test must not stop the clicks, so the exception ends here. The warning is given once
// because Update asks again on every call.
bool MapTools::PointerOverUI() {
  try {
    return UIManager::IsPointerOverGameObject();
  } catch (const std::exception& e) {
    if (!warnedNoEventSystem_) {
      warnedNoEventSystem_ = true;
      engine::Log::Warning(std::string("MapTools: the pointer-over-UI test failed (") + e.what() +
                           "); clicks count as not over UI");
    }
    return false;
  }
}

void MapTools::Update() {
  if (!engine::IsAlive(basemap_)) return;
  if (PointerOverUI()) return;
  if (!engine::Input::GetMouseButtonDown(kPrimaryButton)) return;
  auto camera = engine::Camera::main();
  if (!camera) {
    if (!warnedNoCamera_) {
      warnedNoCamera_ = true;
      engine::Log::Warning("MapTools: there is no main camera; clicks on the board are ignored");
    }
    return;
  }
  const engine::Vec2f pointer = engine::Input::mousePosition();
  const engine::Vec3f world = camera->ScreenToWorldPoint({pointer.x, pointer.y, 0});
  const int32_t index = CellToIndex(basemap_->WorldToCell(world));
  // Also called with -1 for a click off the board, so the handler has to expect it.
  if (OnClickPos) OnClickPos(index);
}

void MapTools::GenerateMapData() {
  engine::SceneObject* board = sceneObject();
  auto levels = board ? LayerOf(*board, kLevelLayer) : nullptr;
  if (!levels) throw std::runtime_error(std::string("MapTools: the board has no \"") + kLevelLayer + "\" tile layer");
  auto items = LayerOf(*board, kItemLayer);

  levels->CompressBounds();
  const engine::BoundsInt b = levels->cellBounds();
  // A box starting at (-3, 2) with size 4 by 5 gives xMin -3, yMin 2, cols 5 and 20 cells. Cell
  // (-2, 4) then has index 1 * 5 + 2 = 7.
  const int32_t newXMin = b.xMin(), newYMin = b.yMin(), newCols = b.size.y;
  engine::Log::Info("生成数据Start......");

  std::vector<int32_t> t, i;
  // In 64 bits: a box at the edge of the range must not overflow the loop.
  const int64_t xEnd = int64_t{b.xMin()} + b.size.x, yEnd = int64_t{b.yMin()} + b.size.y;
  // x outside and y inside is the order of CellToIndex; swapping the loops would put the values at
  // the wrong indices.
  for (int64_t x = b.xMin(); x < xEnd; ++x) {
    for (int64_t y = b.yMin(); y < yEnd; ++y) {
      const engine::Vec3i cell{static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
      const auto level = levels->GetTile(cell);
      // Door and start are matched by full name before the number parse, which would reject both.
      // Their bonus is fixed, so an item tile on such a cell is not read.
      if (level && level->Name() == kDoorTile) {
        t.push_back(kDoorLevel);
        i.push_back(kDoorBonus);
        continue;
      }
      if (level && level->Name() == kStartTile) {
        t.push_back(kStartLevel);
        i.push_back(kStartBonus);
        continue;
      }
      if (level) {
        const auto number = ParseTileNumber(level->Name(), kLevelPrefix);
        if (!number) {
          throw std::invalid_argument("MapTools: level tile '" + level->Name() + "' at (" + std::to_string(x) + ", " +
                                      std::to_string(y) + ") carries no number");
        }
        t.push_back(*number);
      } else {
        t.push_back(kNoLevel);
      }
      const auto item = items ? items->GetTile(cell) : nullptr;
      if (!item) {
        i.push_back(kNoBonus);
        continue;
      }
      if (const auto number = ParseTileNumber(item->Name(), kItemPrefix)) {
        i.push_back(*number);
      } else {
        // Adds nothing to i, which leaves it shorter than t and makes the size check below fail.
        // The loop goes on, so later bad item names are logged too.
        engine::Log::Info("parse tile fail......" + item->Name());
      }
    }
  }
  // t gets exactly one value per cell, so a difference means that at least one item name did not
  // parse.
  if (t.size() != i.size()) {
    engine::Log::Error("生成数据失败:地块标注不完整");
    return;
  }
  xMin = newXMin;
  yMin = newYMin;
  cols = newCols;
  tiles = Join(t);
  bonus = Join(i);
  engine::Log::Info("生成数据OK");
}

}  // namespace vesko
