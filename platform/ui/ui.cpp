/*
 * Lays out screen canvases, finds what lies under the pointer and turns mouse or touch input into
 * handler calls. Each frame, Dispatch refreshes the canvas layouts, casts the pointer through the
 * enabled raycasters, sorts the hits and then runs hover, move, press, drag and release in that
 * order. One persistent record per button carries the state that spans frames, such as the hovered
 * chain, the pressed object and the click count. Canvases answer questions of mode, camera and
 * sorting by climbing to the canvases above them, and the raycasters rely on those answers to
 * build rays and rank hits.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

// The overlay's view ray starts this far in front of the screen plane.
constexpr float kOverlayRayStartZ = -1000.0f;
// Below this the view ray counts as parallel to a plane.
constexpr float kParallelEpsilon = 1e-6f;
// Presses of one object closer than this make a multiple click.
constexpr double kMultiClickSeconds = 0.3;

// Keeps NaN and infinite pointer positions out of the ray arithmetic.
bool Finite(Vec2f v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The nearest enabled canvas on `o` or above it, with o's activity.
Canvas* NearestCanvas(const SceneObject* o) {
  for (; o != nullptr; o = ExecuteEvents::ParentObject(*o)) {
    // An inactive object ends the search with null, even if an active canvas sits higher up.
    if (!o->activeInHierarchy()) return nullptr;
    for (const auto& c : o->components()) {
      auto* canvas = dynamic_cast<Canvas*>(c.get());
      // A disabled canvas is passed over, so the graphics under it belong to the next enabled one
      // above.
      if (canvas != nullptr && canvas->IsAlive() && canvas->enabled()) return canvas;
    }
  }
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ canvases

void Canvas::SetRenderMode(RenderMode mode) {
  // Like the other setters here, applies the layout at once, so the transform is current before
  // the next dispatch.
  renderMode_ = mode;
  UpdateLayout();
}
void Canvas::SetWorldCamera(std::shared_ptr<Camera> camera) {
  worldCamera_ = std::move(camera);
  UpdateLayout();
}
void Canvas::SetPlaneDistance(float distance) {
  planeDistance_ = distance;
  UpdateLayout();
}
void Canvas::SetScaleFactor(float factor) {
  // Checked before storing, because UpdateLayout divides the screen size by this factor. An active
  // scaler on the same object overwrites the value during that layout.
  if (!std::isfinite(factor) || factor <= 0.0f) {
    throw std::invalid_argument("a canvas's scale factor must be above 0, not " + std::to_string(factor));
  }
  scaleFactor_ = factor;
  UpdateLayout();
}

bool Canvas::isRootCanvas() const {
  // The search starts at the parent, so a canvas does not find itself. One without an object
  // counts as a root.
  return !sceneObject() || !NearestCanvas(ExecuteEvents::ParentObject(*sceneObject()));
}

Canvas* Canvas::rootCanvas() const {
  const Canvas* root = this;
  // Climbs one enabled canvas at a time until none is left above; a canvas with nothing above it
  // is its own root.
  while (root->sceneObject()) {
    Canvas* above = NearestCanvas(ExecuteEvents::ParentObject(*root->sceneObject()));
    if (!above) break;
    root = above;
  }
  return const_cast<Canvas*>(root);
}

int Canvas::effectiveSortingOrder() const {
  // A nested canvas takes the order of the canvas above unless it overrides it. Under a root with
  // order 5, a nested order of 9 counts as 5 without the override and as 9 with it.
  if (overrideSorting_ || !sceneObject()) return sortingOrder_;
  const Canvas* above = NearestCanvas(ExecuteEvents::ParentObject(*sceneObject()));
  return above ? above->effectiveSortingOrder() : sortingOrder_;
}

bool Canvas::drawsAsOverlay() const {
  // The root's mode decides for the whole tree; a nested canvas's own mode is not looked at.
  const Canvas* root = rootCanvas();
  switch (root->renderMode_) {
    case RenderMode::ScreenSpaceOverlay:
      return true;
    case RenderMode::ScreenSpaceCamera:
      // Camera mode without a live camera falls back to drawing as an overlay. UpdateLayout relies
      // on this before it dereferences the camera.
      return !engine::IsAlive(root->worldCamera_);
    case RenderMode::WorldSpace:
      return false;
  }
  // Reached only when the mode holds a value outside the enumerators.
  return true;
}

// Null has two meanings: the canvas is an overlay, or it needs a camera and none exists. Callers
// tell them apart with drawsAsOverlay. The pointer carries no ownership.
Camera* Canvas::eventCamera() const {
  if (drawsAsOverlay()) return nullptr;
  const Canvas* root = rootCanvas();
  if (engine::IsAlive(root->worldCamera_)) return root->worldCamera_.get();
  // A world canvas without a camera of its own is seen by the main one.
  auto main = Camera::main();
  return main ? main.get() : nullptr;
}

// Sizes a root canvas in its own units and then scales and places it to cover the screen or the
// camera's view. World-space, nested and inactive canvases keep the transform they have.
void Canvas::UpdateLayout() {
  SceneObject* o = sceneObject();
  if (!o || !isActiveAndEnabled() || !isRootCanvas() || renderMode_ == RenderMode::WorldSpace) return;
  if (auto scaler = o->GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled()) {
    scaleFactor_ = scaler->ComputeScaleFactor(Screen::width(), Screen::height());
  }
  RectTransform& rt = UseRectTransform(*o);
  // A 1920 by 1080 screen with factor 2 gives a canvas of 960 by 540 units, which the scale of 2
  // brings back to full screen size.
  const Vec2f size{static_cast<float>(Screen::width()) / scaleFactor_,
                   static_cast<float>(Screen::height()) / scaleFactor_};
  const Vec2f zero{0, 0};
  const Vec2f centre{0.5f, 0.5f};
  // Each setter below is called only when its value differs, so an unchanged screen causes no
  // transform writes.
  if (rt.anchorMin() != zero || rt.anchorMax() != zero || rt.pivot() != centre || rt.sizeDelta() != size) {
    rt.SetLayout(zero, zero, centre, rt.anchoredPosition(), size);
  }
  Vec3f position;
  Quatf rotation = Quatf::identity();
  float scale = scaleFactor_;
  if (drawsAsOverlay()) {
    // In overlay mode one world unit is one pixel. The pivot is the centre, so the canvas sits at
    // half the screen size.
    position = {static_cast<float>(Screen::width()) / 2.0f, static_cast<float>(Screen::height()) / 2.0f, 0.0f};
  } else {
    // The camera is alive here: this canvas is its own root and not in world space, so
    // drawsAsOverlay returning false leaves only camera mode with a live camera.
    const Camera& cam = *worldCamera_;
    const Transform* ct = cam.transform();
    rotation = ct ? ct->rotation() : Quatf::identity();
    const Vec3f camPos = ct ? ct->position() : Vec3f{0, 0, 0};
    position = camPos + rotation * Vec3f{0, 0, planeDistance_};
    // Twice the half extent is the visible height at the plane, spread over the canvas height. A
    // half extent of 5 and a canvas 1000 units high give a scale of 0.01.
    scale = 2.0f * cam.HalfExtentsAt(planeDistance_).y / size.y;
  }
  const Vec3f scale3{scale, scale, scale};
  if (rt.localScale() != scale3) rt.SetLocalScale(scale3);
  if (rt.rotation() != rotation) rt.SetRotation(rotation);
  // Position comes last, so it settles where the canvas ends up after the layout, scale and
  // rotation changes above.
  if (rt.position() != position) rt.SetPosition(position);
}

void Canvas::UpdateAllLayouts() {
  for (const auto& canvas : FindObjectsOfType<Canvas>()) {
    // Nested canvases are skipped because their layout comes from their parent rectangles.
    if (canvas->enabled() && canvas->isRootCanvas()) canvas->UpdateLayout();
  }
}

void CanvasScaler::SetUiScaleMode(ScaleMode mode) {
  uiScaleMode_ = mode;
  Apply();
}
void CanvasScaler::SetScaleFactor(float factor) {
  // Stored unchecked; ComputeScaleFactor replaces an unusable factor with 1.
  scaleFactor_ = factor;
  Apply();
}
void CanvasScaler::SetReferenceResolution(Vec2f resolution) {
  referenceResolution_ = resolution;
  Apply();
}
void CanvasScaler::SetScreenMatchMode(ScreenMatchMode mode) {
  screenMatchMode_ = mode;
  Apply();
}
void CanvasScaler::SetMatchWidthOrHeight(float match) {
  matchWidthOrHeight_ = match;
  Apply();
}

// Returns a finite factor above 0 for whatever input it gets, which UpdateLayout needs because it
// divides by the result.
float CanvasScaler::ComputeScaleFactor(int screenWidth, int screenHeight) const {
  float factor = 1.0f;
  if (uiScaleMode_ == ScaleMode::ConstantPixelSize) {
    factor = scaleFactor_;
  } else if (referenceResolution_.x > 0.0f && referenceResolution_.y > 0.0f) {
    // Single precision throughout: the canvas sizes that follow from it
    // are what the game's layouts were made against.
    const float w = static_cast<float>(screenWidth) / referenceResolution_.x;
    const float h = static_cast<float>(screenHeight) / referenceResolution_.y;
    switch (screenMatchMode_) {
      case ScreenMatchMode::MatchWidthOrHeight: {
        // Blending logarithms treats doubling and halving evenly. With a reference of 800 by 600
        // and a screen of 1600 by 600, w is 2 and h is 1; a match of 0.5 gives 2^0.5, about 1.41,
        // while 0 follows the width and 1 the height.
        const float logW = std::log2(w);
        const float logH = std::log2(h);
        const float match = std::clamp(matchWidthOrHeight_, 0.0f, 1.0f);
        factor = std::exp2(logW + (logH - logW) * match);
        break;
      }
      case ScreenMatchMode::Expand:
        // The smaller ratio keeps the canvas at least as large as the reference on both axes:
        // ratios 2 and 1 give factor 1 and a canvas of 1600 by 600.
        factor = std::min(w, h);
        break;
      case ScreenMatchMode::Shrink:
        // The larger ratio keeps the canvas within the reference on both axes: the same screen
        // gives factor 2 and a canvas of 800 by 300.
        factor = std::max(w, h);
        break;
    }
  }
  // A screen of zero width or height can make the factor zero or NaN above; both end up as 1, as
  // does a reference resolution that is not positive.
  return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

void CanvasScaler::Apply() {
  // Without a canvas on the same object the new setting is only stored.
  if (auto canvas = GetComponent<Canvas>()) canvas->UpdateLayout();
}

namespace RectTransformUtility {
// Intersects the pointer's ray with the endless plane of the rectangle, so success does not mean
// the point lies inside it. On failure the output is left untouched.
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2f screenPoint, const Camera* camera,
                                        Vec3f& world) {
  if (!Finite(screenPoint)) return false;
  const Ray ray = camera ? camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0})
                         : Ray({screenPoint.x, screenPoint.y, kOverlayRayStartZ}, Vec3f::forward());
  const Vec3f normal = rect.rotation() * Vec3f::back();
  const float facing = Vec3f::Dot(ray.direction, normal);
  // The negated form also rejects NaN, which a plain less-than test would let through.
  if (!(std::fabs(facing) >= kParallelEpsilon)) return false;
  // Distance along the ray to the plane. For an overlay rectangle at z 0 the ray starts at z
  // -1000, so t is 1000.
  const float t = Vec3f::Dot(rect.position() - ray.origin, normal) / facing;
  // A negative t puts the plane behind the start of the ray.
  if (!(t >= 0.0f)) return false;
  world = ray.GetPoint(t);
  return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2f screenPoint, const Camera* camera,
                                        Vec2f& local) {
  Vec3f world;
  if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
  // The result is in the rectangle's own space, the one its rect is measured in.
  const Vec3f l = rect.InverseTransformPoint(world);
  local = {l.x, l.y};
  return true;
}
}  // namespace RectTransformUtility

// ------------------------------------------------------------------ graphics

Canvas* Graphic::canvas() const { return NearestCanvas(sceneObject()); }

// Null when the object has a plain transform or there is no object; the graphic raycaster skips
// such graphics.
RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

// The default accepts every point. An override can refuse points inside the rectangle and so let
// hits pass to what lies behind.
bool Graphic::IsRaycastLocationValid(Vec2f /*screenPoint*/, Camera* /*eventCamera*/) { return true; }

