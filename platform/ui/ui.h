// The UI layer: canvases, their scaler, images, the raycasters that find
// what lies under a screen point, and the event system that turns the
// pointer into enter, exit, move, down, up, click and drag events on the
// objects it hits.
//
// Canvases: a root canvas drawn as an overlay is laid out over the screen
// (its rectangle is the screen divided by its scale factor, one world unit a
// pixel, at z 0); a root canvas drawn by a camera fills that camera's view at
// its plane distance (without a camera it is drawn as an overlay); a world
// canvas is placed by its transform. The layout is redone when a canvas or
// its scaler changes and before every event dispatch.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/rect_transform.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace engine {

class Canvas;
class EventSystem;
class BaseRaycaster;

// ------------------------------------------------------------------ canvases

enum class RenderMode : int { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Extra vertex data that a canvas's shaders receive (flags).
enum ShaderChannel : int {
  kShaderChannelNone = 0,
  kShaderChannelTexCoord1 = 1,
  kShaderChannelTexCoord2 = 2,
  kShaderChannelTexCoord3 = 4,
  kShaderChannelNormal = 8,
  kShaderChannelTangent = 16,
};

class Canvas final : public SceneComponent {
 public:
  static constexpr float kDefaultPlaneDistance = 100.0f;

  Canvas() = default;

  RenderMode renderMode() const { return renderMode_; }
  void SetRenderMode(RenderMode mode);
  // The camera of a camera canvas (and the event camera of a world one).
  const std::shared_ptr<Camera>& worldCamera() const { return worldCamera_; }
  void SetWorldCamera(std::shared_ptr<Camera> camera);
  float planeDistance() const { return planeDistance_; }
  void SetPlaneDistance(float distance);
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // A nested canvas sorts by its own order only with this set.
  bool overrideSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool value) { overrideSorting_ = value; }
  int additionalShaderChannels() const { return additionalShaderChannels_; }
  void SetAdditionalShaderChannels(int flags) { additionalShaderChannels_ = flags; }
  float scaleFactor() const { return scaleFactor_; }
  // Not finite or not above 0: std::invalid_argument.
  void SetScaleFactor(float factor);

  // No enabled canvas on an active object above it.
  bool isRootCanvas() const;
  // The canvas at the top of its nesting (itself for a root).
  Canvas* rootCanvas() const;
  // The sorting order it draws with: its own for a root or with override
  // sorting, else that of the canvas above it.
  int effectiveSortingOrder() const;
  // Drawn over the screen: an overlay, or a camera canvas without a live
  // camera. Decided by the root canvas.
  bool drawsAsOverlay() const;
  // The camera that sees it; null for an overlay.
  Camera* eventCamera() const;

  // Lays a root screen-space canvas out again (nothing for others).
  void UpdateLayout();
  // Every root canvas of the loaded scenes.
  static void UpdateAllLayouts();

 protected:
  void OnEnable() override { UpdateLayout(); }
  bool UsesRectTransform() const override { return true; }

 private:
  ENGINE_COMPONENT(Canvas);
  RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
  std::shared_ptr<Camera> worldCamera_;
  float planeDistance_ = kDefaultPlaneDistance;
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  int additionalShaderChannels_ = kShaderChannelNone;
  float scaleFactor_ = 1.0f;
};

// Sets the scale factor of the canvas on its object.
class CanvasScaler final : public SceneComponent {
 public:
  enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  enum class ScreenMatchMode : int { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  CanvasScaler() = default;

  ScaleMode uiScaleMode() const { return uiScaleMode_; }
  void SetUiScaleMode(ScaleMode mode);
  // The factor of ConstantPixelSize.
  float scaleFactor() const { return scaleFactor_; }
  void SetScaleFactor(float factor);
  Vec2f referenceResolution() const { return referenceResolution_; }
  void SetReferenceResolution(Vec2f resolution);
  ScreenMatchMode screenMatchMode() const { return screenMatchMode_; }
  void SetScreenMatchMode(ScreenMatchMode mode);
  // 0 matches the width, 1 the height, between them logarithmically.
  float matchWidthOrHeight() const { return matchWidthOrHeight_; }
  void SetMatchWidthOrHeight(float match);

  // The factor for a screen of this size, in single precision:
  // ScaleWithScreenSize gives 2^lerp(log2(w/rw), log2(h/rh), match) when
  // matching, min(w/rw, h/rh) to expand and max to shrink. A reference side
  // of 0 or less, or a result that is not finite and above 0, gives 1.
  float ComputeScaleFactor(int screenWidth, int screenHeight) const;

 protected:
  void OnEnable() override { Apply(); }

 private:
  ENGINE_COMPONENT(CanvasScaler);
  void Apply();
  ScaleMode uiScaleMode_ = ScaleMode::ConstantPixelSize;
  float scaleFactor_ = 1.0f;
  Vec2f referenceResolution_{800, 600};
  ScreenMatchMode screenMatchMode_ = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight_ = 0.0f;
};

namespace RectTransformUtility {
// Where the view ray through the screen point meets the rectangle's plane:
// the camera's ray, or without a camera the ray from (x, y, -1000) along +z.
// False (world untouched) when the ray runs parallel to the plane or the
// plane lies behind it.
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2f screenPoint, const Camera* camera,
                                        Vec3f& world);
// The same point in the rectangle's local space.
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2f screenPoint, const Camera* camera,
                                        Vec2f& local);
}  // namespace RectTransformUtility

