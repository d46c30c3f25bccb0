// Types the binding layer knows itself: type identities, containers,
// callbacks and tasks as host objects, and the engine's own types. Included
// by binding.h only.
#pragma once

#include "platform/script/binding.h"

namespace engine::script {
namespace detail {

// ------------------------------------------------------------------ names

template <class F>
struct FunctionName;

// Builds a type's script-side name by testing cases in order, with const, volatile and references
// stripped first. Order matters: bool, int32_t and uint8_t are integral too, so they must be
// caught before the general integer case, which appends the bit width (int16_t is signed and 2
// bytes long, giving "int16"). Registered types use their own full name.
template <class T>
std::string TypeDisplayName() {
  using D = std::remove_cvref_t<T>;
  // Smart pointers and raw pointers are named after what they point to, so std::shared_ptr<float>
  // and float* both read "float". They are tested after ScriptType, so a registered type that
  // happens to have an element_type keeps its own name. The last resort, typeid, gives text that
  // differs between compilers.
  if constexpr (std::is_void_v<D>)
    return "void";
  else if constexpr (std::is_same_v<D, bool>)
    return "bool";
  else if constexpr (std::is_same_v<D, int32_t>)
    return "int";
  else if constexpr (std::is_same_v<D, uint8_t>)
    return "byte";
  else if constexpr (std::is_same_v<D, float>)
    return "float";
  else if constexpr (std::is_same_v<D, double>)
    return "double";
  else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                     std::is_same_v<D, const char*>)
    return "string";
  else if constexpr (std::is_integral_v<D>)
    return (std::is_signed_v<D> ? "int" : "uint") + std::to_string(sizeof(D) * 8);
  else if constexpr (std::is_function_v<D>)
    return FunctionName<D>::Get();
  else if constexpr (ScriptType<D>)
    return ScriptTypeTraits<D>::FullName();
  else if constexpr (requires { typename D::element_type; })
    return TypeDisplayName<typename D::element_type>();
  else if constexpr (std::is_pointer_v<D>)
    return TypeDisplayName<std::remove_pointer_t<D>>();
  else
    return typeid(D).name();
}

// Takes a function type apart into result and arguments. It and TypeDisplayName call each other,
// which is why the primary template is declared ahead of both and callbacks that take callbacks
// can be named.
template <class R, class... A>
struct FunctionName<R(A...)> {
  // void(int32_t, float) gives "void(int, float)". With no arguments the fold expands to nothing
  // and the result is just "void()".
  static std::string Get() {
    std::string out = TypeDisplayName<R>() + "(";
    // Marks that no argument has been written yet, so the separator goes before every argument but
    // the first. The comma fold runs strictly left to right, which keeps the arguments in declared
    // order.
    bool first = true;
    ((out += (first ? "" : ", "), out += TypeDisplayName<A>(), first = false), ...);
    return out + ")";
  }
};

// ------------------------------------------------------------------ type identities

template <class T>
TypeInfo MakeTypeInfo() {
  using Tr = ScriptTypeTraits<T>;
  // Fills the runtime identity of T from its traits. Each optional part is decided at compile
  // time, so a field whose condition fails keeps the value TypeInfo gives it by default.
  TypeInfo t;
  t.fullName = Tr::FullName();
  // The search for the last dot starts at the first '<', so that dots inside template arguments
  // don't count. In "Engine.List<Engine.Vec3f>" the '<' is at 11 and the dot found is at 6, giving
  // "List<Engine.Vec3f>". Without a '<', find returns npos and rfind searches the whole name.
  std::size_t dot = t.fullName.rfind('.', t.fullName.find('<'));
  t.shortName = dot == std::string::npos ? t.fullName : t.fullName.substr(dot + 1);
  t.kind = Tr::kKind;
  t.cppType = &typeid(T);
  // void as Base ends the chain. Otherwise TypeOf<B>() links to the identity of the base, which
  // may have a base in turn.
  if constexpr (!std::is_void_v<typename Tr::Base>) {
    using B = typename Tr::Base;
    static_assert(std::is_base_of_v<B, T>, "the declared base is no base of the type");
    t.base = TypeOf<B>();
    // The pointer must go through T* before it becomes B*. With multiple inheritance the base part
    // can lie at another address than the object, and reusing the void* unchanged would then point
    // at the wrong bytes.
    t.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
  }
  if constexpr (std::is_base_of_v<EngineObject, T>) {
    t.engineObject = true;
    // An unchecked downcast: it is only valid for an object that really is a T. isInstance below
    // is the checked question, since it uses dynamic_cast and is also true for classes derived
    // from T.
    t.fromEngineObject = [](EngineObject* e) -> void* { return static_cast<T*>(e); };
    t.isInstance = [](const EngineObject* e) { return dynamic_cast<const T*>(e) != nullptr; };
    // Only components that can be built without arguments get a factory. Abstract ones and those
    // needing constructor arguments would not compile in make_shared<T>(), so the test has to be
    // if constexpr.
    if constexpr (std::is_base_of_v<SceneComponent, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      t.createDefault = [] { return std::shared_ptr<EngineObject>(std::make_shared<T>()); };
  }
  // Only the address of the table function is stored here and the table itself isn't built. The
  // indexer, in contrast, is fetched at once. Among the containers in this header only vectors
  // provide one.
  if constexpr (requires { Tr::BuiltinTable(); }) t.builtinTable = &Tr::BuiltinTable;
  if constexpr (requires { Tr::Indexer(); }) t.indexer = Tr::Indexer();
  return t;
}

// ------------------------------------------------------------------ lists

template <class V>
struct ListOps {
  using T = typename V::value_type;
  // std::vector<bool> packs its elements into bits and yields proxies instead of real references,
  // which doesn't fit the element access below.
  static_assert(!std::is_same_v<T, bool>, "use std::vector<int32_t> instead of std::vector<bool>");

  // The count crosses as a 32-bit signed number, so a larger size is held at INT32_MAX instead of
  // wrapping to a negative value.
  static int32_t Count(const V& v) {
    return v.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v.size());
  }
  // The limit is separate from the size because Insert accepts one position more than the others.
  // In a list of 3, Insert passes 4, so index 3 appends and index 4 throws, while GetItem passes 3
  // and already refuses index 3. The message reports the real count in both cases.
  static std::size_t CheckIndex(const V& v, int32_t i, std::size_t limit) {
    if (i < 0 || static_cast<std::size_t>(i) >= limit)
      throw std::out_of_range("index " + std::to_string(i) + " is out of range (count " + std::to_string(v.size()) +
                              ")");
    return static_cast<std::size_t>(i);
  }
  // Returns the element by value, so the result doesn't depend on the vector's storage, which Add
  // or Insert may reallocate.
  static T GetItem(const V& v, int32_t i) { return v[CheckIndex(v, i, v.size())]; }
  static void SetItem(V& v, int32_t i, T x) { v[CheckIndex(v, i, v.size())] = std::move(x); }
  static void Add(V& v, T x) { v.push_back(std::move(x)); }
  static void Insert(V& v, int32_t i, T x) {
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(CheckIndex(v, i, v.size() + 1)), std::move(x));
  }
  static void RemoveAt(V& v, int32_t i) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(CheckIndex(v, i, v.size())));
  }
  static void Clear(V& v) { v.clear(); }
  // A script array of the elements.
  static void ToArray(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int envIdx) noexcept {
    // The function is noexcept, so an exception that left it would end the process. Work that can
    // throw, such as RequireSelf or converting an element, therefore belongs inside Guard.
    Guard(iso, [&] {
      const V& v = *RequireSelf<V>(self);
      v8::Local<v8::Context> ctx = iso->GetCurrentContext();
      v8::Local<v8::Array> out = v8::Array::New(iso, static_cast<int>(v.size()));
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Nothing from Set means a script exception is already pending. Returning without a result
        // lets that exception reach the caller.
        if (out->Set(ctx, static_cast<uint32_t>(i), ToScript(iso, v[i], envIdx)).IsNothing()) return;
      }
      info.GetReturnValue().Set(out);
    });
  }

  // Serves indexed access, whose indices are unsigned 32-bit, so the cap is UINT32_MAX here and
  // not INT32_MAX as in Count.
  static uint32_t Length(const HostRecord& r) {
    return static_cast<uint32_t>(std::min<std::size_t>(static_cast<const V*>(r.ptr)->size(), UINT32_MAX));
  }
  static v8::Local<v8::Value> IndexGet(v8::Isolate* iso, const HostRecord& r, uint32_t i, int envIdx) {
    const V& v = *static_cast<const V*>(r.ptr);
    // Past the end this gives an empty handle and doesn't throw, unlike get_Item with the same
    // index.
    if (i >= v.size()) return {};
    return ToScript(iso, v[i], envIdx);
  }
  static void IndexSet(v8::Isolate* iso, const HostRecord& r, uint32_t i, v8::Local<v8::Value> value, int envIdx) {
    V& v = *static_cast<V*>(r.ptr);
    // Writing by index replaces existing elements only and never grows the list: with 2 elements,
    // index 2 throws. Growing goes through Add or Insert.
    if (i >= v.size())
      throw std::out_of_range("index " + std::to_string(i) + " is out of range (count " + std::to_string(v.size()) +
                              ")");
    auto st = Param<T>::Read(iso, value, envIdx);
    v[i] = Param<T>::Pass(st);
  }
  // Indexer() hands out the address of this object, so it needs static storage. There is one per
  // vector type.
  static inline const IndexerOps kIndexer{&Length, &IndexGet, &IndexSet};

  static MemberTable Table() {
    MemberTable t;
    t.AddProperty("Count", Getter<&Count>);
    // The same getter under a second name, so code written for script arrays can read the length
    // as well.
    t.AddProperty("length", Getter<&Count>);
    t.AddMethod("get_Item", Method<&GetItem>);
    t.AddMethod("set_Item", Method<&SetItem>);
    t.AddMethod("Add", Method<&Add>);
    t.AddMethod("Insert", Method<&Insert>);
    t.AddMethod("RemoveAt", Method<&RemoveAt>);
    t.AddMethod("Clear", Method<&Clear>);
    // Registered directly, without the Method wrapper, because it needs the isolate and the
    // environment index to build the array itself.
    t.AddMethod("ToArray", &ToArray);
    return t;
  }
};