// ------------------------------------------------------------------ records

BaseEventRecord::BaseEventRecord(EventSystem* system) {
  // Held weakly, so a stored record does not keep its event system alive.
  if (system) eventSystem_ = system->SharedAs<EventSystem>();
}

EventSystem* BaseEventRecord::eventSystem() const {
  auto system = eventSystem_.lock();
  return system && system->IsAlive() ? system.get() : nullptr;
}

// ------------------------------------------------------------------ raycasters

Canvas* GraphicRaycaster::OwnCanvas() const {
  auto canvas = GetComponent<Canvas>();
  return canvas && canvas->enabled() ? canvas.get() : nullptr;
}

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* own = OwnCanvas();
  return own ? own->eventCamera() : nullptr;
}

bool GraphicRaycaster::isOverlay() const {
  Canvas* own = OwnCanvas();
  // Without an enabled canvas this reports overlay, but Raycast then returns early and adds no
  // hits.
  return own == nullptr || own->drawsAsOverlay();
}

// Walks the whole tree of the root canvas but reports only graphics whose nearest canvas is the
// one on this object. Graphics of a nested canvas therefore need a raycaster on that canvas.
void GraphicRaycaster::Raycast(const PointerEventRecord& record, std::vector<RaycastResult>& results) {
  Canvas* own = OwnCanvas();
  if (!own || !own->isActiveAndEnabled()) return;
  Camera* camera = own->eventCamera();
  // From here on a null camera can only mean an overlay.
  if (!own->drawsAsOverlay() && camera == nullptr) return;
  const Vec2f screen = record.position;
  const int sortingOrder = own->effectiveSortingOrder();
  const auto self = SharedAs<BaseRaycaster>();
  const Vec3f camPos = camera && camera->transform() ? camera->transform()->position() : Vec3f{0, 0, 0};
  const Vec3f camForward = camera && camera->transform() ? camera->transform()->forward() : Vec3f::forward();
  // Draw order counts over the whole root canvas, nested canvases included,
  // so hits of different canvases with one sorting order compare.
  int drawIndex = 0;
  std::function<void(const SceneObject&, Canvas*)> walk = [&](const SceneObject& o, Canvas* nearest) {
    if (!o.activeInHierarchy()) return;
    // The canvas is looked up in a pass of its own, since a graphic may come before the canvas in
    // the component list.
    for (const auto& c : o.components()) {
      auto* canvas = dynamic_cast<Canvas*>(c.get());
      if (canvas != nullptr && canvas->IsAlive() && canvas->enabled()) {
        nearest = canvas;
        break;
      }
    }
    for (const auto& c : o.components()) {
      auto* graphic = dynamic_cast<Graphic*>(c.get());
      if (graphic == nullptr || !graphic->IsAlive() || !graphic->enabled()) continue;
      // Counted before the filters below, so graphics of other canvases and those that ignore
      // raycasts use up a number too. Raycasters under the same root thus agree on every depth.
      const int depth = drawIndex++;
      if (nearest != own || !graphic->raycastTarget()) continue;
      const RectTransform* rt = graphic->rectTransform();
      Vec3f world;
      if (rt == nullptr || !RectTransformUtility::ScreenPointToWorldPointInRectangle(*rt, screen, camera, world)) {
        continue;
      }
      const Vec3f local = rt->InverseTransformPoint(world);
      if (!rt->rect().Contains({local.x, local.y})) continue;
      bool valid = false;
      try {
        // A hit test that throws is logged and counts as a miss, so one faulty graphic does not
        // stop the others from being tested.
        valid = graphic->IsRaycastLocationValid(screen, camera);
      } catch (const std::exception& e) {
        Log::Error("GraphicRaycaster: the hit test of '" + o.Name() + "' failed: " + e.what());
      }
      if (!valid) continue;
      RaycastResult hit;
      hit.gameObject = std::const_pointer_cast<SceneObject>(o.SharedAs<SceneObject>());
      hit.module = self;
      // Measured along the camera's forward axis, not along the ray, so points on one plane facing
      // the camera share a distance.
      hit.distance = camera ? Vec3f::Dot(world - camPos, camForward) : 0.0f;
      hit.worldPosition = world;
      hit.screenPosition = screen;
      hit.sortingOrder = sortingOrder;
      hit.depth = depth;
      results.push_back(std::move(hit));
    }
    // Children come after their parent and later siblings after earlier ones, so a higher depth
    // means drawn further in front.
    for (int i = 0; i < o.transform().childCount(); ++i) walk(*o.transform().GetChild(i)->sceneObject(), nearest);
  };
  const Canvas* root = own->rootCanvas();
  if (root->sceneObject()) walk(*root->sceneObject(), nullptr);
}

