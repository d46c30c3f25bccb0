// Private to the binding layer: the per-environment state.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/script/binding.h"

namespace engine::script::detail {

struct ClassEntry;

// Data of one member function: the wrapper it calls, straight.
struct MemberThunk {
  enum Role { kMethod, kGetter, kSetter };
  WrapperCallback callback = nullptr;
  int role = kMethod;
  int envIdx = 0;
  ClassEntry* cls = nullptr;
  std::string key;          // slow members: looked up in the table at call time
  std::string displayName;  // "Vesko.GlobalGame.Instance", for failures
};

struct ClassEntry {
  const TypeInfo* type = nullptr;
  BindingState* state = nullptr;
  ConstructorWrapperCallback ctor = nullptr;
  MemberTable table;  // kept for slow members
  v8::Global<v8::FunctionTemplate> tmpl;
  v8::Global<v8::ObjectTemplate> instanceTmpl;
  v8::Global<v8::Function> function;
  std::deque<MemberThunk> thunks;  // stable addresses: function templates point at them
  bool building = false;
};

// A name in the script's namespaces: a plain namespace object or a class.
struct NsNode {
  std::string name;
  std::string fullName;
  BindingState* state = nullptr;
  NsNode* parent = nullptr;
  std::map<std::string, std::unique_ptr<NsNode>> children;
  const TypeInfo* type = nullptr;
  v8::Global<v8::Object> object;  // once a script reached it
};

struct PendingSettle {
  BindingState* state = nullptr;
  v8::Isolate* isolate = nullptr;
  int envIdx = 0;
  v8::Global<v8::Promise::Resolver> resolver;
  SettleFunction settle;
};

struct IdentityKey {
  const void* object;
  const TypeInfo* root;
  bool operator==(const IdentityKey&) const = default;
};
struct IdentityKeyHash {
  std::size_t operator()(const IdentityKey& k) const noexcept {
    auto a = reinterpret_cast<std::uintptr_t>(k.object);
    auto b = reinterpret_cast<std::uintptr_t>(k.root);
    return std::hash<std::uintptr_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};

class BindingState {
 public:
  explicit BindingState(ScriptEnvironment& env);
  ~BindingState();
  BindingState(const BindingState&) = delete;
  BindingState& operator=(const BindingState&) = delete;

  // Ends everything of the environment that the layer holds: delegates stop
  // working, host objects are released, handles reset. Isolate entered.
  void Shutdown();

  ClassEntry& EnsureClass(const TypeInfo* type);
  void AddName(const TypeInfo* type);
  v8::Local<v8::Object> Materialize(NsNode* node);
  void DefineLazy(v8::Local<v8::Object> on, NsNode* child);

  v8::Local<v8::Object> Wrap(std::unique_ptr<HostRecord> rec, bool asNew);
  HostRecord* FindIdentity(const void* object, const TypeInfo* root) const;
  void FlushGraveyard();
  void Forget(HostRecord* rec);  // first pass of a collection: no V8 calls

  ScriptEnvironment& env;
  v8::Isolate* isolate;
  int envIdx;
  uint64_t serial;
  bool alive = true;
  v8::Global<v8::Context> context;
  v8::Global<v8::Private> typeKey;

  std::unordered_map<const TypeInfo*, MemberTableGetter> getters;
  std::vector<const TypeInfo*> registrationOrder;
  std::unordered_map<const TypeInfo*, std::unique_ptr<ClassEntry>> classes;
  std::unordered_set<const TypeInfo*> prepared;
  NsNode nsRoot;

  std::unordered_set<HostRecord*> records;
  std::unordered_map<IdentityKey, HostRecord*, IdentityKeyHash> identity;
  std::vector<HostRecord*> graveyard;

  // The object a `new` of a bound class is constructing.
  v8::Local<v8::Object> pendingThis;
  const TypeInfo* pendingType = nullptr;

  std::unordered_set<DelegateCore*> delegates;
  std::unordered_map<PendingSettle*, std::shared_ptr<PendingSettle>> settles;
};

BindingState& GetOrCreateState(ScriptEnvironment& env);
BindingState* FindStateOf(const ScriptEnvironment& env) noexcept;

// Engine object's most-derived bound type (binding_types.cpp).
const TypeInfo* ResolveEngineType(const EngineObject* obj, const TypeInfo* declared);

std::string CurrentHostStackTrace();
// Enables the inline reading of heap numbers once it proves right.
void CheckNumberLayout(v8::Isolate* iso);

}  // namespace engine::script::detail
