// Template machinery of the binding layer; included by binding.h only.
#pragma once

#include "platform/script/binding.h"

namespace engine::script {

template <class Sig>
class Delegate;

namespace detail {

// ------------------------------------------------------------------ records

class BindingState;

// Field 0 of every script object that stands for a host object.
alignas(8) inline const int kHostObjectTag = 0;

// The host side of one script object: what it stands for and what keeps that
// alive. Owned by its environment; freed when the script object is collected
// or the environment is disposed.
struct HostRecord {
  const TypeInfo* type = nullptr;  // the script object's class
  void* ptr = nullptr;             // the object, as `type`
  std::shared_ptr<void> hold;      // keeps the object alive (may be empty)
  EngineObject* engine = nullptr;  // set for engine objects
  const void* identity = nullptr;  // key of the identity map, null: none
  const TypeInfo* identityRoot = nullptr;
  v8::Global<v8::Object> wrapper;  // weak
  v8::Global<v8::Value> extra;     // for the layer's own types (a task's promise)
  BindingState* state = nullptr;

  HostRecord();
  virtual ~HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;
};

// A record that owns its object by value (value types, boxed handles).
template <class T>
struct ValueRecord final : HostRecord {
  template <class... A>
  explicit ValueRecord(A&&... a) : value(std::forward<A>(a)...) {}
  T value;
};

// ----- fast paths into V8's object layout
//
// Every wrapped call finds the record behind `this` and most read a number
// argument; through the public API each of those is a call into V8. The
// helpers below read the object layout inline instead, the way V8's own
// inline accessors do (v8::internal::Internals in v8-internal.h).
// Checked against V8 10.2 (10.2.154.26, the V8 of Node 18.20 in Debian's
// libnode108); the static_assert below stops a build against another V8
// until the reads have been checked there. What guards them at run time:
// the record read takes the inline path only for objects in V8's API-object
// type range and the public API for the others; the heap-number read stays
// off until CheckNumberLayout (binding_values.cpp) has shown at start-up, on
// real numbers, that heap numbers share one instance type and hold their
// double right after the map, and that no object, string, undefined, BigInt
// or array has that type. When any of that fails, numbers go through the API.
static_assert(V8_MAJOR_VERSION == 10 && V8_MINOR_VERSION == 2,
              "the inline layout reads below were checked against V8 10.2 only");

// Embedder field `index` of an API object, read the way the engine's own
// inline accessor reads it (our script objects are all API objects).
inline void* ApiObjectField(v8::internal::Address obj, int index) noexcept {
  using I = v8::internal::Internals;
  int offset = I::kJSObjectHeaderSize + I::kEmbedderDataSlotSize * index;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
  offset += I::kEmbedderDataSlotRawPayloadOffset;
#endif
  v8::internal::Isolate* isolate = I::GetIsolateForSandbox(obj);
  return reinterpret_cast<void*>(
      I::ReadExternalPointerField(isolate, obj, offset, v8::internal::kEmbedderDataSlotPayloadTag));
}

// The record an object stands for, or nullptr.
inline HostRecord* RecordOfObject(v8::Local<v8::Object> o) noexcept {
  using I = v8::internal::Internals;
  if (o.IsEmpty() || o->InternalFieldCount() != 2) return nullptr;
  const auto obj = *reinterpret_cast<const v8::internal::Address*>(*o);
  const int type = I::GetInstanceType(obj);
  if (type >= I::kFirstJSApiObjectType && type <= I::kLastJSApiObjectType) {
    if (ApiObjectField(obj, 0) != &kHostObjectTag) return nullptr;
    return static_cast<HostRecord*>(ApiObjectField(obj, 1));
  }
  if (o->GetAlignedPointerFromInternalField(0) != &kHostObjectTag) return nullptr;
  return static_cast<HostRecord*>(o->GetAlignedPointerFromInternalField(1));
}
// The same for any script value.
inline HostRecord* RecordOf(v8::Local<v8::Value> v) noexcept {
  if (v.IsEmpty() || !v->IsObject()) return nullptr;
  return RecordOfObject(v.As<v8::Object>());
}

// A small integer held directly in the handle (no heap number), read
// without a call into the engine.
inline bool SmallIntegerOf(v8::Local<v8::Value> v, int& out) noexcept {
  using I = v8::internal::Internals;
  const auto raw = *reinterpret_cast<const v8::internal::Address*>(*v);
  if (I::HasHeapObjectTag(raw)) return false;
  out = I::SmiValue(raw);
  return true;
}

// The record's object as T, when its class is T or derives from it.
template <class T>
T* CastRecord(const HostRecord& rec) noexcept {
  const TypeInfo* want = TypeOf<T>();
  if (rec.type == want) return static_cast<T*>(rec.ptr);
  return static_cast<T*>(rec.type->CastTo(rec.ptr, want));
}

// ------------------------------------------------------------------ state (binding_state.cpp)

// The binding state of a live environment; throws std::runtime_error when
// the environment is gone.
BindingState& StateOf(int envIdx);
BindingState* FindState(int envIdx) noexcept;

// Registers a record and gives its new script object. For a record with an
// identity, an existing script object of the same identity wins and the
// record is dropped. During a `new` of the record's class the object being
// constructed is used.
v8::Local<v8::Object> WrapRecord(v8::Isolate* iso, int envIdx, std::unique_ptr<HostRecord> rec, bool asNew = false);
v8::Local<v8::Object> FindWrapper(v8::Isolate* iso, int envIdx, const void* identity, const TypeInfo* root);
// An engine object under its most-derived bound class.
v8::Local<v8::Object> WrapEngineObject(v8::Isolate* iso, int envIdx, std::shared_ptr<EngineObject> obj,
                                       const TypeInfo* declared, bool asNew = false);
// The type a class function stands for, or nullptr.
const TypeInfo* TypeOfClassValue(v8::Isolate* iso, int envIdx, v8::Local<v8::Value> v);
// The environment's context.
v8::Local<v8::Context> ContextOf(int envIdx);

// Throws the JavaScript error for a failure of the host side; called inside
// a catch block.
void RaiseCurrentHostFailure(v8::Isolate* iso) noexcept;
// Throws an Error (or TypeError) carrying exactly `text`.
void ThrowScriptError(v8::Isolate* iso, std::string_view text, bool typeError = false) noexcept;
std::string NullReferenceMessage(const TypeInfo* expected);
[[noreturn]] void ThrowDestroyed(const EngineObject* obj, const TypeInfo* type);

v8::Local<v8::String> MakeString(v8::Isolate* iso, std::string_view text);
std::optional<std::string> TextOfSlow(v8::Isolate* iso, v8::Local<v8::Value> v);
double NumberOfSlow(v8::Isolate* iso, v8::Local<v8::Value> v);

// ------------------------------------------------------------------ number rules

// Script number to a signed or unsigned integer: NaN gives 0, +infinity the
// lowest value, everything else is truncated toward zero and clamped.
template <std::integral I>
requires(!std::same_as<I, bool>) constexpr I NumberToInteger(double x) noexcept {
  if (x != x) return 0;
  constexpr int bits = std::numeric_limits<I>::digits;  // value bits
  constexpr double hiExclusive = static_cast<double>(static_cast<I>(I(1) << (bits - 1))) * 2.0;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  if (x == std::numeric_limits<double>::infinity()) return std::numeric_limits<I>::min();
  if (x >= hiExclusive) return std::numeric_limits<I>::max();
  if (x <= lo) return std::numeric_limits<I>::min();
  return static_cast<I>(x);
}
constexpr int32_t NumberToInt32(double x) noexcept { return NumberToInteger<int32_t>(x); }

// Script number to a 32-bit float: nearest float, ties to even; beyond the
// float range infinity of its sign; NaN stays NaN.
constexpr float NumberToFloat(double x) noexcept {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  if (x >= -kMax && x <= kMax) return static_cast<float>(x);  // in range: the common case
  if (x != x) return std::numeric_limits<float>::quiet_NaN();
  constexpr double kOverflow = 0x1.ffffffp127;  // halfway between the largest float and 2^128
  if (x >= kOverflow) return std::numeric_limits<float>::infinity();
  if (x <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (x > kMax) return std::numeric_limits<float>::max();
  if (x < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(x);
}

template <class T>
T ZeroValue() {
  T v{};
  if constexpr (std::is_trivially_copyable_v<T>) std::memset(static_cast<void*>(&v), 0, sizeof v);
  return v;
}

template <class T>
inline constexpr bool kAlwaysFalse = false;

// ------------------------------------------------------------------ conversions
//
// Conv<T>, for every type that crosses:
//   Storage                       what an argument is held in until the call
//   From(iso, value, envIdx)      script value -> Storage (never fails for a
//                                 value of the wrong kind: none / zero)
//   To(iso, value, envIdx)        host value -> script value
//   Set(rv, iso, value, envIdx)   the same, as a call's result
//   kMask, Expected()             kind mask for dispatching wrappers

template <class T>
struct Conv {
  static_assert(kAlwaysFalse<T>,
                "no script conversion for this type: declare it with ENGINE_SCRIPT_CLASS / "
                "ENGINE_SCRIPT_VALUE, or use a supported type");
};

template <class C, class S>
decltype(auto) PassStorage(S& s) {
  if constexpr (requires { C::Pass(s); })
    return C::Pass(s);
  else
    return static_cast<S&&>(s);
}

template <>
struct Conv<bool> {
  using Storage = bool;
  static constexpr int kMask = kMaskNone;
  static bool From(v8::Isolate* iso, v8::Local<v8::Value> v, int) { return v->BooleanValue(iso); }
  static v8::Local<v8::Value> To(v8::Isolate* iso, bool b, int) { return v8::Boolean::New(iso, b); }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate*, bool b, int) { rv.Set(b); }
};

// The engine's instance type of heap numbers, once checked against real
// numbers at start-up (-1: read numbers through the API only).
inline std::atomic<int> g_heapNumberType{-1};

// A number held in a heap number, read without a call into the engine.
inline bool HeapNumberOf(v8::Local<v8::Value> v, double& out) noexcept {
  using I = v8::internal::Internals;
  const int type = g_heapNumberType.load(std::memory_order_relaxed);
  const auto raw = *reinterpret_cast<const v8::internal::Address*>(*v);
  if (type < 0 || !I::HasHeapObjectTag(raw) || I::GetInstanceType(raw) != type) return false;
  out = I::ReadRawField<double>(raw, v8::internal::kApiTaggedSize);
  return true;
}

inline double NumberOfValue(v8::Isolate* iso, v8::Local<v8::Value> v) {
  if (int small; SmallIntegerOf(v, small)) return small;
  if (double d; HeapNumberOf(v, d)) return d;
  if (v->IsNumber()) return v.As<v8::Number>()->Value();
  return NumberOfSlow(iso, v);
}

template <std::integral I>
requires(!std::same_as<I, bool>) struct Conv<I> {
  using Storage = I;
  static constexpr int kMask = kMaskNumber;
  static I From(v8::Isolate* iso, v8::Local<v8::Value> v, int) {
    if constexpr (std::is_same_v<I, int32_t>) {
      if (int small; SmallIntegerOf(v, small)) return small;
    }
    return NumberToInteger<I>(NumberOfValue(iso, v));
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, I i, int) {
    if constexpr (std::is_signed_v<I> && sizeof(I) <= 4)
      return v8::Integer::New(iso, static_cast<int32_t>(i));
    else if constexpr (std::is_unsigned_v<I> && sizeof(I) <= 4)
      return v8::Integer::NewFromUnsigned(iso, static_cast<uint32_t>(i));
    else
      return v8::Number::New(iso, static_cast<double>(i));
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate*, I i, int) {
    if constexpr (std::is_signed_v<I> && sizeof(I) <= 4)
      rv.Set(static_cast<int32_t>(i));
    else if constexpr (std::is_unsigned_v<I> && sizeof(I) <= 4)
      rv.Set(static_cast<uint32_t>(i));
    else
      rv.Set(static_cast<double>(i));
  }
};

template <>
struct Conv<float> {
  using Storage = float;
  static constexpr int kMask = kMaskNumber;
  static float From(v8::Isolate* iso, v8::Local<v8::Value> v, int) { return NumberToFloat(NumberOfValue(iso, v)); }
  static v8::Local<v8::Value> To(v8::Isolate* iso, float f, int) {
    return v8::Number::New(iso, static_cast<double>(f));
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate*, float f, int) { rv.Set(static_cast<double>(f)); }
};

template <>
struct Conv<double> {
  using Storage = double;
  static constexpr int kMask = kMaskNumber;
  static double From(v8::Isolate* iso, v8::Local<v8::Value> v, int) { return NumberOfValue(iso, v); }
  static v8::Local<v8::Value> To(v8::Isolate* iso, double d, int) { return v8::Number::New(iso, d); }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate*, double d, int) { rv.Set(d); }
};

template <class E>
requires std::is_enum_v<E>
struct Conv<E> {
  using Storage = E;
  static constexpr int kMask = kMaskNumber;
  static E From(v8::Isolate* iso, v8::Local<v8::Value> v, int) {
    return static_cast<E>(NumberToInt32(NumberOfValue(iso, v)));
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, E e, int) {
    return v8::Number::New(iso, static_cast<double>(static_cast<std::underlying_type_t<E>>(e)));
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate*, E e, int) {
    rv.Set(static_cast<double>(static_cast<std::underlying_type_t<E>>(e)));
  }
};

inline std::optional<std::string> TextOfValue(v8::Isolate* iso, v8::Local<v8::Value> v) {
  if (v->IsString()) {
    v8::Local<v8::String> s = v.As<v8::String>();
    std::string out;
    int n = s->Utf8Length(iso);
    out.resize(static_cast<std::size_t>(n));
    // A lone surrogate would otherwise arrive as its three-byte encoding
    // (ED A0 80), which is not UTF-8; it becomes U+FFFD as well-formed text.
    // Only two-byte strings can hold one, and the check costs a slower copy.
    const int flags = s->IsOneByte() ? v8::String::NO_NULL_TERMINATION
                                     : v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8;
    if (n > 0) s->WriteUtf8(iso, out.data(), n, nullptr, flags);
    return out;
  }
  return TextOfSlow(iso, v);
}

template <>
struct Conv<std::string> {
  using Storage = std::string;
  static constexpr int kMask = kMaskText;
  static std::string From(v8::Isolate* iso, v8::Local<v8::Value> v, int) {
    auto t = TextOfValue(iso, v);
    return t ? std::move(*t) : std::string();
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, std::string_view s, int) { return MakeString(iso, s); }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, std::string_view s, int) {
    rv.Set(MakeString(iso, s));
  }
};

template <>
struct Conv<std::string_view> : Conv<std::string> {
  static std::string_view Pass(std::string& s) { return s; }
};

template <>
struct Conv<std::optional<std::string>> {
  using Storage = std::optional<std::string>;
  static constexpr int kMask = kMaskText;
  static Storage From(v8::Isolate* iso, v8::Local<v8::Value> v, int) { return TextOfValue(iso, v); }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const Storage& s, int) {
    if (!s) return v8::Null(iso);
    return MakeString(iso, *s);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const Storage& s, int envIdx) {
    rv.Set(To(iso, s, envIdx));
  }
};

