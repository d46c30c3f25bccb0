// Per-environment binding state: registrations, lazily built classes and
// namespaces, host objects and their identity, delegates and task promises.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/script/binding_internal.h"

namespace engine::script {
namespace detail {
namespace {

// Counts the HostRecord objects of all environments together, from constructor to destructor. A
// record waiting in a graveyard is therefore still counted. Relaxed ordering is enough because no
// other data is published through this number.
std::atomic<std::size_t> g_liveRecords{0};
std::atomic<uint64_t> g_nextSerial{1};

// Environments are used on the thread that made them; the maps are shared.
std::mutex g_statesMutex;
// Callers hold g_statesMutex while they touch the map. It is allocated once and not freed, so a
// lookup made during static destruction at process exit still finds a valid map.
std::unordered_map<int, BindingState*>& StatesByIndex() {
  static auto* map = new std::unordered_map<int, BindingState*>();
  return *map;
}
// The same states keyed by serial, for weak callbacks that may arrive after a state has been
// deleted. Both maps are filled and erased together under g_statesMutex.
std::unordered_map<uint64_t, BindingState*>& StatesBySerial() {
  static auto* map = new std::unordered_map<uint64_t, BindingState*>();
  return *map;
}
// Environments whose binding state has ended (indices are never reused).
std::unordered_set<int>& EndedIndices() {
  static auto* set = new std::unordered_set<int>();
  return *set;
}
// One-entry cache in front of StatesByIndex, so repeated lookups of one environment take no lock.
// Index and pointer are set together, and a null pointer means nothing is cached whatever the
// index says. OnEnvironmentDisposed clears it only on its own thread, which relies on an
// environment staying on the thread that made it.
thread_local int t_cachedIndex = 0;
thread_local BindingState* t_cachedState = nullptr;

std::mutex g_registryMutex;
// std::less<> makes the map's lookup transparent, so FindBindingRegistry can search with a
// string_view without building a std::string.
std::map<std::string, RegistryFunction, std::less<>>& Registries() {
  static auto* map = new std::map<std::string, RegistryFunction, std::less<>>();
  return *map;
}

void OnEnvironmentCreated(ScriptEnvironment& env);
void OnEnvironmentDisposed(ScriptEnvironment& env);

// Installs the two hooks once per process, however many registries or states ask for it. Without
// the dispose hook a state would outlive its environment, so GetOrCreateState calls this before it
// creates one.
void EnsureHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    ScriptEnvironment::AddCreationHook(&OnEnvironmentCreated);
    ScriptEnvironment::AddDisposeHook(&OnEnvironmentDisposed);
  });
}

void OnEnvironmentCreated(ScriptEnvironment& env) {
  // The registry is found by its full name; without one, no getters.
  if (RegistryFunction fn = FindBindingRegistry(kBindingRegistryName)) {
    GetOrCreateState(env);
    fn(env);
  }
}

// Takes the state out of both maps first and shuts it down after the lock is released. Shutdown
// runs destructors of host objects, and one that looks up a state would lock g_statesMutex again,
// which is not recursive.
void OnEnvironmentDisposed(ScriptEnvironment& env) {
  BindingState* state = nullptr;
  {
    std::lock_guard lock(g_statesMutex);
    // Recorded even if the environment never had a state, so that GetOrCreateState refuses to
    // build one while the disposal is still going on.
    EndedIndices().insert(env.index());
    auto it = StatesByIndex().find(env.index());
    if (it == StatesByIndex().end()) return;
    state = it->second;
    StatesByIndex().erase(it);
    StatesBySerial().erase(state->serial);
  }
  // The cache must not outlast the state, otherwise FindState would return the deleted pointer to
  // the next caller on this thread.
  if (t_cachedIndex == env.index()) {
    t_cachedIndex = 0;
    t_cachedState = nullptr;
  }
  state->Shutdown();
  delete state;
}

// ---------------------------------------------------------------- trampolines

void MemberTrampoline(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The function's data is the MemberThunk that EnsureClass stored in the class's deque. The catch
  // below matters because a C++ exception must not unwind through V8's frames; it is turned into a
  // script failure here.
  auto* thunk = static_cast<MemberThunk*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* iso = info.GetIsolate();
  try {
    thunk->callback(iso, info, info.This(), info.Length(), thunk->envIdx);
  } catch (...) {
    RaiseCurrentHostFailure(iso);
  }
}

// Slow members: the entry is looked up by its key at every call.
void SlowTrampoline(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* thunk = static_cast<MemberThunk*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* iso = info.GetIsolate();
  try {
    // The table kept in the ClassEntry decides what runs, not the callback copied into the thunk.
    // The role then picks one of the entry's three callbacks, since getter, setter and method
    // share a single key.
    const MemberEntry* entry = thunk->cls->table.entries.Find(thunk->key);
    if (!entry) throw std::logic_error("member " + thunk->displayName + " is gone");
    WrapperCallback cb = thunk->role == MemberThunk::kSetter   ? entry->setterCallback
                         : thunk->role == MemberThunk::kGetter ? entry->getterCallback
                                                               : entry->methodCallback;
    if (!cb) throw std::logic_error("member " + thunk->displayName + " has no wrapper");
    cb(iso, info, info.This(), info.Length(), thunk->envIdx);
  } catch (...) {
    RaiseCurrentHostFailure(iso);
  }
}