Camera* Raycaster2D::eventCamera() const {
  auto camera = GetComponent<Camera>();
  return camera && camera->enabled() ? camera.get() : nullptr;
}

void Raycaster2D::Raycast(const PointerEventRecord& record, std::vector<RaycastResult>& results) {
  Camera* camera = eventCamera();
  if (camera == nullptr || !Finite(record.position)) return;
  const Ray ray = camera->ScreenPointToRay({record.position.x, record.position.y, 0});
  // A ray running parallel to the xy plane never reaches a collider's z, and the division below
  // would blow up.
  if (!(std::fabs(ray.direction.z) >= kParallelEpsilon)) return;
  const auto self = SharedAs<BaseRaycaster>();
  // Marks where this raycaster's hits begin, so the sort at the end leaves those of earlier
  // raycasters in place.
  const size_t first = results.size();
  for (const auto& collider : FindObjectsOfType<Collider2D>()) {
    // Each collider is tested on the plane at its own z. A ray starting at z -10 with direction z
    // 1 reaches a collider at z 0 with t 10.
    const float z = collider->transform()->position().z;
    const float t = (z - ray.origin.z) / ray.direction.z;
    if (!(t >= 0.0f)) continue;
    const Vec3f p = ray.GetPoint(t);
    if (!collider->OverlapPoint({p.x, p.y})) continue;
    RaycastResult hit;
    hit.gameObject = collider->sceneObjectPtr();
    hit.module = self;
    hit.distance = t;
    hit.worldPosition = p;
    hit.screenPosition = record.position;
    results.push_back(std::move(hit));
  }
  // Stable, so colliders at equal distance keep the order in which they were found.
  std::stable_sort(results.begin() + static_cast<std::ptrdiff_t>(first), results.end(),
                   [](const RaycastResult& a, const RaycastResult& b) { return a.distance < b.distance; });
}