// ------------------------------------------------------------------ maps

template <class M>
struct MapOps {
  using V = typename M::mapped_type;
  // Every operation below takes the key as std::string. Beyond that, they use only what std::map
  // and std::unordered_map share, so one MapOps serves both.
  static_assert(std::is_same_v<typename M::key_type, std::string>, "maps cross with text keys only");

  static int32_t Count(const M& m) {
    return m.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(m.size());
  }
  static bool ContainsKey(const M& m, std::string key) { return m.find(key) != m.end(); }
  // A missing key throws here, while Get returns null for it. Neither inserts an entry, as
  // operator[] on the map would.
  static V GetItem(const M& m, std::string key) {
    auto it = m.find(key);
    if (it == m.end()) throw std::out_of_range("the key \"" + key + "\" is not in the map");
    return it->second;
  }
  // Adds the key or overwrites its value. Unlike operator[], insert_or_assign doesn't require V to
  // be default constructible.
  static void SetItem(M& m, std::string key, V value) { m.insert_or_assign(std::move(key), std::move(value)); }
  // Keys are unique, so erase returns 0 or 1, and the result tells whether the key was there.
  static bool Remove(M& m, std::string key) { return m.erase(key) > 0; }
  static void Clear(M& m) { m.clear(); }
  // The value under the key, or null.
  static void Get(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int envIdx) noexcept {
    // A stored value that itself crosses as null, such as a Task that isn't valid, looks the same
    // as a missing key. ContainsKey tells the two apart.
    Guard(iso, [&] {
      std::string key = Conv<std::string>::From(iso, info[0], envIdx);
      const M& m = *RequireSelf<M>(self);
      auto it = m.find(key);
      if (it == m.end())
        info.GetReturnValue().SetNull();
      else
        info.GetReturnValue().Set(ToScript(iso, it->second, envIdx));
    });
  }
  // One body for both Keys and Values, chosen at compile time. Both walk the map in its iteration
  // order, so while the map is unchanged Keys[i] belongs to Values[i], for hashed maps too.
  template <bool Keys>
  static void Items(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int envIdx) noexcept {
    Guard(iso, [&] {
      const M& m = *RequireSelf<M>(self);
      v8::Local<v8::Context> ctx = iso->GetCurrentContext();
      v8::Local<v8::Array> out = v8::Array::New(iso, static_cast<int>(m.size()));
      uint32_t i = 0;
      for (const auto& [k, v] : m) {
        v8::Local<v8::Value> item;
        if constexpr (Keys)
          item = MakeString(iso, k);
        else
          item = ToScript(iso, v, envIdx);
        if (out->Set(ctx, i++, item).IsNothing()) return;
      }
      info.GetReturnValue().Set(out);
    });
  }