template <>
struct Conv<const char*> {
  using Storage = std::optional<std::string>;
  static constexpr int kMask = kMaskText;
  static Storage From(v8::Isolate* iso, v8::Local<v8::Value> v, int) { return TextOfValue(iso, v); }
  static const char* Pass(Storage& s) { return s ? s->c_str() : nullptr; }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const char* s, int) {
    if (!s) return v8::Null(iso);
    return MakeString(iso, s);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const char* s, int envIdx) {
    rv.Set(To(iso, s, envIdx));
  }
};

// Raw script values pass untouched (hand-written members).
template <>
struct Conv<v8::Local<v8::Value>> {
  using Storage = v8::Local<v8::Value>;
  static Storage From(v8::Isolate*, v8::Local<v8::Value> v, int) { return v; }
  static v8::Local<v8::Value> To(v8::Isolate* iso, v8::Local<v8::Value> v, int) {
    return v.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(iso)) : v;
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) {
    rv.Set(To(iso, v, envIdx));
  }
};

// A class function given where a type is expected (e.g. GetComponent(type)).
template <>
struct Conv<const TypeInfo*> {
  using Storage = const TypeInfo*;
  static Storage From(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) { return TypeOfClassValue(iso, envIdx, v); }
};

// Value types: a copy of a host object of exactly that type, all zero for
// any other value; results cross as a new copy.
template <HostValue T>
struct Conv<T> {
  using Storage = T;
  static constexpr int kMask = kMaskHostObject;
  static const TypeInfo* Expected() { return TypeOf<T>(); }
  static T From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    HostRecord* rec = RecordOf(v);
    if (rec && rec->type == TypeOf<T>()) return *static_cast<const T*>(rec->ptr);
    return ZeroValue<T>();
  }
  static v8::Local<v8::Object> Wrap(v8::Isolate* iso, const T& value, int envIdx, bool asNew) {
    auto rec = std::make_unique<ValueRecord<T>>(value);
    rec->type = TypeOf<T>();
    rec->ptr = &rec->value;
    return WrapRecord(iso, envIdx, std::move(rec), asNew);
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const T& value, int envIdx) {
    return Wrap(iso, value, envIdx, false);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const T& value, int envIdx) {
    rv.Set(To(iso, value, envIdx));
  }
};

