// The script surface of the scene components: their member tables. Every
// entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/ComponentsWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

// Builds a new table on each call and returns it by value, so nothing is kept here between calls.
// The string in an entry is only text: the compiler does not check it against the C++ member.
// Getters and setters share one callback type, so a swapped pair would also compile.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_PointerEvent_Wrap() {
  using W = Vesko_PointerEvent_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddProperty("onClick", W::G_onClick, W::S_onClick)
      .AddProperty("onPointerDown", W::G_onPointerDown, W::S_onPointerDown)
      .AddProperty("onPointerUp", W::G_onPointerUp, W::S_onPointerUp)
      .AddProperty("onDrag", W::G_onDrag, W::S_onDrag);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_LongPressEvent_Wrap() {
  using W = Vesko_LongPressEvent_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddProperty("thresholdTime", W::G_thresholdTime, W::S_thresholdTime)
      .AddProperty("onPress", W::G_onPress, W::S_onPress);
  return t;
}

// "onDrag" appears in the pointer event table too. The local alias W makes this one bind the
// DragEvent wrapper's callbacks.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_DragEvent_Wrap() {
  using W = Vesko_DragEvent_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddProperty("onBeginDrag", W::G_onBeginDrag, W::S_onBeginDrag)
      .AddProperty("onDrag", W::G_onDrag, W::S_onDrag)
      .AddProperty("onEndDrag", W::G_onEndDrag, W::S_onEndDrag);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_MoveEvent_Wrap() {
  using W = Vesko_MoveEvent_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddProperty("onMove", W::G_onMove, W::S_onMove)
      .AddProperty("onEnter", W::G_onEnter, W::S_onEnter)
      .AddProperty("onExit", W::G_onExit, W::S_onExit);
  return t;
}

// Script gets both ends of the event: it can assign onCustomEvent and can call TriggerCustomEvent
// itself.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_CustomEvent_Wrap() {
  using W = Vesko_CustomEvent_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("TriggerCustomEvent", W::M_TriggerCustomEvent)
      .AddProperty("onCustomEvent", W::G_onCustomEvent, W::S_onCustomEvent);
  return t;
}

// All three properties are bound with a setter, cache included, so script can replace any of them.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_ObjRefs_Wrap() {
  using W = Vesko_ObjRefs_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("GetObj", W::M_GetObj)
      .AddProperty("data", W::G_data, W::S_data)
      .AddProperty("objList", W::G_objList, W::S_objList)
      .AddProperty("cache", W::G_cache, W::S_cache);
  return t;
}

// Both members are static in vesko::GuideHighlight, hence the static entries. A write to
// addSortingOrder therefore reaches every highlight that wakes or is cleared afterwards.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_GuideHighlight_Wrap() {
  using W = Vesko_GuideHighlight_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddStaticMethod("Highlight", W::F_Highlight)
      .AddStaticProperty("addSortingOrder", W::G_addSortingOrder, W::S_addSortingOrder);
  return t;
}

// polygon is bound with a getter and no setter, so this table offers no way to assign it.
MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_PolygonImage_Wrap() {
  using W = Vesko_PolygonImage_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("IsRaycastLocationValid", W::M_IsRaycastLocationValid)
      .AddProperty("polygon", W::G_polygon);
  return t;
}

}  // namespace StaticWrappers
