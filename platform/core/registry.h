// The component registry: registered component classes, their fields and
// enumeration names, read and written independent of the file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/objects.h"
#include "platform/math/math.h"

namespace engine {

// References to assets by address (resolved by the asset subsystem).
struct AssetRef {
  std::string path;
  bool empty() const { return path.empty(); }
  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

enum class FieldKind {
  Bool,
  Int,
  Int64,
  Float,
  Double,
  String,
  Enum,
  Vec2,
  Vec3,
  Vec4,
  Quat,
  Color,
  Rect,
  ObjectRef,     // a SceneObject
  ComponentRef,  // a component of a registered class (or a base of one)
  AnyRef,        // an EngineObject: a scene object or a component
  Asset,
  List,
  Record,  // a plain struct with named fields of its own (ENGINE_RECORD)
};

struct FieldType;

// One named field of a record type.
struct RecordMember {
  std::string name;
  const FieldType* type;
  std::function<void*(void*)> access;
};

// How one field type is read and written, independent of the file format.
struct FieldType {
  FieldType(FieldKind k, std::type_index t) : kind(k), type(t) {}
  FieldKind kind;
  std::type_index type;
  const FieldType* element = nullptr;  // List
  // Enum: the value as an integer.
  std::function<int64_t(const void*)> enumGet;
  std::function<void(void*, int64_t)> enumSet;
  // List
  std::function<size_t(const void*)> listSize;
  std::function<void(void*, size_t)> listResize;
  std::function<void*(void*, size_t)> listAt;
  // A list held by shared_ptr: null is an absent list (saved as null).
  bool listNullable = false;
  std::function<bool(const void*)> listPresent;
  std::function<void(void*)> listSetAbsent;
  // ObjectRef / ComponentRef: the referenced object (null when none or
  // destroyed); refSet returns false when the object has the wrong class.
  std::function<std::shared_ptr<EngineObject>(const void*)> refGet;
  std::function<bool(void*, const std::shared_ptr<EngineObject>&)> refSet;
  std::type_index refTarget = typeid(void);
  // Record: its fields in declaration order.
  std::vector<RecordMember> members;
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSharedVector : std::false_type {};
template <class T, class A>
struct IsSharedVector<std::shared_ptr<std::vector<T, A>>> : std::true_type {};
template <class T>
struct RefTraits {
  static constexpr bool value = false;
};
template <class T>
struct RefTraits<std::shared_ptr<T>> {
  static constexpr bool value = true;
  using Target = T;
  static std::shared_ptr<EngineObject> Get(const std::shared_ptr<T>& p) {
    return p && p->IsAlive() ? std::static_pointer_cast<EngineObject>(p) : nullptr;
  }
  static void Set(std::shared_ptr<T>& p, std::shared_ptr<T> v) { p = std::move(v); }
};
template <class T>
struct RefTraits<std::weak_ptr<T>> {
  static constexpr bool value = true;
  using Target = T;
  static std::shared_ptr<EngineObject> Get(const std::weak_ptr<T>& w) {
    auto p = w.lock();
    return p && p->IsAlive() ? std::static_pointer_cast<EngineObject>(p) : nullptr;
  }
  static void Set(std::weak_ptr<T>& p, std::shared_ptr<T> v) { p = std::move(v); }
};
template <class T>
void FillFieldType(FieldType& ft);
// A record type declares its fields with ENGINE_RECORD, found by argument-
// dependent lookup.
template <class T>
concept RecordType = requires(T* p) {
  EngineRecordFields(p);
};
}  // namespace detail

template <class T>
const FieldType& FieldTypeOf() {
  static const FieldType instance = [] {
    FieldType ft{FieldKind::Bool, typeid(T)};
    detail::FillFieldType<T>(ft);
    return ft;
  }();
  return instance;
}

namespace detail {
template <class T>
void FillFieldType(FieldType& ft) {
  if constexpr (std::is_same_v<T, bool>) {
    ft.kind = FieldKind::Bool;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    ft.kind = FieldKind::Int;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    ft.kind = FieldKind::Int64;
  } else if constexpr (std::is_same_v<T, float>) {
    ft.kind = FieldKind::Float;
  } else if constexpr (std::is_same_v<T, double>) {
    ft.kind = FieldKind::Double;
  } else if constexpr (std::is_same_v<T, std::string>) {
    ft.kind = FieldKind::String;
  } else if constexpr (std::is_enum_v<T>) {
    ft.kind = FieldKind::Enum;
    ft.enumGet = [](const void* p) { return static_cast<int64_t>(*static_cast<const T*>(p)); };
    ft.enumSet = [](void* p, int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
  } else if constexpr (std::is_same_v<T, Vec2f>) {
    ft.kind = FieldKind::Vec2;
  } else if constexpr (std::is_same_v<T, Vec3f>) {
    ft.kind = FieldKind::Vec3;
  } else if constexpr (std::is_same_v<T, Vec4f>) {
    ft.kind = FieldKind::Vec4;
  } else if constexpr (std::is_same_v<T, Quatf>) {
    ft.kind = FieldKind::Quat;
  } else if constexpr (std::is_same_v<T, ColorRGBA>) {
    ft.kind = FieldKind::Color;
  } else if constexpr (std::is_same_v<T, RectF>) {
    ft.kind = FieldKind::Rect;
  } else if constexpr (std::is_same_v<T, AssetRef>) {
    ft.kind = FieldKind::Asset;
  } else if constexpr (RefTraits<T>::value && !IsSharedVector<T>::value) {
    using Target = typename RefTraits<T>::Target;
    static_assert(std::is_same_v<Target, SceneObject> || std::is_same_v<Target, EngineObject> ||
                      std::is_base_of_v<SceneComponent, Target>,
                  "object references point at SceneObject, EngineObject or a SceneComponent class");
    ft.kind = std::is_same_v<Target, SceneObject>    ? FieldKind::ObjectRef
              : std::is_same_v<Target, EngineObject> ? FieldKind::AnyRef
                                                     : FieldKind::ComponentRef;
    ft.refTarget = typeid(Target);
    ft.refGet = [](const void* p) { return RefTraits<T>::Get(*static_cast<const T*>(p)); };
    ft.refSet = [](void* p, const std::shared_ptr<EngineObject>& o) {
      if (!o) {
        RefTraits<T>::Set(*static_cast<T*>(p), nullptr);
        return true;
      }
      auto typed = std::dynamic_pointer_cast<Target>(o);
      if (!typed) return false;
      RefTraits<T>::Set(*static_cast<T*>(p), std::move(typed));
      return true;
    };
  } else if constexpr (IsSharedVector<T>::value) {
    using V = typename T::element_type;
    using E = typename V::value_type;
    static_assert(!std::is_same_v<E, bool>, "use std::vector<int32_t> instead of std::vector<bool>");
    ft.kind = FieldKind::List;
    ft.element = &FieldTypeOf<E>();
    ft.listNullable = true;
    ft.listPresent = [](const void* p) { return *static_cast<const T*>(p) != nullptr; };
    ft.listSetAbsent = [](void* p) { static_cast<T*>(p)->reset(); };
    ft.listSize = [](const void* p) {
      const T& list = *static_cast<const T*>(p);
      return list ? list->size() : size_t{0};
    };
    ft.listResize = [](void* p, size_t n) {
      T& list = *static_cast<T*>(p);
      if (!list) list = std::make_shared<V>();
      list->resize(n);
    };
    ft.listAt = [](void* p, size_t i) -> void* { return &(**static_cast<T*>(p))[i]; };
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    ft.kind = FieldKind::List;
    ft.element = &FieldTypeOf<E>();
    ft.listSize = [](const void* p) { return static_cast<const T*>(p)->size(); };
    ft.listResize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
    ft.listAt = [](void* p, size_t i) -> void* {
      if constexpr (std::is_same_v<E, bool>) {
        return nullptr;  // std::vector<bool> has no addressable elements
      } else {
        return &(*static_cast<T*>(p))[i];
      }
    };
    static_assert(!std::is_same_v<E, bool>, "use std::vector<int32_t> instead of std::vector<bool>");
  } else if constexpr (RecordType<T>) {
    ft.kind = FieldKind::Record;
    ft.members = EngineRecordFields(static_cast<T*>(nullptr));
  } else {
    static_assert(sizeof(T) == 0, "unsupported component field type");
  }
}
}  // namespace detail

// One named field of a registered component class.
struct FieldInfo {
  std::string name;
  const FieldType* type;
  std::function<void*(SceneComponent&)> access;
};

template <class C, class T>
FieldInfo field(std::string name, T C::*member) {
  static_assert(std::is_base_of_v<SceneComponent, C>);
  return FieldInfo{std::move(name), &FieldTypeOf<T>(),
                   [member](SceneComponent& c) -> void* { return &(static_cast<C&>(c).*member); }};
}

class ComponentRegistry {
 public:
  struct ClassInfo {
    std::string name;
    std::type_index type;
    std::function<std::shared_ptr<SceneComponent>()> create;  // null: not constructible
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view fieldName) const;
  };