// Host objects of a class: the object when it is of the class or derived
// from it, none for anything else.
template <HostClass T>
std::shared_ptr<T> SharedFromRecord(const HostRecord& rec) {
  T* p = CastRecord<T>(rec);
  if (!p) return nullptr;
  return std::shared_ptr<T>(rec.hold, p);
}

// Types of the layer's own that are classes to scripts but whose script
// objects hold a copy of a handle (a callback, a task).
template <class T>
inline constexpr bool kHandleClass = false;
template <class Sig>
inline constexpr bool kHandleClass<Delegate<Sig>> = true;
template <class T>
inline constexpr bool kHandleClass<Task<T>> = true;

template <class R>
struct IsContainer : std::false_type {};
template <class T, class A>
struct IsContainer<std::vector<T, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct IsContainer<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsContainer<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <HostClass T>
v8::Local<v8::Value> WrapShared(v8::Isolate* iso, std::shared_ptr<T> p, int envIdx, bool asNew = false) {
  if (!p) return v8::Null(iso);
  if constexpr (EngineClass<T>) {
    // A destroyed engine object crosses as itself (the script's own object
    // when it holds one): it tests absent, and every member but its liveness
    // and identity fails as destroyed (RequireSelf), so nothing dangles.
    return WrapEngineObject(iso, envIdx, std::shared_ptr<EngineObject>(std::move(p)), TypeOf<T>(), asNew);
  } else {
    T* raw = p.get();
    if (!asNew) {
      if (auto existing = FindWrapper(iso, envIdx, raw, TypeOf<T>()->root()); !existing.IsEmpty()) return existing;
    }
    auto rec = std::make_unique<HostRecord>();
    rec->type = TypeOf<T>();
    rec->ptr = raw;
    rec->hold = std::move(p);
    rec->identity = raw;
    rec->identityRoot = rec->type->root();
    return WrapRecord(iso, envIdx, std::move(rec), asNew);
  }
}

// The owner that keeps an engine object reached by raw pointer alive.
template <EngineClass T>
std::shared_ptr<T> SharedFromRaw(T* p) {
  if (!p) return nullptr;
  std::shared_ptr<EngineObject> owner =
      std::const_pointer_cast<EngineObject>(static_cast<const EngineObject*>(p)->weak_from_this().lock());
  if (!owner) throw std::logic_error("an engine object handed to a script must be owned by a shared_ptr");
  return std::shared_ptr<T>(std::move(owner), p);
}

// The object a script value holds, shared; null for anything else.
template <class U>
std::shared_ptr<U> SharedFromValue(v8::Local<v8::Value> v) {
  HostRecord* rec = RecordOf(v);
  if (!rec) return nullptr;
  return SharedFromRecord<U>(*rec);
}

