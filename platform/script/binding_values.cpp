// Member tables, type identities, value readings and host failures.
#include <deque>
#include <mutex>
#include <typeindex>

#ifdef VESKO_HAVE_LIBBACKTRACE
#define BOOST_STACKTRACE_USE_BACKTRACE
#endif
#include <boost/stacktrace.hpp>

#include "platform/script/binding_internal.h"

namespace engine::script {

// ---------------------------------------------------------------- tables

void MemberEntries::Add(std::string key, MemberEntry entry) {
  // A duplicate key throws before either container changes. The index stores positions in items_,
  // so its entries stay valid as items_ grows.
  if (index_.count(key)) throw std::logic_error("member table: the key \"" + key + "\" is already taken");
  index_.emplace(key, items_.size());
  items_.emplace_back(std::move(key), std::move(entry));
}

// Takes the table key, not the script-visible name, so a static member is found only under its
// "_static" key. Returns null for an unknown key.
const MemberEntry* MemberEntries::Find(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &items_[it->second].second;
}

// The key is fixed, so a second constructor on the same table throws from Add.
MemberTable& MemberTable::AddConstructor(ConstructorWrapperCallback callback) {
  MemberEntry e;
  e.entryName = ".ctor";
  e.memberKind = MemberKind::Constructor;
  e.constructorCallback = callback;
  entries.Add(".ctor", std::move(e));
  return *this;
}

namespace {
MemberEntry MethodEntry(std::string name, bool isStatic, WrapperCallback callback) {
  MemberEntry e;
  e.entryName = std::move(name);
  e.isStatic = isStatic;
  e.memberKind = MemberKind::Method;
  e.methodCallback = callback;
  return e;
}
MemberEntry PropertyEntry(std::string name, bool isStatic, WrapperCallback getter, WrapperCallback setter) {
  // A getter is mandatory, while a null setter is accepted and stored as it is.
  if (!getter) throw std::invalid_argument("member table: the property " + name + " has no getter");
  MemberEntry e;
  e.entryName = std::move(name);
  e.isStatic = isStatic;
  e.memberKind = MemberKind::Property;
  e.getterCallback = getter;
  e.setterCallback = setter;
  return e;
}
}  // namespace

MemberTable& MemberTable::AddMethod(std::string name, WrapperCallback callback) {
  // The key needs its own copy because name is moved into the entry within the same call, where
  // argument evaluation order is unspecified.
  std::string key = name;
  entries.Add(std::move(key), MethodEntry(std::move(name), false, callback));
  return *this;
}

MemberTable& MemberTable::AddStaticMethod(std::string name, WrapperCallback callback) {
  // The suffix lets a static and an instance member share a name: "Count" is keyed "Count" as an
  // instance member and "Count_static" as a static one, while entryName stays "Count" for both.
  std::string key = name + "_static";
  entries.Add(std::move(key), MethodEntry(std::move(name), true, callback));
  return *this;
}

// Properties and methods share one key space, so an instance property named like an instance
// method throws.
MemberTable& MemberTable::AddProperty(std::string name, WrapperCallback getter, WrapperCallback setter) {
  std::string key = name;
  entries.Add(std::move(key), PropertyEntry(std::move(name), false, getter, setter));
  return *this;
}

MemberTable& MemberTable::AddStaticProperty(std::string name, WrapperCallback getter, WrapperCallback setter) {
  std::string key = name + "_static";
  entries.Add(std::move(key), PropertyEntry(std::move(name), true, getter, setter));
  return *this;
}

namespace detail {

// ---------------------------------------------------------------- type identities

namespace {
// The mutex guards every container here. Registration and resolution both hold it for their whole
// run.
struct TypeRegistry {
  std::mutex mutex;
  // A deque keeps references to its elements valid on push_back, so TypeInfo pointers already
  // handed out survive later registrations.
  std::deque<TypeInfo> infos;
  std::unordered_map<std::type_index, const TypeInfo*> byType;
  // Dynamic types without a TypeInfo of their own -> nearest bound class.
  std::unordered_map<std::type_index, const TypeInfo*> resolved;
  std::vector<const TypeInfo*> engineTypes;
};
TypeRegistry& Types() {
  // Deliberately never deleted, so the registry stays usable while static objects are being
  // destroyed at exit.
  static auto* registry = new TypeRegistry();
  return *registry;
}
int Depth(const TypeInfo* t) {
  int d = 0;
  for (; t->base; t = t->base) ++d;
  return d;
}
}  // namespace

const TypeInfo* RegisterTypeInfo(TypeInfo info) {
  TypeRegistry& r = Types();
  std::lock_guard lock(r.mutex);
  r.infos.push_back(std::move(info));
  const TypeInfo* stored = &r.infos.back();
  // emplace keeps the first TypeInfo registered for a C++ type. A later one is still stored and
  // returned, but lookup by type does not reach it.
  if (stored->cppType) r.byType.emplace(std::type_index(*stored->cppType), stored);
  if (stored->engineObject) {
    r.engineTypes.push_back(stored);
    // A newly bound class may be a nearer match than a cached answer, or the first match for a
    // cached null, so all cached answers are dropped.
    r.resolved.clear();
  }
  return stored;
}

// Finds the script class for an object handed over as a base. An exact match on the dynamic type
// wins; otherwise the deepest bound class the object is an instance of is used. With Graphic and
// its subclass Image bound, an object of an unbound Image subclass matches both and resolves to
// Image, one base link deeper. obj must not be null.
const TypeInfo* ResolveEngineType(const EngineObject* obj, const TypeInfo* declared) {
  std::type_index dynamic(typeid(*obj));
  TypeRegistry& r = Types();
  std::lock_guard lock(r.mutex);
  if (auto it = r.byType.find(dynamic); it != r.byType.end() && it->second->engineObject) return it->second;
  const TypeInfo* best = nullptr;
  if (auto it = r.resolved.find(dynamic); it != r.resolved.end()) {
    best = it->second;
  } else {
    int bestDepth = -1;
    for (const TypeInfo* t : r.engineTypes) {
      if (!t->isInstance(obj)) continue;
      int d = Depth(t);
      if (d > bestDepth) {
        best = t;
        bestDepth = d;
      }
    }
    // Null is cached too, so an object matching no bound class is not scanned for again until
    // another engine type is registered.
    r.resolved.emplace(dynamic, best);
  }
  // The cache is keyed by dynamic type alone, so whether the answer fits the declared type has to
  // be checked on each call.
  return best && best->DerivesFrom(declared) ? best : declared;
}

// ---------------------------------------------------------------- direct callbacks

namespace {
std::mutex& DirectMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::unordered_map<WrapperCallback, DirectCallback>& Directs() {
  static auto* map = new std::unordered_map<WrapperCallback, DirectCallback>();
  return *map;
}
}  // namespace

bool RegisterDirect(WrapperCallback wrapper, DirectCallback direct) noexcept {
  try {
    std::lock_guard lock(DirectMutex());
    // A wrapper registered twice keeps its first direct callback, and the result is still true.
    Directs().emplace(wrapper, direct);
    return true;
  } catch (...) {
    return false;  // the wrapper is then reached through its thunk
  }
}

DirectCallback FindDirect(WrapperCallback wrapper) noexcept {
  std::lock_guard lock(DirectMutex());
  auto it = Directs().find(wrapper);
  return it == Directs().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- readings

v8::Local<v8::String> MakeString(v8::Isolate* iso, std::string_view text) {
  // Checked before the cast to int below. The size counts UTF-8 bytes, which are never fewer than
  // the resulting UTF-16 units, so the limit errs on the strict side.
  if (text.size() > static_cast<std::size_t>(v8::String::kMaxLength))
    throw std::length_error("text too long for a script string");
  v8::Local<v8::String> s;
  if (!v8::String::NewFromUtf8(iso, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size())).ToLocal(&s))
    throw std::length_error("text too long for a script string");
  return s;
}

std::optional<std::string> TextOfSlow(v8::Isolate* iso, v8::Local<v8::Value> v) {
  // Primitives other than symbols have a text form that runs no script.
  if (v->IsNumber() || v->IsBoolean() || v->IsBigInt()) {
    v8::Local<v8::String> s;
    if (v->ToString(iso->GetCurrentContext()).ToLocal(&s)) return TextOfValue(iso, s);
  }
  return std::nullopt;
}

// Strings follow JavaScript conversion: "12.5" gives 12.5 and "abc" gives NaN. Objects, null,
// undefined and symbols give 0 without running script code.
double NumberOfSlow(v8::Isolate* iso, v8::Local<v8::Value> v) {
  if (v->IsBoolean()) return v->IsTrue() ? 1.0 : 0.0;
  if (v->IsString()) {
    double d = 0;
    if (v->NumberValue(iso->GetCurrentContext()).To(&d)) return d;
  }
  if (v->IsBigInt()) return static_cast<double>(v.As<v8::BigInt>()->Int64Value());
  return 0.0;
}

// Probes whether a boxed number's double can be read straight from the heap object. The type is
// published only if every check passes; an early return leaves it unset and counts as the one run,
// so nothing is retried.
void CheckNumberLayout(v8::Isolate* iso) {
  static std::once_flag once;
  std::call_once(once, [iso] {
    using I = v8::internal::Internals;
    v8::HandleScope handles(iso);
    // None of these fits V8's small-integer form, so each must be a heap object.
    const double samples[] = {0.3125, -1e300, 4294967296.5, std::numeric_limits<double>::infinity()};
    int type = -1;
    for (double sample : samples) {
      v8::Local<v8::Value> n = v8::Number::New(iso, sample);
      const auto raw = *reinterpret_cast<const v8::internal::Address*>(*n);
      if (!I::HasHeapObjectTag(raw)) return;
      const int t = I::GetInstanceType(raw);
      // All samples must share one instance type and hold their double directly after the object's
      // first tagged field.
      if ((type >= 0 && t != type) || I::ReadRawField<double>(raw, v8::internal::kApiTaggedSize) != sample) return;
      type = t;
    }
    // No other kind of value may share the type.
    v8::Local<v8::Value> others[] = {v8::Object::New(iso), v8::String::NewFromUtf8Literal(iso, "1.5"),
                                     v8::Undefined(iso), v8::BigInt::New(iso, 3), v8::Array::New(iso, 1)};
    for (v8::Local<v8::Value> o : others) {
      const auto raw = *reinterpret_cast<const v8::internal::Address*>(*o);
      if (I::HasHeapObjectTag(raw) && I::GetInstanceType(raw) == type) return;
    }
    g_heapNumberType.store(type, std::memory_order_relaxed);
  });
}

// ---------------------------------------------------------------- failures

std::string CurrentHostStackTrace() {
  std::string out;
  try {
    // Skips the two innermost frames and keeps at most 48; the printed numbering starts at 0 after
    // the skip.
    boost::stacktrace::stacktrace trace(2, 48);
    for (std::size_t i = 0; i < trace.size(); ++i) {
      out += "\n  ";
      out += std::to_string(i);
      out += "# ";
      out += boost::stacktrace::to_string(trace[i]);
    }
  } catch (...) {
    out += "\n  (no stack trace)";
  }
  return out;
}

void ThrowScriptError(v8::Isolate* iso, std::string_view text, bool typeError) noexcept {
  // While execution is being terminated no new exception is raised, so the termination carries on
  // undisturbed.
  if (iso->IsExecutionTerminating()) return;
  try {
    v8::Local<v8::String> message = MakeString(iso, text);
    iso->ThrowException(typeError ? v8::Exception::TypeError(message) : v8::Exception::Error(message));
  } catch (...) {
    iso->ThrowException(v8::Exception::Error(v8::String::NewFromUtf8Literal(iso, "host failure")));
  }
}

// Call only from inside a catch handler, because the bare rethrow below terminates the process
// when no exception is active. An exception saying "bad index" becomes the prefix, then "bad
// index,stack:" and the numbered frames.
void RaiseCurrentHostFailure(v8::Isolate* iso) noexcept {
  if (iso->IsExecutionTerminating()) return;
  std::string text(kHostFailurePrefix);
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      text += e.what();
    } catch (...) {
      text += "unknown host failure";
    }
    text += ",stack:";
    text += CurrentHostStackTrace();
  } catch (...) {
    text += " (the failure text could not be built)";
  }
  ThrowScriptError(iso, text);
}

