// The script surface of the tile-map board.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/MapToolsWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

// Offers the board's conversions, show calls, bake and saved fields to script. GenerateMapData is
// thus callable from script as well as from the editor command. xMin, yMin and cols are writable
// one by one, and a change to any of them alters what every index means.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_MapTools_Wrap() {
  using W = Vesko_MapTools_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("PosIndex2WorldPos", W::M_PosIndex2WorldPos)
      .AddMethod("WorldPos2PosIndex", W::M_WorldPos2PosIndex)
      .AddMethod("GenerateMapData", W::M_GenerateMapData)
      .AddMethod("ShowFog", W::M_ShowFog)
      .AddMethod("ShowTile", W::M_ShowTile)
      .AddProperty("tiles", W::G_tiles, W::S_tiles)
      .AddProperty("bonus", W::G_bonus, W::S_bonus)
      .AddProperty("xMin", W::G_xMin, W::S_xMin)
      .AddProperty("yMin", W::G_yMin, W::S_yMin)
      .AddProperty("cols", W::G_cols, W::S_cols)
      .AddProperty("OnClickPos", W::G_OnClickPos, W::S_OnClickPos);
  return t;
}

}  // namespace StaticWrappers