  static MemberTable Table() {
    MemberTable t;
    t.AddProperty("Count", Getter<&Count>);
    // Each read of Keys or Values builds a new array, so changing that array leaves the map's
    // entries as they are, and a loop should read the property once.
    t.AddProperty("Keys", &Items<true>);
    t.AddProperty("Values", &Items<false>);
    t.AddMethod("ContainsKey", Method<&ContainsKey>);
    t.AddMethod("get_Item", Method<&GetItem>);
    t.AddMethod("set_Item", Method<&SetItem>);
    t.AddMethod("Get", &Get);
    t.AddMethod("Remove", Method<&Remove>);
    t.AddMethod("Clear", Method<&Clear>);
    return t;
  }
};

}  // namespace detail

// Gives every std::vector a script identity without registration. Names nest through
// TypeDisplayName: a vector of vectors of int32_t is "Engine.List<Engine.List<int>>".
template <class T, class A>
struct ScriptTypeTraits<std::vector<T, A>> {
  static constexpr TypeKind kKind = TypeKind::Class;
  using Base = void;
  static std::string FullName() {
    if constexpr (std::is_same_v<T, uint8_t>)
      return "Engine.ByteArray";
    else
      return "Engine.List<" + detail::TypeDisplayName<T>() + ">";
  }
  // Only declared here. The definition has to follow further down because the byte array's extra
  // members use ScriptByteBuffer and its conversion, which come later.
  static MemberTable BuiltinTable();
  static const detail::IndexerOps* Indexer() { return &detail::ListOps<std::vector<T, A>>::kIndexer; }
};