  // Lives for the process.
  static ComponentRegistry& Instance();

  // A second class under a taken name is refused (error logged, false).
  template <class C>
  bool Register(std::string name, std::vector<FieldInfo> fields) {
    static_assert(std::is_base_of_v<SceneComponent, C>);
    std::function<std::shared_ptr<SceneComponent>()> create;
    if constexpr (std::is_default_constructible_v<C>) {
      create = [] { return std::static_pointer_cast<SceneComponent>(std::make_shared<C>()); };
    }
    return Add(ClassInfo{std::move(name), typeid(C), std::move(create), std::move(fields)});
  }
  bool Add(ClassInfo info);

  // Null when unknown; a record found is valid for the whole process.
  const ClassInfo* Find(std::string_view name) const;
  const ClassInfo* Find(std::type_index type) const;
  const ClassInfo* FindFor(const SceneComponent& component) const;  // by dynamic type
  std::vector<std::string> Names() const;
  // Null for an unknown or non-constructible class.
  std::shared_ptr<SceneComponent> Create(std::string_view name) const;

  // Names for an enumeration's values, used in files (integers are accepted
  // too).
  template <class E>
  void RegisterEnum(std::vector<std::pair<std::string, int64_t>> names) {
    RegisterEnumNames(typeid(E), std::move(names));
  }
  void RegisterEnumNames(std::type_index type, std::vector<std::pair<std::string, int64_t>> names);
  const std::vector<std::pair<std::string, int64_t>>* EnumNames(std::type_index type) const;

