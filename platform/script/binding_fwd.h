// What a header needs to declare a host type to scripts, without the
// binding layer's templates: the type kinds, the traits and the
// ENGINE_SCRIPT_* macros that specialise them. Wrappers, tables and whatever
// converts values include binding.h.
#pragma once

#include <concepts>
#include <string>

namespace engine::script {

enum class TypeKind {
  Class,   // reference semantics: one script object per host object
  Value,   // crosses as a copy
  Static,  // members only, never instantiated (a tag type)
};

// Declares a host type to the binding layer. Specialise through the macros
// below, at global namespace scope, where the type is declared:
//   ENGINE_SCRIPT_CLASS(vesko::GlobalGame, "Vesko.GlobalGame", engine::SceneComponent)
//   ENGINE_SCRIPT_CLASS(engine::AsyncOperation, "Engine.AsyncOperation", void)
//   ENGINE_SCRIPT_VALUE(engine::Vec3f, "Engine.Vec3f")
//   ENGINE_SCRIPT_STATIC(engine::script::bound::Time, "Engine.Time")
template <class T>
struct ScriptTypeTraits;

#define ENGINE_SCRIPT_CLASS(Type, Name, BaseType)                                          \
  template <>                                                                              \
  struct engine::script::ScriptTypeTraits<Type> {                                          \
    static constexpr ::engine::script::TypeKind kKind = ::engine::script::TypeKind::Class; \
    using Base = BaseType;                                                                 \
    static std::string FullName() { return Name; }                                         \
  };
#define ENGINE_SCRIPT_VALUE(Type, Name)                                                    \
  template <>                                                                              \
  struct engine::script::ScriptTypeTraits<Type> {                                          \
    static constexpr ::engine::script::TypeKind kKind = ::engine::script::TypeKind::Value; \
    using Base = void;                                                                     \
    static std::string FullName() { return Name; }                                         \
  };
#define ENGINE_SCRIPT_STATIC(Type, Name)                                                    \
  template <>                                                                               \
  struct engine::script::ScriptTypeTraits<Type> {                                           \
    static constexpr ::engine::script::TypeKind kKind = ::engine::script::TypeKind::Static; \
    using Base = void;                                                                      \
    static std::string FullName() { return Name; }                                          \
  };

template <class T>
concept ScriptType = requires {
  { ScriptTypeTraits<T>::FullName() } -> std::convertible_to<std::string>;
  ScriptTypeTraits<T>::kKind;
};
template <class T>
concept HostClass = ScriptType<T> && ScriptTypeTraits<T>::kKind == TypeKind::Class;
template <class T>
concept HostValue = ScriptType<T> && ScriptTypeTraits<T>::kKind == TypeKind::Value;

}  // namespace engine::script
