// The guide highlight: lifts one UI object above the rest of the UI and
// keeps it clickable there. Switched on, it gives the object a canvas of its
// own with override sorting, raises that canvas's sorting order by
// `addSortingOrder` and gives it a graphic raycaster of its own; switched
// off, it undoes exactly what it changed and removes itself at the end of
// the frame.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/script/binding_ui.h"

namespace vesko {

class GuideHighlight : public engine::SceneComponent {
 public:
  static constexpr int32_t kDefaultAddSortingOrder = 2000;
  // The extra shader channels of a canvas the highlight adds.
  static constexpr int kAddedCanvasShaderChannels =
      engine::kShaderChannelTexCoord1 | engine::kShaderChannelNormal | engine::kShaderChannelTangent;

  // The offset, shared by every highlight; read when a highlight wakes and
  // again when it is cleared.
  static int32_t addSortingOrder;

  GuideHighlight() = default;

  // Switches the highlight of `target` on (adds one unless it has one, even
  // one switched off earlier in this frame) or off (clears it and destroys
  // it at the end of the frame). An absent or destroyed target:
  // engine::ObjectDestroyedError, nothing changed.
  static void Highlight(const std::shared_ptr<engine::SceneObject>& target, bool isEnabled);

  // Whether its Clear ran (it then waits for the end of the frame).
  bool cleared() const { return cleared_; }

 protected:
  void Awake() override;

 private:
  // Undoes what the wake changed, once: the canvas found gets its flag back
  // and the offset (as it is now) taken off its order; a canvas or raycaster
  // the highlight added is destroyed, if it is still there. What the
  // highlight did not add stays. A highlight that never woke undoes nothing.
  void Clear();

  std::shared_ptr<engine::Canvas> originalCanvas_;
  bool originalOverrideSorting_ = false;
  std::shared_ptr<engine::GraphicRaycaster> originalRayCaster_;
  std::shared_ptr<engine::Canvas> addedCanvas_;
  std::shared_ptr<engine::GraphicRaycaster> addedRayCaster_;
  bool woke_ = false;
  bool cleared_ = false;
};

// The sorting order plus `offset` in 64 bits, wrapped to 32 like the
// engine's integer: never an overflow, and an unchanged offset taken off
// again restores the order exactly.
int32_t OffsetSortingOrder(int32_t order, int64_t offset);

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::GuideHighlight, "Vesko.GuideHighlight", engine::SceneComponent)
