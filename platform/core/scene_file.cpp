// Scene and template files: our own JSON format over the component registry.
#include <algorithm>
#include <charconv>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/internal.h"
#include "platform/core/json_limits.h"
#include "platform/core/rect_transform.h"

namespace engine {

using detail::EngineAccess;
using json = nlohmann::json;

namespace {
// LoadText accepts only this marker and InstantiateText only the template one, so a template
// handed to LoadText fails on "format" before any object is built.
constexpr const char* kSceneFormat = "vesko-scene";
constexpr const char* kTemplateFormat = "vesko-template";
// Compared for equality in ParseDocument, so raising it makes the reader refuse files that carry
// the earlier number as well as later ones.
constexpr int kVersion = 1;
// The range of int64_t as doubles: [-2^63, 2^63). INT64_MAX converted to a
// double rounds up to 2^63, so it cannot serve as the upper bound.
constexpr double kInt64LowAsDouble = -0x1p63;
constexpr double kInt64EndAsDouble = 0x1p63;

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw SceneFileError(where + ": " + what); }

// ------------------------------------------------------------------ saving
struct SaveContext {
  // Holds each object being saved under its id in the file. AssignIds must have filled it for the
  // whole tree before EncodeObject runs, because EncodeObject looks ids up with at() and EncodeRef
  // takes a missing entry to mean the target is outside what is saved.
  std::unordered_map<const SceneObject*, std::string> ids;
  // References outside the saved objects: kept (Instantiate) or dropped.
  bool keepExternal = false;
  // Filled by EncodeRef and read back by ResolveRefs. The map belongs to Instantiate, which keeps
  // it alive across both halves of the copy; text and file saves leave this null.
  std::unordered_map<uint64_t, std::weak_ptr<EngineObject>>* externals = nullptr;
};

// Widening float to double is exact, so the cast back in ReadFloat gives the same float. For
// example 0.1f is written as 0.10000000149011612 and reads back as 0.1f.
json FloatArray(std::initializer_list<float> v) {
  json a = json::array();
  for (float f : v) a.push_back(static_cast<double>(f));
  return a;
}

json EncodeValue(const FieldType& t, const void* p, SaveContext& ctx, const std::string& where);

// Texts that are not UTF-8 cannot be written as JSON.
std::string DumpText(const json& doc, const std::string& what) {
  // nlohmann::json checks UTF-8 only while dumping, so a bad name or string field surfaces here
  // and not in EncodeValue. Instantiate hands its document on without dumping it, so such texts do
  // not stop a copy.
  try {
    return doc.dump(2) + "\n";
  } catch (const json::exception& e) {
    throw SceneFileError(what + " cannot be saved: " + e.what());
  }
}

// Writes a reference as null, as {"object": id}, as {"object": id, "component": class, "index":
// n}, or as {"external": id}. ResolveRefs reads these shapes back, so the two must change
// together.
json EncodeRef(const FieldType& t, const void* p, SaveContext& ctx, const std::string& where) {
  auto target = t.refGet(p);
  if (!target) return nullptr;
  const SceneObject* obj = nullptr;
  int index = -1;
  const bool asObject = t.kind == FieldKind::ObjectRef ||
                        (t.kind == FieldKind::AnyRef && dynamic_cast<const SceneObject*>(target.get()) != nullptr);
  if (asObject) {
    obj = static_cast<const SceneObject*>(target.get());
  } else {
    // An AnyRef target may be neither an object nor a component, and a component may have no
    // object. In both cases obj stays null, and the target is handled below like one outside the
    // saved tree.
    auto* c = dynamic_cast<SceneComponent*>(target.get());
    obj = c ? c->sceneObject() : nullptr;
    if (obj != nullptr) {
      const auto& list = obj->components();
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == c) index = static_cast<int>(i);
      }
    }
  }
  auto it = obj ? ctx.ids.find(obj) : ctx.ids.end();
  if (it == ctx.ids.end()) {
    // Only Instantiate takes this path. The map holds weak pointers, so recording a target does
    // not keep it alive; the document carries just its id as decimal text.
    if (ctx.keepExternal && ctx.externals != nullptr) {
      (*ctx.externals)[target->Id()] = target;
      return json{{"external", std::to_string(target->Id())}};
    }
    Log::Warning(where + ": the referenced object is not part of what is saved; saved as none");
    return nullptr;
  }
  json r = {{"object", it->second}};
  // "index" is written even when the class is not registered. ResolveRefs relies on it to tell a
  // component from an object when the field is an AnyRef, since {"object": id} alone means the
  // object itself.
  if (!asObject) {
    const auto* info = ComponentRegistry::Instance().FindFor(*static_cast<SceneComponent*>(target.get()));
    if (info) r["component"] = info->name;
    r["index"] = index;
  }
  return r;
}