// ------------------------------------------------------------------ event system

std::shared_ptr<EventSystem> EventSystem::current() {
  // The first enabled system found wins; others get no dispatch.
  for (auto& system : FindObjectsOfType<EventSystem>()) {
    if (system->enabled()) return system;
  }
  return nullptr;
}

namespace {
// The part of the sort order that depends on the raycaster, computed once per hit so that
// comparisons need no camera lookups.
struct HitKey {
  bool overlay;
  float cameraDepth;
  bool canvas;
};
HitKey KeyOf(const RaycastResult& r) {
  const BaseRaycaster* module = r.module.get();
  const bool overlay = module && module->isOverlay();
  const Camera* camera = module ? module->eventCamera() : nullptr;
  // A hit without a camera ranks as camera depth 0.
  return {overlay, camera ? camera->depth() : 0.0f, dynamic_cast<const GraphicRaycaster*>(module) != nullptr};
}
}  // namespace

// Replaces the contents of results with all hits, front to back. Raycasters append in the order
// they are found, and the sort below decides the rank.
void EventSystem::RaycastAll(const PointerEventRecord& record, std::vector<RaycastResult>& results) {
  results.clear();
  for (const auto& raycaster : FindObjectsOfType<BaseRaycaster>()) {
    if (raycaster->enabled()) raycaster->Raycast(record, results);
  }
  std::vector<std::pair<HitKey, size_t>> keyed;
  keyed.reserve(results.size());
  // Sorts keys paired with indices, because the comparison still reads results and the hits must
  // stay put until the sort is done.
  for (size_t i = 0; i < results.size(); ++i) keyed.emplace_back(KeyOf(results[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& ka, const auto& kb) {
    const HitKey& a = ka.first;
    const HitKey& b = kb.first;
    // Overlays come first, then cameras of higher depth, then canvas hits before collider hits.
    // Canvas hits compare by sorting order and then draw depth, higher first; collider hits by
    // distance, nearer first.
    if (a.overlay != b.overlay) return a.overlay;
    if (!a.overlay && a.cameraDepth != b.cameraDepth) return a.cameraDepth > b.cameraDepth;
    if (a.canvas != b.canvas) return a.canvas;
    const RaycastResult& ra = results[ka.second];
    const RaycastResult& rb = results[kb.second];
    if (a.canvas) {
      if (ra.sortingOrder != rb.sortingOrder) return ra.sortingOrder > rb.sortingOrder;
      return ra.depth > rb.depth;
    }
    return ra.distance < rb.distance;
  });
  std::vector<RaycastResult> sorted;
  sorted.reserve(results.size());
  for (const auto& [key, i] : keyed) sorted.push_back(std::move(results[i]));
  // The index is the final rank, with 0 for the frontmost hit.
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i].index = static_cast<int>(i);
  results = std::move(sorted);
}

