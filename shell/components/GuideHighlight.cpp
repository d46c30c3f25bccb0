/*
 * Raises a UI object's canvas by a shared offset and later takes the change back. Highlight is the
 * way in: switching on adds the component, and its Awake records what the object already had
 * before changing or adding anything; switching off runs Clear and then destroys the component.
 * Clear works purely from that record, so whatever Awake changes must be remembered there.
 */
#include "shell/components/GuideHighlight.h"

namespace vesko {

int32_t GuideHighlight::addSortingOrder = GuideHighlight::kDefaultAddSortingOrder;

int32_t OffsetSortingOrder(int32_t order, int64_t offset) {
  // Unsigned addition wraps by definition: 2147483647 plus 2000 gives -2147481649, and adding
  // -2000 to that gives 2147483647 again.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(order) + static_cast<uint64_t>(offset)));
}

void GuideHighlight::Highlight(const std::shared_ptr<engine::SceneObject>& target, bool isEnabled) {
  if (!engine::IsAlive(target)) throw engine::ObjectDestroyedError("Highlight: the target is absent or destroyed");
  // A highlight switched off in this frame is still there until it ends.
  auto highlight = target->GetComponent<GuideHighlight>();
  if (isEnabled) {
    if (!highlight) target->AddComponent<GuideHighlight>();
    return;
  }
  if (!highlight || highlight->cleared_) return;
  highlight->Clear();
  engine::Destroy(*highlight);
}

void GuideHighlight::Awake() {
  engine::SceneObject& o = *sceneObject();
  originalCanvas_ = o.GetComponent<engine::Canvas>();
  // Must be read before the flag is set to true below, or Clear would restore the highlight's own
  // value.
  if (originalCanvas_) originalOverrideSorting_ = originalCanvas_->overrideSorting();
  originalRayCaster_ = o.GetComponent<engine::GraphicRaycaster>();
  std::shared_ptr<engine::Canvas> canvas = originalCanvas_;
  if (!canvas) {
    canvas = o.AddComponent<engine::Canvas>();
    canvas->SetAdditionalShaderChannels(kAddedCanvasShaderChannels);
    addedCanvas_ = canvas;
  }
  canvas->SetOverrideSorting(true);
  canvas->SetSortingOrder(OffsetSortingOrder(canvas->sortingOrder(), addSortingOrder));
  if (!originalRayCaster_) addedRayCaster_ = o.AddComponent<engine::GraphicRaycaster>();
  woke_ = true;
}

void GuideHighlight::Clear() {
  if (cleared_) return;
  cleared_ = true;
  if (!woke_) return;
  // The raycaster before the canvas; both go at the end of the frame.
  if (!engine::IsAlive(originalRayCaster_) && engine::IsAlive(addedRayCaster_)) engine::Destroy(*addedRayCaster_);
  if (engine::IsAlive(originalCanvas_)) {
    originalCanvas_->SetOverrideSorting(originalOverrideSorting_);
    // The offset is widened before the minus, because negating the smallest int32 would overflow.
    originalCanvas_->SetSortingOrder(
        OffsetSortingOrder(originalCanvas_->sortingOrder(), -static_cast<int64_t>(addSortingOrder)));
    return;
  }
  if (engine::IsAlive(addedCanvas_)) engine::Destroy(*addedCanvas_);
}

ENGINE_REGISTER_COMPONENT(GuideHighlight, "Vesko.GuideHighlight");

}  // namespace vesko