// Turns one field into JSON by the kind its FieldType gives; p must point at a value of exactly
// that kind, as the casts are unchecked. Lists and records recurse and extend `where`, so an error
// names the element, such as "'Door': Hinge.limits[2]" without the colon for a field `limits` of a
// class `Hinge`.
json EncodeValue(const FieldType& t, const void* p, SaveContext& ctx, const std::string& where) {
  switch (t.kind) {
    case FieldKind::Bool:
      return *static_cast<const bool*>(p);
    case FieldKind::Int:
      return *static_cast<const int32_t*>(p);
    case FieldKind::Int64:
      return *static_cast<const int64_t*>(p);
    case FieldKind::Float: {
      const float f = *static_cast<const float*>(p);
      // JSON has no notation for infinity or NaN, and nlohmann::json would dump them as null.
      // Failing here keeps a bad value from turning into a null that the reader rejects later.
      if (!std::isfinite(f)) Fail(where, "a number that is not finite cannot be saved");
      return static_cast<double>(f);
    }
    case FieldKind::Double: {
      const double d = *static_cast<const double*>(p);
      if (!std::isfinite(d)) Fail(where, "a number that is not finite cannot be saved");
      return d;
    }
    case FieldKind::String:
      return *static_cast<const std::string*>(p);
    case FieldKind::Enum: {
      const int64_t v = t.enumGet(p);
      if (const auto* names = ComponentRegistry::Instance().EnumNames(t.type)) {
        // The first name registered for the value wins when several share it. A value without a
        // name is written as its number.
        for (const auto& [n, value] : *names) {
          if (value == v) return n;
        }
      }
      return v;
    }
    case FieldKind::Vec2: {
      auto v = *static_cast<const Vec2f*>(p);
      return FloatArray({v.x, v.y});
    }
    case FieldKind::Vec3: {
      auto v = *static_cast<const Vec3f*>(p);
      return FloatArray({v.x, v.y, v.z});
    }
    case FieldKind::Vec4: {
      auto v = *static_cast<const Vec4f*>(p);
      return FloatArray({v.x, v.y, v.z, v.w});
    }
    case FieldKind::Quat: {
      auto v = *static_cast<const Quatf*>(p);
      return FloatArray({v.x, v.y, v.z, v.w});
    }
    case FieldKind::Color: {
      auto v = *static_cast<const ColorRGBA*>(p);
      return FloatArray({v.r, v.g, v.b, v.a});
    }
    case FieldKind::Rect: {
      auto v = *static_cast<const RectF*>(p);
      return FloatArray({v.x, v.y, v.width, v.height});
    }
    case FieldKind::Asset: {
      const auto& a = *static_cast<const AssetRef*>(p);
      if (a.empty()) return nullptr;
      return json{{"asset", a.path}};
    }
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef:
    case FieldKind::AnyRef:
      return EncodeRef(t, p, ctx, where);
    case FieldKind::List: {
      // Absent and empty are different states for a nullable list: absent is saved as null, empty
      // as []. DecodeValue keeps them apart the same way.
      if (t.listNullable && !t.listPresent(p)) return nullptr;
      json a = json::array();
      // listAt and the record accessors take a mutable pointer. The const is cast away only to
      // reach the elements; nothing is written through it here.
      void* mp = const_cast<void*>(p);
      const size_t n = t.listSize(p);
      for (size_t i = 0; i < n; ++i) {
        a.push_back(EncodeValue(*t.element, t.listAt(mp, i), ctx, where + "[" + std::to_string(i) + "]"));
      }
      return a;
    }
    case FieldKind::Record: {
      json o = json::object();
      void* mp = const_cast<void*>(p);
      for (const auto& m : t.members) o[m.name] = EncodeValue(*m.type, m.access(mp), ctx, where + "." + m.name);
      return o;
    }
  }
  return nullptr;
}

// Encodes the object, its live components and then its children, recursively. Field values pass
// through EncodeValue, so a reference to an object later in the tree works as long as AssignIds
// has already numbered it.
json EncodeObject(const SceneObject& o, SaveContext& ctx) {
  json j;
  j["name"] = o.Name();
  j["id"] = ctx.ids.at(&o);
  j["active"] = o.activeSelf();
  // The default tag is left out of the file, and BuildObject leaves the tag alone when the key is
  // missing.
  if (o.tag() != SceneObject::kUntagged) j["tag"] = o.tag();
  const Transform& t = o.transform();
  const Vec3f p = t.localPosition(), s = t.localScale();
  const Quatf r = t.localRotation();
  j["transform"] = {{"position", FloatArray({p.x, p.y, p.z})},
                    {"rotation", FloatArray({r.x, r.y, r.z, r.w})},
                    {"scale", FloatArray({s.x, s.y, s.z})}};
  // The rectangle is written in addition to the plain transform. On loading, the "rect" key is
  // what makes BuildObject call UseRectTransform and mark the layout as given by the file.
  if (const auto* rt = dynamic_cast<const RectTransform*>(&t)) {
    const auto pair = [](Vec2f v) { return FloatArray({v.x, v.y}); };
    j["rect"] = {{"anchorMin", pair(rt->anchorMin())},
                 {"anchorMax", pair(rt->anchorMax())},
                 {"pivot", pair(rt->pivot())},
                 {"anchoredPosition", pair(rt->anchoredPosition())},
                 {"sizeDelta", pair(rt->sizeDelta())}};
  }
  json comps = json::array();
  for (const auto& c : o.components()) {
    if (!c->IsAlive()) continue;
    const auto* info = ComponentRegistry::Instance().FindFor(*c);
    const std::string where = "'" + o.Name() + "'";
    // One unregistered component fails the whole save or copy. Skipping it would lose data without
    // a trace, as the reader has no way to know it was there.
    if (info == nullptr) {
      const SceneComponent& component = *c;
      throw SceneFileError(where + ": component " + detail::Demangle(typeid(component).name()) +
                           " is not a registered class and cannot be saved");
    }
    json fields = json::object();
    for (const auto& f : info->fields) {
      fields[f.name] = EncodeValue(*f.type, f.access(*c), ctx, where + "." + info->name + "." + f.name);
    }
    comps.push_back({{"type", info->name}, {"enabled", c->enabled()}, {"fields", std::move(fields)}});
  }
  j["components"] = std::move(comps);
  json children = json::array();
  for (int i = 0; i < t.childCount(); ++i) {
    children.push_back(EncodeObject(*t.GetChild(i)->sceneObject(), ctx));
  }
  j["children"] = std::move(children);
  return j;
}

