// Engine objects, the scene graph (transforms, scene objects) and
// components with their lifecycle hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/routines.h"
#include "platform/math/math.h"

namespace engine {

class EngineObject;
class SceneObject;
class SceneComponent;
class Transform;
class Scene;

namespace detail {
struct EngineAccess;  // the engine's own implementation reaches internals through this
struct RoutineState;
}  // namespace detail

// Use of an object after it was destroyed.
class ObjectDestroyedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Base of every engine object. Objects are owned by shared_ptr; a destroyed
// object stays in memory while handles to it exist but tests as absent.
class EngineObject : public std::enable_shared_from_this<EngineObject> {
 public:
  virtual ~EngineObject();
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Unique within the process, never reused.
  uint64_t Id() const { return id_; }
  // False once destroyed.
  bool IsAlive() const { return alive_; }

  // shared_ptr to this object as T (null when T does not match or the object
  // is not owned by a shared_ptr).
  template <class T>
  std::shared_ptr<T> SharedAs() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
  }
  template <class T>
  std::shared_ptr<const T> SharedAs() const {
    return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
  }

 protected:
  explicit EngineObject(std::string name = {});
  // Called once when the object is destroyed (for objects that are neither
  // scene objects nor components: assets free what they hold here).
  virtual void OnEngineDestroy() {}

 public:
  // Throws ObjectDestroyedError naming `what` when the object is destroyed.
  void CheckAlive(std::string_view what) const;

 private:
  friend struct detail::EngineAccess;
  std::string name_;
  uint64_t id_;
  bool alive_ = true;
  bool destroyPending_ = false;
};

// Null or destroyed objects test as absent.
inline bool IsAlive(const EngineObject* object) { return object != nullptr && object->IsAlive(); }
template <class T>
bool IsAlive(const std::shared_ptr<T>& object) {
  return object != nullptr && object->IsAlive();
}
template <class T>
bool IsAlive(const std::weak_ptr<T>& object) {
  return IsAlive(object.lock());
}

// Destroys at the end of the current frame (or of the next one, when called
// between frames). Scene objects take their children and components along.
void Destroy(EngineObject& object);
void Destroy(const std::shared_ptr<EngineObject>& object);  // null: nothing
// Destroys now.
void DestroyImmediate(EngineObject& object);
void DestroyImmediate(const std::shared_ptr<EngineObject>& object);  // null: nothing

// Scene graph
class Transform : public EngineObject {
 public:
  Transform();
  ~Transform() override;

  Vec3f localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3f p) {
    localPosition_ = p;
    OnLocalPositionChanged();
  }
  Quatf localRotation() const { return localRotation_; }
  void SetLocalRotation(Quatf q) { localRotation_ = q; }
  Vec3f localScale() const { return localScale_; }
  void SetLocalScale(Vec3f s) { localScale_ = s; }
  Vec3f localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vec3f deg) { localRotation_ = Quatf::Euler(deg); }

  Vec3f position() const;  // world
  void SetPosition(Vec3f world);
  Quatf rotation() const;  // world
  void SetRotation(Quatf world);
  Vec3f eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vec3f deg) { SetRotation(Quatf::Euler(deg)); }
  // World scale, ignoring the skew that rotated non-uniform parents give.
  Vec3f lossyScale() const;
  Vec3f forward() const { return rotation() * Vec3f::forward(); }
  Vec3f right() const { return rotation() * Vec3f::right(); }
  Vec3f up() const { return rotation() * Vec3f::up(); }

  Vec3f TransformPoint(Vec3f local) const;
  Vec3f InverseTransformPoint(Vec3f world) const;
  Vec3f TransformDirection(Vec3f local) const { return rotation() * local; }
  Vec3f InverseTransformDirection(Vec3f world) const { return Quatf::Inverse(rotation()) * world; }
  Vec3f TransformVector(Vec3f local) const;  // with scale
  Mat4f localToWorldMatrix() const;
  Mat4f worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  void Translate(Vec3f delta) { SetPosition(position() + delta); }  // world space

  // Re-parents; with worldPositionStays the world position, rotation and
  // scale are kept. Null makes it a root of its scene. A parent inside this
  // object's own subtree: std::invalid_argument.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  // The pointers below (parent, root, children, owner) are views: each stays
  // valid while the object it points to has not been destroyed; hold its
  // sceneObjectPtr() to keep it longer.
  Transform* parent() const;
  Transform* root() const;
  int childCount() const;
  Transform* GetChild(int index) const;  // std::out_of_range when out of range
  // Direct child by name; "a/b" walks down a path.
  Transform* Find(std::string_view name) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too

  SceneObject* sceneObject() const { return owner_; }
  std::shared_ptr<SceneObject> sceneObjectPtr() const;

 protected:
  // After the local position was set (directly or through the world one),
  // and after re-parenting; layout transforms keep their own data in step.
  virtual void OnLocalPositionChanged() {}
  virtual void OnParentChanged() {}

  Vec3f localPosition_{0, 0, 0};
  Quatf localRotation_{0, 0, 0, 1};
  Vec3f localScale_{1, 1, 1};

 private:
  friend struct detail::EngineAccess;
  friend class SceneObject;
  SceneObject* owner_ = nullptr;
};

class SceneObject final : public EngineObject {
 public:
  // A new root object of the active scene, active, at the origin.
  static std::shared_ptr<SceneObject> Create(std::string name = "New Object");
  // A new child of `parent` (local position zero), or a root when null.
  static std::shared_ptr<SceneObject> Create(std::string name, Transform* parent);
  // First active object with this name in the loaded scenes; "a/b" is a path
  // from a root.
  static std::shared_ptr<SceneObject> Find(std::string_view nameOrPath);