template <class K, class V, class C, class A>
struct ScriptTypeTraits<std::map<K, V, C, A>> {
  static constexpr TypeKind kKind = TypeKind::Class;
  using Base = void;
  // The name carries the value type only, as MapOps allows no key type but text. A map of float is
  // "Engine.Map<float>".
  static std::string FullName() { return "Engine.Map<" + detail::TypeDisplayName<V>() + ">"; }
  static MemberTable BuiltinTable() { return detail::MapOps<std::map<K, V, C, A>>::Table(); }
};

// A hashed map crosses like an ordered one; its keys come in no set order.
template <class K, class V, class H, class E, class A>
struct ScriptTypeTraits<std::unordered_map<K, V, H, E, A>> {
  static constexpr TypeKind kKind = TypeKind::Class;
  using Base = void;
  // A name of its own keeps hashed and ordered maps apart as types: the conversions compare
  // identities exactly, so neither is accepted where the other is expected.
  static std::string FullName() { return "Engine.HashMap<" + detail::TypeDisplayName<V>() + ">"; }
  static MemberTable BuiltinTable() { return detail::MapOps<std::unordered_map<K, V, H, E, A>>::Table(); }
};

namespace detail {

// Containers taken or given by value cross as copies; by shared_ptr (or a
// non-const reference to a member) they cross live.
template <class T, class A>
struct Conv<std::vector<T, A>> {
  using V = std::vector<T, A>;
  using Storage = V;
  static constexpr int kMask = kMaskHostObject;
  static const TypeInfo* Expected() { return TypeOf<V>(); }
  // Copies the vector only if the host object's type is exactly this one. Anything else gives an
  // empty vector and no error, so a wrong argument can't be told from an empty list by the result
  // alone.
  static V From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    HostRecord* rec = RecordOf(v);
    if (rec && rec->type == TypeOf<V>()) return *static_cast<const V*>(rec->ptr);
    return {};
  }
  // The script gets a vector of its own. What it adds or removes there doesn't show in the C++
  // vector it came from.
  static v8::Local<v8::Value> To(v8::Isolate* iso, const V& v, int envIdx) {
    return WrapShared<V>(iso, std::make_shared<V>(v), envIdx);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const V& v, int envIdx) {
    rv.Set(To(iso, v, envIdx));
  }
};