// Numbers the tree parent first, counting on from what ctx already holds. With roots A (children B
// and C) and D, the calls from SaveText give A "1", B "2", C "3" and D "4", so ids stay unique
// across roots.
void AssignIds(const SceneObject& o, SaveContext& ctx) {
  ctx.ids.emplace(&o, std::to_string(ctx.ids.size() + 1));
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) AssignIds(*t.GetChild(i)->sceneObject(), ctx);
}

// ------------------------------------------------------------------ loading
constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();
// Runs of one step longer than this are written once with a count.
constexpr size_t kPlaceRunShown = 3;

// Where in a file a value sits: a chain of steps up to the document, made
// into text ("level.json: objects[0].children[2].transform") only when
// reading fails there, so the places of a deep file cost nothing.
struct Place {
  // A Place does not own its parent or its name; both must outlive it. Most are temporaries that
  // point up the call stack, which is enough for an error thrown further down.
  const Place* up = nullptr;
  std::string_view name;  // "." + name after `up`; verbatim at the top or when `verbatim`
  size_t index = kNoIndex;
  bool verbatim = false;
  bool kept = false;  // lives in the LoadContext, not on the stack
};

// Under a parent, the name "children" with index 2 gives ".children[2]", an empty name with index
// 2 gives "[2]", and at the top "level.json: objects" with index 0 gives "level.json: objects[0]"
// with no dot in front.
std::string StepText(const Place& p) {
  std::string s;
  if (p.up != nullptr && !p.name.empty() && !p.verbatim) s += '.';
  s += p.name;
  if (p.index != kNoIndex) s += "[" + std::to_string(p.index) + "]";
  return s;
}

// The text of the steps below `stop` (exclusive) down to `p`.
std::string PlaceText(const Place& p, const Place* stop = nullptr) {
  // The chain runs from the innermost step outwards, so steps are collected in reverse and the
  // loop below walks them from the back.
  std::vector<std::string> steps;
  for (const Place* q = &p; q != nullptr && q != stop; q = q->up) steps.push_back(StepText(*q));
  std::string out;
  // i is the number of steps not yet written, and steps[i - 1] is the outermost of them. Five
  // equal steps ".children[0]" become "(.children[0] x5)", while three are written out in full.
  // This keeps the text short for deeply nested files.
  for (size_t i = steps.size(); i > 0;) {
    size_t run = 1;
    while (run < i && steps[i - 1 - run] == steps[i - 1]) ++run;
    if (run > kPlaceRunShown) {
      out += "(" + steps[i - 1] + " x" + std::to_string(run) + ")";
    } else {
      for (size_t k = 0; k < run; ++k) out += steps[i - 1];
    }
    i -= run;
  }
  return out;
}

[[noreturn]] void Fail(const Place& where, const std::string& what) { Fail(PlaceText(where), what); }

// A reference met while decoding, to be filled in by ResolveRefs. `target` is the raw address of
// the field or list element, so the component must stay alive and the list must not be resized
// until then.
struct PendingRef {
  const FieldType* type;
  void* target;
  const json* value;  // inside the document, which outlives the references
  const Place* object;
  std::string tail;  // the place below `object`
};

// State of a single load. DecodeValue and BuildObject fill it, and SettleRects and ResolveRefs
// consume it.
struct LoadContext {
  std::string origin;
  std::unordered_map<std::string, std::shared_ptr<SceneObject>> ids;
  std::vector<PendingRef> refs;
  // A deque because emplace_back leaves references to its existing elements valid. Child places
  // point at their parent's entry and pending references point at their object's, so a vector
  // would leave those pointers dangling when it grew.
  std::deque<Place> objectPlaces;  // kept for the references' error texts
  const std::unordered_map<uint64_t, std::weak_ptr<EngineObject>>* externals = nullptr;
  // Objects whose rectangle the file gives; the others keep their position.
  std::unordered_set<const SceneObject*> explicitRects;
};

float ReadFloat(const json& v, const Place& where) {
  if (!v.is_number()) Fail(where, "expected a number");
  const double d = v.get<double>();
  // The range is checked on the double, since converting a value beyond float's range is
  // undefined. 1e39 is a valid double and fails here.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
    Fail(where, "number out of range");
  }
  return static_cast<float>(d);
}