bool EventSystem::IsPointerOverGameObject() const {
  // Hover is tracked on the primary record alone. Before the first dispatch there may be no
  // records, and the answer is then false.
  return !records_.empty() && engine::IsAlive(records_.front()->pointerEnter);
}

void EventSystem::EnsureRecords() {
  // The records are made once and kept, because presses, hover chains and click counts carry over
  // from frame to frame.
  if (!records_.empty()) return;
  for (int b = 0; b < kPointerButtons; ++b) {
    auto r = std::make_shared<PointerEventRecord>(this);
    r->button = b;
    // Mouse buttons as pointers: -1 primary, -2 secondary, -3 middle.
    r->pointerId = -1 - b;
    records_.push_back(std::move(r));
  }
}

const PointerRecordPtr& EventSystem::pointerRecord(int button) {
  // Rejected before the cast below, which would turn a negative button into a huge index.
  if (button < 0 || button >= kPointerButtons) {
    throw std::out_of_range("pointer button " + std::to_string(button) + " is not 0, 1 or 2");
  }
  EnsureRecords();
  return records_[static_cast<size_t>(button)];
}

void ExecuteEvents::LogHandlerFailure(const SceneComponent& component, const std::string& message) {
  const SceneObject* o = component.sceneObject();
  Log::Error("UI event handler on '" + (o ? o->Name() : std::string("?")) + "' failed: " + message);
}