template <class T>
requires HostClass<std::remove_const_t<T>>
struct Conv<std::shared_ptr<T>> {
  using U = std::remove_const_t<T>;
  using Storage = std::shared_ptr<T>;
  static constexpr int kMask = kMaskHostObject;
  static const TypeInfo* Expected() { return TypeOf<U>(); }
  static Storage From(v8::Isolate*, v8::Local<v8::Value> v, int) { return SharedFromValue<U>(v); }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const std::shared_ptr<T>& p, int envIdx) {
    return WrapShared<U>(iso, std::const_pointer_cast<U>(p), envIdx);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const std::shared_ptr<T>& p, int envIdx) {
    rv.Set(To(iso, p, envIdx));
  }
};

template <class T>
requires HostClass<std::remove_const_t<T>>
struct Conv<T*> {
  using U = std::remove_const_t<T>;
  using Storage = std::shared_ptr<U>;
  static constexpr int kMask = kMaskHostObject;
  static const TypeInfo* Expected() { return TypeOf<U>(); }
  static Storage From(v8::Isolate*, v8::Local<v8::Value> v, int) { return SharedFromValue<U>(v); }
  static T* Pass(Storage& s) { return s.get(); }
  static v8::Local<v8::Value> To(v8::Isolate* iso, T* p, int envIdx) {
    static_assert(EngineClass<U>, "only engine objects can be handed to scripts by raw pointer");
    return WrapShared<U>(iso, SharedFromRaw<U>(const_cast<U*>(p)), envIdx);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, T* p, int envIdx) { rv.Set(To(iso, p, envIdx)); }
};

// ------------------------------------------------------------------ parameters

template <class P>
struct Param {
  using C = Conv<std::remove_cvref_t<P>>;
  using Storage = typename C::Storage;
  static Storage Read(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) { return C::From(iso, v, envIdx); }
  static decltype(auto) Pass(Storage& s) {
    if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
      return static_cast<Storage&>(s);
    else
      return PassStorage<C>(s);
  }
};

// A host object required by reference: none fails at the call. A container
// taken by non-const reference is the script's object itself (live); taken
// by value or const reference it is a copy (none: empty).
template <class T>
requires(HostClass<std::remove_const_t<T>> && !kHandleClass<std::remove_const_t<T>> &&
         !(IsContainer<std::remove_const_t<T>>::value && std::is_const_v<T>)) struct Param<T&> {
  using U = std::remove_const_t<T>;
  using C = Conv<std::shared_ptr<U>>;
  using Storage = std::shared_ptr<U>;
  static Storage Read(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) { return C::From(iso, v, envIdx); }
  static T& Pass(Storage& s) {
    if (!s) throw NullReferenceError(NullReferenceMessage(TypeOf<U>()));
    return *s;
  }
};

template <class... P, std::size_t... I>
std::tuple<typename Param<P>::Storage...> ReadArgsImpl(v8::Isolate* iso, const CallInfo& info, int envIdx,
                                                       std::index_sequence<I...>) {
  // Braced initialisation converts left to right, in parameter order.
  (void)iso;
  (void)info;
  (void)envIdx;
  return std::tuple<typename Param<P>::Storage...>{Param<P>::Read(iso, info[static_cast<int>(I)], envIdx)...};
}
template <class... P>
std::tuple<typename Param<P>::Storage...> ReadArgs(v8::Isolate* iso, const CallInfo& info, int envIdx) {
  return ReadArgsImpl<P...>(iso, info, envIdx, std::index_sequence_for<P...>{});
}

// ------------------------------------------------------------------ results

// Hands `r` back as the call's result. `owner` keeps the object the result
// refers into alive: a container reached by non-const reference crosses
// live, through an aliasing hold on its owner.
template <class R>
void SetResult(v8::Isolate* iso, const CallInfo& info, R&& r, int envIdx, const std::shared_ptr<void>* owner) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_lvalue_reference_v<R> && !std::is_const_v<std::remove_reference_t<R>> &&
                IsContainer<D>::value) {
    std::shared_ptr<D> alias(owner ? *owner : std::shared_ptr<void>(), &r);
    Conv<std::shared_ptr<D>>::Set(info.GetReturnValue(), iso, alias, envIdx);
  } else if constexpr (std::is_lvalue_reference_v<R> && EngineClass<D>) {
    Conv<std::remove_reference_t<R>*>::Set(info.GetReturnValue(), iso, &r, envIdx);
  } else if constexpr (requires { Conv<D>::Set(info.GetReturnValue(), iso, std::forward<R>(r), envIdx); }) {
    // A result the member gave by value moves on (a byte buffer is not copied).
    Conv<D>::Set(info.GetReturnValue(), iso, std::forward<R>(r), envIdx);
  } else {
    info.GetReturnValue().Set(Conv<D>::To(iso, r, envIdx));
  }
  (void)owner;
}

template <class T>
v8::Local<v8::Value> ToScript(v8::Isolate* iso, const T& v, int envIdx) {
  return Conv<std::remove_cvref_t<T>>::To(iso, v, envIdx);
}

// ------------------------------------------------------------------ guard

// The catch-all: any host failure becomes a script exception.
template <class F>
inline void Guard(v8::Isolate* iso, F&& f) noexcept {
  try {
    f();
  } catch (...) {
    RaiseCurrentHostFailure(iso);
  }
}

}  // namespace detail

// ------------------------------------------------------------------ value api

