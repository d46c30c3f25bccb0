// Engine objects, the scene graph and the component lifecycle.
#include <algorithm>
#include <atomic>

#include "platform/core/internal.h"
#include "platform/core/rect_transform.h"

namespace engine {

using detail::EngineAccess;
using detail::State;

namespace {
std::atomic<uint64_t> gNextObjectId{1};

Vec3f SafeDivide(Vec3f v, Vec3f s) {
  return {s.x != 0.0f ? v.x / s.x : 0.0f, s.y != 0.0f ? v.y / s.y : 0.0f, s.z != 0.0f ? v.z / s.z : 0.0f};
}

template <class F>
void Guard(SceneComponent& c, const char* hook, F&& f) {
  try {
    f();
  } catch (...) {
    Log::Error(std::string("Exception in ") + hook + " of " + EngineAccess::Label(c) + ": " +
               detail::ExceptionText(std::current_exception()));
  }
}

void CollectSubtree(const std::shared_ptr<SceneObject>& o, std::vector<std::shared_ptr<SceneObject>>& out) {
  out.push_back(o);
  for (const auto& child : EngineAccess::childrenOf(*o)) CollectSubtree(child, out);
}

std::vector<std::shared_ptr<SceneObject>>& ContainerOf(SceneObject& o) {
  if (SceneObject* p = EngineAccess::parentOf(o)) return EngineAccess::childrenOf(*p);
  return EngineAccess::roots(*o.scene());
}

void EraseFrom(std::vector<std::shared_ptr<SceneObject>>& v, const SceneObject* o) {
  auto it = std::find_if(v.begin(), v.end(), [o](const auto& p) { return p.get() == o; });
  if (it != v.end()) v.erase(it);
}
}  // namespace

// ------------------------------------------------------------------ EngineObject
EngineObject::EngineObject(std::string name) : name_(std::move(name)), id_(gNextObjectId++) {}
EngineObject::~EngineObject() = default;

void EngineObject::CheckAlive(std::string_view what) const {
  if (!alive_) {
    throw ObjectDestroyedError(std::string(what) + ": the object '" + name_ +
                               "' has been destroyed but is still being used");
  }
}

void Destroy(EngineObject& object) { EngineAccess::QueueDestroy(object); }
void Destroy(const std::shared_ptr<EngineObject>& object) {
  if (object) Destroy(*object);
}
void DestroyImmediate(EngineObject& object) { EngineAccess::DestroyNow(object); }
void DestroyImmediate(const std::shared_ptr<EngineObject>& object) {
  if (object) DestroyImmediate(*object);
}

// ------------------------------------------------------------------ lifecycle
namespace detail {

std::string EngineAccess::Label(const SceneComponent& c) {
  std::string cls;
  if (const auto* info = ComponentRegistry::Instance().FindFor(c)) {
    cls = info->name;
  } else {
    cls = Demangle(typeid(c).name());
  }
  if (c.object_) return cls + " on '" + c.object_->Name() + "'";
  return cls;
}

bool EngineAccess::Desired(const SceneComponent& c) {
  const SceneObject* o = c.object_;
  return c.alive_ && !c.destroying_ && o != nullptr && o->alive_ && !o->destroying_ && o->activeInHierarchy_ &&
         o->scene_ != nullptr && o->scene_->loaded_;
}

void EngineAccess::Register(SceneComponent& c) {
  auto& st = State();
  if (c.updateSlot_ >= 0) return;
  c.updateSlot_ = static_cast<int64_t>(st.updateList.size());
  st.updateList.push_back(&c);
}

void EngineAccess::Unregister(SceneComponent& c) {
  if (c.updateSlot_ < 0) return;
  auto& st = State();
  const auto slot = static_cast<size_t>(c.updateSlot_);
  if (slot < st.updateList.size() && st.updateList[slot] == &c) {
    st.updateList[slot] = nullptr;
    ++st.updateHoles;
  }
  c.updateSlot_ = -1;
}

void EngineAccess::Compact() {
  auto& st = State();
  if (st.iterating > 0 || st.updateHoles == 0) return;
  std::vector<SceneComponent*> list;
  list.reserve(st.updateList.size() - st.updateHoles);
  for (SceneComponent* c : st.updateList) {
    if (c == nullptr) continue;
    c->updateSlot_ = static_cast<int64_t>(list.size());
    list.push_back(c);
  }
  st.updateList = std::move(list);
  st.updateHoles = 0;
}

void EngineAccess::StopRoutines(SceneComponent& c) {
  auto routines = std::move(c.routines_);
  c.routines_.clear();
  for (auto& w : routines) {
    if (auto s = w.lock()) s->Stop();
  }
}

void EngineAccess::Refresh(SceneComponent& c) {
  if (!c.alive_) return;
  auto keep = c.SharedAs<SceneComponent>();
  if (!Desired(c)) {
    if (c.enableDelivered_) {
      c.enableDelivered_ = false;
      Guard(c, "OnDisable", [&] { c.OnDisable(); });
    }
    // Routines end with their object's deactivation, not with the
    // component's disabling.
    if (c.object_ == nullptr || !c.object_->activeInHierarchy_ || c.object_->destroying_) {
      StopRoutines(c);
    }
    return;
  }
  if (!c.awake_) {
    c.awake_ = true;
    Register(c);
    Guard(c, "Awake", [&] { c.Awake(); });
  }
  const bool want = Desired(c) && c.enabled_;
  if (want && !c.enableDelivered_) {
    c.enableDelivered_ = true;
    Guard(c, "OnEnable", [&] { c.OnEnable(); });
  } else if (!want && c.enableDelivered_) {
    c.enableDelivered_ = false;
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
  }
  if (!Desired(c) && c.object_ && !c.object_->activeInHierarchy_) StopRoutines(c);
}

void EngineAccess::AttachComponent(SceneObject& o, const std::shared_ptr<SceneComponent>& c) {
  c->object_ = &o;
  c->attachedOnce_ = true;
  o.components_.push_back(c);
  if (c->UsesRectTransform()) UseRectTransform(o);
}

void EngineAccess::AddRequirements(SceneObject& o, const SceneComponent& c) {
  for (const auto& need : c.RequiredComponents()) {
    if (!need.present(o)) o.AddComponent(need.create());
  }
}

void EngineAccess::RefreshSubtree(SceneObject& o) {
  auto keep = o.SharedAs<SceneObject>();
  auto components = o.components_;
  for (auto& c : components) Refresh(*c);
  auto children = o.children_;
  for (auto& child : children) RefreshSubtree(*child);
}

void EngineAccess::RecomputeActive(SceneObject& o) {
  o.activeInHierarchy_ = o.activeSelf_ && (o.parent_ == nullptr || o.parent_->activeInHierarchy_);
  for (auto& child : o.children_) RecomputeActive(*child);
}

void EngineAccess::SetScene(SceneObject& o, Scene* s) {
  o.scene_ = s;
  for (auto& child : o.children_) SetScene(*child, s);
}

std::shared_ptr<SceneObject> EngineAccess::CreateDetached(std::string name) {
  return std::make_shared<SceneObject>(std::move(name));
}

void EngineAccess::Attach(const std::shared_ptr<SceneObject>& o, Scene* scene, Transform* parent) {
  SceneObject* p = parent ? parent->owner_ : nullptr;
  if (parent != nullptr && (p == nullptr || !p->alive_ || p->destroying_)) {
    throw ObjectDestroyedError("the parent object has been destroyed");
  }
  if (p != nullptr) {
    o->parent_ = p;
    p->children_.push_back(o);
    SetScene(*o, p->scene_);
  } else {
    if (scene == nullptr) scene = State().active;
    o->parent_ = nullptr;
    scene->roots_.push_back(o);
    SetScene(*o, scene);
  }
  RecomputeActive(*o);
  RefreshSubtree(*o);
}

void EngineAccess::Link(const std::shared_ptr<SceneObject>& o, SceneObject& parent) {
  o->parent_ = &parent;
  parent.children_.push_back(o);
}

void EngineAccess::CallStart(SceneComponent& c) {
  Guard(c, "Start", [&] { c.Start(); });
}
void EngineAccess::CallUpdate(SceneComponent& c) {
  Guard(c, "Update", [&] { c.Update(); });
}
void EngineAccess::CallLateUpdate(SceneComponent& c) {
  Guard(c, "LateUpdate", [&] { c.LateUpdate(); });
}
void EngineAccess::CallPause(SceneComponent& c, bool paused) {
  Guard(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
}
void EngineAccess::CallQuit(SceneComponent& c) {
  Guard(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
}

void EngineAccess::QueueDestroy(EngineObject& o) {
  if (!o.alive_ || o.destroyPending_) return;
  if (dynamic_cast<Transform*>(&o) != nullptr) {
    Log::Error("Destroying a transform is not allowed; destroy its object '" + o.Name() + "' instead");
    return;
  }
  auto weak = o.weak_from_this();
  if (weak.expired()) {
    // Not owned by a shared_ptr: nothing could keep it until the end of the
    // frame, so it goes now.
    DestroyNow(o);
    return;
  }
  o.destroyPending_ = true;
  State().pendingDestroy.push_back(std::move(weak));
}

void EngineAccess::DestroyNow(EngineObject& o) {
  if (auto* so = dynamic_cast<SceneObject*>(&o)) {
    DestroyObjectNow(*so);
  } else if (auto* c = dynamic_cast<SceneComponent*>(&o)) {
    DestroyComponentNow(*c);
  } else if (dynamic_cast<Transform*>(&o) != nullptr) {
    Log::Error("Destroying a transform is not allowed; destroy its object '" + o.Name() + "' instead");
  } else if (o.alive_) {
    o.alive_ = false;
    try {
      o.OnEngineDestroy();
    } catch (...) {
      Log::Error("Exception while destroying '" + o.Name() + "': " + ExceptionText(std::current_exception()));
    }
  }
}

void EngineAccess::DestroyComponentNow(SceneComponent& c) {
  if (!c.alive_ || c.destroying_) return;
  auto keep = c.SharedAs<SceneComponent>();
  c.destroying_ = true;
  if (c.enableDelivered_) {
    c.enableDelivered_ = false;
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
  }
  StopRoutines(c);
  if (c.awake_) Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
  Unregister(c);
  c.alive_ = false;
  if (SceneObject* o = c.object_) {
    auto& list = o->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
  }
  c.object_ = nullptr;
}

void EngineAccess::DestroyObjectNow(SceneObject& root) {
  if (!root.alive_ || root.destroying_) return;
  auto keep = root.SharedAs<SceneObject>();
  std::vector<std::shared_ptr<SceneObject>> subtree;
  if (keep) {
    CollectSubtree(keep, subtree);
  } else {
    return;  // scene objects are always made by Create()
  }
  for (auto& o : subtree) o->destroying_ = true;
  // Disable everything first, then destroy, parents before children.
  for (auto& o : subtree) {
    auto components = o->components_;
    for (auto& c : components) {
      if (c->enableDelivered_) {
        c->enableDelivered_ = false;
        Guard(*c, "OnDisable", [&] { c->OnDisable(); });
      }
      StopRoutines(*c);
    }
  }
  for (auto& o : subtree) {
    auto components = o->components_;
    for (auto& c : components) {
      if (!c->alive_ || c->destroying_) continue;
      c->destroying_ = true;
      StopRoutines(*c);
      if (c->awake_) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
      Unregister(*c);
      c->alive_ = false;
    }
  }
  // Unlink from the graph.
  if (root.parent_ != nullptr) {
    EraseFrom(root.parent_->children_, &root);
  } else if (root.scene_ != nullptr) {
    EraseFrom(root.scene_->roots_, &root);
  }
  for (auto& o : subtree) {
    o->alive_ = false;
    o->transform_->alive_ = false;
    o->scene_ = nullptr;
    o->parent_ = nullptr;
    o->children_.clear();
    for (auto& c : o->components_) {
      c->object_ = nullptr;
      // Components added during the destroy hooks never woke; they go too.
      c->alive_ = false;
      Unregister(*c);
    }
    o->components_.clear();
  }
}

}  // namespace detail

// ------------------------------------------------------------------ Transform
Transform::Transform() : EngineObject("Transform") {}
Transform::~Transform() = default;

Transform* Transform::parent() const {
  if (owner_ == nullptr || owner_->parent_ == nullptr) return nullptr;
  return owner_->parent_->transform_.get();
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (Transform* p = t->parent()) t = p;
  return const_cast<Transform*>(t);
}

std::shared_ptr<SceneObject> Transform::sceneObjectPtr() const {
  return owner_ ? owner_->SharedAs<SceneObject>() : nullptr;
}

Vec3f Transform::TransformPoint(Vec3f p) const {
  const Vec3f r = localPosition_ + localRotation_ * Vec3f::Scale(localScale_, p);
  const Transform* par = parent();
  return par ? par->TransformPoint(r) : r;
}

Vec3f Transform::InverseTransformPoint(Vec3f world) const {
  const Transform* par = parent();
  const Vec3f p = par ? par->InverseTransformPoint(world) : world;
  return SafeDivide(Quatf::Inverse(localRotation_) * (p - localPosition_), localScale_);
}

Vec3f Transform::TransformVector(Vec3f v) const {
  const Vec3f r = localRotation_ * Vec3f::Scale(localScale_, v);
  const Transform* par = parent();
  return par ? par->TransformVector(r) : r;
}

Vec3f Transform::position() const {
  const Transform* par = parent();
  return par ? par->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3f world) {
  const Transform* par = parent();
  localPosition_ = par ? par->InverseTransformPoint(world) : world;
  OnLocalPositionChanged();
}

Quatf Transform::rotation() const {
  const Transform* par = parent();
  return par ? par->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quatf world) {
  const Transform* par = parent();
  localRotation_ = par ? Quatf::Inverse(par->rotation()) * world : world;
}

Vec3f Transform::lossyScale() const {
  const Transform* par = parent();
  return par ? Vec3f::Scale(par->lossyScale(), localScale_) : localScale_;
}

Mat4f Transform::localToWorldMatrix() const {
  const Mat4f local = Mat4f::TRS(localPosition_, localRotation_, localScale_);
  const Transform* par = parent();
  return par ? par->localToWorldMatrix() * local : local;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  SceneObject* self = owner_;
  if (self == nullptr) throw ObjectDestroyedError("SetParent: the transform's object is gone");
  self->CheckAlive("SetParent");
  if (self->destroying_) throw ObjectDestroyedError("SetParent: the object is being destroyed");
  SceneObject* np = newParent ? newParent->owner_ : nullptr;
  if (newParent != nullptr) {
    if (np == nullptr) throw ObjectDestroyedError("SetParent: the new parent's object is gone");
    np->CheckAlive("SetParent");
    if (np->destroying_) throw ObjectDestroyedError("SetParent: the new parent is being destroyed");
  }
  if (np == self->parent_ && (np != nullptr || self->scene_ != nullptr)) return;
  for (SceneObject* x = np; x != nullptr; x = x->parent_) {
    if (x == self) {
      throw std::invalid_argument("SetParent: '" + self->Name() +
                                  "' cannot become a child of itself or of its own descendant");
    }
  }
  const Vec3f pos = position();
  const Quatf rot = rotation();
  const Vec3f scale = lossyScale();
  auto keep = self->SharedAs<SceneObject>();
  Scene* oldScene = self->scene_;
  if (self->parent_ != nullptr) {
    EraseFrom(self->parent_->children_, self);
  } else if (oldScene != nullptr) {
    EraseFrom(EngineAccess::roots(*oldScene), self);
  }
  if (np != nullptr) {
    np->children_.push_back(keep);
    self->parent_ = np;
    EngineAccess::SetScene(*self, np->scene_);
  } else {
    Scene* target = oldScene ? oldScene : State().active;
    self->parent_ = nullptr;
    EngineAccess::roots(*target).push_back(keep);
    EngineAccess::SetScene(*self, target);
  }
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    const Transform* par = parent();
    localScale_ = par ? SafeDivide(scale, par->lossyScale()) : scale;
  }
  OnParentChanged();
  EngineAccess::RecomputeActive(*self);
  EngineAccess::RefreshSubtree(*self);
}

int Transform::childCount() const { return owner_ ? static_cast<int>(owner_->children_.size()) : 0; }

Transform* Transform::GetChild(int index) const {
  if (owner_ == nullptr || index < 0 || index >= static_cast<int>(owner_->children_.size())) {
    throw std::out_of_range("Transform child out of bounds: " + std::to_string(index));
  }
  return owner_->children_[static_cast<size_t>(index)]->transform_.get();
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (t->owner_ == nullptr) return nullptr;
    const Transform* next = nullptr;
    for (const auto& child : t->owner_->children_) {
      if (child->Name() == part) {
        next = child->transform_.get();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    t = next;
  }
  return t == this ? nullptr : const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
  if (owner_ == nullptr || owner_->scene_ == nullptr) return 0;
  auto& list = ContainerOf(*owner_);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == owner_) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  if (owner_ == nullptr || owner_->scene_ == nullptr) return;
  auto& list = ContainerOf(*owner_);
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == owner_; });
  if (it == list.end()) return;
  auto keep = *it;
  list.erase(it);
  const size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), keep);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(std::numeric_limits<int>::max()); }

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->parent()) {
    if (t == &ancestor) return true;
  }
  return false;
}