void EventSystem::ProcessHover(const PointerRecordPtr& rp, const std::shared_ptr<SceneObject>& target) {
  PointerEventRecord& r = *rp;
  const std::shared_ptr<SceneObject> newEnter = engine::IsAlive(target) ? target : nullptr;
  // A destroyed object does not count as unchanged, so the surviving objects above it are still
  // compared with the new chain.
  if (engine::IsAlive(r.pointerEnter) && r.pointerEnter == newEnter) return;
  // The new chain: the object and those above it, the object first. Only
  // the changed part of the two chains gets exits and enters.
  std::vector<std::shared_ptr<SceneObject>> chain;
  for (SceneObject* o = newEnter.get(); o != nullptr; o = ExecuteEvents::ParentObject(*o)) {
    chain.push_back(o->SharedAs<SceneObject>());
  }
  const auto inChain = [&](const std::shared_ptr<SceneObject>& h) {
    return std::find(chain.begin(), chain.end(), h) != chain.end();
  };
  // A copy, since the record is updated before any handler runs. Moving from button A to button B
  // in the same panel turns the chain A, panel into B, panel: A gets an exit, B an enter and the
  // panel neither.
  const auto before = r.hovered;
  r.pointerEnter = newEnter;
  r.hovered = chain;
  for (const auto& h : before) {
    if (!engine::IsAlive(h) || inChain(h)) continue;
    ExecuteEvents::Execute<PointerExitHandler>(h, [&](PointerExitHandler& x) { x.OnPointerExit(rp); });
  }
  for (const auto& o : chain) {
    if (std::find(before.begin(), before.end(), o) != before.end()) continue;
    ExecuteEvents::Execute<PointerEnterHandler>(o, [&](PointerEnterHandler& x) { x.OnPointerEnter(rp); });
  }
}

void EventSystem::ProcessMove(const PointerRecordPtr& rp) {
  if (!rp->IsPointerMoving()) return;
  // Copied so that a handler changing the hovered list does not disturb the loop.
  const auto hovered = rp->hovered;
  for (const auto& h : hovered) {
    ExecuteEvents::Execute<PointerMoveHandler>(h, [&](PointerMoveHandler& x) { x.OnPointerMove(rp); });
  }
}