std::vector<float> ReadFloats(const json& v, size_t n, const Place& where) {
  if (!v.is_array() || v.size() != n) Fail(where, "expected an array of " + std::to_string(n) + " numbers");
  std::vector<float> out;
  for (size_t i = 0; i < n; ++i) out.push_back(ReadFloat(v[i], Place{&where, {}, i}));
  return out;
}

// Accepts any JSON number with a whole value: 3, -3, 3.0 and 1e3 pass, 3.5 fails. The parser
// stores non-negative integers as unsigned, negative ones as signed, and those with a point or
// exponent as double, hence three branches.
int64_t ReadInteger(const json& v, int64_t lo, int64_t hi, const Place& where) {
  // Must come before the is_number_integer test, which is true for unsigned values too. Read as
  // int64_t, 9223372036854775808 would wrap to a negative number; compared as uint64_t it is out
  // of range.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (hi < 0 || u > static_cast<uint64_t>(hi)) Fail(where, "integer out of range");
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) Fail(where, "integer out of range");
    return i;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::floor(d) != d) Fail(where, "expected an integer");
    // Compared as doubles first: INT64_MAX itself rounds up to 2^63, which no
    // int64_t holds.
    if (!(d >= kInt64LowAsDouble && d < kInt64EndAsDouble)) Fail(where, "integer out of range");
    const int64_t i = static_cast<int64_t>(d);
    if (i < lo || i > hi) Fail(where, "integer out of range");
    return i;
  }
  Fail(where, "expected an integer");
}