// Installed as the setter of a property whose entry has none, so that an assignment throws. With
// no setter at all, non-strict script code would ignore the assignment silently.
void ReadOnlyTrampoline(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* thunk = static_cast<MemberThunk*>(info.Data().As<v8::External>()->Value());
  ThrowScriptError(info.GetIsolate(), "[binding] " + thunk->displayName + " is read-only: it has no setter", true);
}

void ConstructTrampoline(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* cls = static_cast<ClassEntry*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* iso = info.GetIsolate();
  if (!info.IsConstructCall()) {
    ThrowScriptError(iso, "[binding] class " + cls->type->fullName + " cannot be called without 'new'", true);
    return;
  }
  v8::Local<v8::Object> self = info.This();
  // Both fields are cleared before anything can fail, so an object left over from a failed
  // construction holds null instead of a record. The first field takes the host tag, the second
  // the HostRecord, once Wrap adopts the object.
  if (self->InternalFieldCount() == 2) {
    self->SetAlignedPointerInInternalField(0, nullptr);
    self->SetAlignedPointerInInternalField(1, nullptr);
  }
  if (!cls->ctor) {
    ThrowScriptError(iso, "[binding] " + cls->type->fullName + " has no constructor: scripts cannot create one");
    return;
  }
  BindingState* st = cls->state;
  if (!st->alive) return;
  // Constructions can nest: a constructor wrapper may run script that creates another bound
  // object. If building A triggers new B, the inner call saves A's object, offers B's, and puts
  // A's back before returning, so A's own Wrap still finds the right one.
  v8::Local<v8::Object> savedThis = st->pendingThis;
  const TypeInfo* savedType = st->pendingType;
  st->pendingThis = self;
  st->pendingType = cls->type;
  ObjectHandle made;
  bool raised = false;
  {
    // Gathers both ways to fail, a C++ exception raised in the catch block and a script exception
    // already pending. Holding it here lets pendingThis and pendingType be restored before the
    // function returns with the exception rethrown.
    v8::TryCatch tryCatch(iso);
    try {
      made = cls->ctor(iso, info, info.Length(), st->envIdx);
    } catch (...) {
      RaiseCurrentHostFailure(iso);
    }
    if (tryCatch.HasCaught() || tryCatch.HasTerminated()) {
      raised = true;
      tryCatch.ReThrow();
    }
  }
  st->pendingThis = savedThis;
  st->pendingType = savedType;
  if (raised) return;
  if (made.IsEmpty()) {
    ThrowScriptError(iso, "[binding] constructing " + cls->type->fullName + " failed");
    return;
  }
  // Usually Wrap adopted self and there is nothing to return. The handle differs when the host
  // object already had a wrapper or when the record's type was not the pending one; the returned
  // object then becomes the result of the new expression.
  if (made != self) info.GetReturnValue().Set(made);
}

HostRecord* HolderRecord(const v8::PropertyCallbackInfo<v8::Value>& info) { return RecordOf(info.Holder()); }

// Leaving the return value unset tells V8 that the read was not handled, and it goes on with the
// ordinary property lookup. That happens for an object without a record, a type without an
// indexer, and an empty result.
void IndexGetter(uint32_t index, const v8::PropertyCallbackInfo<v8::Value>& info) {
  HostRecord* rec = HolderRecord(info);
  if (!rec || !rec->type->indexer) return;
  v8::Isolate* iso = info.GetIsolate();
  try {
    v8::Local<v8::Value> v = rec->type->indexer->get(iso, *rec, index, rec->state->envIdx);
    if (!v.IsEmpty()) info.GetReturnValue().Set(v);
  } catch (...) {
    RaiseCurrentHostFailure(iso);
  }
}

void IndexSetter(uint32_t index, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<v8::Value>& info) {
  HostRecord* rec = HolderRecord(info);
  if (!rec || !rec->type->indexer) return;
  v8::Isolate* iso = info.GetIsolate();
  try {
    rec->type->indexer->set(iso, *rec, index, value, rec->state->envIdx);
    // Setting a return value marks the write as handled. Without it V8 would also store the value
    // as an ordinary element on the script object.
    info.GetReturnValue().Set(value);
  } catch (...) {
    RaiseCurrentHostFailure(iso);
  }
}

// Answers whether an index exists. With a length of 3, index 2 reports an ordinary writable,
// enumerable property, while index 3 sets nothing and falls through to the normal lookup.
void IndexQuery(uint32_t index, const v8::PropertyCallbackInfo<v8::Integer>& info) {
  HostRecord* rec = RecordOf(info.Holder());
  if (!rec || !rec->type->indexer) return;
  if (index < rec->type->indexer->length(*rec)) info.GetReturnValue().Set(static_cast<int32_t>(v8::None));
}

void IndexEnumerator(const v8::PropertyCallbackInfo<v8::Array>& info) {
  HostRecord* rec = RecordOf(info.Holder());
  if (!rec || !rec->type->indexer) return;
  v8::Isolate* iso = info.GetIsolate();
  // Lists the indices that for...in and Object.keys see: a length of 3 gives 0, 1 and 2.
  // Array::New takes an int, hence the clamp on the initial size.
  uint32_t n = rec->type->indexer->length(*rec);
  v8::Local<v8::Context> ctx = iso->GetCurrentContext();
  v8::Local<v8::Array> out = v8::Array::New(iso, static_cast<int>(std::min<uint32_t>(n, INT32_MAX)));
  for (uint32_t i = 0; i < n; ++i) {
    if (out->Set(ctx, i, v8::Integer::NewFromUnsigned(iso, i)).IsNothing()) return;
  }
  info.GetReturnValue().Set(out);
}