template <class K, class V, class H, class E, class A>
struct Conv<std::unordered_map<K, V, H, E, A>> {
  using M = std::unordered_map<K, V, H, E, A>;
  using Storage = M;
  static constexpr int kMask = 33;
  static const TypeInfo* Expected() { return TypeOf<M>(); }
  static M From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    HostRecord* rec = RecordOf(v);
    if (rec && rec->type == TypeOf<M>()) return *static_cast<const M*>(rec->ptr);
    return {};
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const M& m, int envIdx) {
    return WrapShared<M>(iso, std::make_shared<M>(m), envIdx);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const M& m, int envIdx) {
    rv.Set(To(iso, m, envIdx));
  }
};

template <class K, class V, class C, class A>
struct Conv<std::map<K, V, C, A>> {
  using M = std::map<K, V, C, A>;
  using Storage = M;
  static constexpr int kMask = kMaskHostObject;
  static const TypeInfo* Expected() { return TypeOf<M>(); }
  // Follows the same rule as for vectors: an exact match of the type identity is copied, and any
  // other value gives an empty map.
  static M From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    HostRecord* rec = RecordOf(v);
    if (rec && rec->type == TypeOf<M>()) return *static_cast<const M*>(rec->ptr);
    return {};
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const M& m, int envIdx) {
    return WrapShared<M>(iso, std::make_shared<M>(m), envIdx);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const M& m, int envIdx) {
    rv.Set(To(iso, m, envIdx));
  }
};

}  // namespace detail

// A byte buffer the script holds as an ArrayBuffer. Taken from the script it
// is a copy of the buffer's bytes (of a view's bytes, for a typed array or
// DataView; empty for anything else); handed to the script it becomes a new
// ArrayBuffer. Taken as std::optional<ScriptByteBuffer>, every value that is
// neither an ArrayBuffer nor a view gives none.
struct ScriptByteBuffer {
  std::vector<uint8_t> bytes;
};

namespace detail {

// A copy of the bytes of an ArrayBuffer or of a view's window; none for every
// other value.
std::optional<std::vector<uint8_t>> BytesOfBuffer(v8::Local<v8::Value> v);
// A new ArrayBuffer that takes `bytes` over without copying them; they are
// freed when the script's buffer is collected. The bytes are never allocated
// inside V8, so a large buffer cannot end the process for want of memory.
v8::Local<v8::ArrayBuffer> NewArrayBuffer(v8::Isolate* iso, std::vector<uint8_t> bytes);

template <>
struct Conv<ScriptByteBuffer> {
  using Storage = ScriptByteBuffer;
  // Values that are no buffer end up as empty bytes, so this form can't tell them from a buffer of
  // length 0. The optional form below can.
  static ScriptByteBuffer From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    std::optional<std::vector<uint8_t>> bytes = BytesOfBuffer(v);
    return ScriptByteBuffer{bytes ? std::move(*bytes) : std::vector<uint8_t>()};
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const ScriptByteBuffer& b, int) {
    return NewArrayBuffer(iso, b.bytes);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const ScriptByteBuffer& b, int) {
    rv.Set(NewArrayBuffer(iso, b.bytes));
  }
  // Takes the bytes over from a temporary. NewArrayBuffer receives its vector by value, so the
  // const overload above must copy it, while this one moves it and a large result isn't
  // duplicated.
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, ScriptByteBuffer&& b, int) {
    rv.Set(NewArrayBuffer(iso, std::move(b.bytes)));
  }
};