// Starts a press and stores the objects that later drag and release steps act on. The press state
// is filled in before the handler runs, so a handler can, for example, turn the drag threshold
// off.
void EventSystem::ProcessPress(const PointerRecordPtr& rp, const RaycastResult& hit) {
  PointerEventRecord& r = *rp;
  r.eligibleForClick = true;
  r.delta = {0, 0};
  r.dragging = false;
  r.useDragThreshold = true;
  r.pressPosition = r.position;
  r.pointerPressRaycast = hit;
  const std::shared_ptr<SceneObject>& target = hit.gameObject;
  std::shared_ptr<SceneObject> pressed =
      ExecuteEvents::ExecuteHierarchy<PointerDownHandler>(target, [&](PointerDownHandler& x) { x.OnPointerDown(rp); });
  // When nothing takes the press itself, the click handler for the target stands in, so an object
  // that only handles clicks can still be matched on release.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<PointerClickHandler>(target);
  const double now = Time::unscaledTime();
  // Only a quick second press on the same object raises the count. Presses at 1.0, 1.2 and 1.6
  // seconds count as 1, 2 and 1, since the last gap of 0.4 is too long.
  if (pressed && pressed == r.lastPress && now - static_cast<double>(r.clickTime) < kMultiClickSeconds) {
    ++r.clickCount;
  } else {
    r.clickCount = 1;
  }
  r.clickTime = static_cast<float>(now);
  r.lastPress = pressed;
  r.pointerPress = pressed;
  r.rawPointerPress = target;
  r.pointerClick = ExecuteEvents::GetEventHandler<PointerClickHandler>(target);
  r.pointerDrag = ExecuteEvents::GetEventHandler<DragHandler>(target);
  // An object that handles only the start of a drag is the fallback.
  if (!r.pointerDrag) r.pointerDrag = ExecuteEvents::GetEventHandler<BeginDragHandler>(target);
}

void EventSystem::ProcessDrag(const PointerRecordPtr& rp) const {
  PointerEventRecord& r = *rp;
  if (!r.IsPointerMoving() || !engine::IsAlive(r.pointerDrag)) return;
  if (!r.dragging) {
    const float threshold = static_cast<float>(dragThreshold_);
    // Compares squares to avoid a root. With a threshold of 10, an offset of (3, 4) gives 25 and
    // waits, while (6, 8) gives 100 and starts the drag.
    if (r.useDragThreshold && (r.position - r.pressPosition).sqrMagnitude() < threshold * threshold) return;
    r.dragging = true;
    // A drag that began is no click.
    r.eligibleForClick = false;
    ExecuteEvents::Execute<BeginDragHandler>(r.pointerDrag, [&](BeginDragHandler& x) { x.OnBeginDrag(rp); });
  }
  // Also runs in the frame the drag begins, right after the begin call.
  ExecuteEvents::Execute<DragHandler>(r.pointerDrag, [&](DragHandler& x) { x.OnDrag(rp); });
}

// Sends the pointer up, then a click if one is due, then the end of a drag, and clears the press
// only afterwards so that these handlers still see it.
void EventSystem::ProcessRelease(const PointerRecordPtr& rp, const std::shared_ptr<SceneObject>& target) {
  PointerEventRecord& r = *rp;
  const auto pressed = r.pointerPress;
  ExecuteEvents::Execute<PointerUpHandler>(pressed, [&](PointerUpHandler& x) { x.OnPointerUp(rp); });
  const auto clickUnder = ExecuteEvents::GetEventHandler<PointerClickHandler>(target);
  // A click needs the release to resolve to the same object as the press, with no drag begun in
  // between.
  if (pressed && pressed == clickUnder && r.eligibleForClick) {
    ExecuteEvents::Execute<PointerClickHandler>(pressed, [&](PointerClickHandler& x) { x.OnPointerClick(rp); });
  }
  if (r.dragging) {
    ExecuteEvents::Execute<EndDragHandler>(r.pointerDrag, [&](EndDragHandler& x) { x.OnEndDrag(rp); });
  }
  // The last pressed object, click time and click count are left in place, because the next press
  // needs them to detect a multiple click.
  r.eligibleForClick = false;
  r.pointerPress = nullptr;
  r.rawPointerPress = nullptr;
  r.pointerClick = nullptr;
  r.dragging = false;
  r.pointerDrag = nullptr;
}

