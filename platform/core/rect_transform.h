// The rectangle transform of UI objects: a transform laid out in its
// parent's rectangle by anchors, a pivot, an anchored position and a size
// delta. A UI component swaps it in for the object's plain transform when
// it is added (the local position, rotation and scale stay).
//
// Layout, in the parent's local space (a parent without a rectangle counts
// as an empty rectangle at its origin):
//   anchor box   = parent rect min + parent size * anchorMin .. anchorMax
//   size         = anchor box size + sizeDelta
//   local x, y   = anchor box min + anchor box size * pivot + anchoredPosition
//   rect (local) = (-pivot * size, size)
// Any change re-lays out the transform and every rectangle below it at once.
//
// Everything here runs on the engine's main thread.
#pragma once

#include "platform/core/objects.h"

namespace engine {

class RectTransform final : public Transform {
 public:
  RectTransform() = default;

  Vec2f anchorMin() const { return anchorMin_; }
  void SetAnchorMin(Vec2f value);
  Vec2f anchorMax() const { return anchorMax_; }
  void SetAnchorMax(Vec2f value);
  Vec2f pivot() const { return pivot_; }
  void SetPivot(Vec2f value);
  // The pivot's offset from the anchor reference point.
  Vec2f anchoredPosition() const { return anchoredPosition_; }
  void SetAnchoredPosition(Vec2f value);
  Vec2f sizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vec2f value);
  // Sets several at once with one layout pass.
  void SetLayout(Vec2f anchorMin, Vec2f anchorMax, Vec2f pivot, Vec2f anchoredPosition, Vec2f sizeDelta);

  // In local space, around the pivot.
  RectF rect() const;
  // Lays this transform and the rectangles below it out again.
  void Relayout();
  // Places this transform from its anchored position, leaving those below.
  void RelayoutSelf();

 protected:
  void OnLocalPositionChanged() override;
  void OnParentChanged() override;

 private:
  RectF ParentRect() const;
  Vec2f AnchorReference() const;
  void LayoutSubtree();

  Vec2f anchorMin_{0.5f, 0.5f};
  Vec2f anchorMax_{0.5f, 0.5f};
  Vec2f pivot_{0.5f, 0.5f};
  Vec2f anchoredPosition_{0, 0};
  Vec2f sizeDelta_{100, 100};
};

// The object's transform as a rectangle transform, swapped in when it has a
// plain one (which is destroyed; its local position, rotation and scale
// carry over, and the anchored position follows from them). The reference
// lives as long as the object keeps that transform, which it does until it
// is destroyed.
RectTransform& UseRectTransform(SceneObject& object);

}  // namespace engine