template <>
struct Conv<std::optional<ScriptByteBuffer>> {
  using Storage = std::optional<ScriptByteBuffer>;
  // An ArrayBuffer of length 0 gives an engaged optional with no bytes. A number or a string gives
  // nullopt.
  static Storage From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    std::optional<std::vector<uint8_t>> bytes = BytesOfBuffer(v);
    if (!bytes) return std::nullopt;
    return ScriptByteBuffer{std::move(*bytes)};
  }
  // No buffer crosses as null, not as an empty ArrayBuffer, which mirrors the distinction From
  // makes.
  static v8::Local<v8::Value> To(v8::Isolate* iso, const Storage& b, int) {
    if (!b) return v8::Null(iso);
    return NewArrayBuffer(iso, b->bytes);
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const Storage& b, int envIdx) {
    rv.Set(To(iso, b, envIdx));
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, Storage&& b, int) {
    if (!b)
      rv.SetNull();
    else
      rv.Set(NewArrayBuffer(iso, std::move(b->bytes)));
  }
};

// `new Engine.ByteArray(x)`: empty without an argument (or with undefined),
// a copy of an ArrayBuffer's or a view's bytes, the elements of an array of
// numbers (each read as a byte: truncated and clamped to 0..255), or that many
// zero bytes for a whole number from 0 to 2^31 - 1; anything else fails.
ObjectHandle NewByteArray(v8::Isolate* iso, const CallInfo& info, int argc, int envIdx) noexcept;
// `bytes.ToArrayBuffer()`: a new ArrayBuffer holding a copy of the bytes.
inline ScriptByteBuffer ByteArrayToArrayBuffer(const std::vector<uint8_t>& bytes) { return ScriptByteBuffer{bytes}; }

}  // namespace detail

template <class T, class A>
MemberTable ScriptTypeTraits<std::vector<T, A>>::BuiltinTable() {
  MemberTable t = detail::ListOps<std::vector<T, A>>::Table();
  // The constructor and ToArrayBuffer work on std::vector<uint8_t> with the standard allocator. A
  // byte vector with another allocator is a different C++ type, so it gets the plain list members
  // only.
  if constexpr (std::is_same_v<T, uint8_t> && std::is_same_v<A, std::allocator<uint8_t>>) {
    t.AddConstructor(&detail::NewByteArray);
    t.AddMethod("ToArrayBuffer", Method<&detail::ByteArrayToArrayBuffer>);
  }
  return t;
}

namespace detail {

// Paths cross as their text.
template <>
struct Conv<std::filesystem::path> {
  using Storage = std::filesystem::path;
  static constexpr int kMask = kMaskText;
  // Goes through the string conversion, so a path accepts the same script values as a std::string
  // and treats odd ones in the same way.
  static Storage From(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) {
    return std::filesystem::path(Conv<std::string>::From(iso, v, envIdx));
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const std::filesystem::path& p, int) {
    return MakeString(iso, p.string());
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const std::filesystem::path& p, int) {
    rv.Set(MakeString(iso, p.string()));
  }
};

// ------------------------------------------------------------------ callbacks as host objects

template <class R, class... Args>
MemberTable DelegateOps<R(Args...)>::Table() {
  // A callback held by the script as a host object is called through its Invoke method, the only
  // member this table offers.
  MemberTable t;
  t.AddMethod("Invoke", Method<&DelegateOps::Invoke>);
  return t;
}

// ------------------------------------------------------------------ tasks

// What the promise of a task's script object does once the task completes.
using SettleFunction = std::function<void(v8::Isolate*, int envIdx, v8::Local<v8::Promise::Resolver>)>;
// The promise standing for the task of `rec` (made at the first `then`).
v8::Local<v8::Promise> PromiseOfTask(v8::Isolate* iso, int envIdx, HostRecord& rec, const TaskBase& task,
                                     SettleFunction settle);
// `promise.then(...)` with the call's own arguments.
void ForwardThen(v8::Isolate* iso, const CallInfo& info, v8::Local<v8::Promise> promise);
void RejectWithText(v8::Isolate* iso, v8::Local<v8::Promise::Resolver> resolver, std::string_view text);
std::string FailureText(const std::exception_ptr& error);

template <class T>
struct TaskOps {
  // These three ask valid() first, so a Task without any state answers false to each question and
  // its state functions are not reached.
  static bool IsCompleted(const Task<T>& t) { return t.valid() && t.IsCompleted(); }
  static bool IsFaulted(const Task<T>& t) { return t.valid() && t.IsFaulted(); }
  static bool IsCanceled(const Task<T>& t) { return t.valid() && t.IsCanceled(); }