// ------------------------------------------------------------------ graphics

class Graphic : public SceneComponent {
 public:
  ColorRGBA color() const { return color_; }
  void SetColor(ColorRGBA color) { color_ = color; }
  // Only raycast targets can be hit.
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool value) { raycastTarget_ = value; }

  // The nearest enabled canvas on this object or an active one above it.
  Canvas* canvas() const;
  RectTransform* rectTransform() const;

  // Whether a screen point that lies in the rectangle hits: true here;
  // shaped graphics narrow it. `eventCamera` is null for an overlay.
  virtual bool IsRaycastLocationValid(Vec2f screenPoint, Camera* eventCamera);

 protected:
  Graphic() = default;
  bool UsesRectTransform() const override { return true; }

  ColorRGBA color_ = ColorRGBA::white();
  bool raycastTarget_ = true;
};

class Image : public Graphic {
 public:
  Image() = default;

 private:
  ENGINE_COMPONENT(Image);
};

// ------------------------------------------------------------------ events

class BaseEventRecord {
 public:
  virtual ~BaseEventRecord() = default;
  // The event system that made it (null once that is gone).
  EventSystem* eventSystem() const;
  bool used() const { return used_; }
  void Use() { used_ = true; }
  void Reset() { used_ = false; }

 protected:
  explicit BaseEventRecord(EventSystem* system);
  std::weak_ptr<EventSystem> eventSystem_;
  bool used_ = false;
};

// One hit of a raycast.
struct RaycastResult {
  std::shared_ptr<SceneObject> gameObject;
  std::shared_ptr<BaseRaycaster> module;
  float distance = 0;
  Vec3f worldPosition{0, 0, 0};
  Vec2f screenPosition{0, 0};
  // Canvas hits: the canvas's effective sorting order and the graphic's
  // place in its root canvas's drawing (later draws on top).
  int sortingOrder = 0;
  int depth = 0;
  // Place in the sorted list.
  int index = 0;
  bool isValid() const { return gameObject != nullptr; }
};

class PointerEventRecord final : public BaseEventRecord {
 public:
  enum class Button : int { Left = 0, Right = 1, Middle = 2 };

  // A record with zeros and nothing set, for `system` (may be null).
  explicit PointerEventRecord(EventSystem* system) : BaseEventRecord(system) {}

  int pointerId = 0;
  Vec2f position{0, 0};
  Vec2f delta{0, 0};
  Vec2f pressPosition{0, 0};
  int button = 0;
  int clickCount = 0;
  float clickTime = 0;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  // The object under the pointer, and the objects it is over (that object
  // and those above it that got an enter).
  std::shared_ptr<SceneObject> pointerEnter;
  std::vector<std::shared_ptr<SceneObject>> hovered;
  // The press's handler object, the object hit at the press, the object that
  // would take the click, and the drag's handler object.
  std::shared_ptr<SceneObject> pointerPress;
  std::shared_ptr<SceneObject> rawPointerPress;
  std::shared_ptr<SceneObject> pointerClick;
  std::shared_ptr<SceneObject> pointerDrag;
  // The handler object of the previous press, for counting clicks.
  std::shared_ptr<SceneObject> lastPress;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
};

using PointerRecordPtr = std::shared_ptr<PointerEventRecord>;

// The handler interfaces: a component implementing one receives that event
// while it is enabled on an active object.
class PointerEnterHandler {
 public:
  virtual ~PointerEnterHandler() = default;
  virtual void OnPointerEnter(const PointerRecordPtr& record) = 0;
};
class PointerExitHandler {
 public:
  virtual ~PointerExitHandler() = default;
  virtual void OnPointerExit(const PointerRecordPtr& record) = 0;
};
class PointerMoveHandler {
 public:
  virtual ~PointerMoveHandler() = default;
  virtual void OnPointerMove(const PointerRecordPtr& record) = 0;
};
class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(const PointerRecordPtr& record) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(const PointerRecordPtr& record) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(const PointerRecordPtr& record) = 0;
};
class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void OnBeginDrag(const PointerRecordPtr& record) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void OnDrag(const PointerRecordPtr& record) = 0;
};
class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void OnEndDrag(const PointerRecordPtr& record) = 0;
};

// ------------------------------------------------------------------ raycasters

class BaseRaycaster : public SceneComponent {
 public:
  // Appends its hits at the record's position.
  virtual void Raycast(const PointerEventRecord& record, std::vector<RaycastResult>& results) = 0;
  // The camera its hits are seen through; null for an overlay.
  virtual Camera* eventCamera() const = 0;
  // Hits of overlay canvases come before those seen through cameras.
  virtual bool isOverlay() const { return false; }

