// Member tables of the engine's own types. Each getter builds a fresh table;
// the wrappers are instances of the binding layer's templates.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include "platform/assets/assets.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {
namespace {

using namespace engine;
using engine::script::CallInfo;
using engine::script::Ctor;
using engine::script::CtorWith;
using engine::script::DispatchStaticForms;
using engine::script::Getter;
using engine::script::MemberTable;
using engine::script::Method;
using engine::script::ObjectHandle;
using engine::script::ScriptValueApi;
using engine::script::Setter;
using engine::script::Static;
using engine::script::TypeInfo;
using engine::script::bound::SceneRef;

// ---------------------------------------------------------------- vectors

template <class V>
V Add(V a, V b) {
  return a + b;
}
template <class V>
V Subtract(V a, V b) {
  return a - b;
}
template <class V>
V Multiply(V a, float s) {
  return a * s;
}
template <class V>
V Divide(V a, float s) {
  return a / s;
}
template <class V>
V Negate(V a) {
  return -a;
}
template <class V>
bool Equal(V a, V b) {
  return a == b;
}

template <class V>
void AddArithmetic(MemberTable& t) {
  t.AddStaticMethod("op_Addition", Static<&Add<V>>)
      .AddStaticMethod("op_Subtraction", Static<&Subtract<V>>)
      .AddStaticMethod("op_Multiply", Static<&Multiply<V>>)
      .AddStaticMethod("op_Division", Static<&Divide<V>>)
      .AddStaticMethod("op_UnaryNegation", Static<&Negate<V>>)
      .AddStaticMethod("op_Equality", Static<&Equal<V>>);
}

// ---------------------------------------------------------------- quaternions and colours

Quatf EulerXYZ(float x, float y, float z) { return Quatf::Euler(x, y, z); }
Quatf LookForward(Vec3f forward) { return Quatf::LookRotation(forward); }
Quatf LookForwardUp(Vec3f forward, Vec3f up) { return Quatf::LookRotation(forward, up); }
void LookRotation(v8::Isolate* iso, const CallInfo& info, ObjectHandle, int argc, int envIdx) {
  DispatchStaticForms<&LookForward, &LookForwardUp>("LookRotation", iso, info, argc, envIdx);
}
Quatf QuatMultiply(Quatf a, Quatf b) { return a * b; }
Vec3f QuatRotate(Quatf q, Vec3f v) { return q * v; }
bool QuatEqual(Quatf a, Quatf b) { return a == b; }

// Colour(r, g, b) is opaque; Colour(r, g, b, a) takes its alpha; no
// arguments: all zero.
ObjectHandle ColorConstructor(v8::Isolate* iso, const CallInfo& info, int argc, int envIdx) noexcept {
  ObjectHandle made;
  engine::script::detail::Guard(iso, [&] {
    ColorRGBA c{0, 0, 0, 0};
    if (argc > 0) {
      c.r = engine::script::detail::NumberToFloat(ScriptValueApi::NumberOf(iso, info[0]));
      c.g = engine::script::detail::NumberToFloat(ScriptValueApi::NumberOf(iso, info[1]));
      c.b = engine::script::detail::NumberToFloat(ScriptValueApi::NumberOf(iso, info[2]));
      c.a = argc >= 4 ? engine::script::detail::NumberToFloat(ScriptValueApi::NumberOf(iso, info[3])) : 1.0f;
    }
    made = ScriptValueApi::HandleOfNewObject<ColorRGBA>(iso, envIdx, c);
  });
  return made;
}
ColorRGBA ColorMultiply(ColorRGBA a, float s) { return a * s; }
ColorRGBA ColorAdd(ColorRGBA a, ColorRGBA b) { return a + b; }
bool ColorEqual(ColorRGBA a, ColorRGBA b) { return a == b; }

bool RectContains(const RectF& r, Vec2f p) { return r.Contains(p); }
bool RectOverlaps(const RectF& r, RectF o) { return r.Overlaps(o); }

// ---------------------------------------------------------------- matrices

int CheckedIndex(int i, const char* what) {
  if (i < 0 || i > 3) throw std::out_of_range(std::string(what) + " " + std::to_string(i) + " is not 0..3");
  return i;
}
float MatGet(const Mat4f& m, int row, int col) { return m(CheckedIndex(row, "row"), CheckedIndex(col, "column")); }
void MatSet(Mat4f& m, int row, int col, float v) { m(CheckedIndex(row, "row"), CheckedIndex(col, "column")) = v; }
Vec4f MatColumn(const Mat4f& m, int c) { return m.GetColumn(CheckedIndex(c, "column")); }
Vec4f MatRow(const Mat4f& m, int r) { return m.GetRow(CheckedIndex(r, "row")); }
Mat4f MatMultiply(const Mat4f& a, const Mat4f& b) { return a * b; }
Vec4f MatMultiplyVec4(const Mat4f& a, Vec4f v) { return a * v; }

// ---------------------------------------------------------------- log

// Text of any value as the script shows it (objects through their toString).
std::string DisplayText(v8::Local<v8::Value> v) {
  v8::Isolate* iso = v8::Isolate::GetCurrent();
  if (auto text = ScriptValueApi::TextOf(iso, v)) return *text;
  if (v->IsNullOrUndefined()) return v->IsNull() ? "null" : "undefined";
  v8::Local<v8::String> s;
  if (!v->ToString(iso->GetCurrentContext()).ToLocal(&s)) throw std::runtime_error("the value has no text form");
  return ScriptValueApi::TextOf(iso, s).value_or("");
}
void DebugLog(v8::Local<v8::Value> v) { Log::Info(DisplayText(v)); }
void DebugLogWarning(v8::Local<v8::Value> v) { Log::Warning(DisplayText(v)); }
void DebugLogError(v8::Local<v8::Value> v) { Log::Error(DisplayText(v)); }

// ---------------------------------------------------------------- object model

EngineObject* EngineSelf(ObjectHandle self) {
  engine::script::detail::HostRecord* rec = ScriptValueApi::SelfObject(self, 0);
  if (!rec || !rec->engine)
    throw engine::script::NullReferenceError(
        engine::script::detail::NullReferenceMessage(engine::script::TypeOf<EngineObject>()));
  return rec->engine;
}
// Liveness and identity answer also for a destroyed object.
void IsAliveGetter(v8::Isolate*, const CallInfo& info, ObjectHandle self, int, int) {
  engine::script::detail::HostRecord* rec = ScriptValueApi::SelfObject(self, 0);
  ScriptValueApi::SetTruthResult(info, rec && rec->engine && rec->engine->IsAlive());
}
void GetInstanceID(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int) {
  engine::script::detail::Guard(
      iso, [&] { ScriptValueApi::SetNumberResult(info, static_cast<double>(EngineSelf(self)->Id())); });
}
bool IsAliveObject(std::shared_ptr<EngineObject> o) { return engine::IsAlive(o); }
void DestroyObject(std::shared_ptr<EngineObject> o) { engine::Destroy(o); }
void DestroyObjectImmediate(std::shared_ptr<EngineObject> o) { engine::DestroyImmediate(o); }

// Object.Instantiate: a copy of a scene object and its subtree; for a
// component or a transform, a copy of its object, giving the copy's
// counterpart; for an object template, a new object tree. Under `parent`
// when given, else at the root of the active scene.
struct Instantiated {
  std::shared_ptr<SceneObject> root;
  std::shared_ptr<EngineObject> result;
};
Instantiated InstantiateOriginal(const std::shared_ptr<EngineObject>& original, Transform* parent) {
  if (!original || !original->IsAlive()) throw std::invalid_argument("The Object you want to instantiate is null.");
  if (parent && !parent->IsAlive()) throw std::invalid_argument("the parent transform has been destroyed");
  if (auto t = std::dynamic_pointer_cast<ObjectTemplate>(original)) {
    auto root = t->Instantiate(parent);
    return {root, root};
  }
  if (auto o = std::dynamic_pointer_cast<SceneObject>(original)) {
    auto root = engine::Instantiate(*o, parent);
    return {root, root};
  }
  if (auto tr = std::dynamic_pointer_cast<Transform>(original)) {
    if (!tr->sceneObject()) throw std::invalid_argument("the transform belongs to no object");
    auto root = engine::Instantiate(*tr->sceneObject(), parent);
    return {root, root->transformPtr()};
  }
  if (auto c = std::dynamic_pointer_cast<SceneComponent>(original)) {
    SceneObject* owner = c->sceneObject();
    if (!owner) throw std::invalid_argument("the component belongs to no object");
    const auto& mine = owner->components();
    const auto at = std::find(mine.begin(), mine.end(), c);
    if (at == mine.end()) throw std::invalid_argument("the component is not on its object any more");
    const auto index = static_cast<std::size_t>(at - mine.begin());
    auto root = engine::Instantiate(*owner, parent);
    const auto& theirs = root->components();
    if (index >= theirs.size() || typeid(*theirs[index]) != typeid(*c)) {
      engine::DestroyImmediate(*root);
      throw std::logic_error("the copy of " + owner->Name() + " has no counterpart of the component");
    }
    return {root, theirs[index]};
  }
  throw std::invalid_argument("an object of this kind cannot be instantiated");
}
std::shared_ptr<EngineObject> InstantiateCopy(std::shared_ptr<EngineObject> original) {
  return InstantiateOriginal(original, nullptr).result;
}
std::shared_ptr<EngineObject> InstantiateUnder(std::shared_ptr<EngineObject> original, Transform* parent) {
  return InstantiateOriginal(original, parent).result;
}
std::shared_ptr<EngineObject> InstantiatePlacedUnder(std::shared_ptr<EngineObject> original, Vec3f position,
                                                     Quatf rotation, Transform* parent) {
  Instantiated made = InstantiateOriginal(original, parent);
  made.root->transform().SetPosition(position);
  made.root->transform().SetRotation(rotation);
  return made.result;
}
std::shared_ptr<EngineObject> InstantiatePlaced(std::shared_ptr<EngineObject> original, Vec3f position,
                                                Quatf rotation) {
  return InstantiatePlacedUnder(std::move(original), position, rotation, nullptr);
}
void InstantiateForms(v8::Isolate* iso, const CallInfo& info, ObjectHandle, int argc, int envIdx) {
  DispatchStaticForms<&InstantiateCopy, &InstantiateUnder, &InstantiatePlaced, &InstantiatePlacedUnder>(
      "Instantiate", iso, info, argc, envIdx);
}

std::shared_ptr<SceneObject> NewSceneObject(std::optional<std::string> name) {
  return SceneObject::Create(name ? std::move(*name) : std::string("New Object"));
}
std::shared_ptr<SceneObject> FindSceneObject(std::string name) { return SceneObject::Find(name); }
SceneRef SceneOf(const SceneObject& o) { return SceneRef{o.scene() ? o.scene()->handle() : 0}; }

const TypeInfo* ComponentType(const TypeInfo* type) {
  if (!type) throw std::invalid_argument("a component class is required");
  if (!type->engineObject || !type->DerivesFrom(engine::script::TypeOf<SceneComponent>()))
    throw std::invalid_argument(type->fullName + " is not a component class");
  return type;
}
std::shared_ptr<SceneComponent> GetComponentOf(const SceneObject& o, const TypeInfo* type) {
  type = ComponentType(type);
  for (const auto& c : o.components())
    if (c->IsAlive() && type->isInstance(c.get())) return c;
  return nullptr;
}
std::vector<std::shared_ptr<SceneComponent>> GetComponentsOf(const SceneObject& o, const TypeInfo* type) {
  type = ComponentType(type);
  std::vector<std::shared_ptr<SceneComponent>> out;
  for (const auto& c : o.components())
    if (c->IsAlive() && type->isInstance(c.get())) out.push_back(c);
  return out;
}
std::shared_ptr<SceneComponent> GetComponentInChildrenOf(const SceneObject& o, const TypeInfo* type,
                                                         bool includeInactive) {
  type = ComponentType(type);
  for (const auto& c : o.GetComponentsInChildren<SceneComponent>(includeInactive))
    if (type->isInstance(c.get())) return c;
  return nullptr;
}
std::shared_ptr<SceneComponent> AddComponentOf(SceneObject& o, const TypeInfo* type) {
  type = ComponentType(type);
  if (!type->createDefault) throw std::invalid_argument(type->fullName + " cannot be added by a script");
  auto component = std::dynamic_pointer_cast<SceneComponent>(type->createDefault());
  if (!component) throw std::invalid_argument(type->fullName + " is not a component class");
  return o.AddComponent(std::move(component));
}
std::shared_ptr<SceneComponent> ComponentGetComponent(const SceneComponent& c, const TypeInfo* type) {
  SceneObject* o = c.sceneObject();
  return o ? GetComponentOf(*o, type) : nullptr;
}

// worldPositionStays defaults to true when the script leaves it out.
void SetParent(Transform& t, Transform* parent, v8::Local<v8::Value> worldPositionStays) {
  const bool stays = worldPositionStays->IsUndefined() || worldPositionStays->BooleanValue(v8::Isolate::GetCurrent());
  t.SetParent(parent, stays);
}
bool IsChildOf(const Transform& t, const Transform& ancestor) { return t.IsChildOf(ancestor); }

// ---------------------------------------------------------------- scenes

Scene* FindScene(int handle) {
  if (handle == 0) return nullptr;
  for (int i = 0; i < SceneManager::sceneCount(); ++i) {
    Scene& s = SceneManager::GetSceneAt(i);
    if (s.handle() == handle) return &s;
  }
  return nullptr;
}
std::string SceneName(const SceneRef& s) {
  Scene* scene = FindScene(s.handle);
  return scene ? scene->name() : std::string();
}
bool SceneIsLoaded(const SceneRef& s) {
  Scene* scene = FindScene(s.handle);
  return scene && scene->isLoaded();
}
bool SceneIsValid(const SceneRef& s) { return FindScene(s.handle) != nullptr; }
int SceneRootCount(const SceneRef& s) {
  Scene* scene = FindScene(s.handle);
  return scene ? scene->rootCount() : 0;
}
std::vector<std::shared_ptr<SceneObject>> SceneRoots(const SceneRef& s) {
  Scene* scene = FindScene(s.handle);
  return scene ? scene->GetRootObjects() : std::vector<std::shared_ptr<SceneObject>>{};
}
void LoadSceneByName(std::string name) { SceneManager::LoadScene(name); }
std::shared_ptr<AsyncOperation> LoadSceneAsyncByName(std::string name) { return SceneManager::LoadSceneAsync(name); }
SceneRef ActiveScene() { return SceneRef{SceneManager::GetActiveScene().handle()}; }
void SetActiveScene(SceneRef s) {
  Scene* scene = FindScene(s.handle);
  if (!scene) throw std::invalid_argument("the scene is not loaded");
  SceneManager::SetActiveScene(*scene);
}
SceneRef CreateScene(std::string name) { return SceneRef{SceneManager::CreateScene(std::move(name)).handle()}; }
SceneRef SceneAt(int index) {
  if (index < 0 || index >= SceneManager::sceneCount())
    throw std::out_of_range("scene index " + std::to_string(index) + " is out of range");
  return SceneRef{SceneManager::GetSceneAt(index).handle()};
}
SceneRef SceneByName(std::string name) {
  Scene* scene = SceneManager::GetSceneByName(name);
  return SceneRef{scene ? scene->handle() : 0};
}

}  // namespace