// ------------------------------------------------------------------ SceneObject
SceneObject::SceneObject(std::string name) : EngineObject(name), transform_(std::make_shared<Transform>()) {
  transform_->owner_ = this;
  transform_->SetName(std::move(name));
}

SceneObject::~SceneObject() {
  transform_->owner_ = nullptr;
  for (auto& child : children_) child->parent_ = nullptr;
  for (auto& c : components_) {
    detail::EngineAccess::Unregister(*c);
    detail::EngineAccess::StopRoutines(*c);
    c->object_ = nullptr;
  }
}

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
  auto o = EngineAccess::CreateDetached(std::move(name));
  EngineAccess::Attach(o, State().active, nullptr);
  return o;
}

std::shared_ptr<SceneObject> SceneObject::Create(std::string name, Transform* parent) {
  if (parent == nullptr) return Create(std::move(name));
  auto o = EngineAccess::CreateDetached(std::move(name));
  EngineAccess::Attach(o, nullptr, parent);
  return o;
}

namespace {
std::shared_ptr<SceneObject> FindByName(const std::shared_ptr<SceneObject>& o, std::string_view name) {
  if (!o->activeInHierarchy()) return nullptr;
  if (o->Name() == name) return o;
  for (const auto& child : EngineAccess::childrenOf(*o)) {
    if (auto f = FindByName(child, name)) return f;
  }
  return nullptr;
}

std::vector<Scene*> SearchOrder() {
  auto& st = State();
  std::vector<Scene*> scenes = st.loaded;
  scenes.push_back(st.keepAlive);
  return scenes;
}
}  // namespace