// The value operations every wrapper uses. All of them work in the isolate
// and environment of the call.
struct ScriptValueApi {
  // The argument at `index`; undefined at or beyond the argument count.
  static v8::Local<v8::Value> ArgumentAt(const CallInfo& info, int index) { return info[index]; }
  // A text value reads as itself; other primitives as their text form;
  // null, undefined, objects and symbols as none.
  static std::optional<std::string> TextOf(v8::Isolate* iso, v8::Local<v8::Value> v) {
    return detail::TextOfValue(iso, v);
  }
  // A number reads as itself; booleans 0/1; texts as the script reads them
  // as numbers (NaN when they are none); everything else 0.
  static double NumberOf(v8::Isolate* iso, v8::Local<v8::Value> v) { return detail::NumberOfValue(iso, v); }
  // The script's own truth of the value.
  static bool TruthOf(v8::Isolate* iso, v8::Local<v8::Value> v) { return v->BooleanValue(iso); }
  // The host value of type T (see the conversions above).
  template <class T>
  static typename detail::Conv<T>::Storage ConvertArgument(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) {
    return detail::Conv<T>::From(iso, v, envIdx);
  }
  // Whether the value's kind is in `mask` and, for a host object, its class
  // is `expected` or derives from it. `kept` receives the host object.
  static bool KindsMatch(v8::Isolate* iso, v8::Local<v8::Value> v, int mask, const TypeInfo* expected = nullptr,
                         detail::HostRecord** kept = nullptr);
  static int KindOf(v8::Local<v8::Value> v);
  // The host object the receiver stands for in this environment, or none.
  static detail::HostRecord* SelfObject(ObjectHandle receiver, int /*envIdx*/) {
    return detail::RecordOfObject(receiver);
  }
  template <class T>
  static T* SelfAs(ObjectHandle receiver, int envIdx) {
    detail::HostRecord* rec = SelfObject(receiver, envIdx);
    return rec ? detail::CastRecord<T>(*rec) : nullptr;
  }
  static void SetTextResult(const CallInfo& info, std::string_view text) {
    info.GetReturnValue().Set(detail::MakeString(info.GetIsolate(), text));
  }
  static void SetTextResult(const CallInfo& info, const std::string& text) {
    SetTextResult(info, std::string_view(text));
  }
  static void SetTextResult(const CallInfo& info, const char* text) {
    if (!text)
      info.GetReturnValue().SetNull();
    else
      SetTextResult(info, std::string_view(text));
  }
  static void SetTextResult(const CallInfo& info, const std::optional<std::string>& text) {
    if (!text)
      info.GetReturnValue().SetNull();
    else
      SetTextResult(info, std::string_view(*text));
  }
  static void SetNumberResult(const CallInfo& info, double value) { info.GetReturnValue().Set(value); }
  static void SetTruthResult(const CallInfo& info, bool value) { info.GetReturnValue().Set(value); }
  // The value as a script object of the declared type T; null for none.
  template <class T>
  static void SetObjectResult(const CallInfo& info, const T& value, int envIdx) {
    detail::SetResult<const T&>(info.GetIsolate(), info, value, envIdx, nullptr);
  }
  // The script's call throws an Error carrying exactly `text` once the
  // wrapper returns.
  static void RaiseScriptException(v8::Isolate* iso, std::string_view text) { detail::ThrowScriptError(iso, text); }
  // Registers a new host object with the environment as an object of T and
  // gives its handle (inside `new`, the object being constructed).
  template <HostClass T>
  static ObjectHandle HandleOfNewObject(v8::Isolate* iso, int envIdx, std::shared_ptr<T> obj);
  template <HostValue T>
  static ObjectHandle HandleOfNewObject(v8::Isolate* iso, int envIdx, const T& value);
};

template <HostClass T>
ObjectHandle ScriptValueApi::HandleOfNewObject(v8::Isolate* iso, int envIdx, std::shared_ptr<T> obj) {
  if (!obj) return {};
  if constexpr (EngineClass<T>) {
    return detail::WrapEngineObject(iso, envIdx, std::shared_ptr<EngineObject>(std::move(obj)), TypeOf<T>(), true);
  } else {
    v8::Local<v8::Value> v = detail::WrapShared<T>(iso, std::move(obj), envIdx, true);
    return v.As<v8::Object>();
  }
}

template <HostValue T>
ObjectHandle ScriptValueApi::HandleOfNewObject(v8::Isolate* iso, int envIdx, const T& value) {
  return detail::Conv<T>::Wrap(iso, value, envIdx, true);
}

// ------------------------------------------------------------------ delegates

namespace detail {

// What a delegate made from a script function holds. Detached (state null)
// when its environment goes; a detached delegate does nothing when called.
struct DelegateCore {
  BindingState* state = nullptr;  // null once the environment is gone
  v8::Isolate* isolate = nullptr;
  int envIdx = 0;
  v8::Global<v8::Function> function;
  const v8::Global<v8::Context>* context = nullptr;  // the environment's, valid while state is set
  const TypeInfo* type = nullptr;                    // the delegate type it was made for

  DelegateCore() = default;
  ~DelegateCore();
  DelegateCore(const DelegateCore&) = delete;
  DelegateCore& operator=(const DelegateCore&) = delete;
};

std::shared_ptr<DelegateCore> MakeDelegateCore(v8::Isolate* iso, int envIdx, v8::Local<v8::Function> fn,
                                               const TypeInfo* type);
// Calls the function with the context entered by the caller; throws
// ScriptCallbackError carrying the script's exception text.
v8::Local<v8::Value> CallDelegate(DelegateCore& core, v8::Local<v8::Context> ctx, int argc, v8::Local<v8::Value>* argv);
// Whether a delegate of this core may be called now: its environment lives.
inline bool DelegateCallable(const DelegateCore& core) noexcept { return core.state != nullptr; }

// Enters the isolate unless it is the current one already.
class EnteredIsolate {
 public:
  explicit EnteredIsolate(v8::Isolate* iso) : iso_(v8::Isolate::TryGetCurrent() == iso ? nullptr : iso) {
    if (iso_) iso_->Enter();
  }
  ~EnteredIsolate() {
    if (iso_) iso_->Exit();
  }
  EnteredIsolate(const EnteredIsolate&) = delete;
  EnteredIsolate& operator=(const EnteredIsolate&) = delete;

 private:
  v8::Isolate* iso_;
};

template <class T>
std::string TypeDisplayName();

}  // namespace detail

// A callback made from a script function (or none). Copies share the
// function. Calling it runs the script function with the arguments converted
// by their types; a throw arrives as ScriptCallbackError. Once the
// environment is gone it does nothing (and gives a zero result).
template <class R, class... Args>
class Delegate<R(Args...)> {
 public:
  using Signature = R(Args...);

  Delegate() = default;
  explicit Delegate(std::shared_ptr<detail::DelegateCore> core) : core_(std::move(core)) {}

  // True while a script function is held and its environment lives.
  explicit operator bool() const noexcept { return core_ && core_->state; }
  bool empty() const noexcept { return !core_; }

  R operator()(Args... args) const {
    detail::DelegateCore* c = core_.get();
    if (!c || !detail::DelegateCallable(*c)) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    v8::Isolate* iso = c->isolate;
    const int envIdx = c->envIdx;
    detail::EnteredIsolate entered(iso);
    v8::HandleScope handles(iso);
    v8::Local<v8::Context> ctx = c->context->Get(iso);
    v8::Context::Scope contextScope(ctx);
    v8::Local<v8::Value> argv[sizeof...(Args) + 1] = {detail::ToScript(iso, args, envIdx)...};
    v8::Local<v8::Value> result = detail::CallDelegate(*c, ctx, static_cast<int>(sizeof...(Args)), argv);
    if constexpr (!std::is_void_v<R>) {
      auto storage = detail::Conv<std::remove_cvref_t<R>>::From(iso, result, envIdx);
      return static_cast<R>(detail::PassStorage<detail::Conv<std::remove_cvref_t<R>>>(storage));
    } else {
      (void)result;
    }
  }

  const std::shared_ptr<detail::DelegateCore>& core() const noexcept { return core_; }
  friend bool operator==(const Delegate& a, const Delegate& b) noexcept { return a.core_ == b.core_; }

 private:
  std::shared_ptr<detail::DelegateCore> core_;
};

namespace detail {
template <class Sig>
struct DelegateOps;
template <class R, class... Args>
struct DelegateOps<R(Args...)> {
  static R Invoke(Delegate<R(Args...)>& self, Args... args) { return self(std::forward<Args>(args)...); }
  static MemberTable Table();
};
}  // namespace detail