// Writes one value in place, the counterpart of EncodeValue. It throws at the first bad part, and
// list elements or record members decoded before that keep their new values, so callers work on
// something they can discard or have checked first.
void DecodeValue(const FieldType& t, void* p, const json& v, LoadContext& ctx, const Place& where) {
  switch (t.kind) {
    case FieldKind::Bool:
      if (!v.is_boolean()) Fail(where, "expected true or false");
      *static_cast<bool*>(p) = v.get<bool>();
      return;
    case FieldKind::Int:
      *static_cast<int32_t*>(p) = static_cast<int32_t>(
          ReadInteger(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), where));
      return;
    case FieldKind::Int64:
      *static_cast<int64_t*>(p) =
          ReadInteger(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), where);
      return;
    case FieldKind::Float:
      *static_cast<float*>(p) = ReadFloat(v, where);
      return;
    case FieldKind::Double:
      // No range check is needed as it is for Float: the parser refuses numbers beyond a double,
      // and EncodeValue refuses non-finite ones before Instantiate gets this far.
      if (!v.is_number()) Fail(where, "expected a number");
      *static_cast<double*>(p) = v.get<double>();
      return;
    case FieldKind::String:
      if (!v.is_string()) Fail(where, "expected a text");
      *static_cast<std::string*>(p) = v.get<std::string>();
      return;
    case FieldKind::Enum: {
      const auto* names = ComponentRegistry::Instance().EnumNames(t.type);
      if (v.is_string()) {
        if (names != nullptr) {
          for (const auto& [n, value] : *names) {
            if (n == v.get<std::string>()) {
              t.enumSet(p, value);
              return;
            }
          }
        }
        Fail(where, "unknown enumeration value '" + v.get<std::string>() + "'");
      }
      const int64_t value =
          ReadInteger(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), where);
      // When names are registered for the type, a number must match one of their values. Without
      // registered names any 64-bit integer is passed on to enumSet.
      if (names != nullptr) {
        bool known = false;
        for (const auto& nv : *names) known = known || nv.second == value;
        if (!known) Fail(where, "unknown enumeration value " + std::to_string(value));
      }
      t.enumSet(p, value);
      return;
    }
    case FieldKind::Vec2: {
      auto f = ReadFloats(v, 2, where);
      *static_cast<Vec2f*>(p) = {f[0], f[1]};
      return;
    }
    case FieldKind::Vec3: {
      auto f = ReadFloats(v, 3, where);
      *static_cast<Vec3f*>(p) = {f[0], f[1], f[2]};
      return;
    }
    case FieldKind::Vec4: {
      auto f = ReadFloats(v, 4, where);
      *static_cast<Vec4f*>(p) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case FieldKind::Quat: {
      auto f = ReadFloats(v, 4, where);
      *static_cast<Quatf*>(p) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case FieldKind::Color: {
      auto f = ReadFloats(v, 4, where);
      *static_cast<ColorRGBA*>(p) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case FieldKind::Rect: {
      auto f = ReadFloats(v, 4, where);
      *static_cast<RectF*>(p) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case FieldKind::Asset:
      if (v.is_null()) {
        *static_cast<AssetRef*>(p) = AssetRef{};
        return;
      }
      if (!v.is_object() || !v.contains("asset") || !v["asset"].is_string()) {
        Fail(where, "expected {\"asset\": path} or null");
      }
      *static_cast<AssetRef*>(p) = AssetRef{v["asset"].get<std::string>()};
      return;
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef:
    case FieldKind::AnyRef: {
      // Only the outer shape is checked now. The target may be an object that has not been built
      // yet, so the rest waits for ResolveRefs.
      if (!v.is_null() && !v.is_object()) Fail(where, "expected an object reference or null");
      // Finds the nearest place stored in the LoadContext, which is the owning object's. The steps
      // below it live on the stack and are gone by the time references are resolved, so they are
      // turned into text now, for example ".components[2].targets[0]".
      const Place* kept = &where;
      while (kept != nullptr && !kept->kept) kept = kept->up;
      ctx.refs.push_back(PendingRef{&t, p, &v, kept, PlaceText(where, kept)});
      return;
    }
    case FieldKind::List: {
      if (t.listNullable && v.is_null()) {
        t.listSetAbsent(p);
        return;
      }
      if (!v.is_array()) Fail(where, t.listNullable ? "expected an array or null" : "expected an array");
      // The list gets its final size before any element is decoded, because a reference inside an
      // element records that element's address.
      t.listResize(p, v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        DecodeValue(*t.element, t.listAt(p, i), v[i], ctx, Place{&where, {}, i});
      }
      return;
    }
    case FieldKind::Record: {
      // Fields the text leaves out keep their values, as for components.
      if (!v.is_object()) Fail(where, "expected an object");
      for (auto it = v.begin(); it != v.end(); ++it) {
        const auto m = std::find_if(t.members.begin(), t.members.end(),
                                    [&](const RecordMember& rm) { return rm.name == it.key(); });
        // Stricter than for a component read from a file, where BuildObject logs an unknown field
        // and goes on: here an unknown member fails the load.
        if (m == t.members.end()) Fail(where, "no field '" + it.key() + "'");
        DecodeValue(*m->type, m->access(p), it.value(), ctx, Place{&where, it.key()});
      }
      return;
    }
  }
}

// Numbers and texts share one id space: 7 and "7" are the same id, so using both for two objects
// counts as a duplicate.
std::string IdText(const json& v, const Place& where) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  Fail(where, "an id is a text or an integer");
}

// `depth` counts object levels from 1 at the file's top objects.
std::shared_ptr<SceneObject> BuildObject(const json& j, LoadContext& ctx, const Place& where, int depth) {
  // The function calls itself for each level of children, so this bound also limits how much stack
  // a file can use.
  if (depth > kMaxNestingDepth) {
    Fail(where, "objects are nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }
  if (!j.is_object()) Fail(where, "expected an object");
  std::string name = "New Object";
  // Each key is optional. Every lookup in this const document follows a contains() test, because
  // operator[] with a missing key on a const nlohmann::json is undefined behaviour.
  if (j.contains("name")) {
    if (!j["name"].is_string()) Fail(Place{&where, "name"}, "expected a text");
    name = j["name"].get<std::string>();
  }
  auto o = EngineAccess::CreateDetached(name);
  if (j.contains("id")) {
    const Place idPlace{&where, "id"};
    const std::string id = IdText(j["id"], idPlace);
    // An object without an id is fine, but nothing in the file can refer to it.
    if (!ctx.ids.emplace(id, o).second) Fail(idPlace, "the id '" + id + "' is used twice");
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) Fail(Place{&where, "active"}, "expected true or false");
    EngineAccess::SetActiveSelfQuiet(*o, j["active"].get<bool>());
  }
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) Fail(Place{&where, "tag"}, "expected a text");
    o->SetTag(j["tag"].get<std::string>());
  }
  if (j.contains("transform")) {
    const json& t = j["transform"];
    const Place tw{&where, "transform"};
    if (!t.is_object()) Fail(tw, "expected an object");
    if (t.contains("position")) {
      auto f = ReadFloats(t["position"], 3, Place{&tw, "position"});
      o->transform().SetLocalPosition({f[0], f[1], f[2]});
    }
    // "rotation" holds x, y, z, w and wins when "euler" is present as well. EncodeObject writes
    // only "rotation".
    if (t.contains("rotation")) {
      auto f = ReadFloats(t["rotation"], 4, Place{&tw, "rotation"});
      o->transform().SetLocalRotation({f[0], f[1], f[2], f[3]});
    } else if (t.contains("euler")) {
      auto f = ReadFloats(t["euler"], 3, Place{&tw, "euler"});
      o->transform().SetLocalRotation(Quatf::Euler(f[0], f[1], f[2]));
    }
    if (t.contains("scale")) {
      auto f = ReadFloats(t["scale"], 3, Place{&tw, "scale"});
      o->transform().SetLocalScale({f[0], f[1], f[2]});
    }
  }
  if (j.contains("rect")) {
    const json& r = j["rect"];
    const Place rw{&where, "rect"};
    if (!r.is_object()) Fail(rw, "expected an object");
    RectTransform& rt = UseRectTransform(*o);
    // Starts from the current layout, so keys the file leaves out keep their values. The order
    // here must match both `keys` and the arguments of SetLayout.
    Vec2f values[] = {rt.anchorMin(), rt.anchorMax(), rt.pivot(), rt.anchoredPosition(), rt.sizeDelta()};
    const char* keys[] = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"};
    for (size_t k = 0; k < std::size(keys); ++k) {
      if (!r.contains(keys[k])) continue;
      auto f = ReadFloats(r[keys[k]], 2, Place{&rw, keys[k]});
      values[k] = {f[0], f[1]};
    }
    rt.SetLayout(values[0], values[1], values[2], values[3], values[4]);
    ctx.explicitRects.insert(o.get());
  }
  if (j.contains("components")) {
    const json& comps = j["components"];
    if (!comps.is_array()) Fail(Place{&where, "components"}, "expected an array");
    for (size_t i = 0; i < comps.size(); ++i) {
      const Place cw{&where, "components", i};
      const json& cj = comps[i];
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
        Fail(cw, "expected {\"type\": registered class name, ...}");
      }
      const std::string type = cj["type"].get<std::string>();
      const auto* info = ComponentRegistry::Instance().Find(type);
      if (info == nullptr) Fail(cw, "unknown component class '" + type + "'");
      if (!info->create) Fail(cw, "component class '" + type + "' cannot be made from a file");
      // The component is filled in while it still belongs to no object and is attached afterwards,
      // so attaching sees the enabled state and plain field values from the file. References are
      // still unset at that point.
      auto c = info->create();
      if (cj.contains("enabled")) {
        if (!cj["enabled"].is_boolean()) Fail(Place{&cw, "enabled"}, "expected true or false");
        EngineAccess::SetEnabledQuiet(*c, cj["enabled"].get<bool>());
      }
      if (cj.contains("fields")) {
        const json& fields = cj["fields"];
        if (!fields.is_object()) Fail(Place{&cw, "fields"}, "expected an object");
        for (auto it = fields.begin(); it != fields.end(); ++it) {
          const FieldInfo* f = info->FindField(it.key());
          const Place fw{&cw, it.key()};
          if (f == nullptr) {
            Log::Warning(PlaceText(fw) + ": '" + type + "' has no field '" + it.key() + "'; ignored");
            continue;
          }
          DecodeValue(*f->type, f->access(*c), it.value(), ctx, fw);
        }
      }
      // What the components require comes after the file's own.
      EngineAccess::AttachComponent(*o, c);
    }
    // A copy on purpose: AddRequirements may add to the object's component list, which would
    // invalidate iterators into the list itself.
    const auto own = o->components();
    for (const auto& c : own) EngineAccess::AddRequirements(*o, *c);
  }
  if (j.contains("children")) {
    const json& children = j["children"];
    if (!children.is_array()) Fail(Place{&where, "children"}, "expected an array");
    for (size_t i = 0; i < children.size(); ++i) {
      // The child's place must be a kept one, as its own children and references will point to it.
      // `where` is itself a kept entry in every call, so the chain up to the document stays valid.
      const Place& childPlace = ctx.objectPlaces.emplace_back(Place{&where, "children", i, false, true});
      auto child = BuildObject(children[i], ctx, childPlace, depth + 1);
      // The whole tree is detached until it is complete; it is placed, made
      // active and woken once, at the end, so linking costs no subtree walk.
      EngineAccess::Link(child, *o);
    }
  }
  return o;
}