std::shared_ptr<SceneObject> SceneObject::Find(std::string_view nameOrPath) {
  if (nameOrPath.empty()) return nullptr;
  const size_t slash = nameOrPath.find('/');
  for (Scene* s : SearchOrder()) {
    for (const auto& root : s->GetRootObjects()) {
      if (slash == std::string_view::npos) {
        if (auto f = FindByName(root, nameOrPath)) return f;
      } else if (root->Name() == nameOrPath.substr(0, slash)) {
        Transform* t = root->transform().Find(nameOrPath.substr(slash + 1));
        if (t != nullptr && t->sceneObject()->activeInHierarchy()) return t->sceneObjectPtr();
      }
    }
  }
  return nullptr;
}

void SceneObject::SetActive(bool active) {
  CheckAlive("SetActive");
  if (destroying_ || activeSelf_ == active) return;
  activeSelf_ = active;
  EngineAccess::RecomputeActive(*this);
  EngineAccess::RefreshSubtree(*this);
}

std::shared_ptr<SceneComponent> SceneObject::AddComponent(std::shared_ptr<SceneComponent> c) {
  CheckAlive("AddComponent");
  if (destroying_) throw ObjectDestroyedError("AddComponent: '" + Name() + "' is being destroyed");
  if (!c) throw std::invalid_argument("AddComponent: null component");
  if (!c->IsAlive()) throw ObjectDestroyedError("AddComponent: the component has been destroyed");
  if (c->object_ != nullptr || c->attachedOnce_) {
    throw std::invalid_argument("AddComponent: the component already belongs to an object");
  }
  EngineAccess::AttachComponent(*this, c);
  EngineAccess::AddRequirements(*this, *c);
  EngineAccess::Refresh(*c);
  return c;
}