 protected:
  BaseRaycaster() = default;
};

// Hits the raycast targets of its own canvas (the canvas on its object):
// graphics whose nearest enabled canvas is that one, where the screen point
// meets their rectangle's plane inside the rectangle and their own test
// agrees.
class GraphicRaycaster final : public BaseRaycaster {
 public:
  GraphicRaycaster() = default;
  void Raycast(const PointerEventRecord& record, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;
  bool isOverlay() const override;

 private:
  ENGINE_COMPONENT(GraphicRaycaster);
  Canvas* OwnCanvas() const;
};

// Hits 2D colliders through the camera on its object: a collider holds the
// point where the camera's ray reaches the collider's z; nearer first.
class Raycaster2D final : public BaseRaycaster {
 public:
  Raycaster2D() = default;
  void Raycast(const PointerEventRecord& record, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;

 private:
  ENGINE_COMPONENT(Raycaster2D);
};

// ------------------------------------------------------------------ event system

class EventSystem final : public SceneComponent {
 public:
  static constexpr int kDefaultDragThreshold = 10;
  static constexpr int kPointerButtons = 3;

  EventSystem() = default;

  // The first enabled event system on an active object of the loaded
  // scenes; null when none.
  static std::shared_ptr<EventSystem> current();

  // Pixels the pointer must move from the press before a drag begins.
  int pixelDragThreshold() const { return dragThreshold_; }
  void SetPixelDragThreshold(int pixels) { dragThreshold_ = pixels; }

  // Every enabled raycaster's hits at the record's position, in order:
  // overlay canvases first, then by camera depth (higher first); within
  // each, canvas hits (higher sorting order first, then what draws later)
  // before physics hits (nearer first). `results` is cleared first.
  void RaycastAll(const PointerEventRecord& record, std::vector<RaycastResult>& results);

  // Whether the primary pointer was over a hit object at the last dispatch
  // (and that object is still alive).
  bool IsPointerOverGameObject() const;

  // The pointer record of a button (0 primary, 1 secondary, 2 middle);
  // std::out_of_range otherwise. Reused from frame to frame: the pointer
  // lives as long as this event system.
  const PointerRecordPtr& pointerRecord(int button);

  // One frame of events for the current pointer input.
  void Dispatch();
  // Dispatches the current event system's frame; the engine's UI step.
  static void DispatchCurrent();

 private:
  ENGINE_COMPONENT(EventSystem);
  void EnsureRecords();
  static void ProcessHover(const PointerRecordPtr& rp, const std::shared_ptr<SceneObject>& target);
  static void ProcessMove(const PointerRecordPtr& rp);
  static void ProcessPress(const PointerRecordPtr& rp, const RaycastResult& hit);
  void ProcessDrag(const PointerRecordPtr& rp) const;
  static void ProcessRelease(const PointerRecordPtr& rp, const std::shared_ptr<SceneObject>& target);

  int dragThreshold_ = kDefaultDragThreshold;
  std::vector<PointerRecordPtr> records_;
  std::vector<RaycastResult> hits_;
  // Whether the event system has seen each button pressed and not released.
  bool pressed_[kPointerButtons] = {};
  bool havePosition_ = false;
};

// Hands an event to the handlers on one object (Execute: whether there was
// one), or to the nearest object up from `object` that has one
// (ExecuteHierarchy: that object, or null). Handlers are the active, enabled
// components implementing H; one that throws is logged (with the script's
// text, for a script callback) and the others still run.
namespace ExecuteEvents {
template <class H>
bool Has(const SceneObject& object) {
  for (const auto& c : object.components()) {
    if (c->IsAlive() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get()) != nullptr) return true;
  }
  return false;
}
// The object above (null for a root).
inline SceneObject* ParentObject(const SceneObject& object) {
  const Transform* parent = object.transform().parent();
  return parent ? parent->sceneObject() : nullptr;
}
template <class H>
std::shared_ptr<SceneObject> GetEventHandler(const std::shared_ptr<SceneObject>& object) {
  if (!IsAlive(object)) return nullptr;
  for (SceneObject* o = object.get(); o != nullptr; o = ParentObject(*o)) {
    if (Has<H>(*o)) return o->SharedAs<SceneObject>();
  }
  return nullptr;
}
void LogHandlerFailure(const SceneComponent& component, const std::string& message);
template <class H, class F>
bool Execute(const std::shared_ptr<SceneObject>& object, F&& call) {
  if (!IsAlive(object) || !object->activeInHierarchy()) return false;
  bool handled = false;
  const auto components = object->components();
  for (const auto& c : components) {
    if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) {
      handled = true;
      try {
        call(*h);
      } catch (const std::exception& e) {
        LogHandlerFailure(*c, e.what());
      }
    }
  }
  return handled;
}
template <class H, class F>
std::shared_ptr<SceneObject> ExecuteHierarchy(const std::shared_ptr<SceneObject>& object, F&& call) {
  auto handler = GetEventHandler<H>(object);
  if (handler) Execute<H>(handler, call);
  return handler;
}
}  // namespace ExecuteEvents

}  // namespace engine
