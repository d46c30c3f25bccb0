// CommonJS and ECMAScript modules, both found through the environment's
// ModuleLoader. CommonJS modules are wrapped functions with exports, require,
// module, __filename and __dirname of their own; ECMAScript modules go through
// V8's module API, their imports linked ahead of instantiation, and a
// CommonJS module imported by one appears as a synthetic module of its exports.
#include <optional>

#include "platform/script/script_internal.h"

namespace engine::script {

// Identity hashes can collide, so the hash narrows the search and comparing the handles decides.
// Null means the module was not registered through AddEntry in this environment.
detail::ModuleEntry* ScriptEnvironment::Impl::EntryOf(v8::Local<v8::Module> module) {
  auto [first, last] = moduleByHash.equal_range(module->GetIdentityHash());
  for (auto it = first; it != last; ++it) {
    if (it->second->module == module) return it->second;
  }
  return nullptr;
}

namespace detail {
namespace {

// What the loader found. The id, not the name that was asked for, is the key of the commonJs and
// modules caches, the script origin and the referrer of nested imports.
struct Found {
  std::string id;
  std::string source;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned: ".js" against ".json" would
  // wrap around and make substr throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Gives __dirname: "lib/a.js" yields "lib", while "a.js" and "/a.js" both yield an empty string.
std::string DirName(std::string_view id) {
  size_t slash = id.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(id.substr(0, slash));
}

// Asks the loader; on failure a JavaScript error is pending.
std::optional<Found> Find(ScriptEnvironment& env, std::string_view name, std::string_view referrer) {
  v8::Isolate* isolate = env.isolate();
  std::optional<ModuleSource> source;
  // A std::exception from the loader becomes a JavaScript error here, because this code can run
  // below V8 frames, which C++ exceptions must not unwind through.
  try {
    source = env.loader().Load(name, referrer);
  } catch (const std::exception& e) {
    ThrowError(isolate, std::string("Cannot load module '") + std::string(name) + "': " + e.what());
    return std::nullopt;
  }
  if (!source) {
    std::string message = "Cannot find module '" + std::string(name) + "'";
    if (!referrer.empty()) message += " (imported from '" + std::string(referrer) + "')";
    ThrowError(isolate, message, "MODULE_NOT_FOUND");
    return std::nullopt;
  }
  return Found{std::move(source->id), std::move(source->source)};
}

// True for the syntax errors that mean "this is an ECMAScript module".
bool IsModuleSyntaxError(v8::Isolate* isolate, const v8::TryCatch& caught) {
  if (!caught.HasCaught() || !caught.Exception()->IsNativeError()) return false;
  // An error converts to "SyntaxError: " followed by its message, so the test rests on V8's
  // wording. If V8 rewords one of these messages, such a source is reported as a syntax error
  // instead of being compiled again as a module.
  std::string text = ToUtf8(isolate, caught.Exception());
  return text.rfind("SyntaxError", 0) == 0 &&
         (text.find("Cannot use import statement outside a module") != std::string::npos ||
          text.find("Unexpected token 'export'") != std::string::npos ||
          text.find("Cannot use 'import.meta' outside a module") != std::string::npos ||
          text.find("await is only valid in async functions and the top level bodies of modules") != std::string::npos);
}

// Compiles the source as the body of a function with these five parameters, without running it.
// Their order must match the args array in RunCommonJs, which binds them by position.
v8::MaybeLocal<v8::Function> CompileCommonJs(v8::Isolate* isolate, v8::Local<v8::Context> context, const Found& found) {
  v8::Local<v8::String> params[] = {ToV8(isolate, "exports"), ToV8(isolate, "require"), ToV8(isolate, "module"),
                                    ToV8(isolate, "__filename"), ToV8(isolate, "__dirname")};
  v8::ScriptOrigin origin(isolate, ToV8(isolate, found.id));
  v8::ScriptCompiler::Source source(ToV8(isolate, found.source), origin);
  return v8::ScriptCompiler::CompileFunction(context, &source, std::size(params), params);
}

ModuleEntry* AddEntry(ScriptEnvironment& env, const std::string& id, v8::Local<v8::Module> module) {
  auto entry = std::make_unique<ModuleEntry>();
  entry->id = id;
  entry->module.Reset(env.isolate(), module);
  ModuleEntry* raw = entry.get();
  // The map modules owns the entry and moduleByHash just points at it. The entry has its own heap
  // allocation, so the raw pointer stays good when either map grows.
  env.impl().moduleByHash.emplace(module->GetIdentityHash(), raw);
  env.impl().modules[id] = std::move(entry);
  return raw;
}

ModuleEntry* CompileEcmaScript(ScriptEnvironment& env, const Found& found) {
  v8::Isolate* isolate = env.isolate();
  // The last argument marks the origin as a module, which CompileModule requires. The id given as
  // resource name comes back in ImportDynamically, where it serves as the referrer.
  v8::ScriptOrigin origin(isolate, ToV8(isolate, found.id), 0, 0, false, -1, v8::Local<v8::Value>(), false, false,
                          true);
  v8::ScriptCompiler::Source source(ToV8(isolate, found.source), origin);
  v8::Local<v8::Module> module;
  if (!v8::ScriptCompiler::CompileModule(isolate, &source).ToLocal(&module)) return nullptr;
  return AddEntry(env, found.id, module);
}

// Behind each module's own require function. The function's data holds the id of the module it was
// made for, which becomes the referrer, so the same name can resolve differently in different
// modules. When Require comes back empty an exception is already pending, and no return value is
// set.
void RequireCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  ScriptEnvironment* env = ScriptEnvironment::FromIsolate(isolate);
  if (env == nullptr) return ThrowError(isolate, "the script environment is gone");
  if (info.Length() < 1 || !info[0]->IsString()) {
    return ThrowError(isolate, "require() takes a module name (a string)");
  }
  std::string name = ToUtf8(isolate, info[0]);
  std::string referrer = ToUtf8(isolate, info.Data());
  v8::Local<v8::Value> result;
  if (Require(*env, name, referrer).ToLocal(&result)) info.GetReturnValue().Set(result);
}

// Runs a found CommonJS source (or JSON) and returns its module object.
v8::MaybeLocal<v8::Object> RunCommonJs(ScriptEnvironment& env, const Found& found, v8::Local<v8::Function> wrapper) {
  v8::Isolate* isolate = env.isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The module object must outlive this scope, so it leaves through Escape at the end; the other
  // local handles are released with the scope.
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> module = v8::Object::New(isolate);
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  v8::Local<v8::Function> require;
  if (!v8::Function::New(context, RequireCallback, ToV8(isolate, found.id)).ToLocal(&require) ||
      module->Set(context, ToV8(isolate, "exports"), exports).IsNothing() ||
      module->Set(context, ToV8(isolate, "id"), ToV8(isolate, found.id)).IsNothing() ||
      module->Set(context, ToV8(isolate, "require"), require).IsNothing() ||
      module->Set(context, ToV8(isolate, "loaded"), v8::False(isolate)).IsNothing()) {
    return {};
  }
  // Cached before it runs, so a cycle sees the exports made so far.
  env.impl().commonJs[found.id].Reset(isolate, module);
  bool ok;
  // An empty wrapper means JSON. Callers come here for the CommonJs and Json kinds, and Compile
  // fills the wrapper for the first of them alone. The parsed value then replaces the empty
  // exports object.
  if (wrapper.IsEmpty()) {
    v8::Local<v8::Value> parsed;
    ok = v8::JSON::Parse(context, ToV8(isolate, found.source)).ToLocal(&parsed) &&
         module->Set(context, ToV8(isolate, "exports"), parsed).IsJust();
  } else {
    // Same order as the parameters in CompileCommonJs. For the id "lib/a.js", __filename is
    // "lib/a.js" and __dirname is "lib". The call below also passes exports as the receiver, so
    // `this` at the top of a module is its exports object.
    v8::Local<v8::Value> args[] = {exports, require, module, ToV8(isolate, found.id), ToV8(isolate, DirName(found.id))};
    ok = !wrapper->Call(context, exports, std::size(args), args).IsEmpty();
  }
  if (!ok) {
    // The early cache record is dropped on failure, so a later require runs the module again
    // instead of handing out half-filled exports.
    env.impl().commonJs.erase(found.id);
    return {};
  }
  module->Set(context, ToV8(isolate, "loaded"), v8::True(isolate)).FromMaybe(false);
  return scope.Escape(module);
}

// Reads the property from the module object at each call, because a script may assign a new value
// to module.exports while it runs. A getter there can throw, in which case the result is empty.
v8::MaybeLocal<v8::Value> ExportsOf(v8::Isolate* isolate, v8::Local<v8::Object> module) {
  return module->Get(isolate->GetCurrentContext(), ToV8(isolate, "exports"));
}

// V8 calls this when it evaluates a synthetic module, to give the names declared in MakeSynthetic
// their values. For exports of {a: 1}, "default" becomes the whole object and "a" becomes 1.
// Values are read now, so they may be newer than the list of names.
v8::MaybeLocal<v8::Value> SyntheticEvaluate(v8::Local<v8::Context> context, v8::Local<v8::Module> module) {
  v8::Isolate* isolate = context->GetIsolate();
  ScriptEnvironment* env = ScriptEnvironment::FromContext(context);
  ModuleEntry* entry = env ? env->impl().EntryOf(module) : nullptr;
  if (entry == nullptr) {
    ThrowError(isolate, "module is not known to this script environment");
    return {};
  }
  v8::Local<v8::Value> exports = entry->exports.Get(isolate);
  for (const std::string& name : entry->exportNames) {
    v8::Local<v8::Value> value = exports;
    if (name != "default") {
      if (!exports->IsObject() || !exports.As<v8::Object>()->Get(context, ToV8(isolate, name)).ToLocal(&value))
        return {};
    }
    if (module->SetSyntheticModuleExport(isolate, ToV8(isolate, name), value).IsNothing()) return {};
  }
  // V8 expects evaluation steps to return a promise. The work is done by now, so it is an already
  // resolved one.
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver) ||
      resolver->Resolve(context, v8::Undefined(isolate)).IsNothing()) {
    return {};
  }
  return resolver->GetPromise();
}

// Decides where a module lives: CommonJs and Json sources are run by RunCommonJs and kept in
// commonJs, while Ecma sources get an entry in modules.
enum class Kind { CommonJs, Json, Ecma };

// Compiles a source that is neither a loaded CommonJS module nor a known
// ECMAScript module. A source written with import/export (or top-level
// await) is an ECMAScript module even without the .mjs name. False: an
// exception is pending.
bool Compile(ScriptEnvironment& env, const Found& found, Kind& kind, v8::Local<v8::Function>& wrapper,
             ModuleEntry*& entry) {
  v8::Isolate* isolate = env.isolate();
  entry = nullptr;
  if (EndsWith(found.id, ".json")) {
    kind = Kind::Json;
    return true;
  }
  if (!EndsWith(found.id, ".mjs")) {
    // Holds the error of the trial compile. It goes out of scope before CompileEcmaScript runs, so
    // an error from that second compile reaches the caller. For example, "a.js" starting with an
    // import statement fails here, matches IsModuleSyntaxError and is compiled as a module; any
    // other failure is rethrown.
    v8::TryCatch tryCatch(isolate);
    if (CompileCommonJs(isolate, isolate->GetCurrentContext(), found).ToLocal(&wrapper)) {
      kind = Kind::CommonJs;
      return true;
    }
    if (!IsModuleSyntaxError(isolate, tryCatch)) {
      tryCatch.ReThrow();
      return false;
    }
  }
  kind = Kind::Ecma;
  entry = CompileEcmaScript(env, found);
  return entry != nullptr;
}

// Wraps a CommonJS exports value in a module that V8 can link. The named exports are fixed here
// from the object's own enumerable string keys, so a property added later cannot be imported by
// name, though it can be reached through the default export.
ModuleEntry* MakeSynthetic(ScriptEnvironment& env, const std::string& id, v8::Local<v8::Value> exports) {
  v8::Isolate* isolate = env.isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<std::string> names = {"default"};
  std::vector<v8::Local<v8::String>> v8Names = {ToV8(isolate, "default")};
  // A function offers just the default export, even when it carries properties.
  if (exports->IsObject() && !exports->IsFunction()) {
    v8::Local<v8::Array> keys;
    if (exports.As<v8::Object>()->GetOwnPropertyNames(context).ToLocal(&keys)) {
      for (uint32_t i = 0; i < keys->Length(); ++i) {
        v8::Local<v8::Value> key;
        // Index keys arrive as numbers and are skipped, so an exports value of [10, 20] has
        // "default" as its one export.
        if (!keys->Get(context, i).ToLocal(&key) || !key->IsString()) continue;
        std::string text = ToUtf8(isolate, key);
        // "default" is already in the list and stands for the whole exports value. Adding the
        // object's own "default" would declare the name twice.
        if (text == "default") continue;
        names.push_back(text);
        v8Names.push_back(key.As<v8::String>());
      }
    }
  }
  v8::Local<v8::Module> synthetic =
      v8::Module::CreateSyntheticModule(isolate, ToV8(isolate, id), v8Names, SyntheticEvaluate);
  ModuleEntry* entry = AddEntry(env, id, synthetic);
  entry->synthetic = true;
  entry->exportNames = std::move(names);
  entry->exports.Reset(isolate, exports);
  // A synthetic module imports nothing, so Link returns at once and does not ask it for module
  // requests.
  entry->linked = true;
  return entry;
}

// A module to import: an ECMAScript module (compiled, cached by id) or a
// synthetic module standing for a CommonJS module, which runs now.
ModuleEntry* Import(ScriptEnvironment& env, std::string_view name, std::string_view referrer) {
  v8::Isolate* isolate = env.isolate();
  v8::HandleScope scope(isolate);
  std::optional<Found> found = Find(env, name, referrer);
  if (!found) return nullptr;
  // Looked up by the loader's id, so two names that lead to the same id share one module. A
  // CommonJS module imported earlier is found here too, as its synthetic entry.
  auto cached = env.impl().modules.find(found->id);
  if (cached != env.impl().modules.end()) return cached->second.get();

  v8::Local<v8::Value> exports;
  // Already loaded by require(), or still running further up in a cycle. It is wrapped with the
  // exports it has at this moment and is not run a second time.
  auto loaded = env.impl().commonJs.find(found->id);
  if (loaded != env.impl().commonJs.end()) {
    if (!ExportsOf(isolate, loaded->second.Get(isolate)).ToLocal(&exports)) return nullptr;
    return MakeSynthetic(env, found->id, exports);
  }
  Kind kind;
  v8::Local<v8::Function> wrapper;
  ModuleEntry* entry;
  if (!Compile(env, *found, kind, wrapper, entry)) return nullptr;
  // The entry is compiled but not yet linked; Link goes on with its imports.
  if (kind == Kind::Ecma) return entry;
  v8::Local<v8::Object> module;
  if (!RunCommonJs(env, *found, wrapper).ToLocal(&module) || !ExportsOf(isolate, module).ToLocal(&exports))
    return nullptr;
  return MakeSynthetic(env, found->id, exports);
}

// Resolves every import of the graph below `entry` before V8 instantiates it,
// so that the resolve callback only looks up, and CommonJS code never runs in
// the middle of an instantiation.
bool Link(ScriptEnvironment& env, ModuleEntry* entry) {
  if (entry->linked) return true;
  // Set before descending, so that cycles end: if a imports b and b imports a, the second visit to
  // a returns true at once. The failure paths below clear it again, so a later attempt walks the
  // imports anew.
  entry->linked = true;
  v8::Isolate* isolate = env.isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::FixedArray> requests = entry->module.Get(isolate)->GetModuleRequests();
  std::string id = entry->id;  // entry may move in the map; the pointer itself is stable
  for (int i = 0; i < requests->Length(); ++i) {
    v8::Local<v8::ModuleRequest> request = requests->Get(context, i).As<v8::ModuleRequest>();
    std::string specifier = ToUtf8(isolate, request->GetSpecifier());
    ModuleEntry* child = Import(env, specifier, id);
    if (child == nullptr) {
      entry->linked = false;
      return false;
    }
    // Keeps the specifier as the source spells it, because V8 passes that same text to
    // ResolveCallback, together with the id under which modules holds the child.
    entry->resolved[specifier] = child->id;
    if (!Link(env, child)) {
      entry->linked = false;
      return false;
    }
  }
  return true;
}

// Works in two lookups: the referrer's resolved table turns the specifier into an id, and modules
// turns the id into a module. It depends on Link having visited the referrer; a specifier that was
// not recorded ends in MODULE_NOT_FOUND.
v8::MaybeLocal<v8::Module> ResolveCallback(v8::Local<v8::Context> context, v8::Local<v8::String> specifier,
                                           v8::Local<v8::FixedArray>, v8::Local<v8::Module> referrer) {
  v8::Isolate* isolate = context->GetIsolate();
  ScriptEnvironment* env = ScriptEnvironment::FromContext(context);
  ModuleEntry* entry = env ? env->impl().EntryOf(referrer) : nullptr;
  std::string name = ToUtf8(isolate, specifier);
  if (entry != nullptr) {
    auto it = entry->resolved.find(name);
    if (it != entry->resolved.end()) {
      auto target = env->impl().modules.find(it->second);
      if (target != env->impl().modules.end()) return target->second->module.Get(isolate);
    }
  }
  ThrowError(isolate, "Cannot find module '" + name + "'", "MODULE_NOT_FOUND");
  return {};
}

// Instantiates and evaluates; gives the evaluation promise (settled unless
// the graph uses top-level await). Rejections are turned into a pending
// exception and marked handled, since the caller reports them.
v8::MaybeLocal<v8::Promise> Evaluate(ScriptEnvironment& env, ModuleEntry* entry) {
  v8::Isolate* isolate = env.isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::EscapableHandleScope scope(isolate);
  if (!Link(env, entry)) return {};
  v8::Local<v8::Module> module = entry->module.Get(isolate);
  // A module that failed in an earlier evaluation keeps its exception, and each further attempt
  // throws that same one.
  if (module->GetStatus() == v8::Module::kErrored) {
    isolate->ThrowException(module->GetException());
    return {};
  }
  // A module that has been instantiated before, by an earlier import or as part of another graph,
  // skips this step. Evaluating it again below does not run its body twice.
  if (module->GetStatus() < v8::Module::kInstantiated &&
      module->InstantiateModule(context, ResolveCallback).IsNothing()) {
    return {};
  }
  v8::Local<v8::Value> result;
  if (!module->Evaluate(context).ToLocal(&result)) return {};
  // Wraps a plain result, so that callers can rely on getting a promise.
  if (!result->IsPromise()) {
    v8::Local<v8::Promise::Resolver> resolver;
    if (!v8::Promise::Resolver::New(context).ToLocal(&resolver) || resolver->Resolve(context, result).IsNothing())
      return {};
    result = resolver->GetPromise();
  }
  v8::Local<v8::Promise> promise = result.As<v8::Promise>();
  if (promise->State() == v8::Promise::kRejected) {
    // A handler added now withdraws the rejection from Node's
    // unhandled-rejection report; the caller gets the error instead.
    v8::Local<v8::Function> ignore;
    v8::Local<v8::Promise> handled;
    if (v8::Function::New(context, [](const v8::FunctionCallbackInfo<v8::Value>&) {}).ToLocal(&ignore))
      if (promise->Catch(context, ignore).ToLocal(&handled)) {
      }
    isolate->ThrowException(promise->Result());
    return {};
  }
  return scope.Escape(promise);
}

// Serves as the fulfilment handler in ImportDynamically: it ignores the value the evaluation
// promise settled with and returns the namespace bound as its data.
void ReturnData(const v8::FunctionCallbackInfo<v8::Value>& info) { info.GetReturnValue().Set(info.Data()); }

// Implements import(). Failures to find, compile, link or evaluate reject the returned promise
// instead of throwing at the call. An empty result is left for when no promise can be made or
// settled, or when execution is being terminated.
v8::MaybeLocal<v8::Promise> ImportDynamically(v8::Local<v8::Context> context, v8::Local<v8::Data>,
                                              v8::Local<v8::Value> resourceName, v8::Local<v8::String> specifier,
                                              v8::Local<v8::FixedArray>) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver)) return {};
  ScriptEnvironment* env = ScriptEnvironment::FromContext(context);
  v8::TryCatch tryCatch(isolate);
  bool ok = false;
  if (env == nullptr) {
    ThrowError(isolate, "import() is not available here");
  } else {
    std::string referrer = resourceName.IsEmpty() ? std::string() : ToUtf8(isolate, resourceName);
    ModuleEntry* entry = Import(*env, ToUtf8(isolate, specifier), referrer);
    v8::Local<v8::Promise> evaluated;
    v8::Local<v8::Function> giveNamespace;
    v8::Local<v8::Promise> chained;
    // The order matters: a namespace can be taken only from an instantiated module, which Evaluate
    // sees to. Since the resolver follows the chained promise, import() stays pending while the
    // graph awaits, and a later rejection passes through to it.
    if (entry != nullptr && Evaluate(*env, entry).ToLocal(&evaluated) &&
        v8::Function::New(context, ReturnData, entry->module.Get(isolate)->GetModuleNamespace())
            .ToLocal(&giveNamespace) &&
        evaluated->Then(context, giveNamespace).ToLocal(&chained)) {
      ok = resolver->Resolve(context, chained).IsJust();
    }
  }
  if (!ok) {
    // Termination cannot be caught by script, so it is not turned into a rejection; the empty
    // result lets it go on unwinding.
    if (tryCatch.HasTerminated()) return {};
    v8::Local<v8::Value> error = tryCatch.HasCaught() ? tryCatch.Exception() : v8::Undefined(isolate).As<v8::Value>();
    // The exception is copied to a local handle first, because Reset drops it from the TryCatch.
    tryCatch.Reset();
    if (resolver->Reject(context, error).IsNothing()) return {};
  }
  return scope.Escape(resolver->GetPromise());
}