void SceneObject::RemoveComponent(SceneComponent& component) {
  if (component.object_ != this) {
    throw std::invalid_argument("RemoveComponent: the component does not belong to '" + Name() + "'");
  }
  EngineAccess::DestroyComponentNow(component);
}

void SceneObject::VisitSubtree(bool includeInactive, const std::function<bool(const SceneObject&)>& fn) const {
  // Returns false once fn asked to stop.
  std::function<bool(const SceneObject&)> walk = [&](const SceneObject& o) {
    if (!includeInactive && !o.activeInHierarchy_) return true;
    if (!fn(o)) return false;
    for (const auto& child : o.children_) {
      if (!walk(*child)) return false;
    }
    return true;
  };
  walk(*this);
}

void DontDestroyOnLoad(SceneObject& object) {
  object.CheckAlive("DontDestroyOnLoad");
  if (EngineAccess::parentOf(object) != nullptr) {
    Log::Warning("DontDestroyOnLoad only works for root objects; '" + object.Name() + "' has a parent");
    return;
  }
  auto& st = State();
  Scene* from = object.scene();
  if (from == st.keepAlive) return;
  auto keep = object.SharedAs<SceneObject>();
  if (from != nullptr) EraseFrom(EngineAccess::roots(*from), &object);
  EngineAccess::roots(*st.keepAlive).push_back(keep);
  EngineAccess::SetScene(object, st.keepAlive);
  EngineAccess::RefreshSubtree(object);
}

std::vector<std::shared_ptr<SceneComponent>> FindComponents(const std::function<bool(const SceneComponent&)>& match,
                                                            bool includeInactive) {
  std::vector<std::shared_ptr<SceneComponent>> out;
  for (Scene* s : SearchOrder()) {
    auto roots = s->GetRootObjects();
    for (const auto& root : roots) {
      for (auto& c : root->GetComponentsInChildren<SceneComponent>(includeInactive)) {
        if (match(*c)) out.push_back(std::move(c));
      }
    }
  }
  return out;
}

// ------------------------------------------------------------------ SceneComponent
SceneComponent::SceneComponent() : EngineObject() {}

SceneComponent::~SceneComponent() {
  EngineAccess::Unregister(*this);
  EngineAccess::StopRoutines(*this);
}

std::shared_ptr<SceneObject> SceneComponent::sceneObjectPtr() const {
  return object_ ? object_->SharedAs<SceneObject>() : nullptr;
}

void SceneComponent::SetEnabled(bool enabled) {
  CheckAlive("SetEnabled");
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (awake_) EngineAccess::Refresh(*this);
}

bool SceneComponent::isActiveAndEnabled() const { return enabled_ && EngineAccess::Desired(*this); }

}  // namespace engine