  ~SceneObject() override;

  // The object's own transform, for the object's whole life.
  Transform& transform() const { return *transform_; }
  const std::shared_ptr<Transform>& transformPtr() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // A label for finding objects ("MainCamera" marks the main camera).
  static constexpr const char* kUntagged = "Untagged";
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }

  template <class T, class... A>
  std::shared_ptr<T> AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<SceneComponent, T>, "T must be a SceneComponent");
    CheckAlive("AddComponent");
    auto component = std::make_shared<T>(std::forward<A>(args)...);
    AddComponent(std::static_pointer_cast<SceneComponent>(component));
    return component;
  }
  // Attaches a component made elsewhere; it wakes now when this object is
  // active in a loaded scene. A component attached elsewhere already or
  // destroyed: std::invalid_argument / ObjectDestroyedError.
  std::shared_ptr<SceneComponent> AddComponent(std::shared_ptr<SceneComponent> component);

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : components_) {
      if (auto t = std::dynamic_pointer_cast<T>(c); t && t->IsAlive()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& c : components_) {
      if (auto t = std::dynamic_pointer_cast<T>(c); t && t->IsAlive()) out.push_back(std::move(t));
    }
    return out;
  }
  // Depth-first, this object first; inactive objects are skipped unless
  // includeInactive.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const {
    std::shared_ptr<T> found;
    VisitSubtree(includeInactive, [&](const SceneObject& o) {
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<std::shared_ptr<T>> out;
    VisitSubtree(includeInactive, [&](const SceneObject& o) {
      for (auto& c : o.GetComponents<T>()) out.push_back(std::move(c));
      return true;
    });
    return out;
  }
  // This object first, then its parents.
  template <class T>
  std::shared_ptr<T> GetComponentInParent() const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
      if (auto c = o->GetComponent<T>()) return c;
    }
    return nullptr;
  }
  // Valid until the next add or remove of a component on this object: copy
  // it before running hooks, which may add or remove components.
  const std::vector<std::shared_ptr<SceneComponent>>& components() const { return components_; }
  // Destroys the component now (disable and destroy hooks run).
  void RemoveComponent(SceneComponent& component);

  // The scene holding the object (scenes live until Engine::Reset()).
  Scene* scene() const { return scene_; }

  // Internal: use Create().
  explicit SceneObject(std::string name);

 private:
  friend struct detail::EngineAccess;
  friend class Transform;
  // fn returns false to stop.
  void VisitSubtree(bool includeInactive, const std::function<bool(const SceneObject&)>& fn) const;

  std::shared_ptr<Transform> transform_;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<SceneComponent>> components_;
  Scene* scene_ = nullptr;
  std::string tag_ = kUntagged;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
};

// Keeps a root object (and its subtree) alive across single-mode scene loads.
void DontDestroyOnLoad(SceneObject& object);

// A component class that another one needs on its object: adding the one
// adds the other when the object has none (after a file's own components,
// when loading one).
struct ComponentRequirement {
  bool (*present)(const SceneObject&);
  std::shared_ptr<SceneComponent> (*create)();
  template <class T>
  static ComponentRequirement Of() {
    return {[](const SceneObject& o) { return o.GetComponent<T>() != nullptr; },
            [] { return std::static_pointer_cast<SceneComponent>(std::make_shared<T>()); }};
  }
};

class SceneComponent : public EngineObject {
 public:
  ~SceneComponent() override;

  // Null for a component made without an object; such a component never
  // wakes. Valid while that object has not been destroyed; hold
  // sceneObjectPtr() to keep it longer.
  SceneObject* sceneObject() const { return object_; }
  std::shared_ptr<SceneObject> sceneObjectPtr() const;
  Transform* transform() const { return object_ ? &object_->transform() : nullptr; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    return object_ ? object_->GetComponent<T>() : nullptr;
  }

  // Runs the routine's first step now. Refused (error logged, empty handle)
  // when the component's object is not active in a loaded scene.
  RoutineHandle StartRoutine(FrameRoutine routine);
  void StopRoutine(const RoutineHandle& routine);
  void StopAllRoutines();

 protected:
  SceneComponent();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

  // UI components lay out in a rectangle: adding one gives the object a
  // rectangle transform.
  virtual bool UsesRectTransform() const { return false; }
  // The component classes this one needs beside it.
  virtual std::vector<ComponentRequirement> RequiredComponents() const { return {}; }

 private:
  friend struct detail::EngineAccess;
  friend class SceneObject;
  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool awake_ = false;
  bool enableDelivered_ = false;  // OnEnable called, OnDisable not yet
  bool started_ = false;
  bool destroying_ = false;
  bool attachedOnce_ = false;
  int64_t updateSlot_ = -1;
  std::vector<std::weak_ptr<detail::RoutineState>> routines_;
};

// Every component of type T in the loaded scenes (active objects only unless
// includeInactive), scene by scene, depth-first.
std::vector<std::shared_ptr<SceneComponent>> FindComponents(const std::function<bool(const SceneComponent&)>& match,
                                                            bool includeInactive);
template <class T>
std::vector<std::shared_ptr<T>> FindObjectsOfType(bool includeInactive = false) {
  std::vector<std::shared_ptr<T>> out;
  for (auto& c :
       FindComponents([](const SceneComponent& c) { return dynamic_cast<const T*>(&c) != nullptr; }, includeInactive)) {
    out.push_back(std::dynamic_pointer_cast<T>(c));
  }
  return out;
}
template <class T>
std::shared_ptr<T> FindObjectOfType(bool includeInactive = false) {
  auto all = FindObjectsOfType<T>(includeInactive);
  return all.empty() ? nullptr : all.front();
}

}  // namespace engine
