#include "platform/core/rect_transform.h"

#include "platform/core/internal.h"

namespace engine {

namespace {
Vec2f Mul(Vec2f a, Vec2f b) { return {a.x * b.x, a.y * b.y}; }
}  // namespace

void RectTransform::SetAnchorMin(Vec2f value) {
  anchorMin_ = value;
  Relayout();
}
void RectTransform::SetAnchorMax(Vec2f value) {
  anchorMax_ = value;
  Relayout();
}
void RectTransform::SetPivot(Vec2f value) {
  pivot_ = value;
  Relayout();
}
void RectTransform::SetAnchoredPosition(Vec2f value) {
  anchoredPosition_ = value;
  Relayout();
}
void RectTransform::SetSizeDelta(Vec2f value) {
  sizeDelta_ = value;
  Relayout();
}
void RectTransform::SetLayout(Vec2f anchorMin, Vec2f anchorMax, Vec2f pivot, Vec2f anchoredPosition, Vec2f sizeDelta) {
  anchorMin_ = anchorMin;
  anchorMax_ = anchorMax;
  pivot_ = pivot;
  anchoredPosition_ = anchoredPosition;
  sizeDelta_ = sizeDelta;
  Relayout();
}

RectF RectTransform::ParentRect() const {
  const auto* parentRect = dynamic_cast<const RectTransform*>(parent());
  return parentRect ? parentRect->rect() : RectF{0, 0, 0, 0};
}

Vec2f RectTransform::AnchorReference() const {
  const RectF p = ParentRect();
  const Vec2f size{p.width, p.height};
  const Vec2f boxMin = Vec2f{p.x, p.y} + Mul(size, anchorMin_);
  const Vec2f boxSize = Mul(size, anchorMax_ - anchorMin_);
  return boxMin + Mul(boxSize, pivot_);
}

RectF RectTransform::rect() const {
  const RectF p = ParentRect();
  const Vec2f size = Mul(Vec2f{p.width, p.height}, anchorMax_ - anchorMin_) + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

void RectTransform::RelayoutSelf() {
  const Vec2f at = AnchorReference() + anchoredPosition_;
  localPosition_ = {at.x, at.y, localPosition_.z};
}

void RectTransform::Relayout() {
  RelayoutSelf();
  LayoutSubtree();
}

void RectTransform::LayoutSubtree() {
  for (int i = 0; i < childCount(); ++i) {
    if (auto* child = dynamic_cast<RectTransform*>(GetChild(i))) child->Relayout();
  }
}

void RectTransform::OnLocalPositionChanged() {
  const Vec2f at{localPosition_.x, localPosition_.y};
  anchoredPosition_ = at - AnchorReference();
}

void RectTransform::OnParentChanged() {
  OnLocalPositionChanged();
  LayoutSubtree();
}

RectTransform& UseRectTransform(SceneObject& object) {
  if (auto* rect = dynamic_cast<RectTransform*>(&object.transform())) return *rect;
  return detail::EngineAccess::SwapInRectTransform(object);
}

}  // namespace engine

namespace engine::detail {

RectTransform& EngineAccess::SwapInRectTransform(SceneObject& o) {
  const std::shared_ptr<Transform> old = o.transform_;
  auto rect = std::make_shared<RectTransform>();
  rect->localPosition_ = old->localPosition_;
  rect->localRotation_ = old->localRotation_;
  rect->localScale_ = old->localScale_;
  rect->owner_ = &o;
  rect->SetName(old->Name());
  old->owner_ = nullptr;
  markDead(*old);
  o.transform_ = rect;
  Transform& asTransform = *rect;
  asTransform.OnLocalPositionChanged();
  return *rect;
}

}  // namespace engine::detail