template <class Sig>
struct ScriptTypeTraits<Delegate<Sig>> {
  static constexpr TypeKind kKind = TypeKind::Class;
  using Base = void;
  static std::string FullName() { return "Engine.Delegate<" + detail::TypeDisplayName<Sig>() + ">"; }
  static MemberTable BuiltinTable() { return detail::DelegateOps<Sig>::Table(); }
};

namespace detail {

// Callback arguments: a script function becomes a callback; a callback host
// object of exactly this type passes through; anything else gives none.
template <class Sig>
struct Conv<Delegate<Sig>> {
  using Storage = Delegate<Sig>;
  static constexpr int kMask = kMaskCallback;
  static const TypeInfo* Expected() { return TypeOf<Delegate<Sig>>(); }
  static Storage From(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) {
    if (v->IsFunction())
      return Delegate<Sig>(MakeDelegateCore(iso, envIdx, v.As<v8::Function>(), TypeOf<Delegate<Sig>>()));
    if (HostRecord* rec = RecordOf(v); rec && rec->type == TypeOf<Delegate<Sig>>())
      return *static_cast<const Delegate<Sig>*>(rec->ptr);
    return {};
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const Delegate<Sig>& d, int envIdx) {
    if (d.empty()) return v8::Null(iso);
    const void* id = d.core().get();
    if (auto existing = FindWrapper(iso, envIdx, id, TypeOf<Delegate<Sig>>()); !existing.IsEmpty()) return existing;
    auto rec = std::make_unique<ValueRecord<Delegate<Sig>>>(d);
    rec->type = TypeOf<Delegate<Sig>>();
    rec->ptr = &rec->value;
    rec->identity = id;
    rec->identityRoot = rec->type;
    return WrapRecord(iso, envIdx, std::move(rec));
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const Delegate<Sig>& d, int envIdx) {
    rv.Set(To(iso, d, envIdx));
  }
};

// A std::function parameter takes what a callback parameter takes.
template <class R, class... A>
struct Conv<std::function<R(A...)>> {
  using Storage = std::function<R(A...)>;
  static constexpr int kMask = kMaskCallback;
  static const TypeInfo* Expected() { return TypeOf<Delegate<R(A...)>>(); }
  static Storage From(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) {
    Delegate<R(A...)> d = Conv<Delegate<R(A...)>>::From(iso, v, envIdx);
    if (d.empty()) return {};
    return [d = std::move(d)](A... a) -> R { return d(std::forward<A>(a)...); };
  }
};

}  // namespace detail

// Marks a callback signature as prepared for an environment. Every signature
// whose argument types cross converts without it; preparing resolves the
// delegate type up front so the first conversion costs nothing extra.
void MarkCallbackPrepared(ScriptEnvironment& env, const TypeInfo* delegateType);
bool IsCallbackPrepared(const ScriptEnvironment& env, const TypeInfo* delegateType);
template <class Sig>
void PrepareCallback(ScriptEnvironment& env) {
  MarkCallbackPrepared(env, TypeOf<Delegate<Sig>>());
}
template <class Sig>
bool IsCallbackPrepared(const ScriptEnvironment& env) {
  return IsCallbackPrepared(env, TypeOf<Delegate<Sig>>());
}

// The callback types of shell members.
using VoidCallback = Delegate<void()>;
using FloatCallback = Delegate<void(float)>;
using IntCallback = Delegate<void(int)>;
using BoolCallback = Delegate<void(bool)>;
using TextCallback = Delegate<void(std::string)>;
using ResultCallback = Delegate<void(std::string, std::string)>;  // error text, result text
// Error text and the downloaded object; bound to the asset types once they exist.
template <class Texture>
using TextureResultCallbackT = Delegate<void(std::string, std::shared_ptr<Texture>)>;
template <class Clip>
using AudioResultCallbackT = Delegate<void(std::string, std::shared_ptr<Clip>)>;
template <class Component>
using ComponentEventCallbackT = Delegate<void(std::shared_ptr<Component>, int)>;
template <class Record>
using PointerEventCallbackT = Delegate<void(Record)>;

// ------------------------------------------------------------------ wrappers

namespace detail {

template <class F>
struct FnSig;
template <class R, class... A>
struct FnSig<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  static constexpr std::size_t arity = sizeof...(A);
};
template <class R, class... A>
struct FnSig<R (*)(A...) noexcept> : FnSig<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...)> {
  using Ret = R;
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr std::size_t arity = sizeof...(A);
};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...) const> : FnSig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...) noexcept> : FnSig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...) const noexcept> : FnSig<R (C::*)(A...)> {};

template <class M>
struct MemberObject;
template <class M, class C>
struct MemberObject<M C::*> {
  using Class = C;
  using Member = M;
};

template <class Tuple>
struct ArgsOf;
template <class... A>
struct ArgsOf<std::tuple<A...>> {
  static std::tuple<typename Param<A>::Storage...> Read(v8::Isolate* iso, const CallInfo& info, int envIdx) {
    return ReadArgs<A...>(iso, info, envIdx);
  }
};

// The class a "self" parameter of a free function names.
template <class S>
struct SelfClass {
  using Type = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<S>>>;
};
template <class T>
struct SelfClass<std::shared_ptr<T>> {
  using Type = std::remove_const_t<T>;
};
template <class T>
struct SelfClass<const std::shared_ptr<T>&> {
  using Type = std::remove_const_t<T>;
};

// The receiver as C, or a null-reference failure; a destroyed engine object
// fails as destroyed.
template <class C>
C* RequireSelf(ObjectHandle self, HostRecord** recOut = nullptr) {
  HostRecord* rec = RecordOfObject(self);
  C* p = rec ? CastRecord<C>(*rec) : nullptr;
  if (!p) throw NullReferenceError(NullReferenceMessage(TypeOf<C>()));
  if constexpr (EngineClass<C>) {
    if (!rec->engine->IsAlive()) ThrowDestroyed(rec->engine, rec->type);
  }
  if (recOut) *recOut = rec;
  return p;
}

template <class S, class C>
decltype(auto) SelfArg(C* p, HostRecord* rec) {
  using D = std::remove_cvref_t<S>;
  if constexpr (std::is_pointer_v<D>)
    return p;
  else if constexpr (requires { typename D::element_type; })
    return std::shared_ptr<C>(rec->hold, p);
  else
    return static_cast<S>(*p);
}

template <auto F, class Tuple, std::size_t... I>
decltype(auto) ApplyStatic(Tuple& st, std::index_sequence<I...>) {
  using Args = typename FnSig<decltype(F)>::Args;
  return F(Param<std::tuple_element_t<I, Args>>::Pass(std::get<I>(st))...);
}