  // `then` makes the task a thenable: `await` waits for it, a result
  // arrives converted by its type, a failure rejects with its text.
  static void Then(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int envIdx) noexcept {
    Guard(iso, [&] {
      HostRecord* rec = nullptr;
      const Task<T>& task = *RequireSelf<Task<T>>(self, &rec);
      // The settling function below may run long after this call, so it keeps its own copy of the
      // task and doesn't refer to the one inside the script object's record.
      Task<T> copy = task;
      v8::Local<v8::Promise> promise = PromiseOfTask(
          iso, envIdx, *rec, copy, [copy](v8::Isolate* i, int idx, v8::Local<v8::Promise::Resolver> resolver) {
            v8::Local<v8::Context> ctx = i->GetCurrentContext();
            // Success is checked before Result() is touched. Every other outcome, a canceled task
            // included, goes to the rejection. The isolate and environment index come in as
            // parameters, and the captured task is the only thing carried over from the call.
            if (!copy.IsCompletedSuccessfully()) {
              RejectWithText(i, resolver, FailureText(copy.Exception()));
              return;
            }
            v8::Local<v8::Value> value;
            // A Task<void> has no result to convert, so its promise resolves with undefined.
            if constexpr (std::is_void_v<T>)
              value = v8::Undefined(i);
            else
              value = ToScript(i, copy.Result(), idx);
            if (resolver->Resolve(ctx, value).IsNothing()) return;
          });
      ForwardThen(iso, info, promise);
    });
  }

  static MemberTable Table() {
    MemberTable t;
    // The lower-case spelling is required: JavaScript looks for a callable property named exactly
    // "then" when it awaits an object.
    t.AddMethod("then", &Then);
    t.AddProperty("IsCompleted", Getter<&IsCompleted>);
    t.AddProperty("IsFaulted", Getter<&IsFaulted>);
    t.AddProperty("IsCanceled", Getter<&IsCanceled>);
    return t;
  }
};

}  // namespace detail

template <class T>
struct ScriptTypeTraits<Task<T>> {
  static constexpr TypeKind kKind = TypeKind::Class;
  using Base = void;
  // The result type is part of the name and of the identity: Task<void> is "Engine.Task<void>" and
  // isn't interchangeable with "Engine.Task<int>".
  static std::string FullName() { return "Engine.Task<" + detail::TypeDisplayName<T>() + ">"; }
  static MemberTable BuiltinTable() { return detail::TaskOps<T>::Table(); }
};