// Runs once every object of the document exists, so a reference may point forwards, backwards or
// into another root. Any reference that cannot be met throws, and since the tree is still detached
// the scene has not changed.
void ResolveRefs(LoadContext& ctx) {
  for (auto& r : ctx.refs) {
    const json& value = *r.value;
    if (value.is_null()) {
      r.type->refSet(r.target, nullptr);
      continue;
    }
    // The saved tail already begins with its own dot or bracket, so it is marked verbatim to keep
    // StepText from adding another dot.
    const Place where{r.object, r.tail, kNoIndex, true};
    std::shared_ptr<EngineObject> target;
    if (value.contains("external")) {
      const std::string id = IdText(value["external"], where);
      if (ctx.externals != nullptr) {
        uint64_t key = 0;
        const auto [end, err] = std::from_chars(id.data(), id.data() + id.size(), key);
        // The whole text must be a number: "12x" parses as 12 but stops early and is not accepted.
        // A load from text or a file has no externals map, so an "external" reference there ends
        // in the error below.
        if (err == std::errc() && end == id.data() + id.size()) {
          auto it = ctx.externals->find(key);
          if (it != ctx.externals->end()) target = it->second.lock();
        }
      }
      if (!target) Fail(where, "the referenced object no longer exists");
      if (!r.type->refSet(r.target, target)) Fail(where, "the referenced object has the wrong class");
      continue;
    }
    if (!value.contains("object")) Fail(where, "expected {\"object\": id, ...}");
    const std::string id = IdText(value["object"], Place{&where, "object"});
    auto it = ctx.ids.find(id);
    if (it == ctx.ids.end()) Fail(where, "no object has the id '" + id + "'");
    // The kind of the field decides. For an AnyRef, which can hold either, the presence of "index"
    // or "component" marks a component.
    const bool toObject =
        r.type->kind == FieldKind::ObjectRef ||
        (r.type->kind == FieldKind::AnyRef && !value.contains("index") && !value.contains("component"));
    if (toObject) {
      target = it->second;
    } else {
      const auto& comps = it->second->components();
      // "index" is preferred when both keys are there, because an object may hold several
      // components of one class. With only "component", the first one of exactly that class is
      // taken; a derived class does not match.
      if (value.contains("index")) {
        const int64_t index =
            ReadInteger(value["index"], 0, std::numeric_limits<int32_t>::max(), Place{&where, "index"});
        if (index >= static_cast<int64_t>(comps.size())) Fail(where, "no component at that index");
        target = comps[static_cast<size_t>(index)];
      } else if (value.contains("component") && value["component"].is_string()) {
        const auto* info = ComponentRegistry::Instance().Find(value["component"].get<std::string>());
        for (const auto& c : comps) {
          const SceneComponent& component = *c;
          if (info != nullptr && std::type_index(typeid(component)) == info->type) {
            target = c;
            break;
          }
        }
        if (!target) Fail(where, "the object has no such component");
      } else {
        Fail(where, "a component reference names its \"index\" or \"component\"");
      }
    }
    if (!r.type->refSet(r.target, target)) {
      Fail(where, "the referenced " + std::string(r.type->kind == FieldKind::ObjectRef ? "object" : "component") +
                      " has the wrong class");
    }
  }
}