// Runs when a script first reads a namespace or class name. V8 then replaces the lazy property
// with the returned value, so later reads do not come back here.
void NamespaceGetter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
  auto* node = static_cast<NsNode*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* iso = info.GetIsolate();
  try {
    if (!node->state->alive) return;
    info.GetReturnValue().Set(node->state->Materialize(node));
  } catch (...) {
    RaiseCurrentHostFailure(iso);
  }
}

// First pass of a collection: no V8 calls but the handle's reset; the record
// waits in the graveyard so that what it holds is released outside the GC.
void OnWeakSecondPass(const v8::WeakCallbackInfo<void>& data);
// The record comes from internal field 1, because the callback's parameter carries only the
// state's serial. V8 requires the handle to be reset in this first pass.
void OnWeak(const v8::WeakCallbackInfo<void>& data) {
  auto* rec = static_cast<HostRecord*>(data.GetInternalField(1));
  rec->wrapper.Reset();
  rec->state->Forget(rec);
  data.SetSecondPassCallback(&OnWeakSecondPass);
}
void OnWeakSecondPass(const v8::WeakCallbackInfo<void>& data) {
  // The parameter is the state's serial, never a pointer that could dangle.
  auto serial = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(data.GetParameter()));
  // The environment may have been disposed between the two passes. Its serial is then no longer in
  // the map and nothing remains to be done, since Shutdown flushed the graveyard itself. The lock
  // ends before the flush because record destructors may look up a state.
  BindingState* st = nullptr;
  {
    std::lock_guard lock(g_statesMutex);
    auto it = StatesBySerial().find(serial);
    if (it != StatesBySerial().end()) st = it->second;
  }
  if (st) st->FlushGraveyard();
}