// Fills import.meta for a module. Its url is the loader's id exactly as given, with no scheme
// added.
void InitializeImportMeta(v8::Local<v8::Context> context, v8::Local<v8::Module> module, v8::Local<v8::Object> meta) {
  v8::Isolate* isolate = context->GetIsolate();
  ScriptEnvironment* env = ScriptEnvironment::FromContext(context);
  ModuleEntry* entry = env ? env->impl().EntryOf(module) : nullptr;
  if (entry != nullptr)
    meta->CreateDataProperty(context, ToV8(isolate, "url"), ToV8(isolate, entry->id)).FromMaybe(false);
}

}  // namespace

void InstallModuleCallbacks(v8::Isolate* isolate) {
  // Replaces Node's own: its loader would give scripts files and builtins.
  isolate->SetHostImportModuleDynamicallyCallback(ImportDynamically);
  // Both callbacks apply to the whole isolate and find their environment through the context they
  // are called with.
  isolate->SetHostInitializeImportMetaObjectCallback(InitializeImportMeta);
}

namespace {

// require() and RunModule: CommonJS exports, or an ECMAScript module's
// namespace. Only RunModule lets a graph with top-level await go on in later
// ticks (a later failure is then reported as an unhandled rejection).
v8::MaybeLocal<v8::Value> Load(ScriptEnvironment& env, std::string_view name, std::string_view referrer,
                               bool allowPending) {
  v8::Isolate* isolate = env.isolate();
  v8::EscapableHandleScope scope(isolate);
  std::optional<Found> found = Find(env, name, referrer);
  if (!found) return {};
  v8::Local<v8::Value> exports;
  // Checked before modules, because a CommonJS module that was also imported is in both. This path
  // reads its current module.exports.
  auto loaded = env.impl().commonJs.find(found->id);
  if (loaded != env.impl().commonJs.end()) {
    if (!ExportsOf(isolate, loaded->second.Get(isolate)).ToLocal(&exports)) return {};
    return scope.Escape(exports);
  }
  ModuleEntry* entry = nullptr;
  auto known = env.impl().modules.find(found->id);
  if (known != env.impl().modules.end()) {
    entry = known->second.get();
    // Hands out the wrapped exports value and not the module namespace, so require() keeps its
    // CommonJS meaning for such a module.
    if (entry->synthetic) return scope.Escape(entry->exports.Get(isolate));
  } else {
    Kind kind;
    v8::Local<v8::Function> wrapper;
    if (!Compile(env, *found, kind, wrapper, entry)) return {};
    if (kind != Kind::Ecma) {
      v8::Local<v8::Object> module;
      if (!RunCommonJs(env, *found, wrapper).ToLocal(&module) || !ExportsOf(isolate, module).ToLocal(&exports))
        return {};
      return scope.Escape(exports);
    }
  }
  v8::Local<v8::Promise> evaluated;
  if (!Evaluate(env, entry).ToLocal(&evaluated)) return {};
  // Whether the graph awaits shows in the promise's state, so the check follows evaluation: the
  // module has by then run up to its first unfinished await.
  if (!allowPending && evaluated->State() == v8::Promise::kPending) {
    ThrowError(isolate, "Module '" + found->id + "' uses top-level await; import() it instead of require()");
    return {};
  }
  return scope.Escape(entry->module.Get(isolate)->GetModuleNamespace());
}

}  // namespace

// Passes false for allowPending, because require() is synchronous and has to return a finished
// module.
v8::MaybeLocal<v8::Value> Require(ScriptEnvironment& env, std::string_view name, std::string_view referrer) {
  return Load(env, name, referrer, false);
}

// Runs a module by name with an empty referrer and drops its exports. It opens its own handle
// scope, but a context must be entered already. Nothing means an exception is pending for the
// caller; true can also mean that the graph is still waiting on a top-level await.
v8::Maybe<bool> RunModule(ScriptEnvironment& env, std::string_view name) {
  v8::HandleScope scope(env.isolate());
  v8::Local<v8::Value> result;
  if (!Load(env, name, "", true).ToLocal(&result)) return v8::Nothing<bool>();
  return v8::Just(true);
}

}  // namespace detail
}  // namespace engine::script
