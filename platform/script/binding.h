// The binding layer: how scripts reach host types.
//
// Every bound type has a TypeInfo (its full script name such as
// "Engine.SceneObject" or "Vesko.GlobalGame" and its base type) and, per
// environment, at most one MemberTableGetter registered under it. The first
// time a script needs the type (it reads the class from its namespace, or an
// object of the type is handed to it) the binding layer calls the getter once
// and defines the members: static ones on the class (the constructor
// function), instance ones on its prototype. Fast members call their wrapper
// callbacks straight from the function template's data, with no look-up at
// call time.
//
// Wrappers are written with the templates at the end of this header:
//
//   struct Vesko_GlobalGame_Wrap {
//     static constexpr ConstructorWrapperCallback Constructor = Ctor<GlobalGame>;
//     static constexpr WrapperCallback F_Quit = Static<&GlobalGame::Quit>;
//     static constexpr WrapperCallback M_TriggerCustomMessage = Method<&GlobalGame::TriggerCustomMessage>;
//     static constexpr WrapperCallback G_scriptUrl = Getter<&GlobalGame::scriptUrl>;
//     static constexpr WrapperCallback S_scriptUrl = Setter<&GlobalGame::scriptUrl>;
//   };
//
// The compiler derives arity and conversions from the member's signature;
// every wrapper runs inside one guard that turns any host failure into a
// script exception "[host] " + message + ",stack:" + host stack trace.
//
// A header that only declares its type to scripts (ENGINE_SCRIPT_CLASS
// below its class) includes binding_fwd.h instead.
//
// Threading: everything here runs on the thread that owns the environment.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <v8.h>

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/script/binding_fwd.h"
#include "platform/script/script.h"

namespace engine::script {

// ------------------------------------------------------------------ shapes

// The receiver of a call (the script's `this`); static members ignore it.
using ObjectHandle = v8::Local<v8::Object>;
using CallInfo = v8::FunctionCallbackInfo<v8::Value>;

// isolate, call information, receiver, argument count, environment index.
using WrapperCallback = void (*)(v8::Isolate*, const CallInfo&, ObjectHandle, int, int);
// isolate, call information, argument count, environment index; gives the
// new host object's handle, or an empty handle when construction failed.
using ConstructorWrapperCallback = ObjectHandle (*)(v8::Isolate*, const CallInfo&, int, int);

enum class MemberKind : int { Constructor = 1, Method = 2, Property = 3 };
enum class BindingKind : int { None = 2, Slow = 32, Fast = 1024 };

// Kind flags of a script value, and the masks the dispatching wrappers use.
enum class ScriptValueKind : int {
  NullOrUndefined = 1,
  Number = 4,
  Text = 8,
  HostObject = 32,
  Function = 256,
};
inline constexpr int kMaskNone = 0;         // no value: a bool takes no part in a dispatch
inline constexpr int kMaskNumber = 4;       // number
inline constexpr int kMaskText = 9;         // text, null or undefined
inline constexpr int kMaskHostObject = 33;  // host object, null or undefined
inline constexpr int kMaskCallback = 289;   // function, host object, null or undefined
static_assert(kMaskNumber == static_cast<int>(ScriptValueKind::Number));
static_assert(kMaskText ==
              (static_cast<int>(ScriptValueKind::Text) | static_cast<int>(ScriptValueKind::NullOrUndefined)));
static_assert(kMaskHostObject ==
              (static_cast<int>(ScriptValueKind::HostObject) | static_cast<int>(ScriptValueKind::NullOrUndefined)));
static_assert(kMaskCallback == (static_cast<int>(ScriptValueKind::Function) | kMaskHostObject));

struct MemberEntry {
  std::string entryName;
  bool isStatic = false;
  MemberKind memberKind = MemberKind::Method;
  BindingKind bindingKind = BindingKind::Fast;
  ConstructorWrapperCallback constructorCallback = nullptr;
  WrapperCallback methodCallback = nullptr;
  WrapperCallback getterCallback = nullptr;
  WrapperCallback setterCallback = nullptr;
};

// Entries in the order they were added, found by exact (byte-wise) key.
class MemberEntries {
 public:
  using Item = std::pair<std::string, MemberEntry>;

  // A key is added once; a second Add of the same key throws
  // std::logic_error (a table's keys are distinct by construction).
  void Add(std::string key, MemberEntry entry);
  const MemberEntry* Find(std::string_view key) const;
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  const Item& operator[](std::size_t i) const { return items_.at(i); }
  std::vector<Item>::const_iterator begin() const noexcept { return items_.begin(); }
  std::vector<Item>::const_iterator end() const noexcept { return items_.end(); }

 private:
  std::vector<Item> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

struct MemberTable {
  bool bitwiseCopy = false;
  MemberEntries entries;

