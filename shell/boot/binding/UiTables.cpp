// Member tables of the UI layer: the event system, its records and hits,
// the 2D raycaster, canvases, rectangle transforms, graphics and images,
// the canvas scaler and the graphic raycaster.
#include "platform/script/binding_ui.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {
namespace {

using namespace engine;
using engine::script::CtorWith;
using engine::script::Getter;
using engine::script::MemberTable;
using engine::script::Method;
using engine::script::Setter;
using engine::script::Static;

using HitList = std::vector<RaycastResult>;

// Fills the script's list (cleared first); an absent list or record is an
// error.
void RaycastAllInto(EventSystem& system, const std::shared_ptr<PointerEventRecord>& record,
                    const std::shared_ptr<HitList>& list) {
  // Both pointers are dereferenced in the call below, so each is tested first. When both are
  // absent, the record's message is the one the caller gets.
  if (!record) throw std::invalid_argument("RaycastAll: the record is absent");
  if (!list) throw std::invalid_argument("RaycastAll: the result list is absent");
  // The hits go into the vector the script already holds, passed by reference, so nothing is
  // returned and the script reads its own list afterwards.
  system.RaycastAll(*record, *list);
}
// Bound as the script constructor of PointerEventRecord. It makes the record under a shared_ptr
// because that is the form RaycastAllInto takes it in.
std::shared_ptr<PointerEventRecord> NewPointerRecord(EventSystem* system) {
  return std::make_shared<PointerEventRecord>(system);
}
// Scripts see the mode as a plain integer; SetRenderModeOf takes the same numbers back, so a value
// read here can be written unchanged.
int RenderModeOf(const Canvas& c) { return static_cast<int>(c.renderMode()); }
void SetRenderModeOf(Canvas& c, int mode) {
  // The script may pass any integer, so the range is tested before the cast. The test relies on
  // ScreenSpaceOverlay being the lowest enumerator and WorldSpace the highest, with no gaps
  // between. For example, 3 is above WorldSpace (2) and throws "render mode 3 is not 0, 1 or 2".
  // The message spells the numbers out, so a new mode means changing it as well.
  if (mode < static_cast<int>(RenderMode::ScreenSpaceOverlay) || mode > static_cast<int>(RenderMode::WorldSpace)) {
    throw std::invalid_argument("render mode " + std::to_string(mode) + " is not 0, 1 or 2");
  }
  // Reached only with a mode in range; a rejected one throws above and leaves the canvas as it
  // was.
  c.SetRenderMode(static_cast<RenderMode>(mode));
}
// Returns a shared pointer by value, so what the script receives does not depend on the hit record
// staying alive.
std::shared_ptr<SceneObject> HitObject(const RaycastResult& r) { return r.gameObject; }

}  // namespace

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_EventSystem_Wrap() {
  // AddTableGettersToEnvironment makes this call too, and so does the Canvas table, so the
  // declaration has to tolerate being repeated.
  script::DeclareUiTypes();
  MemberTable t;
  // RaycastAll is bound to the free function above, whose first parameter stands for the object,
  // so that absent arguments are caught before the engine is called. The chained calls change t in
  // place, and t is what gets returned. "current" is a static property with no setter, so scripts
  // can read it but not assign it.
  t.AddMethod("RaycastAll", Method<&RaycastAllInto>)
      .AddMethod("IsPointerOverGameObject", Method<&EventSystem::IsPointerOverGameObject>)
      .AddProperty("pixelDragThreshold", Getter<&EventSystem::pixelDragThreshold>,
                   Setter<&EventSystem::SetPixelDragThreshold>)
      .AddStaticProperty("current", Getter<&EventSystem::current>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_BaseEventRecord_Wrap() {
  MemberTable t;
  // Both properties have getters only; Use is the one member here that is not a plain read.
  t.AddMethod("Use", Method<&BaseEventRecord::Use>)
      .AddProperty("used", Getter<&BaseEventRecord::used>)
      .AddProperty("eventSystem", Getter<&BaseEventRecord::eventSystem>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_PointerEventRecord_Wrap() {
  using R = PointerEventRecord;
  MemberTable t;
  // Where a getter and a setter name the same data member, a script's write goes straight into the
  // field with no check on the way. From pointerEnter down there are getters only, so scripts can
  // look at the targets and raycasts but not replace them. The members of BaseEventRecord stand in
  // that type's own table and are not repeated here.
  t.AddConstructor(CtorWith<&NewPointerRecord>)
      .AddMethod("IsPointerMoving", Method<&R::IsPointerMoving>)
      .AddProperty("pointerId", Getter<&R::pointerId>, Setter<&R::pointerId>)
      .AddProperty("position", Getter<&R::position>, Setter<&R::position>)
      .AddProperty("delta", Getter<&R::delta>, Setter<&R::delta>)
      .AddProperty("pressPosition", Getter<&R::pressPosition>, Setter<&R::pressPosition>)
      .AddProperty("button", Getter<&R::button>, Setter<&R::button>)
      .AddProperty("clickCount", Getter<&R::clickCount>, Setter<&R::clickCount>)
      .AddProperty("clickTime", Getter<&R::clickTime>, Setter<&R::clickTime>)
      .AddProperty("dragging", Getter<&R::dragging>, Setter<&R::dragging>)
      .AddProperty("eligibleForClick", Getter<&R::eligibleForClick>, Setter<&R::eligibleForClick>)
      .AddProperty("useDragThreshold", Getter<&R::useDragThreshold>, Setter<&R::useDragThreshold>)
      .AddProperty("pointerEnter", Getter<&R::pointerEnter>)
      .AddProperty("hovered", Getter<&R::hovered>)
      .AddProperty("pointerPress", Getter<&R::pointerPress>)
      .AddProperty("rawPointerPress", Getter<&R::rawPointerPress>)
      .AddProperty("pointerClick", Getter<&R::pointerClick>)
      .AddProperty("pointerDrag", Getter<&R::pointerDrag>)
      .AddProperty("pointerCurrentRaycast", Getter<&R::pointerCurrentRaycast>)
      .AddProperty("pointerPressRaycast", Getter<&R::pointerPressRaycast>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_RaycastResult_Wrap() {
  MemberTable t;
  // Every property is read-only and no constructor is added. gameObject goes through HitObject,
  // while the others bind straight to the members of RaycastResult.
  t.AddProperty("gameObject", Getter<&HitObject>)
      .AddProperty("distance", Getter<&RaycastResult::distance>)
      .AddProperty("worldPosition", Getter<&RaycastResult::worldPosition>)
      .AddProperty("screenPosition", Getter<&RaycastResult::screenPosition>)
      .AddProperty("sortingOrder", Getter<&RaycastResult::sortingOrder>)
      .AddProperty("depth", Getter<&RaycastResult::depth>)
      .AddProperty("index", Getter<&RaycastResult::index>)
      .AddProperty("isValid", Getter<&RaycastResult::isValid>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Raycaster2D_Wrap() {
  MemberTable t;
  t.AddProperty("eventCamera", Getter<&Raycaster2D::eventCamera>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Canvas_Wrap() {
  script::DeclareUiTypes();
  MemberTable t;
  // renderMode uses the integer pair above, so a bad mode throws before the canvas is touched. The
  // other writable properties call the Canvas setters directly, and isRootCanvas and rootCanvas
  // can only be read.
  t.AddProperty("renderMode", Getter<&RenderModeOf>, Setter<&SetRenderModeOf>)
      .AddProperty("worldCamera", Getter<&Canvas::worldCamera>, Setter<&Canvas::SetWorldCamera>)
      .AddProperty("planeDistance", Getter<&Canvas::planeDistance>, Setter<&Canvas::SetPlaneDistance>)
      .AddProperty("sortingOrder", Getter<&Canvas::sortingOrder>, Setter<&Canvas::SetSortingOrder>)
      .AddProperty("overrideSorting", Getter<&Canvas::overrideSorting>, Setter<&Canvas::SetOverrideSorting>)
      .AddProperty("additionalShaderChannels", Getter<&Canvas::additionalShaderChannels>,
                   Setter<&Canvas::SetAdditionalShaderChannels>)
      .AddProperty("scaleFactor", Getter<&Canvas::scaleFactor>, Setter<&Canvas::SetScaleFactor>)
      .AddProperty("isRootCanvas", Getter<&Canvas::isRootCanvas>)
      .AddProperty("rootCanvas", Getter<&Canvas::rootCanvas>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_RectTransform_Wrap() {
  MemberTable t;
  // rect has no setter, so a script alters the rectangle through the anchors, pivot, position and
  // size delta.
  t.AddProperty("anchorMin", Getter<&RectTransform::anchorMin>, Setter<&RectTransform::SetAnchorMin>)
      .AddProperty("anchorMax", Getter<&RectTransform::anchorMax>, Setter<&RectTransform::SetAnchorMax>)
      .AddProperty("pivot", Getter<&RectTransform::pivot>, Setter<&RectTransform::SetPivot>)
      .AddProperty("anchoredPosition", Getter<&RectTransform::anchoredPosition>,
                   Setter<&RectTransform::SetAnchoredPosition>)
      .AddProperty("sizeDelta", Getter<&RectTransform::sizeDelta>, Setter<&RectTransform::SetSizeDelta>)
      .AddProperty("rect", Getter<&RectTransform::rect>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Graphic_Wrap() {
  MemberTable t;
  // Only color and raycastTarget can be written; canvas and rectTransform are for reading.
  t.AddMethod("IsRaycastLocationValid", Method<&Graphic::IsRaycastLocationValid>)
      .AddProperty("color", Getter<&Graphic::color>, Setter<&Graphic::SetColor>)
      .AddProperty("raycastTarget", Getter<&Graphic::raycastTarget>, Setter<&Graphic::SetRaycastTarget>)
      .AddProperty("canvas", Getter<&Graphic::canvas>)
      .AddProperty("rectTransform", Getter<&Graphic::rectTransform>);
  return t;
}

// Image adds no members of its own, but the registry still registers a getter for the type, so
// this function must exist even though its table is empty.
MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Image_Wrap() { return MemberTable{}; }

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_CanvasScaler_Wrap() {
  MemberTable t;
  // The two modes bind straight to the scaler's accessors, without an integer wrapper or range
  // test here such as Canvas has for renderMode.
  t.AddProperty("uiScaleMode", Getter<&CanvasScaler::uiScaleMode>, Setter<&CanvasScaler::SetUiScaleMode>)
      .AddProperty("scaleFactor", Getter<&CanvasScaler::scaleFactor>, Setter<&CanvasScaler::SetScaleFactor>)
      .AddProperty("referenceResolution", Getter<&CanvasScaler::referenceResolution>,
                   Setter<&CanvasScaler::SetReferenceResolution>)
      .AddProperty("screenMatchMode", Getter<&CanvasScaler::screenMatchMode>, Setter<&CanvasScaler::SetScreenMatchMode>)
      .AddProperty("matchWidthOrHeight", Getter<&CanvasScaler::matchWidthOrHeight>,
                   Setter<&CanvasScaler::SetMatchWidthOrHeight>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_GraphicRaycaster_Wrap() {
  MemberTable t;
  // Bound to GraphicRaycaster's own eventCamera, separately from the property of the same name in
  // the Raycaster2D table; a change to one does not carry over to the other.
  t.AddProperty("eventCamera", Getter<&GraphicRaycaster::eventCamera>);
  return t;
}

}  // namespace StaticWrappers