// Splits at dots, but only before the first '<', so that type arguments stay in one piece. In
// "Engine.List<Engine.Vec3f>" the '<' is at 11: the dot at 6 splits off "Engine", the dot at 18
// lies beyond the limit, and "List<Engine.Vec3f>" becomes the last part. Without a '<' the limit
// is npos and every dot splits.
std::vector<std::string> SplitName(const std::string& fullName) {
  std::vector<std::string> parts;
  std::size_t limit = fullName.find('<');
  std::size_t start = 0;
  while (true) {
    std::size_t dot = fullName.find('.', start);
    if (dot == std::string::npos || dot > limit) {
      parts.push_back(fullName.substr(start));
      break;
    }
    parts.push_back(fullName.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

}  // namespace

// ---------------------------------------------------------------- records

HostRecord::HostRecord() { g_liveRecords.fetch_add(1, std::memory_order_relaxed); }
HostRecord::~HostRecord() {
  wrapper.Reset();
  extra.Reset();
  g_liveRecords.fetch_sub(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- state lookup

BindingState* FindState(int envIdx) noexcept {
  // A hit avoids the mutex. Misses are not cached, so a state created later is found by the next
  // call. The result may be null, unlike that of StateOf.
  if (envIdx == t_cachedIndex && t_cachedState) return t_cachedState;
  std::lock_guard lock(g_statesMutex);
  auto it = StatesByIndex().find(envIdx);
  if (it == StatesByIndex().end()) return nullptr;
  t_cachedIndex = envIdx;
  t_cachedState = it->second;
  return it->second;
}

// Turns the bare index that wrappers carry into a usable state, creating one if the environment
// lives but has none yet. It does not return a state that has ended: either this function or
// GetOrCreateState throws.
BindingState& StateOf(int envIdx) {
  if (BindingState* st = FindState(envIdx); st && st->alive) return *st;
  if (ScriptEnvironment* env = ScriptEnvironment::FromIndex(envIdx); env && !env->disposed())
    return GetOrCreateState(*env);
  throw std::runtime_error("the script environment " + std::to_string(envIdx) + " is gone");
}

BindingState* FindStateOf(const ScriptEnvironment& env) noexcept { return FindState(env.index()); }

BindingState& GetOrCreateState(ScriptEnvironment& env) {
  if (BindingState* st = FindState(env.index())) return *st;
  if (env.disposed()) throw std::runtime_error("the script environment is disposed");
  {
    std::lock_guard lock(g_statesMutex);
    // Covers the time in which the dispose hook has removed the state but the environment may not
    // yet report itself as disposed. A state created then would have no later hook to end it.
    if (EndedIndices().count(env.index())) throw std::runtime_error("the script environment is being disposed");
  }
  EnsureHooks();
  // Built before the lock is taken, because the constructor enters V8 and can take a while. The
  // state becomes visible to other lookups only when it is complete.
  auto* st = new BindingState(env);
  std::lock_guard lock(g_statesMutex);
  StatesByIndex()[env.index()] = st;
  StatesBySerial()[st->serial] = st;
  return *st;
}

v8::Local<v8::Context> ContextOf(int envIdx) {
  BindingState& st = StateOf(envIdx);
  return st.context.Get(st.isolate);
}

// ---------------------------------------------------------------- BindingState

BindingState::BindingState(ScriptEnvironment& e)
    : env(e), isolate(e.isolate()), envIdx(e.index()), serial(g_nextSerial.fetch_add(1)) {
  v8::Isolate::Scope isolateScope(isolate);
  v8::HandleScope handles(isolate);
  v8::Local<v8::Context> ctx = env.context();
  v8::Context::Scope contextScope(ctx);
  context.Reset(isolate, ctx);
  // A private symbol that scripts cannot see or forge. EnsureClass stores the TypeInfo under it on
  // each class function, and TypeOfClassValue reads it back to recognise a class passed as an
  // argument.
  typeKey.Reset(isolate, v8::Private::New(isolate, MakeString(isolate, "engine.script.type")));
  nsRoot.state = this;
  CheckNumberLayout(isolate);
}

BindingState::~BindingState() = default;

// The order matters: the state is marked dead, callbacks and pending promises are cut off, and
// only then are host objects released, since their destructors may try to use either. Classes,
// names and the context go last. A second call does nothing.
void BindingState::Shutdown() {
  if (!alive) return;
  alive = false;
  v8::Isolate::Scope isolateScope(isolate);
  v8::HandleScope handles(isolate);
  // Callbacks first: destructors that run below find them inert.
  for (DelegateCore* core : delegates) {
    // The cores belong to whoever holds their shared_ptr and can outlive the state. With state set
    // to null, a later DelegateCore destructor does not reach into the deleted set.
    core->function.Reset();
    core->state = nullptr;
    core->context = nullptr;
  }
  delegates.clear();
  for (auto& [raw, pending] : settles) {
    pending->resolver.Reset();
    pending->state = nullptr;
  }
  settles.clear();
  FlushGraveyard();
  // Host objects: the script objects outlive this moment only inside the
  // isolate's teardown; they stop standing for anything.
  while (!records.empty()) {
    // The containers are emptied before the first delete, so a destructor that looks something up
    // finds no entry for a record of this batch. The outer loop repeats in case records were added
    // meanwhile.
    std::vector<HostRecord*> batch(records.begin(), records.end());
    records.clear();
    identity.clear();
    for (HostRecord* rec : batch) {
      if (!rec->wrapper.IsEmpty()) {
        v8::Local<v8::Object> obj = rec->wrapper.Get(isolate);
        // A script object may stay reachable after its record is deleted. Clearing both fields
        // keeps it from being taken for a host object and from pointing at freed memory.
        obj->SetAlignedPointerInInternalField(0, nullptr);
        obj->SetAlignedPointerInInternalField(1, nullptr);
      }
      delete rec;
    }
    FlushGraveyard();
  }
  for (auto& [type, cls] : classes) {
    cls->function.Reset();
    cls->instanceTmpl.Reset();
    cls->tmpl.Reset();
  }
  classes.clear();
  std::vector<NsNode*> stack{&nsRoot};
  while (!stack.empty()) {
    NsNode* n = stack.back();
    stack.pop_back();
    n->object.Reset();
    for (auto& [name, child] : n->children) stack.push_back(child.get());
  }
  nsRoot.children.clear();
  typeKey.Reset();
  context.Reset();
}

// Takes the record out of the lookups but does not delete it: releasing the host object could run
// code that calls V8, which the first pass forbids. The identity entry is erased only while it
// still names this record, so another record under the same key keeps its place.
void BindingState::Forget(HostRecord* rec) {
  records.erase(rec);
  if (rec->identity) {
    auto it = identity.find(IdentityKey{rec->identity, rec->identityRoot});
    if (it != identity.end() && it->second == rec) identity.erase(it);
  }
  graveyard.push_back(rec);
}

// Swaps the list out before deleting, because a destructor may cause more records to be added and
// that would invalidate the iteration. The outer loop runs until no new ones turn up.
void BindingState::FlushGraveyard() {
  while (!graveyard.empty()) {
    std::vector<HostRecord*> batch;
    batch.swap(graveyard);
    for (HostRecord* rec : batch) delete rec;
  }
}

// The key needs the root type as well as the address, since two different objects can share an
// address, such as a struct and its first member.
HostRecord* BindingState::FindIdentity(const void* object, const TypeInfo* root) const {
  auto it = identity.find(IdentityKey{object, root});
  return it == identity.end() ? nullptr : it->second;
}

// Gives a record its script object and takes ownership of it. If the identity already has a
// wrapper, that one is returned and the new record is destroyed with its unique_ptr, so one host
// object keeps one script object.
v8::Local<v8::Object> BindingState::Wrap(std::unique_ptr<HostRecord> rec, bool asNew) {
  if (!alive) throw std::runtime_error("the script environment is being disposed");
  if (!graveyard.empty()) FlushGraveyard();
  if (rec->identity) {
    if (HostRecord* existing = FindIdentity(rec->identity, rec->identityRoot)) return existing->wrapper.Get(isolate);
  }
  ClassEntry& cls = EnsureClass(rec->type);
  v8::Local<v8::Context> ctx = context.Get(isolate);
  v8::Local<v8::Object> obj;
  // During a new expression the object V8 already made is used, which preserves the prototype of a
  // script class that extends the bound one. The type must match exactly, so other objects wrapped
  // by the constructor do not take it, and clearing the handle keeps a second object of the same
  // type from doing so.
  if (asNew && !pendingThis.IsEmpty() && pendingType == rec->type) {
    obj = pendingThis;
    pendingThis.Clear();
  } else if (!cls.instanceTmpl.Get(isolate)->NewInstance(ctx).ToLocal(&obj)) {
    throw std::runtime_error("could not create the script object of " + rec->type->fullName);
  }
  // Up to here an exception frees the record through its unique_ptr. From here the state owns it,
  // and it is deleted either by way of Forget and the graveyard or by Shutdown.
  HostRecord* raw = rec.release();
  raw->state = this;
  obj->SetAlignedPointerInInternalField(0, const_cast<int*>(&kHostObjectTag));
  obj->SetAlignedPointerInInternalField(1, raw);
  raw->wrapper.Reset(isolate, obj);
  // The handle is weak, so the record does not keep the script object alive. The record does hold
  // the host object, which is released once the script object has been collected. The serial
  // travels as the pointer-sized parameter, and kInternalFields gives OnWeak access to the two
  // fields.
  raw->wrapper.SetWeak(reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial)), &OnWeak,
                       v8::WeakCallbackType::kInternalFields);
  records.insert(raw);
  if (raw->identity) identity[IdentityKey{raw->identity, raw->identityRoot}] = raw;
  return obj;
}

// Builds a script class on first use and returns the stored one afterwards. The base comes first
// because the derived template inherits from the base's finished template.
ClassEntry& BindingState::EnsureClass(const TypeInfo* type) {
  auto found = classes.find(type);
  if (found != classes.end()) {
    if (found->second->building) throw std::logic_error("the class " + type->fullName + " derives from itself");
    return *found->second;
  }
  if (type->kind == TypeKind::Static && type->base)
    throw std::logic_error("the static class " + type->fullName + " cannot have a base");
  ClassEntry* base = type->base ? &EnsureClass(type->base) : nullptr;

  auto owned = std::make_unique<ClassEntry>();
  // The map stores a pointer to the entry, so cls stays valid when the map grows. V8 relies on
  // this too: the constructor's data is the address of this entry.
  ClassEntry& cls = *owned;
  cls.type = type;
  cls.state = this;
  cls.building = true;
  classes.emplace(type, std::move(owned));
  // Removes the half-built entry if anything below throws. Otherwise it would stay in the map
  // marked as building, and later requests for the class would fail instead of trying again.
  struct Unbuilt {
    BindingState* st;
    const TypeInfo* type;
    bool done = false;
    ~Unbuilt() {
      if (!done) st->classes.erase(type);
    }
  } unbuilt{this, type};

  // The table: the environment's getter (called once, here), else what the
  // layer gives the type itself.
  if (auto g = getters.find(type); g != getters.end())
    cls.table = g->second();
  else if (type->builtinTable)
    cls.table = type->builtinTable();

  v8::HandleScope handles(isolate);
  v8::Local<v8::Context> ctx = context.Get(isolate);
  v8::Local<v8::FunctionTemplate> tmpl =
      v8::FunctionTemplate::New(isolate, &ConstructTrampoline, v8::External::New(isolate, &cls));
  tmpl->SetClassName(MakeString(isolate, type->shortName));
  // Must agree with Wrap, which fills field 0 with the tag and field 1 with the record, and with
  // OnWeak, which reads field 1.
  tmpl->InstanceTemplate()->SetInternalFieldCount(2);
  if (base) tmpl->Inherit(base->tmpl.Get(isolate));

  auto makeFunction = [&](WrapperCallback cb, const std::string& key, const std::string& name, bool slow, int role,
                          v8::FunctionCallback trampoline = nullptr) {
    // emplace_back on a deque leaves existing elements where they are, so thunks handed to V8
    // earlier remain valid as more are added. Each accessor half gets its own thunk, because the
    // role differs.
    MemberThunk& thunk = cls.thunks.emplace_back();
    thunk.callback = cb;
    thunk.role = role;
    thunk.envIdx = envIdx;
    thunk.cls = &cls;
    thunk.key = key;
    thunk.displayName = type->fullName + "." + name;
    if (!trampoline && !slow && cb) {
      // A wrapper of the templates: V8 calls it straight, with the
      // environment index as the function's data.
      if (DirectCallback direct = FindDirect(cb))
        return v8::FunctionTemplate::New(isolate, direct, v8::Integer::New(isolate, envIdx), v8::Local<v8::Signature>(),
                                         0, v8::ConstructorBehavior::kThrow);
    }
    // Reached by slow members, by the read-only setter, which brings its own trampoline, and by
    // wrappers without a direct callback. Here the data is the thunk, whereas a direct callback
    // receives just the environment index. kThrow makes new on a member an error.
    if (!trampoline) trampoline = slow ? &SlowTrampoline : &MemberTrampoline;
    return v8::FunctionTemplate::New(isolate, trampoline, v8::External::New(isolate, &thunk),
                                     v8::Local<v8::Signature>(), 0, v8::ConstructorBehavior::kThrow);
  };

  for (const auto& [key, entry] : cls.table.entries) {
    if (entry.bindingKind == BindingKind::None) continue;
    const bool slow = entry.bindingKind == BindingKind::Slow;
    if (entry.memberKind == MemberKind::Constructor) {
      cls.ctor = entry.constructorCallback;
      continue;
    }
    // Scripts see entryName, while key identifies the entry in the table and is what
    // SlowTrampoline searches for. Static members go on the class function, the others on the
    // prototype that all instances share.
    v8::Local<v8::String> name = MakeString(isolate, entry.entryName);
    v8::Local<v8::Template> target =
        entry.isStatic ? v8::Local<v8::Template>(tmpl) : v8::Local<v8::Template>(tmpl->PrototypeTemplate());
    if (entry.memberKind == MemberKind::Method) {
      if (!entry.methodCallback) continue;
      target->Set(name, makeFunction(entry.methodCallback, key, entry.entryName, slow, MemberThunk::kMethod),
                  v8::DontEnum);
    } else {
      // A property without a getter is not defined at all, even if it has a setter.
      if (!entry.getterCallback) continue;
      v8::Local<v8::FunctionTemplate> getter =
          makeFunction(entry.getterCallback, key, entry.entryName, slow, MemberThunk::kGetter);
      v8::Local<v8::FunctionTemplate> setter =
          entry.setterCallback
              ? makeFunction(entry.setterCallback, key, entry.entryName, slow, MemberThunk::kSetter)
              : makeFunction(nullptr, key, entry.entryName, false, MemberThunk::kSetter, &ReadOnlyTrampoline);
      target->SetAccessorProperty(name, getter, setter, v8::DontEnum);
    }
  }
  // The handlers sit on the instance template because they act on elements of the object itself.
  // No deleter is given, so delete on an index is left to V8's default behaviour.
  if (type->indexer) {
    tmpl->InstanceTemplate()->SetHandler(v8::IndexedPropertyHandlerConfiguration(
        &IndexGetter, &IndexSetter, &IndexQuery, nullptr, &IndexEnumerator, v8::External::New(isolate, &cls)));
  }
  v8::Local<v8::Function> function;
  if (!tmpl->GetFunction(ctx).ToLocal(&function))
    throw std::runtime_error("could not create the script class " + type->fullName);
  // Lets TypeOfClassValue map the function back to its type.
  if (function->SetPrivate(ctx, typeKey.Get(isolate), v8::External::New(isolate, const_cast<TypeInfo*>(type)))
          .IsNothing())
    throw std::runtime_error("could not mark the script class " + type->fullName);
  cls.tmpl.Reset(isolate, tmpl);
  cls.instanceTmpl.Reset(isolate, tmpl->InstanceTemplate());
  cls.function.Reset(isolate, function);
  cls.building = false;
  unbuilt.done = true;
  return cls;
}

// Enters a class into the name tree without building it. For "Vesko.GlobalGame" the node Vesko is
// defined on the global object at once; GlobalGame is defined only if a script has already reached
// Vesko, otherwise Materialize does that when Vesko is first read.
void BindingState::AddName(const TypeInfo* type) {
  std::vector<std::string> parts = SplitName(type->fullName);
  NsNode* node = &nsRoot;
  std::string path;
  for (const std::string& part : parts) {
    path += path.empty() ? part : "." + part;
    auto it = node->children.find(part);
    if (it == node->children.end()) {
      auto child = std::make_unique<NsNode>();
      child->name = part;
      child->fullName = path;
      child->state = this;
      child->parent = node;
      NsNode* raw = child.get();
      node->children.emplace(part, std::move(child));
      // A namespace the script already reached gets the new name now.
      if (node == &nsRoot || !node->object.IsEmpty()) {
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> ctx = context.Get(isolate);
        v8::Local<v8::Object> on = node == &nsRoot ? ctx->Global() : node->object.Get(isolate);
        DefineLazy(on, raw);
      }
      node = raw;
    } else {
      node = it->second.get();
    }
  }
  // The first type registered under a name keeps it; a later one with the same full name leaves
  // the node as it is.
  if (node->type == nullptr) {
    if (!node->object.IsEmpty())
      Log::Warning("script binding: " + type->fullName + " is already a namespace; the class is not reachable");
    node->type = type;
  }
}

void BindingState::DefineLazy(v8::Local<v8::Object> on, NsNode* child) {
  v8::Local<v8::Context> ctx = context.Get(isolate);
  if (on->SetLazyDataProperty(ctx, MakeString(isolate, child->name), &NamespaceGetter,
                              v8::External::New(isolate, child))
          .IsNothing())
    throw std::runtime_error("could not define " + child->fullName);
}

// Creates what a name stands for on first access: the class function if the node has a type, a
// plain object otherwise. Children are attached in both cases, so a class Engine.A can also carry
// a nested Engine.A.B. The result is kept, so the same name yields the same object.
v8::Local<v8::Object> BindingState::Materialize(NsNode* node) {
  if (!node->object.IsEmpty()) return node->object.Get(isolate);
  v8::Local<v8::Object> obj;
  if (node->type)
    obj = EnsureClass(node->type).function.Get(isolate);
  else
    obj = v8::Object::New(isolate);
  node->object.Reset(isolate, obj);
  for (auto& [name, child] : node->children) DefineLazy(obj, child.get());
  return obj;
}

// ---------------------------------------------------------------- wrapping

v8::Local<v8::Object> WrapRecord(v8::Isolate*, int envIdx, std::unique_ptr<HostRecord> rec, bool asNew) {
  return StateOf(envIdx).Wrap(std::move(rec), asNew);
}

// An empty handle means no wrapper exists yet. Callers can thus reuse one without first building a
// record.
v8::Local<v8::Object> FindWrapper(v8::Isolate* iso, int envIdx, const void* identity, const TypeInfo* root) {
  BindingState& st = StateOf(envIdx);
  HostRecord* rec = st.FindIdentity(identity, root);
  if (!rec) return {};
  return rec->wrapper.Get(iso);
}

v8::Local<v8::Object> WrapEngineObject(v8::Isolate* iso, int envIdx, std::shared_ptr<EngineObject> obj,
                                       const TypeInfo* declared, bool asNew) {
  BindingState& st = StateOf(envIdx);
  const TypeInfo* root = TypeOf<EngineObject>();
  // The root is EngineObject whatever type was declared, so an object reached once as a base and
  // once as a derived type gives the same script object.
  if (HostRecord* existing = st.FindIdentity(obj.get(), root)) return existing->wrapper.Get(iso);
  const TypeInfo* type = ResolveEngineType(obj.get(), declared);
  auto rec = std::make_unique<HostRecord>();
  rec->type = type;
  // The pointer is converted to the resolved type and can differ from the EngineObject address
  // under multiple inheritance, which is why both are stored.
  rec->ptr = type->fromEngineObject(obj.get());
  rec->engine = obj.get();
  rec->identity = obj.get();
  rec->identityRoot = root;
  // Moved last, because the lines above still read obj. This reference keeps the host object alive
  // for as long as the record exists.
  rec->hold = std::move(obj);
  return st.Wrap(std::move(rec), asNew);
}

const TypeInfo* TypeOfClassValue(v8::Isolate* iso, int envIdx, v8::Local<v8::Value> v) {
  if (!v->IsFunction()) return nullptr;
  BindingState& st = StateOf(envIdx);
  v8::Local<v8::Context> ctx = st.context.Get(iso);
  v8::Local<v8::Value> mark;
  // An ordinary function has no such mark; the lookup yields undefined, which is not an External,
  // and the answer is null.
  if (!v.As<v8::Object>()->GetPrivate(ctx, st.typeKey.Get(iso)).ToLocal(&mark) || !mark->IsExternal()) return nullptr;
  return static_cast<const TypeInfo*>(mark.As<v8::External>()->Value());
}

// ---------------------------------------------------------------- delegates

DelegateCore::~DelegateCore() {
  if (state) state->delegates.erase(this);
  function.Reset();
}

std::shared_ptr<DelegateCore> MakeDelegateCore(v8::Isolate* iso, int envIdx, v8::Local<v8::Function> fn,
                                               const TypeInfo* type) {
  BindingState& st = StateOf(envIdx);
  if (!st.alive) throw std::runtime_error("the script environment is being disposed");
  auto core = std::make_shared<DelegateCore>();
  core->state = &st;
  core->isolate = iso;
  core->envIdx = envIdx;
  core->function.Reset(iso, fn);
  core->context = &st.context;
  core->type = type;
  // The set holds a raw pointer and does not keep the core alive. The destructor removes it, and
  // Shutdown uses the set to disconnect the cores that remain.
  st.delegates.insert(core.get());
  return core;
}

v8::Local<v8::Value> CallDelegate(DelegateCore& core, v8::Local<v8::Context> ctx, int argc,
                                  v8::Local<v8::Value>* argv) {
  v8::Isolate* iso = core.isolate;
  v8::TryCatch tryCatch(iso);
  v8::Local<v8::Value> result;
  if (core.function.Get(iso)->Call(ctx, v8::Undefined(iso), argc, argv).ToLocal(&result)) return result;
  // Termination is not an ordinary script error. It is rethrown so that V8 keeps unwinding the
  // script, and the C++ exception leaves the host code in between. Other errors end in tryCatch
  // and travel on only as a ScriptCallbackError with text and stack.
  if (tryCatch.HasTerminated()) {
    tryCatch.ReThrow();
    throw ScriptCallbackError("script execution was terminated", "");
  }
  ScriptError error = core.state->env.ErrorFromTryCatch(tryCatch);
  throw ScriptCallbackError(error.what(), error.stack());
}

// ---------------------------------------------------------------- tasks

namespace {
// The task holds only a weak reference, so it may complete after the environment has ended; the
// lock then fails or the state is null, and nothing happens.
void RunSettle(const std::weak_ptr<PendingSettle>& weak) {
  std::shared_ptr<PendingSettle> p = weak.lock();
  if (!p || !p->state || !p->state->alive) return;
  BindingState* st = p->state;
  // Removed before settling, so the promise is no longer listed as pending while settle runs. The
  // local shared_ptr keeps the data alive until the end of this function.
  st->settles.erase(p.get());
  v8::Isolate* iso = p->isolate;
  // Settled from the host's task turn: run the reactions now. Settled
  // while a script runs: they run when it returns.
  const bool nested = v8::Isolate::GetCurrent() == iso && iso->InContext();
  {
    v8::Isolate::Scope isolateScope(iso);
    v8::HandleScope handles(iso);
    v8::Local<v8::Context> ctx = st->context.Get(iso);
    v8::Context::Scope contextScope(ctx);
    v8::TryCatch tryCatch(iso);
    v8::Local<v8::Promise::Resolver> resolver = p->resolver.Get(iso);
    try {
      // If the conversion of the result throws, the promise is rejected with the failure's text.
      // Otherwise a script awaiting it would wait forever.
      p->settle(iso, p->envIdx, resolver);
    } catch (...) {
      RejectWithText(iso, resolver, FailureText(std::current_exception()));
    }
    p->resolver.Reset();
  }
  if (!nested) st->env.RunMicrotasks();
}
}  // namespace

v8::Local<v8::Promise> PromiseOfTask(v8::Isolate* iso, int envIdx, HostRecord& rec, const TaskBase& task,
                                     SettleFunction settle) {
  // The promise is kept in the record, so asking again for the same record returns the same
  // promise instead of subscribing to the task a second time.
  if (!rec.extra.IsEmpty()) return rec.extra.Get(iso).As<v8::Promise>();
  BindingState& st = StateOf(envIdx);
  v8::Local<v8::Context> ctx = st.context.Get(iso);
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(ctx).ToLocal(&resolver)) throw std::runtime_error("could not create a promise");
  v8::Local<v8::Promise> promise = resolver->GetPromise();
  auto pending = std::make_shared<PendingSettle>();
  pending->state = &st;
  pending->isolate = iso;
  pending->envIdx = envIdx;
  pending->resolver.Reset(iso, resolver);
  pending->settle = std::move(settle);
  std::weak_ptr<PendingSettle> weak = pending;
  task.OnCompleted([weak] { RunSettle(weak); });
  // std::move is only a cast here; the pointer is moved inside emplace. pending.get() therefore
  // yields the right key in whichever order the arguments are evaluated. The map now holds the
  // strong reference that the completion callback's weak one depends on.
  st.settles.emplace(pending.get(), std::move(pending));
  rec.extra.Reset(iso, promise);
  return promise;
}

// Passes the script's arguments on to the promise's own then and returns the promise that it
// creates, so chaining works as usual. If a step fails, the function returns with the script
// exception still pending for the caller.
void ForwardThen(v8::Isolate* iso, const CallInfo& info, v8::Local<v8::Promise> promise) {
  v8::Local<v8::Context> ctx = iso->GetCurrentContext();
  v8::Local<v8::Value> then;
  if (!promise->Get(ctx, MakeString(iso, "then")).ToLocal(&then) || !then->IsFunction()) return;
  std::vector<v8::Local<v8::Value>> args;
  args.reserve(static_cast<std::size_t>(info.Length()));
  for (int i = 0; i < info.Length(); ++i) args.push_back(info[i]);
  v8::Local<v8::Value> result;
  if (then.As<v8::Function>()->Call(ctx, promise, static_cast<int>(args.size()), args.data()).ToLocal(&result))
    info.GetReturnValue().Set(result);
}

void RejectWithText(v8::Isolate* iso, v8::Local<v8::Promise::Resolver> resolver, std::string_view text) {
  v8::Local<v8::Context> ctx = iso->GetCurrentContext();
  if (resolver->Reject(ctx, v8::Exception::Error(MakeString(iso, text))).IsNothing()) return;
}

std::string FailureText(const std::exception_ptr& error) {
  if (!error) return "the task failed";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the task failed with an unknown failure";
  }
}

}  // namespace detail