template <auto F, class Self, class Tuple, std::size_t... I>
decltype(auto) ApplyMember(Self* self, Tuple& st, std::index_sequence<I...>) {
  using Args = typename FnSig<decltype(F)>::Args;
  return (self->*F)(Param<std::tuple_element_t<I, Args>>::Pass(std::get<I>(st))...);
}

// Free function whose first parameter is the receiver.
template <auto F, class SelfArgT, class Tuple, std::size_t... I>
decltype(auto) ApplyFreeSelf(SelfArgT&& self, Tuple& st, std::index_sequence<I...>) {
  using Args = typename FnSig<decltype(F)>::Args;
  return F(std::forward<SelfArgT>(self), Param<std::tuple_element_t<I + 1, Args>>::Pass(std::get<I>(st))...);
}

template <class Tuple>
struct TailOf;
template <class H, class... T>
struct TailOf<std::tuple<H, T...>> {
  using Type = std::tuple<T...>;
};
template <>
struct TailOf<std::tuple<>> {
  using Type = std::tuple<>;
};

template <auto F>
void InvokeStatic(v8::Isolate* iso, const CallInfo& info, int envIdx) {
  using S = FnSig<decltype(F)>;
  auto st = ArgsOf<typename S::Args>::Read(iso, info, envIdx);
  constexpr auto seq = std::make_index_sequence<S::arity>{};
  if constexpr (std::is_void_v<typename S::Ret>)
    ApplyStatic<F>(st, seq);
  else
    SetResult<typename S::Ret>(iso, info, ApplyStatic<F>(st, seq), envIdx, nullptr);
}

template <auto F>
void InvokeMethod(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int envIdx) {
  using S = FnSig<decltype(F)>;
  if constexpr (std::is_member_function_pointer_v<decltype(F)>) {
    using C = typename S::Class;
    auto st = ArgsOf<typename S::Args>::Read(iso, info, envIdx);
    HostRecord* rec = nullptr;
    C* p = RequireSelf<C>(self, &rec);
    constexpr auto seq = std::make_index_sequence<S::arity>{};
    if constexpr (std::is_void_v<typename S::Ret>)
      ApplyMember<F>(p, st, seq);
    else
      SetResult<typename S::Ret>(iso, info, ApplyMember<F>(p, st, seq), envIdx, &rec->hold);
  } else {
    static_assert(S::arity >= 1, "a free function bound as a method takes its receiver first");
    using SelfP = std::tuple_element_t<0, typename S::Args>;
    using C = typename SelfClass<SelfP>::Type;
    auto st = ArgsOf<typename TailOf<typename S::Args>::Type>::Read(iso, info, envIdx);
    HostRecord* rec = nullptr;
    C* p = RequireSelf<C>(self, &rec);
    constexpr auto seq = std::make_index_sequence<S::arity - 1>{};
    if constexpr (std::is_void_v<typename S::Ret>)
      ApplyFreeSelf<F>(SelfArg<SelfP>(p, rec), st, seq);
    else
      SetResult<typename S::Ret>(iso, info, ApplyFreeSelf<F>(SelfArg<SelfP>(p, rec), st, seq), envIdx, &rec->hold);
  }
}

inline const std::shared_ptr<void>& StaticOwner() {
  static const std::shared_ptr<void> none;
  return none;
}

template <auto P>
void InvokeGetter(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int envIdx) {
  using T = decltype(P);
  if constexpr (std::is_member_object_pointer_v<T>) {
    using C = typename MemberObject<T>::Class;
    HostRecord* rec = nullptr;
    C* p = RequireSelf<C>(self, &rec);
    SetResult<decltype((p->*P))>(iso, info, p->*P, envIdx, &rec->hold);
  } else if constexpr (std::is_member_function_pointer_v<T>) {
    static_assert(FnSig<T>::arity == 0, "a getter method takes no argument");
    InvokeMethod<P>(iso, info, self, envIdx);
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    if constexpr (FnSig<T>::arity == 0)
      InvokeStatic<P>(iso, info, envIdx);
    else
      InvokeMethod<P>(iso, info, self, envIdx);
  } else {
    static_assert(std::is_pointer_v<T>, "Getter takes a member, a function or the address of a static");
    SetResult<decltype((*P))>(iso, info, *P, envIdx, &StaticOwner());
  }
}

template <auto P>
void InvokeSetter(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int envIdx) {
  using T = decltype(P);
  if constexpr (std::is_member_object_pointer_v<T>) {
    using C = typename MemberObject<T>::Class;
    using M = typename MemberObject<T>::Member;
    static_assert(!std::is_const_v<M>, "a constant has no setter");
    auto value = Param<M>::Read(iso, info[0], envIdx);
    C* p = RequireSelf<C>(self);
    p->*P = Param<M>::Pass(value);
  } else if constexpr (std::is_member_function_pointer_v<T>) {
    static_assert(FnSig<T>::arity == 1, "a setter method takes one argument");
    InvokeMethod<P>(iso, info, self, envIdx);
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    if constexpr (FnSig<T>::arity == 1)
      InvokeStatic<P>(iso, info, envIdx);
    else
      InvokeMethod<P>(iso, info, self, envIdx);
  } else {
    static_assert(std::is_pointer_v<T>, "Setter takes a member, a function or the address of a static");
    using M = std::remove_pointer_t<T>;
    static_assert(!std::is_const_v<M>, "a constant has no setter");
    auto value = Param<M>::Read(iso, info[0], envIdx);
    *P = Param<M>::Pass(value);
  }
}

template <class T, class... A, std::size_t... I>
ObjectHandle Construct(v8::Isolate* iso, const CallInfo& info, int envIdx, std::index_sequence<I...>) {
  auto st = ReadArgs<A...>(iso, info, envIdx);
  if constexpr (HostValue<T>) {
    if constexpr (sizeof...(A) == 0)
      return ScriptValueApi::HandleOfNewObject<T>(iso, envIdx, ZeroValue<T>());
    else
      return ScriptValueApi::HandleOfNewObject<T>(iso, envIdx, T{Param<A>::Pass(std::get<I>(st))...});
  } else {
    return ScriptValueApi::HandleOfNewObject<T>(iso, envIdx, std::make_shared<T>(Param<A>::Pass(std::get<I>(st))...));
  }
}

template <auto F, std::size_t... I>
ObjectHandle ConstructWith(v8::Isolate* iso, const CallInfo& info, int envIdx, std::index_sequence<I...>) {
  using S = FnSig<decltype(F)>;
  auto st = ArgsOf<typename S::Args>::Read(iso, info, envIdx);
  using R = std::remove_cvref_t<typename S::Ret>;
  R made = F(Param<std::tuple_element_t<I, typename S::Args>>::Pass(std::get<I>(st))...);
  if constexpr (requires { typename R::element_type; })
    return ScriptValueApi::HandleOfNewObject<typename R::element_type>(iso, envIdx, std::move(made));
  else
    return ScriptValueApi::HandleOfNewObject<R>(iso, envIdx, made);
}