namespace detail {

template <class T>
struct Conv<Task<T>> {
  using Storage = Task<T>;
  static constexpr int kMask = kMaskHostObject;
  static const TypeInfo* Expected() { return TypeOf<Task<T>>(); }
  // A value that isn't a task of exactly this result type gives a default-constructed Task.
  static Task<T> From(v8::Isolate*, v8::Local<v8::Value> v, int) {
    HostRecord* rec = RecordOf(v);
    if (rec && rec->type == TypeOf<Task<T>>()) return *static_cast<const Task<T>*>(rec->ptr);
    return {};
  }
  static v8::Local<v8::Value> To(v8::Isolate* iso, const Task<T>& t, int envIdx) {
    // A Task without state crosses as null, so the script gets no object whose promise could never
    // settle.
    if (!t.valid()) return v8::Null(iso);
    auto rec = std::make_unique<ValueRecord<Task<T>>>(t);
    rec->type = TypeOf<Task<T>>();
    // The record points at the value stored inside itself. That holds because the record lives on
    // the heap and moving the unique_ptr doesn't move it. Copying the record to another place
    // would leave ptr aimed at the old one.
    rec->ptr = &rec->value;
    return WrapRecord(iso, envIdx, std::move(rec));
  }
  static void Set(v8::ReturnValue<v8::Value> rv, v8::Isolate* iso, const Task<T>& t, int envIdx) {
    rv.Set(To(iso, t, envIdx));
  }
};

}  // namespace detail

// ------------------------------------------------------------------ engine types

// Tag types of the engine's static classes (members only) and the handle a
// scene crosses as (scenes are owned by the scene manager; a script keeps the
// handle, never the scene itself).
namespace bound {
// These empty structs hold no state and only give each static class a distinct C++ type to attach
// its script name and members to.
struct Time {};
struct Debug {};
struct Application {};
struct PlayerPrefs {};
struct SceneManager {};
struct Input {};
struct Mathf {};
// Registered below as a value under the name "Engine.Scene", so the script-side name differs from
// the C++ one.
struct SceneRef {
  int handle = 0;
};
}  // namespace bound

}  // namespace engine::script

// Names are fully qualified because these lines stand outside the namespaces. For classes, the
// last argument is the base, with void for none. It must be a true C++ base, or the static_assert
// in MakeTypeInfo fails. The part after the last dot becomes the short name, so "Engine.Vec2f" is
// also known as "Vec2f".
ENGINE_SCRIPT_VALUE(engine::Vec2f, "Engine.Vec2f")
ENGINE_SCRIPT_VALUE(engine::Vec3f, "Engine.Vec3f")
ENGINE_SCRIPT_VALUE(engine::Vec4f, "Engine.Vec4f")
ENGINE_SCRIPT_VALUE(engine::Mat4f, "Engine.Mat4f")
ENGINE_SCRIPT_VALUE(engine::Quatf, "Engine.Quatf")
ENGINE_SCRIPT_VALUE(engine::ColorRGBA, "Engine.ColorRGBA")
ENGINE_SCRIPT_VALUE(engine::RectF, "Engine.RectF")
ENGINE_SCRIPT_VALUE(engine::script::bound::SceneRef, "Engine.Scene")
ENGINE_SCRIPT_CLASS(engine::EngineObject, "Engine.EngineObject", void)
ENGINE_SCRIPT_CLASS(engine::SceneObject, "Engine.SceneObject", engine::EngineObject)
ENGINE_SCRIPT_CLASS(engine::Transform, "Engine.Transform", engine::EngineObject)
ENGINE_SCRIPT_CLASS(engine::SceneComponent, "Engine.SceneComponent", engine::EngineObject)
ENGINE_SCRIPT_CLASS(engine::AsyncOperation, "Engine.AsyncOperation", void)
ENGINE_SCRIPT_STATIC(engine::script::bound::Time, "Engine.Time")
ENGINE_SCRIPT_STATIC(engine::script::bound::Debug, "Engine.Debug")
ENGINE_SCRIPT_STATIC(engine::script::bound::Application, "Engine.Application")
ENGINE_SCRIPT_STATIC(engine::script::bound::PlayerPrefs, "Engine.PlayerPrefs")
ENGINE_SCRIPT_STATIC(engine::script::bound::SceneManager, "Engine.SceneManager")
ENGINE_SCRIPT_STATIC(engine::script::bound::Input, "Engine.Input")
ENGINE_SCRIPT_STATIC(engine::script::bound::Mathf, "Engine.Mathf")