// ---------------------------------------------------------------- public functions

bool RegisterTableGetter(ScriptEnvironment& env, const TypeInfo* type, MemberTableGetter getter) {
  if (!type || !getter) throw std::invalid_argument("RegisterTableGetter: a type and a getter are required");
  detail::BindingState& st = detail::GetOrCreateState(env);
  // The first getter for a type wins; a repeated registration returns false and changes neither
  // the order nor the names.
  if (!st.getters.emplace(type, getter).second) return false;
  st.registrationOrder.push_back(type);
  // EnsureClass asks for the table only once, so a class that is already built keeps the members
  // it has.
  if (st.classes.count(type))
    Log::Warning("script binding: " + type->fullName + " was registered after its class was built");
  st.AddName(type);
  return true;
}

bool RegisterBindingRegistry(std::string fullName, RegistryFunction addTableGetters) {
  if (!addTableGetters) throw std::invalid_argument("RegisterBindingRegistry: no function");
  bool inserted;
  {
    std::lock_guard lock(detail::g_registryMutex);
    inserted = detail::Registries().emplace(std::move(fullName), addTableGetters).second;
  }
  detail::EnsureHooks();
  return inserted;
}

RegistryFunction FindBindingRegistry(std::string_view fullName) {
  std::lock_guard lock(detail::g_registryMutex);
  auto it = detail::Registries().find(fullName);
  return it == detail::Registries().end() ? nullptr : it->second;
}