  // A registered component's fields as JSON text ({"field": value, ...}) and
  // back; WriteFields leaves fields not named in the text unchanged.
  // Object references in the text are not resolved here (left unchanged).
  std::string ReadFields(SceneComponent& component) const;
  void WriteFields(SceneComponent& component, std::string_view jsonText) const;

 private:
  ComponentRegistry() = default;
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Impl& impl() const;
};

template <class R, class T>
RecordMember member(std::string name, T R::*m) {
  return RecordMember{std::move(name), &FieldTypeOf<T>(), [m](void* r) -> void* { return &(static_cast<R*>(r)->*m); }};
}

// After a record struct, in its namespace, so scene files can hold it (alone
// or in lists) as a JSON object of its named fields:
//   struct Pose { Vec3f pos; Quatf rot; };
//   ENGINE_RECORD(Pose, member("pos", &Pose::pos), member("rot", &Pose::rot));
#define ENGINE_RECORD(Record, ...)                                         \
  inline std::vector<::engine::RecordMember> EngineRecordFields(Record*) { \
    using ::engine::member;                                                \
    return {__VA_ARGS__};                                                  \
  }

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)

// Inside a component class whose registered fields are private.
#define ENGINE_COMPONENT(Class) friend std::vector<::engine::FieldInfo> EngineComponentFields(Class*)

// In the component's .cpp, in the class's namespace:
//   ENGINE_REGISTER_COMPONENT(BootLoader, "Vesko.BootLoader",
//                             field("debugScriptUrl", &BootLoader::debugScriptUrl_));
// A static library holding registrations must be linked whole
// ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>) or as an object library, or the
// linker drops them.
#define ENGINE_REGISTER_COMPONENT(Class, Name, ...)                                                                 \
  std::vector<::engine::FieldInfo> EngineComponentFields(Class*) {                                                  \
    using ::engine::field;                                                                                          \
    return {__VA_ARGS__};                                                                                           \
  }                                                                                                                 \
  namespace {                                                                                                       \
  [[maybe_unused]] const bool ENGINE_CONCAT(engineComponentRegistered_, __LINE__) =                                 \
      ::engine::ComponentRegistry::Instance().Register<Class>(Name,                                                 \
                                                              EngineComponentFields(static_cast<Class*>(nullptr))); \
  }

}  // namespace engine