  // Builders that derive the key from the member: ".ctor", the name, or the
  // name + "_static"; every entry they add is BindingKind::Fast.
  MemberTable& AddConstructor(ConstructorWrapperCallback callback);
  MemberTable& AddMethod(std::string name, WrapperCallback callback);
  MemberTable& AddStaticMethod(std::string name, WrapperCallback callback);
  MemberTable& AddProperty(std::string name, WrapperCallback getter, WrapperCallback setter = nullptr);
  MemberTable& AddStaticProperty(std::string name, WrapperCallback getter, WrapperCallback setter = nullptr);
};

using MemberTableGetter = MemberTable (*)();

// ------------------------------------------------------------------ types

struct TypeInfo;

namespace detail {
struct HostRecord;
// Element access of list-like host objects (byte arrays, lists).
struct IndexerOps {
  uint32_t (*length)(const HostRecord&);
  v8::Local<v8::Value> (*get)(v8::Isolate*, const HostRecord&, uint32_t, int envIdx);
  // Throws on an index out of range.
  void (*set)(v8::Isolate*, const HostRecord&, uint32_t, v8::Local<v8::Value>, int envIdx);
};
}  // namespace detail

struct TypeInfo {
  std::string fullName;   // "Engine.SceneObject"
  std::string shortName;  // "SceneObject"
  TypeKind kind = TypeKind::Class;
  const TypeInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;  // pointer as this type -> pointer as base
  const std::type_info* cppType = nullptr;
  // Engine objects (EngineObject and everything derived from it).
  bool engineObject = false;
  void* (*fromEngineObject)(EngineObject*) = nullptr;
  bool (*isInstance)(const EngineObject*) = nullptr;
  std::shared_ptr<EngineObject> (*createDefault)() = nullptr;  // for AddComponent(type)
  // Members the binding layer gives the type itself (containers, delegates,
  // tasks); an environment's registered getter takes precedence.
  MemberTableGetter builtinTable = nullptr;
  const detail::IndexerOps* indexer = nullptr;

  bool DerivesFrom(const TypeInfo* other) const noexcept {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == other) return true;
    return false;
  }
  const TypeInfo* root() const noexcept {
    const TypeInfo* t = this;
    while (t->base) t = t->base;
    return t;
  }
  // `p` as this type -> as `target`; nullptr when target is no base.
  void* CastTo(void* p, const TypeInfo* target) const noexcept {
    const TypeInfo* t = this;
    while (t != target) {
      if (!t->base) return nullptr;
      p = t->toBase(p);
      t = t->base;
    }
    return p;
  }
};

template <class T>
concept EngineClass = HostClass<T> && std::is_base_of_v<EngineObject, T>;

namespace detail {
// Process-wide list of TypeInfos; fills the typeid index used to find the
// most-derived bound class of an engine object. Returns the stored record.
const TypeInfo* RegisterTypeInfo(TypeInfo info);
template <class T>
TypeInfo MakeTypeInfo();
}  // namespace detail

// The identity of a bound type; one per C++ type for the whole process.
template <ScriptType T>
const TypeInfo* TypeOf() {
  static const TypeInfo* const info = detail::RegisterTypeInfo(detail::MakeTypeInfo<T>());
  return info;
}

// ------------------------------------------------------------------ failures

// A script callback threw; what() is the script's exception text.
class ScriptCallbackError : public std::runtime_error {
 public:
  ScriptCallbackError(const std::string& message, std::string scriptStack)
      : std::runtime_error(message), scriptStack_(std::move(scriptStack)) {}
  const std::string& scriptStack() const noexcept { return scriptStack_; }

 private:
  std::string scriptStack_;
};

// An instance member was called on something that is not an object of its
// class (or a required host-object argument was missing).
class NullReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The prefix naming the host side in the text of a host failure.
inline constexpr std::string_view kHostFailurePrefix = "[host] ";

// ------------------------------------------------------------------ registration

// Registers `getter` for `type` with `env`. The first registration of a type
// stands; later ones change nothing (returns false). Registration builds no
// table: the type's name is made reachable from its namespace and the table
// is built at first use.
bool RegisterTableGetter(ScriptEnvironment& env, const TypeInfo* type, MemberTableGetter getter);
template <ScriptType T>
bool RegisterTableGetter(ScriptEnvironment& env, MemberTableGetter getter) {
  return RegisterTableGetter(env, TypeOf<T>(), getter);
}

// A registry of table getters known by its full name. Every environment
// created afterwards calls the one registered under kBindingRegistryName
// before it evaluates anything. The first registration of a name stands.
using RegistryFunction = void (*)(ScriptEnvironment&);
inline constexpr std::string_view kBindingRegistryName = "StaticWrappers.ScriptBindingRegistry";
bool RegisterBindingRegistry(std::string fullName, RegistryFunction addTableGetters);
RegistryFunction FindBindingRegistry(std::string_view fullName);

// Introspection, mainly for tests and diagnostics.
bool HasTableGetter(const ScriptEnvironment& env, const TypeInfo* type);
// The registered types in registration order.
std::vector<const TypeInfo*> RegisteredTypes(const ScriptEnvironment& env);
// Whether the type's members were defined in this environment (its getter ran).
bool IsClassBuilt(const ScriptEnvironment& env, const TypeInfo* type);
// The class (constructor function) of a type, built now if needed. Needs a
// HandleScope and the environment's context entered.
v8::Local<v8::Function> ClassOf(ScriptEnvironment& env, const TypeInfo* type);
// Host records (script objects standing for host objects) alive in `env`,
// and in the whole process.
std::size_t LiveHostObjects(const ScriptEnvironment& env);
std::size_t LiveHostObjectsInProcess();

}  // namespace engine::script

#include "platform/script/binding_detail.h"