// ---------------------------------------------------------------- value types

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Vec2f_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<Vec2f, float, float>)
      .AddProperty("x", Getter<&Vec2f::x>, Setter<&Vec2f::x>)
      .AddProperty("y", Getter<&Vec2f::y>, Setter<&Vec2f::y>)
      .AddProperty("magnitude", Getter<&Vec2f::magnitude>)
      .AddProperty("sqrMagnitude", Getter<&Vec2f::sqrMagnitude>)
      .AddProperty("normalized", Getter<&Vec2f::normalized>)
      .AddStaticMethod("Dot", Static<&Vec2f::Dot>)
      .AddStaticMethod("Distance", Static<&Vec2f::Distance>)
      .AddStaticMethod("Lerp", Static<&Vec2f::Lerp>)
      .AddStaticMethod("Angle", Static<&Vec2f::Angle>)
      .AddStaticProperty("zero", Getter<&Vec2f::zero>)
      .AddStaticProperty("one", Getter<&Vec2f::one>)
      .AddStaticProperty("up", Getter<&Vec2f::up>)
      .AddStaticProperty("right", Getter<&Vec2f::right>);
  AddArithmetic<Vec2f>(t);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Vec3f_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<Vec3f, float, float, float>)
      .AddProperty("x", Getter<&Vec3f::x>, Setter<&Vec3f::x>)
      .AddProperty("y", Getter<&Vec3f::y>, Setter<&Vec3f::y>)
      .AddProperty("z", Getter<&Vec3f::z>, Setter<&Vec3f::z>)
      .AddProperty("magnitude", Getter<&Vec3f::magnitude>)
      .AddProperty("sqrMagnitude", Getter<&Vec3f::sqrMagnitude>)
      .AddProperty("normalized", Getter<&Vec3f::normalized>)
      .AddStaticMethod("Dot", Static<&Vec3f::Dot>)
      .AddStaticMethod("Cross", Static<&Vec3f::Cross>)
      .AddStaticMethod("Scale", Static<&Vec3f::Scale>)
      .AddStaticMethod("Distance", Static<&Vec3f::Distance>)
      .AddStaticMethod("Lerp", Static<&Vec3f::Lerp>)
      .AddStaticMethod("LerpUnclamped", Static<&Vec3f::LerpUnclamped>)
      .AddStaticMethod("Angle", Static<&Vec3f::Angle>)
      .AddStaticMethod("Project", Static<&Vec3f::Project>)
      .AddStaticProperty("zero", Getter<&Vec3f::zero>)
      .AddStaticProperty("one", Getter<&Vec3f::one>)
      .AddStaticProperty("up", Getter<&Vec3f::up>)
      .AddStaticProperty("down", Getter<&Vec3f::down>)
      .AddStaticProperty("right", Getter<&Vec3f::right>)
      .AddStaticProperty("left", Getter<&Vec3f::left>)
      .AddStaticProperty("forward", Getter<&Vec3f::forward>)
      .AddStaticProperty("back", Getter<&Vec3f::back>);
  AddArithmetic<Vec3f>(t);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Vec4f_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<Vec4f, float, float, float, float>)
      .AddProperty("x", Getter<&Vec4f::x>, Setter<&Vec4f::x>)
      .AddProperty("y", Getter<&Vec4f::y>, Setter<&Vec4f::y>)
      .AddProperty("z", Getter<&Vec4f::z>, Setter<&Vec4f::z>)
      .AddProperty("w", Getter<&Vec4f::w>, Setter<&Vec4f::w>)
      .AddProperty("magnitude", Getter<&Vec4f::magnitude>)
      .AddProperty("sqrMagnitude", Getter<&Vec4f::sqrMagnitude>)
      .AddStaticMethod("Dot", Static<&Vec4f::Dot>);
  AddArithmetic<Vec4f>(t);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Mat4f_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<Mat4f>)
      .AddMethod("Get", Method<&MatGet>)
      .AddMethod("Set", Method<&MatSet>)
      .AddMethod("GetColumn", Method<&MatColumn>)
      .AddMethod("GetRow", Method<&MatRow>)
      .AddMethod("MultiplyPoint", Method<&Mat4f::MultiplyPoint>)
      .AddMethod("MultiplyPoint3x4", Method<&Mat4f::MultiplyPoint3x4>)
      .AddMethod("MultiplyVector", Method<&Mat4f::MultiplyVector>)
      .AddProperty("inverse", Getter<&Mat4f::inverse>)
      .AddProperty("transpose", Getter<&Mat4f::transpose>)
      .AddProperty("determinant", Getter<&Mat4f::determinant>)
      .AddStaticMethod("TRS", Static<&Mat4f::TRS>)
      .AddStaticMethod("Translate", Static<&Mat4f::Translate>)
      .AddStaticMethod("Rotate", Static<&Mat4f::Rotate>)
      .AddStaticMethod("Scale", Static<&Mat4f::Scale>)
      .AddStaticMethod("op_Multiply", Static<&MatMultiply>)
      .AddStaticMethod("MultiplyVector4", Static<&MatMultiplyVec4>)
      .AddStaticProperty("identity", Getter<&Mat4f::identity>)
      .AddStaticProperty("zero", Getter<&Mat4f::zero>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Quatf_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<Quatf, float, float, float, float>)
      .AddProperty("x", Getter<&Quatf::x>, Setter<&Quatf::x>)
      .AddProperty("y", Getter<&Quatf::y>, Setter<&Quatf::y>)
      .AddProperty("z", Getter<&Quatf::z>, Setter<&Quatf::z>)
      .AddProperty("w", Getter<&Quatf::w>, Setter<&Quatf::w>)
      .AddProperty("eulerAngles", Getter<&Quatf::eulerAngles>)
      .AddProperty("normalized", Getter<&Quatf::normalized>)
      .AddStaticMethod("Euler", Static<&EulerXYZ>)
      .AddStaticMethod("AngleAxis", Static<&Quatf::AngleAxis>)
      .AddStaticMethod("FromToRotation", Static<&Quatf::FromToRotation>)
      .AddStaticMethod("LookRotation", &LookRotation)
      .AddStaticMethod("Inverse", Static<&Quatf::Inverse>)
      .AddStaticMethod("Dot", Static<&Quatf::Dot>)
      .AddStaticMethod("Angle", Static<&Quatf::Angle>)
      .AddStaticMethod("Slerp", Static<&Quatf::Slerp>)
      .AddStaticMethod("Lerp", Static<&Quatf::Lerp>)
      .AddStaticMethod("op_Multiply", Static<&QuatMultiply>)
      .AddStaticMethod("MultiplyVector", Static<&QuatRotate>)
      .AddStaticMethod("op_Equality", Static<&QuatEqual>)
      .AddStaticProperty("identity", Getter<&Quatf::identity>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_ColorRGBA_Wrap() {
  MemberTable t;
  t.AddConstructor(&ColorConstructor)
      .AddProperty("r", Getter<&ColorRGBA::r>, Setter<&ColorRGBA::r>)
      .AddProperty("g", Getter<&ColorRGBA::g>, Setter<&ColorRGBA::g>)
      .AddProperty("b", Getter<&ColorRGBA::b>, Setter<&ColorRGBA::b>)
      .AddProperty("a", Getter<&ColorRGBA::a>, Setter<&ColorRGBA::a>)
      .AddStaticMethod("Lerp", Static<&ColorRGBA::Lerp>)
      .AddStaticMethod("op_Addition", Static<&ColorAdd>)
      .AddStaticMethod("op_Multiply", Static<&ColorMultiply>)
      .AddStaticMethod("op_Equality", Static<&ColorEqual>)
      .AddStaticProperty("white", Getter<&ColorRGBA::white>)
      .AddStaticProperty("black", Getter<&ColorRGBA::black>)
      .AddStaticProperty("clear", Getter<&ColorRGBA::clear>)
      .AddStaticProperty("red", Getter<&ColorRGBA::red>)
      .AddStaticProperty("green", Getter<&ColorRGBA::green>)
      .AddStaticProperty("blue", Getter<&ColorRGBA::blue>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_RectF_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<RectF, float, float, float, float>)
      .AddMethod("Contains", Method<&RectContains>)
      .AddMethod("Overlaps", Method<&RectOverlaps>)
      .AddProperty("x", Getter<&RectF::x>, Setter<&RectF::x>)
      .AddProperty("y", Getter<&RectF::y>, Setter<&RectF::y>)
      .AddProperty("width", Getter<&RectF::width>, Setter<&RectF::width>)
      .AddProperty("height", Getter<&RectF::height>, Setter<&RectF::height>)
      .AddProperty("xMin", Getter<&RectF::xMin>)
      .AddProperty("xMax", Getter<&RectF::xMax>)
      .AddProperty("yMin", Getter<&RectF::yMin>)
      .AddProperty("yMax", Getter<&RectF::yMax>)
      .AddProperty("position", Getter<&RectF::position>)
      .AddProperty("size", Getter<&RectF::size>)
      .AddProperty("center", Getter<&RectF::center>)
      .AddStaticMethod("MinMaxRect", Static<&RectF::MinMax>);
  return t;
}

// ---------------------------------------------------------------- utilities and services

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_AsyncOperation_Wrap() {
  MemberTable t;
  t.AddProperty("isDone", Getter<&AsyncOperation::IsDone>).AddProperty("progress", Getter<&AsyncOperation::Progress>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Debug_Wrap() {
  MemberTable t;
  t.AddStaticMethod("Log", Static<&DebugLog>)
      .AddStaticMethod("LogWarning", Static<&DebugLogWarning>)
      .AddStaticMethod("LogError", Static<&DebugLogError>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Time_Wrap() {
  MemberTable t;
  t.AddStaticProperty("deltaTime", Getter<&Time::deltaTime>)
      .AddStaticProperty("unscaledDeltaTime", Getter<&Time::unscaledDeltaTime>)
      .AddStaticProperty("timeScale", Getter<&Time::timeScale>, Setter<&Time::SetTimeScale>)
      .AddStaticProperty("time", Getter<&Time::time>)
      .AddStaticProperty("unscaledTime", Getter<&Time::unscaledTime>)
      .AddStaticProperty("fixedDeltaTime", Getter<&Time::fixedDeltaTime>, Setter<&Time::SetFixedDeltaTime>)
      .AddStaticProperty("realtimeSinceStartup", Getter<&Time::realtimeSinceStartup>)
      .AddStaticProperty("frameCount", Getter<&Time::frameCount>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Mathf_Wrap() {
  MemberTable t;
  t.AddStaticMethod("Clamp", Static<&Mathf::Clamp>)
      .AddStaticMethod("Clamp01", Static<&Mathf::Clamp01>)
      .AddStaticMethod("Lerp", Static<&Mathf::Lerp>)
      .AddStaticMethod("LerpUnclamped", Static<&Mathf::LerpUnclamped>)
      .AddStaticMethod("Approximately", Static<&Mathf::Approximately>)
      .AddStaticMethod("Repeat", Static<&Mathf::Repeat>)
      .AddStaticMethod("DeltaAngle", Static<&Mathf::DeltaAngle>)
      .AddStaticProperty("PI", Getter<&kPi>)
      .AddStaticProperty("Deg2Rad", Getter<&kDeg2Rad>)
      .AddStaticProperty("Rad2Deg", Getter<&kRad2Deg>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Input_Wrap() {
  MemberTable t;
  t.AddStaticMethod("GetMouseButton", Static<&Input::GetMouseButton>)
      .AddStaticMethod("GetMouseButtonDown", Static<&Input::GetMouseButtonDown>)
      .AddStaticMethod("GetMouseButtonUp", Static<&Input::GetMouseButtonUp>)
      .AddStaticProperty("mousePosition", Getter<&Input::mousePosition>)
      .AddStaticProperty("touchCount", Getter<&Input::touchCount>)
      .AddStaticProperty("anyKey", Getter<&Input::anyKey>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_PlayerPrefs_Wrap() {
  MemberTable t;
  t.AddStaticMethod("GetString", Static<&PlayerPrefs::GetString>)
      .AddStaticMethod("SetString", Static<&PlayerPrefs::SetString>)
      .AddStaticMethod("GetInt", Static<&PlayerPrefs::GetInt>)
      .AddStaticMethod("SetInt", Static<&PlayerPrefs::SetInt>)
      .AddStaticMethod("GetFloat", Static<&PlayerPrefs::GetFloat>)
      .AddStaticMethod("SetFloat", Static<&PlayerPrefs::SetFloat>)
      .AddStaticMethod("HasKey", Static<&PlayerPrefs::HasKey>)
      .AddStaticMethod("DeleteKey", Static<&PlayerPrefs::DeleteKey>)
      .AddStaticMethod("DeleteAll", Static<&PlayerPrefs::DeleteAll>)
      .AddStaticMethod("Save", Static<&PlayerPrefs::Save>);
  return t;
}

// ---------------------------------------------------------------- application and object model

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Application_Wrap() {
  MemberTable t;
  t.AddStaticMethod("Quit", Static<&Application::Quit>)
      .AddStaticProperty("platform", Getter<&Application::platform>)
      .AddStaticProperty("isEditor", Getter<&Application::isEditor>)
      .AddStaticProperty("isMobilePlatform", Getter<&Application::isMobilePlatform>)
      .AddStaticProperty("systemLanguage", Getter<&Application::systemLanguage>)
      .AddStaticProperty("productName", Getter<&Application::productName>)
      .AddStaticProperty("version", Getter<&Application::version>)
      .AddStaticProperty("isQuitRequested", Getter<&Application::isQuitRequested>)
      .AddStaticProperty("isPaused", Getter<&Application::isPaused>)
      .AddStaticProperty("persistentDataPath", Getter<&Application::persistentDataPath>)
      .AddStaticProperty("streamingAssetsPath", Getter<&Application::streamingAssetsPath>)
      .AddStaticProperty("resourcesPath", Getter<&Application::resourcesPath>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_SceneComponent_Wrap() {
  MemberTable t;
  t.AddMethod("GetComponent", Method<&ComponentGetComponent>)
      .AddProperty("sceneObject", Getter<&SceneComponent::sceneObject>)
      .AddProperty("transform", Getter<&SceneComponent::transform>)
      .AddProperty("enabled", Getter<&SceneComponent::enabled>, Setter<&SceneComponent::SetEnabled>)
      .AddProperty("isActiveAndEnabled", Getter<&SceneComponent::isActiveAndEnabled>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_SceneObject_Wrap() {
  MemberTable t;
  t.AddConstructor(&CtorWith<&NewSceneObject>)
      .AddMethod("SetActive", Method<&SceneObject::SetActive>)
      .AddMethod("GetComponent", Method<&GetComponentOf>)
      .AddMethod("GetComponents", Method<&GetComponentsOf>)
      .AddMethod("GetComponentInChildren", Method<&GetComponentInChildrenOf>)
      .AddMethod("AddComponent", Method<&AddComponentOf>)
      .AddProperty("transform", Getter<&SceneObject::transform>)
      .AddProperty("activeSelf", Getter<&SceneObject::activeSelf>)
      .AddProperty("activeInHierarchy", Getter<&SceneObject::activeInHierarchy>)
      .AddProperty("tag", Getter<&SceneObject::tag>, Setter<&SceneObject::SetTag>)
      .AddProperty("scene", Getter<&SceneOf>)
      .AddStaticMethod("Find", Static<&FindSceneObject>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_EngineObject_Wrap() {
  MemberTable t;
  t.AddMethod("GetInstanceID", &GetInstanceID)
      .AddProperty("name", Getter<&EngineObject::Name>, Setter<&EngineObject::SetName>)
      .AddProperty("isAlive", &IsAliveGetter)
      .AddStaticMethod("IsAlive", Static<&IsAliveObject>)
      .AddStaticMethod("Instantiate", &InstantiateForms)
      .AddStaticMethod("Destroy", Static<&DestroyObject>)
      .AddStaticMethod("DestroyImmediate", Static<&DestroyObjectImmediate>)
      .AddStaticMethod("DontDestroyOnLoad", Static<&engine::DontDestroyOnLoad>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Transform_Wrap() {
  MemberTable t;
  t.AddMethod("SetParent", Method<&SetParent>)
      .AddMethod("GetChild", Method<&Transform::GetChild>)
      .AddMethod("Find", Method<&Transform::Find>)
      .AddMethod("IsChildOf", Method<&IsChildOf>)
      .AddMethod("TransformPoint", Method<&Transform::TransformPoint>)
      .AddMethod("InverseTransformPoint", Method<&Transform::InverseTransformPoint>)
      .AddMethod("TransformDirection", Method<&Transform::TransformDirection>)
      .AddMethod("InverseTransformDirection", Method<&Transform::InverseTransformDirection>)
      .AddMethod("Translate", Method<&Transform::Translate>)
      .AddMethod("GetSiblingIndex", Method<&Transform::GetSiblingIndex>)
      .AddMethod("SetSiblingIndex", Method<&Transform::SetSiblingIndex>)
      .AddMethod("SetAsFirstSibling", Method<&Transform::SetAsFirstSibling>)
      .AddMethod("SetAsLastSibling", Method<&Transform::SetAsLastSibling>)
      .AddProperty("position", Getter<&Transform::position>, Setter<&Transform::SetPosition>)
      .AddProperty("localPosition", Getter<&Transform::localPosition>, Setter<&Transform::SetLocalPosition>)
      .AddProperty("rotation", Getter<&Transform::rotation>, Setter<&Transform::SetRotation>)
      .AddProperty("localRotation", Getter<&Transform::localRotation>, Setter<&Transform::SetLocalRotation>)
      .AddProperty("eulerAngles", Getter<&Transform::eulerAngles>, Setter<&Transform::SetEulerAngles>)
      .AddProperty("localEulerAngles", Getter<&Transform::localEulerAngles>, Setter<&Transform::SetLocalEulerAngles>)
      .AddProperty("localScale", Getter<&Transform::localScale>, Setter<&Transform::SetLocalScale>)
      .AddProperty("lossyScale", Getter<&Transform::lossyScale>)
      .AddProperty("forward", Getter<&Transform::forward>)
      .AddProperty("right", Getter<&Transform::right>)
      .AddProperty("up", Getter<&Transform::up>)
      .AddProperty("parent", Getter<&Transform::parent>)
      .AddProperty("root", Getter<&Transform::root>)
      .AddProperty("childCount", Getter<&Transform::childCount>)
      .AddProperty("sceneObject", Getter<&Transform::sceneObject>);
  return t;
}

// ---------------------------------------------------------------- scenes

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_SceneManager_Wrap() {
  MemberTable t;
  t.AddStaticMethod("LoadScene", Static<&LoadSceneByName>)
      .AddStaticMethod("LoadSceneAsync", Static<&LoadSceneAsyncByName>)
      .AddStaticMethod("GetActiveScene", Static<&ActiveScene>)
      .AddStaticMethod("SetActiveScene", Static<&SetActiveScene>)
      .AddStaticMethod("CreateScene", Static<&CreateScene>)
      .AddStaticMethod("HasScene", Static<&SceneManager::HasScene>)
      .AddStaticMethod("GetSceneAt", Static<&SceneAt>)
      .AddStaticMethod("GetSceneByName", Static<&SceneByName>)
      .AddStaticProperty("sceneCount", Getter<&SceneManager::sceneCount>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Scene_Wrap() {
  MemberTable t;
  t.AddMethod("IsValid", Method<&SceneIsValid>)
      .AddMethod("GetRootObjects", Method<&SceneRoots>)
      .AddProperty("name", Getter<&SceneName>)
      .AddProperty("isLoaded", Getter<&SceneIsLoaded>)
      .AddProperty("handle", Getter<&SceneRef::handle>)
      .AddProperty("rootCount", Getter<&SceneRootCount>);
  return t;
}

}  // namespace StaticWrappers