bool HasTableGetter(const ScriptEnvironment& env, const TypeInfo* type) {
  detail::BindingState* st = detail::FindStateOf(env);
  return st && st->getters.count(type) != 0;
}

std::vector<const TypeInfo*> RegisteredTypes(const ScriptEnvironment& env) {
  detail::BindingState* st = detail::FindStateOf(env);
  return st ? st->registrationOrder : std::vector<const TypeInfo*>{};
}

bool IsClassBuilt(const ScriptEnvironment& env, const TypeInfo* type) {
  detail::BindingState* st = detail::FindStateOf(env);
  if (!st) return false;
  auto it = st->classes.find(type);
  // The entry is in the map while the class is being built, but its function is set only at the
  // end. A class under construction thus counts as not built.
  return it != st->classes.end() && !it->second->function.IsEmpty();
}

v8::Local<v8::Function> ClassOf(ScriptEnvironment& env, const TypeInfo* type) {
  detail::BindingState& st = detail::GetOrCreateState(env);
  return st.EnsureClass(type).function.Get(st.isolate);
}

std::size_t LiveHostObjects(const ScriptEnvironment& env) {
  detail::BindingState* st = detail::FindStateOf(env);
  // Collected records still waiting in the graveyard are included, because the host objects they
  // hold have not been released yet.
  return st ? st->records.size() + st->graveyard.size() : 0;
}

std::size_t LiveHostObjectsInProcess() { return detail::g_liveRecords.load(std::memory_order_relaxed); }

void MarkCallbackPrepared(ScriptEnvironment& env, const TypeInfo* delegateType) {
  // Creates the state if there is none, whereas IsCallbackPrepared only looks and answers false
  // without one.
  detail::GetOrCreateState(env).prepared.insert(delegateType);
}

bool IsCallbackPrepared(const ScriptEnvironment& env, const TypeInfo* delegateType) {
  detail::BindingState* st = detail::FindStateOf(env);
  return st && st->prepared.count(delegateType) != 0;
}

}  // namespace engine::script