// ----- dispatch by argument count and kinds (members with optional arguments)

template <class P>
constexpr int MaskOf() {
  using C = Conv<std::remove_cvref_t<P>>;
  static_assert(
      requires { C::kMask; }, "this parameter type cannot take part in a dispatch");
  return C::kMask;
}
template <class P>
const TypeInfo* ExpectedOf() {
  using C = Conv<std::remove_cvref_t<P>>;
  if constexpr (requires { C::Expected(); })
    return C::Expected();
  else
    return nullptr;
}

template <class... P, std::size_t... I>
bool FormMatches(v8::Isolate* iso, const CallInfo& info, std::index_sequence<I...>) {
  // Tested in parameter order; the first failed test ends the testing.
  (void)iso;
  (void)info;
  return (ScriptValueApi::KindsMatch(iso, info[static_cast<int>(I)], MaskOf<P>(), ExpectedOf<P>()) && ...);
}

template <class Tuple>
struct FormTest;
template <class... P>
struct FormTest<std::tuple<P...>> {
  static bool Matches(v8::Isolate* iso, const CallInfo& info) {
    return FormMatches<P...>(iso, info, std::index_sequence_for<P...>{});
  }
};

template <bool IsMethod, auto Form>
bool TryForm(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int argc, int envIdx, bool& matched) {
  using S = FnSig<decltype(Form)>;
  constexpr int n = static_cast<int>(S::arity) - (IsMethod ? 1 : 0);
  if (matched || argc != n) return false;
  matched = true;
  using Params = std::conditional_t<IsMethod, typename TailOf<typename S::Args>::Type, typename S::Args>;
  if (!FormTest<Params>::Matches(iso, info)) return false;
  Guard(iso, [&] {
    if constexpr (IsMethod)
      InvokeMethod<Form>(iso, info, self, envIdx);
    else
      InvokeStatic<Form>(iso, info, envIdx);
  });
  return true;
}

template <bool IsMethod, auto... Forms>
void DispatchForms(const char* memberName, v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int argc,
                   int envIdx) noexcept {
  bool matched = false;
  bool ran = (TryForm<IsMethod, Forms>(iso, info, self, argc, envIdx, matched) || ...);
  if (!ran) {
    std::string text = "invalid arguments to ";
    text += memberName;
    ThrowScriptError(iso, text);
  }
}

}  // namespace detail

namespace detail {

// Every wrapper made by the templates below also has a plain V8 callback of
// its own. The class builder gives V8 that one, with the environment index
// as the function's data, so a call goes straight from V8 into the wrapper.
using DirectCallback = void (*)(const v8::FunctionCallbackInfo<v8::Value>&);
bool RegisterDirect(WrapperCallback wrapper, DirectCallback direct) noexcept;
DirectCallback FindDirect(WrapperCallback wrapper) noexcept;

inline int EnvIndexOfData(const CallInfo& info) noexcept {
  int idx = 0;
  SmallIntegerOf(info.Data(), idx);
  return idx;
}

enum class WrapperKind { Static, Method, Getter, Setter };

template <WrapperKind K, auto F>
void RunWrapper(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int envIdx) {
  if constexpr (K == WrapperKind::Static)
    InvokeStatic<F>(iso, info, envIdx);
  else if constexpr (K == WrapperKind::Method)
    InvokeMethod<F>(iso, info, self, envIdx);
  else if constexpr (K == WrapperKind::Getter)
    InvokeGetter<F>(iso, info, self, envIdx);
  else
    InvokeSetter<F>(iso, info, self, envIdx);
}

template <WrapperKind K, auto F>
struct Wrapper {
  static void Callback(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int envIdx) noexcept {
    (void)registered;
    Guard(iso, [&] { RunWrapper<K, F>(iso, info, self, envIdx); });
  }
  static void Direct(const v8::FunctionCallbackInfo<v8::Value>& info) noexcept {
    v8::Isolate* iso = info.GetIsolate();
    Guard(iso, [&] { RunWrapper<K, F>(iso, info, info.This(), EnvIndexOfData(info)); });
  }
  static inline const bool registered = RegisterDirect(&Callback, &Direct);
};

}  // namespace detail

// Static function or static getter-less member: WrapperCallback.
template <auto F>
inline constexpr WrapperCallback Static = &detail::Wrapper<detail::WrapperKind::Static, F>::Callback;

// Instance method: a member function pointer, or a free function taking the
// receiver first (C&, C*, const C& or std::shared_ptr<C>).
template <auto F>
inline constexpr WrapperCallback Method = &detail::Wrapper<detail::WrapperKind::Method, F>::Callback;

// Property getter: a data member, a const member function without
// arguments, a function (no argument: static; one: the receiver), or the
// address of a static variable or constant.
template <auto P>
inline constexpr WrapperCallback Getter = &detail::Wrapper<detail::WrapperKind::Getter, P>::Callback;

// Property setter: a data member, a member function of one argument, a
// function (one argument: static; two: receiver and value), or the address
// of a static variable. Reads argument 0.
template <auto P>
inline constexpr WrapperCallback Setter = &detail::Wrapper<detail::WrapperKind::Setter, P>::Callback;

// Constructor: std::make_shared<T>(args...) for a class (value types:
// T{args...}, all zero without arguments).
template <class T, class... Args>
ObjectHandle Ctor(v8::Isolate* iso, const CallInfo& info, int, int envIdx) noexcept {
  ObjectHandle made;
  detail::Guard(iso,
                [&] { made = detail::Construct<T, Args...>(iso, info, envIdx, std::index_sequence_for<Args...>{}); });
  return made;
}

// Constructor through a factory function returning std::shared_ptr<T> or a value.
template <auto F>
ObjectHandle CtorWith(v8::Isolate* iso, const CallInfo& info, int, int envIdx) noexcept {
  ObjectHandle made;
  detail::Guard(iso, [&] {
    made = detail::ConstructWith<F>(iso, info, envIdx, std::make_index_sequence<detail::FnSig<decltype(F)>::arity>{});
  });
  return made;
}

// A member with optional arguments: one form per argument count, each a
// function taking the receiver first (methods) or only the arguments
// (statics). The count picks the form; its arguments are tested with
// KindsMatch (text 9, integer 4, callback 289); when no form fits, the script
// gets "invalid arguments to " + memberName, with neither prefix nor stack.
template <auto... Forms>
void DispatchMethodForms(const char* memberName, v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int argc,
                         int envIdx) noexcept {
  detail::DispatchForms<true, Forms...>(memberName, iso, info, self, argc, envIdx);
}
template <auto... Forms>
void DispatchStaticForms(const char* memberName, v8::Isolate* iso, const CallInfo& info, int argc,
                         int envIdx) noexcept {
  detail::DispatchForms<false, Forms...>(memberName, iso, info, ObjectHandle(), argc, envIdx);
}

}  // namespace engine::script

#include "platform/script/binding_types.h"