json ParseDocument(std::string_view text, std::string_view origin, const char* format) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // Not only syntax: a number beyond a double's range is out_of_range.
    throw SceneFileError(std::string(origin) + ": not valid JSON: " + e.what());
  }
  const std::string o(origin);
  if (!doc.is_object()) Fail(o, "expected a JSON object");
  // Format is checked before version, so a document of another kind is reported as such and not as
  // an unsupported version.
  if (!doc.contains("format") || doc["format"] != format) {
    Fail(o, std::string("\"format\" must be \"") + format + "\"");
  }
  if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() != kVersion) {
    Fail(o, "unsupported \"version\" (this build reads version " + std::to_string(kVersion) + ")");
  }
  return doc;
}

// Top down, once the tree stands: a rectangle the file gave is placed in its
// parent's; one that a UI component brought keeps the position the file gave.
void SettleRects(SceneObject& o, const LoadContext& ctx) {
  // Objects with a plain Transform need nothing here, but the walk still goes through them because
  // rectangles may sit further down.
  if (auto* rt = dynamic_cast<RectTransform*>(&o.transform())) {
    if (ctx.explicitRects.count(&o) != 0) {
      rt->RelayoutSelf();
    } else {
      rt->SetLocalPosition(rt->localPosition());
    }
  }
  for (int i = 0; i < o.transform().childCount(); ++i) SettleRects(*o.transform().GetChild(i)->sceneObject(), ctx);
}

std::vector<std::shared_ptr<SceneObject>> BuildScene(const json& doc, LoadContext& ctx) {
  std::vector<std::shared_ptr<SceneObject>> roots;
  if (!doc.contains("objects") || !doc["objects"].is_array()) Fail(ctx.origin, "\"objects\" must be an array");
  const json& objects = doc["objects"];
  // The places hold a view of this local string, so reference errors can be worded only until this
  // function returns. ResolveRefs therefore has to run in here.
  const std::string top = ctx.origin + ": objects";
  for (size_t i = 0; i < objects.size(); ++i) {
    const Place& place = ctx.objectPlaces.emplace_back(Place{nullptr, top, i, false, true});
    roots.push_back(BuildObject(objects[i], ctx, place, 1));
  }
  for (const auto& root : roots) SettleRects(*root, ctx);
  ResolveRefs(ctx);
  return roots;
}

std::shared_ptr<SceneObject> BuildTemplate(const json& doc, LoadContext& ctx) {
  if (!doc.contains("object")) Fail(ctx.origin, "\"object\" is missing");
  const std::string top = ctx.origin + ": object";
  const Place& place = ctx.objectPlaces.emplace_back(Place{nullptr, top, kNoIndex, false, true});
  auto root = BuildObject(doc["object"], ctx, place, 1);
  SettleRects(*root, ctx);
  ResolveRefs(ctx);
  return root;
}

// The root gets the id "1", and references inside the tree are written against ids from this tree
// alone.
json TemplateDocument(const SceneObject& root, SaveContext& ctx) {
  AssignIds(root, ctx);
  return json{{"format", kTemplateFormat}, {"version", kVersion}, {"object", EncodeObject(root, ctx)}};
}
}  // namespace

namespace SceneFile {
void LoadText(Scene& scene, std::string_view text, std::string_view origin) {
  LoadContext ctx;
  ctx.origin = std::string(origin);
  // doc must outlive BuildScene, as pending references point at values inside it.
  const json doc = ParseDocument(text, origin, kSceneFormat);
  auto roots = BuildScene(doc, ctx);
  // Everything was read and checked; only now does the scene change.
  for (auto& r : roots) EngineAccess::Attach(r, &scene, nullptr);
}

void LoadFile(Scene& scene, const std::filesystem::path& file) {
  std::string text;
  try {
    // Only reading the file is covered by the try. A missing or unreadable file then reaches
    // callers as the same SceneFileError that bad content gives.
    text = ReadFileText(file);
  } catch (const std::runtime_error& e) {
    throw SceneFileError(e.what());
  }
  LoadText(scene, text, file.string());
}

std::string SaveText(const Scene& scene) {
  SaveContext ctx;
  // All roots are numbered before the first is encoded; otherwise a reference from the first root
  // into the second would be dropped as outside the scene.
  for (const auto& r : scene.GetRootObjects()) AssignIds(*r, ctx);
  json objects = json::array();
  for (const auto& r : scene.GetRootObjects()) objects.push_back(EncodeObject(*r, ctx));
  json doc = {{"format", kSceneFormat}, {"version", kVersion}, {"name", scene.name()}, {"objects", std::move(objects)}};
  return DumpText(doc, "scene '" + scene.name() + "'");
}

// The text is complete before the write begins, so an object that cannot be saved throws while the
// existing file is still untouched.
void SaveFile(const Scene& scene, const std::filesystem::path& file) { WriteFileAtomically(file, SaveText(scene)); }

std::shared_ptr<SceneObject> InstantiateText(std::string_view text, Transform* parent, std::string_view origin) {
  LoadContext ctx;
  ctx.origin = std::string(origin);
  const json doc = ParseDocument(text, origin, kTemplateFormat);
  auto root = BuildTemplate(doc, ctx);
  EngineAccess::Attach(root, nullptr, parent);
  return root;
}

std::shared_ptr<SceneObject> InstantiateFile(const std::filesystem::path& file, Transform* parent) {
  std::string text;
  try {
    text = ReadFileText(file);
  } catch (const std::runtime_error& e) {
    throw SceneFileError(e.what());
  }
  return InstantiateText(text, parent, file.string());
}

std::string SaveTemplateText(const SceneObject& root) {
  SaveContext ctx;
  // This context keeps no externals, so a reference out of the template's tree is saved as null
  // with a warning.
  return DumpText(TemplateDocument(root, ctx), "template '" + root.Name() + "'");
}

void SaveTemplateFile(const SceneObject& root, const std::filesystem::path& file) {
  WriteFileAtomically(file, SaveTemplateText(root));
}
}  // namespace SceneFile

