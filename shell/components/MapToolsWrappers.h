// The wrapper class of the tile-map board: the functions its member table
// names (see MapToolsTables.cpp).
#pragma once

#include "platform/script/binding.h"
#include "shell/components/MapTools.h"

namespace StaticWrappers {

using engine::script::ConstructorWrapperCallback;
using engine::script::Ctor;
using engine::script::Getter;
using engine::script::Method;
using engine::script::Setter;
using engine::script::WrapperCallback;

// Binds public members only: IndexToCell, CellToIndex and Base are private in vesko::MapTools, so
// naming them here would not compile.
struct Vesko_MapTools_Wrap {
  using C = vesko::MapTools;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  // Method works from the member function's own signature, so int32_t, Vec3f and bool parameters
  // need no hand-written conversion here.
  static constexpr WrapperCallback M_PosIndex2WorldPos = Method<&C::PosIndex2WorldPos>;
  static constexpr WrapperCallback M_WorldPos2PosIndex = Method<&C::WorldPos2PosIndex>;
  static constexpr WrapperCallback M_GenerateMapData = Method<&C::GenerateMapData>;
  static constexpr WrapperCallback M_ShowFog = Method<&C::ShowFog>;
  static constexpr WrapperCallback M_ShowTile = Method<&C::ShowTile>;
  static constexpr WrapperCallback G_tiles = Getter<&C::tiles>;
  static constexpr WrapperCallback S_tiles = Setter<&C::tiles>;
  static constexpr WrapperCallback G_bonus = Getter<&C::bonus>;
  static constexpr WrapperCallback S_bonus = Setter<&C::bonus>;
  static constexpr WrapperCallback G_xMin = Getter<&C::xMin>;
  static constexpr WrapperCallback S_xMin = Setter<&C::xMin>;
  static constexpr WrapperCallback G_yMin = Getter<&C::yMin>;
  static constexpr WrapperCallback S_yMin = Setter<&C::yMin>;
  // Setting cols to 0 from script makes PosIndex2WorldPos raise std::domain_error and
  // WorldPos2PosIndex return -1.
  static constexpr WrapperCallback G_cols = Getter<&C::cols>;
  static constexpr WrapperCallback S_cols = Setter<&C::cols>;
  // The handler is an ordinary field, so it is bound like the numbers and strings above. Update
  // tests it before each call, so leaving it unset is allowed.
  static constexpr WrapperCallback G_OnClickPos = Getter<&C::OnClickPos>;
  static constexpr WrapperCallback S_OnClickPos = Setter<&C::OnClickPos>;
};

}  // namespace StaticWrappers