std::string NullReferenceMessage(const TypeInfo* expected) {
  return "Object reference not set to an instance of " + (expected ? expected->fullName : std::string("a host object"));
}

void ThrowDestroyed(const EngineObject*, const TypeInfo* type) {
  throw ObjectDestroyedError("The object of type " + type->fullName +
                             " has been destroyed but you are still trying to access it.");
}

}  // namespace detail

// ---------------------------------------------------------------- value api

int ScriptValueApi::KindOf(v8::Local<v8::Value> v) {
  if (v->IsNullOrUndefined()) return static_cast<int>(ScriptValueKind::NullOrUndefined);
  if (v->IsNumber()) return static_cast<int>(ScriptValueKind::Number);
  if (v->IsString()) return static_cast<int>(ScriptValueKind::Text);
  // Tested before IsFunction, so a function that carries a host record counts as a host object.
  if (detail::RecordOf(v)) return static_cast<int>(ScriptValueKind::HostObject);
  if (v->IsFunction()) return static_cast<int>(ScriptValueKind::Function);
  // Booleans, symbols, BigInts and plain objects have no kind, and 0 matches no mask.
  return 0;
}

// expected restricts host objects only; null passes whenever the mask includes NullOrUndefined.
// kept is written only for a matching host object, so the caller must initialise it.
bool ScriptValueApi::KindsMatch(v8::Isolate*, v8::Local<v8::Value> v, int mask, const TypeInfo* expected,
                                detail::HostRecord** kept) {
  const int kind = KindOf(v);
  if ((kind & mask) == 0) return false;
  if (kind == static_cast<int>(ScriptValueKind::HostObject)) {
    detail::HostRecord* rec = detail::RecordOf(v);
    if (expected && !rec->type->DerivesFrom(expected)) return false;
    if (kept) *kept = rec;
  }
  return true;
}

}  // namespace engine::script