// Copies by encoding the tree to a JSON document in memory and building it again. References
// inside the tree use file ids and so lead to the copy's own objects, while references to the
// outside lead to the same targets as before. A component of an unregistered class or a non-finite
// field makes the copy throw.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent) {
  std::unordered_map<uint64_t, std::weak_ptr<EngineObject>> externals;
  SaveContext save;
  save.keepExternal = true;
  save.externals = &externals;
  const json doc = TemplateDocument(original, save);
  LoadContext load;
  load.origin = "Instantiate('" + original.Name() + "')";
  load.externals = &externals;
  auto root = BuildTemplate(doc, load);
  EngineAccess::Attach(root, nullptr, parent);
  return root;
}

// ------------------------------------------------------------------ field text
namespace {
// References are resolved against a whole file; field text leaves them be.
bool HoldsReferences(const FieldType& t) {
  // One reference anywhere inside is enough: a list of records with a single ObjectRef member
  // counts as holding references, and then the whole field is passed over, plain members included.
  if (t.kind == FieldKind::ObjectRef || t.kind == FieldKind::ComponentRef || t.kind == FieldKind::AnyRef) return true;
  if (t.kind == FieldKind::Record) {
    return std::any_of(t.members.begin(), t.members.end(),
                       [](const RecordMember& m) { return HoldsReferences(*m.type); });
  }
  return t.kind == FieldKind::List && HoldsReferences(*t.element);
}
}  // namespace

std::string ComponentRegistry::ReadFields(SceneComponent& component) const {
  const auto* info = FindFor(component);
  if (info == nullptr) throw std::invalid_argument("ReadFields: the component's class is not registered");
  SaveContext ctx;
  json fields = json::object();
  for (const auto& f : info->fields) {
    if (HoldsReferences(*f.type)) {
      // The key is still written, so every registered field appears in the text. WriteFields skips
      // these fields, so a null here never clears a reference when the text is passed back.
      fields[f.name] = nullptr;
      continue;
    }
    fields[f.name] = EncodeValue(*f.type, f.access(component), ctx, info->name + "." + f.name);
  }
  try {
    return fields.dump();
  } catch (const json::exception& e) {
    throw SceneFileError("ReadFields: " + info->name + ": " + e.what());
  }
}

void ComponentRegistry::WriteFields(SceneComponent& component, std::string_view text) const {
  const auto* info = FindFor(component);
  if (info == nullptr) throw std::invalid_argument("WriteFields: the component's class is not registered");
  json fields;
  try {
    fields = json::parse(text);
  } catch (const json::exception& e) {
    throw SceneFileError(std::string("WriteFields: not valid JSON: ") + e.what());
  }
  if (!fields.is_object()) throw SceneFileError("WriteFields: expected a JSON object");
  // Check everything on scratch copies first so a bad value changes nothing.
  auto scratch = info->create ? info->create() : nullptr;
  if (!scratch) throw std::invalid_argument("WriteFields: '" + info->name + "' cannot be made");
  LoadContext ctx;
  ctx.origin = "WriteFields";
  const Place top{nullptr, info->name};
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const FieldInfo* f = info->FindField(it.key());
    // Unlike scene loading, an unknown field is an error here. The second pass depends on it,
    // since it uses the FindField result without a null check.
    if (f == nullptr) throw SceneFileError("WriteFields: '" + info->name + "' has no field '" + it.key() + "'");
    if (HoldsReferences(*f->type)) continue;
    DecodeValue(*f->type, f->access(*scratch), it.value(), ctx, Place{&top, it.key()});
  }
  ctx.refs.clear();
  // Repeats the decoding on the real component with values that just passed. Fields the text does
  // not mention are left as they are, and "{}" changes nothing.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const FieldInfo* f = info->FindField(it.key());
    if (HoldsReferences(*f->type)) continue;
    DecodeValue(*f->type, f->access(component), it.value(), ctx, Place{&top, it.key()});
  }
}

}  // namespace engine