void EventSystem::Dispatch() {
  // Runs before the raycast so that hit tests use rectangles fitted to the current screen size.
  Canvas::UpdateAllLayouts();
  EnsureRecords();
  // Holds a reference to this system for the whole frame, in case a handler drops the last other
  // one.
  const auto keep = SharedAs<EventSystem>();
  const Vec2f position = Input::mousePosition();
  for (const auto& r : records_) {
    r->Reset();
    // The first position seen is where the pointer starts, not a move.
    r->delta = havePosition_ ? position - r->position : Vec2f{0, 0};
    r->position = position;
  }
  havePosition_ = true;
  const PointerRecordPtr& primary = records_.front();
  // One raycast serves all three buttons, since they share a position.
  RaycastAll(*primary, hits_);
  // A copy, so handlers that cause another raycast cannot change the hit used for the rest of the
  // frame.
  const RaycastResult hit = hits_.empty() ? RaycastResult{} : hits_.front();
  for (const auto& r : records_) r->pointerCurrentRaycast = hit;
  const std::shared_ptr<SceneObject>& target = hit.gameObject;

  bool down[kPointerButtons], up[kPointerButtons], releasedFirst[kPointerButtons] = {};
  for (int b = 0; b < kPointerButtons; ++b) {
    down[b] = Input::GetMouseButtonDown(b);
    up[b] = Input::GetMouseButtonUp(b);
  }
  // A touch is over things only while it is down: it enters before its
  // press and leaves after its release.
  const bool touch = Input::pointerSource() == PointerSource::Touch;
  // The frame in which the finger lifts still counts as down, so the target stays hovered until
  // the release below is done.
  const bool touchDown = touch && (Input::GetMouseButton(0) || up[0]);
  ProcessHover(primary, !touch || touchDown ? target : nullptr);
  ProcessMove(primary);
  for (int b = 0; b < kPointerButtons; ++b) {
    // Released and pressed again since the last frame: the release first.
    if (down[b] && up[b] && pressed_[b]) {
      ProcessRelease(records_[b], target);
      pressed_[b] = false;
      // Marks this up event as used. Otherwise the last loop would take it as the end of the new
      // press as well.
      releasedFirst[b] = true;
    }
  }
  for (int b = 0; b < kPointerButtons; ++b) {
    if (!down[b]) continue;
    ProcessPress(records_[b], hit);
    pressed_[b] = true;
  }
  for (int b = 0; b < kPointerButtons; ++b) {
    // Comes before the release, so movement in the final frame can still start a drag and cancel
    // the click.
    if (pressed_[b]) ProcessDrag(records_[b]);
  }
  for (int b = 0; b < kPointerButtons; ++b) {
    // A button that is no longer held counts as released even without an up event. A press and
    // release within one frame also passes through here and still gives a complete click.
    const bool released = (up[b] && !releasedFirst[b]) || !Input::GetMouseButton(b);
    if (pressed_[b] && released) {
      ProcessRelease(records_[b], target);
      pressed_[b] = false;
    }
  }
  if (touch && !Input::GetMouseButton(0)) ProcessHover(primary, nullptr);
}

void EventSystem::DispatchCurrent() {
  // Does nothing when no event system is enabled.
  if (auto system = current()) system->Dispatch();
}

namespace {
// The engine's UI step dispatches the current event system's frame.
[[maybe_unused]] const bool uiDispatchInstalled = [] {
  // Runs during static initialisation; the variable exists only to carry this call.
  SetUiDispatch(&EventSystem::DispatchCurrent);
  return true;
}();
}  // namespace

// The scale factor is not among the registered fields; a scaler on the same object supplies it
// during layout.
ENGINE_REGISTER_COMPONENT(Canvas, "Engine.Canvas", field("renderMode", &Canvas::renderMode_),
                          field("worldCamera", &Canvas::worldCamera_), field("planeDistance", &Canvas::planeDistance_),
                          field("sortingOrder", &Canvas::sortingOrder_),
                          field("overrideSorting", &Canvas::overrideSorting_),
                          field("additionalShaderChannels", &Canvas::additionalShaderChannels_));
ENGINE_REGISTER_COMPONENT(CanvasScaler, "Engine.CanvasScaler", field("uiScaleMode", &CanvasScaler::uiScaleMode_),
                          field("scaleFactor", &CanvasScaler::scaleFactor_),
                          field("referenceResolution", &CanvasScaler::referenceResolution_),
                          field("screenMatchMode", &CanvasScaler::screenMatchMode_),
                          field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight_));
ENGINE_REGISTER_COMPONENT(Image, "Engine.Image", field("color", &Image::color_),
                          field("raycastTarget", &Image::raycastTarget_));
ENGINE_REGISTER_COMPONENT(GraphicRaycaster, "Engine.GraphicRaycaster");
ENGINE_REGISTER_COMPONENT(Raycaster2D, "Engine.Raycaster2D");
// Only the threshold is registered; pointer records and pressed flags are state of the running
// session.
ENGINE_REGISTER_COMPONENT(EventSystem, "Engine.EventSystem", field("dragThreshold", &EventSystem::dragThreshold_));

}  // namespace engine
