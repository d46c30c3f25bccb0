/*
 * Drives a ScriptEnvironment through its public calls: evaluation, error reports, timers, console
 * output, isolation, hooks and disposal. A test makes an environment with MakeEnv, runs source
 * with Eval and reads results back as text with EvalString; values left on `global` by one
 * evaluation are there for the next, which is how the steps of a test connect. Timers need Tick,
 * so tests that wait on them loop with TickUntil. Log checks depend on a LogCapture that is
 * already open when the script writes. Creation and dispose hooks are registered for the whole
 * process, so a test that adds one has to remove it again.
 */
#include <gtest/gtest.h>

#include "platform/core/core.h"
#include "script_environment_test_support.h"

using engine::LogCapture;
using engine::LogLevel;
using engine::script::ScriptEnvironment;
using engine::script::ScriptError;
using vesko::test::EvalString;
using vesko::test::MakeEnv;
using vesko::test::TickUntil;

TEST(ScriptEnvironment, EvaluatesWithGlobalAndRunsMicrotasksBeforeReturning) {
  auto env = MakeEnv();
  EXPECT_EQ(EvalString(*env, "6 * 7"), "42");
  EXPECT_EQ(EvalString(*env, "global === globalThis && typeof global"), "object");
  // The script runs to its end before a microtask starts, so 'sync' comes first; the two
  // microtasks then run in the order they were queued. No Tick follows, so the next check holds
  // only if Eval drains the microtask queue before it returns.
  env->Eval(R"(
        global.order = [];
        Promise.resolve().then(() => order.push('promise'));
        queueMicrotask(() => order.push('queued'));
        order.push('sync');
    )",
            "order.js");
  EXPECT_EQ(EvalString(*env, "order.join()"), "sync,promise,queued");
  EXPECT_EQ(EvalString(*env, "new TextDecoder().decode(new TextEncoder().encode('h\u00e9\u4e2d'))"), "h\u00e9\u4e2d");
  // U+4E2D takes three bytes in UTF-8 but is a single UTF-16 unit, so 3 shows that the encoder
  // counts UTF-8 bytes.
  EXPECT_EQ(EvalString(*env, "new TextEncoder().encode('\u4e2d').length"), "3");
}

TEST(ScriptEnvironment, FailuresCarryMessageStackAndChunkName) {
  struct Case {
    const char* source;
    const char* chunk;
    const char* message;
    const char* stackPart;
  };
  // Positions count from 1 in both line and column. In the first case `throw ` fills columns 1 to
  // 6, so the Error is made at 1:7; in the fourth, two leading newlines put the throw at 3:1. That
  // case throws a string, which has no stack of its own, yet a position is still expected.
  const Case cases[] = {
      {"throw new Error('boom')", "thrower.js", "Error: boom", "at thrower.js:1:7"},
      {"let x = ;", "broken.js", "SyntaxError: Unexpected token ';'", "broken.js:1:9"},
      {"function inner() { null.x; }\ninner();", "nested.js", "TypeError: Cannot read properties of null",
       "at inner (nested.js:1:25)"},
      {"\n\nthrow 'plain text';", "plain.js", "plain text", "plain.js:3:1"},
      {"Promise.reject(new Error('async only'))", "async.js", nullptr, nullptr},
  };
  auto env = MakeEnv();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A null message marks a case in which Eval must return normally and the error must turn up in
    // the log.
    if (c.message == nullptr) {
      // A rejected promise is not a failure of the evaluation itself.
      LogCapture log;
      EXPECT_NO_THROW(env->Eval(c.source, c.chunk));
      // The log is read after a tick, so this holds whether the rejection is reported during Eval
      // or during the tick.
      env->Tick();
      EXPECT_TRUE(log.Contains(LogLevel::Error, "Unhandled promise rejection: Error: async only"));
      continue;
    }
    try {
      env->Eval(c.source, c.chunk);
      ADD_FAILURE() << "no ScriptError";
    } catch (const ScriptError& e) {
      // Both checks look for a part of the text, which leaves room for a prefix in the message and
      // for further frames in the stack.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(e.stack().find(c.stackPart), std::string::npos) << e.stack();
    }
  }
  // The environment stays usable after failures.
  EXPECT_EQ(EvalString(*env, "1 + 1"), "2");
}

TEST(ScriptEnvironment, TimersFireOnlyInTicksAndClearsHold) {
  auto env = MakeEnv();
  // Arguments after the delay go to the callback, so 'x' and 'y' give 'timeout:xy'. The interval
  // clears itself from inside its own callback on the third run. The 600000 ms timer is due in ten
  // minutes, far beyond the ten seconds TickUntil allows, so it must still be pending at the end.
  env->Eval(R"(
        global.events = [];
        setTimeout((a, b) => events.push('timeout:' + a + b), 0, 'x', 'y');
        const cancelled = setTimeout(() => events.push('cancelled'), 0);
        clearTimeout(cancelled);
        setTimeout(() => events.push('far future'), 600000);
        let n = 0;
        const interval = setInterval(() => { events.push('interval'); if (++n === 3) clearInterval(interval); }, 1);
        setTimeout(() => Promise.resolve().then(() => events.push('microtask after timer')), 0);
    )",
            "timers.js");
  // A delay of 0 still waits for a Tick: neither the Eval above nor this evaluation may run a
  // timer.
  EXPECT_EQ(EvalString(*env, "events.length"), "0");
  // The wait is on the interval because it needs three separate runs, while the other timers that
  // should fire are due at once.
  ASSERT_TRUE(TickUntil(*env, [&] { return EvalString(*env, "events.filter(e => e === 'interval').length") == "3"; }));
  // A few more ticks: a cleared interval stays cleared.
  for (int i = 0; i < 20; ++i) env->Tick();
  EXPECT_EQ(EvalString(*env, "events.filter(e => e === 'interval').length"), "3");
  EXPECT_EQ(EvalString(*env, "events.includes('timeout:xy')"), "true");
  EXPECT_EQ(EvalString(*env, "events.includes('microtask after timer')"), "true");
  EXPECT_EQ(EvalString(*env, "events.includes('cancelled') || events.includes('far future')"), "false");
}

TEST(ScriptEnvironment, ErrorsOutsideEvaluationAreLoggedAndTheLoopGoesOn) {
  // Declared before the environment, the capture is destroyed after it and so stays open through
  // its shutdown.
  LogCapture log;
  auto env = MakeEnv();
  // Four independent errors, none of which may reach the C++ caller as a ScriptError. The second
  // timer is queued behind the throwing one, so its flag proves that one failing callback does not
  // stop those after it.
  env->Eval(R"(
        setTimeout(() => { throw new Error('timer failure'); }, 0);
        setTimeout(() => { global.laterTimerRan = true; }, 0);
        queueMicrotask(() => { throw new Error('microtask failure'); });
        Promise.reject(new Error('nobody handles this'));
    )",
            "late.js");
  ASSERT_TRUE(TickUntil(*env, [&] { return EvalString(*env, "global.laterTimerRan === true") == "true"; }));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Uncaught Error: timer failure"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "late.js:2"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Uncaught Error: microtask failure"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Unhandled promise rejection: Error: nobody handles this"));
  EXPECT_EQ(EvalString(*env, "'still alive'"), "still alive");
}

TEST(ScriptEnvironment, ConsoleReachesTheEngineLogAtMatchingLevels) {
  auto env = MakeEnv();
  struct Case {
    const char* call;
    LogLevel level;
    const char* line;
  };
  // There are three log levels here for five console methods: log, info and debug all arrive as
  // Info. Format directives are filled in before the line is written: '%s has %d items' with 'bag'
  // and 3 becomes 'bag has 3 items'.
  const Case cases[] = {
      {"console.log('plain', 1, 2.5)", LogLevel::Info, "plain 1 2.5"},
      {"console.info('%s has %d items', 'bag', 3)", LogLevel::Info, "bag has 3 items"},
      {"console.debug({ a: 1, b: [1, 2] })", LogLevel::Info, "{ a: 1, b: [ 1, 2 ] }"},
      {"console.warn('careful', null, undefined, true)", LogLevel::Warning, "careful null undefined true"},
      {"console.error('failed:', new Error('why'))", LogLevel::Error, "failed: Error: why"},
      {"console.log('%j', { k: 'v' })", LogLevel::Info, "{\"k\":\"v\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // A new capture for each case keeps earlier output out, so the count of exactly one line
    // belongs to this call alone.
    LogCapture log;
    env->Eval(c.call, "console.js");
    auto lines = log.lines();
    // This has to be an ASSERT, since lines[0] is read next and an empty list would be indexed out
    // of range.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, c.level);
    EXPECT_NE(lines[0].second.find(c.line), std::string::npos) << lines[0].second;
  }
}

TEST(ScriptEnvironment, ScriptsReachNoHostFacility) {
  auto env = MakeEnv();
  // `typeof` gives "undefined" for a name that was never declared, where a plain read would throw,
  // so one expression serves for all of these names.
  const char* absent[] = {"process", "require",      "Buffer",          "module",      "exports", "__filename",
                          "fetch",   "setImmediate", "structuredClone", "performance", "URL",     "MessageChannel"};
  for (const char* name : absent) {
    EXPECT_EQ(EvalString(*env, std::string("typeof ") + name), "undefined") << name;
  }
  struct Escape {
    const char* source;
    const char* expected;
  };
  // The first three sources reach a Function constructor through an existing function and build a
  // new function with it. Such a function looks names up in the global of the realm its
  // constructor came from. A constructor from the host's realm would find `process` or `require`;
  // one from the script's realm fails with a ReferenceError, which the source catches and returns
  // by name.
  const Escape escapes[] = {
      {"(() => { try { return typeof globalThis.constructor.constructor('return process')(); }"
       " catch (e) { return e.name; } })()",
       "ReferenceError"},
      {"(() => { try { return typeof console.log.constructor('return process')(); }"
       " catch (e) { return e.name; } })()",
       "ReferenceError"},
      {"(() => { try { return typeof setTimeout.constructor('return require')(); }"
       " catch (e) { return e.name; } })()",
       "ReferenceError"},
      {"(function () { return typeof this.process; })()", "undefined"},
      // Call sites of the host's own frames give neither receivers nor functions.
      {"(() => { Error.prepareStackTrace = (e, frames) => frames; let leaked = false;"
       " try { setTimeout('not a function'); } catch (e) {"
       "  for (const f of e.stack) { const t = f.getThis(); if ((t && t.process) || f.getFunction()) leaked = true; } }"
       " delete Error.prepareStackTrace; return leaked; })()",
       "false"},
      {"Object.getOwnPropertySymbols(globalThis).length", "0"},
  };
  for (const Escape& e : escapes) {
    EXPECT_EQ(EvalString(*env, e.source), e.expected) << e.source;
  }
  // import() goes through the environment's loader, never Node's: no builtins.
  env->Eval("import('fs').then(() => { global.imported = 'fs'; }, (e) => { global.imported = e.message; })",
            "import.js");
  // No Tick is needed before this check, because the rejected import settles in microtasks that
  // Eval drains. The chunk name passed to Eval serves as the importer in the message.
  EXPECT_EQ(EvalString(*env, "global.imported"), "Cannot find module 'fs' (imported from 'import.js')");
  env->Eval("import('node:child_process').catch((e) => { global.imported2 = e.code; })", "import2.js");
  EXPECT_EQ(EvalString(*env, "global.imported2"), "MODULE_NOT_FOUND");
}

TEST(ScriptEnvironment, CreatedAndDisposedRepeatedlyWithHooksSlotsAndExtensions) {
  int created = 0;
  int disposed = 0;
  // Both hooks capture locals of this test by reference, so they must be removed before it
  // returns; an environment created later would otherwise run them on dead variables.
  int creationHook = ScriptEnvironment::AddCreationHook([&](ScriptEnvironment& env) {
    ++created;
    // Hooks run before any evaluation, with the environment entered.
    ScriptEnvironment::Scope scope(env);
    // The index differs in each round, so the later comparison shows that the hook ran on this
    // very environment.
    env.Eval("global.fromHook = " + std::to_string(env.index()), "hook.js");
    env.SetUserSlot(0, &created);
  });
  // Evaluating in here works only if dispose hooks run while the context still exists.
  int disposeHook = ScriptEnvironment::AddDisposeHook([&](ScriptEnvironment& env) {
    ++disposed;
    EXPECT_EQ(EvalString(env, "typeof global.fromHook"), "number");
  });

  // The destructor raises the flag, which makes the moment of release visible. The v8::Global
  // inside has to be reset while its isolate is alive, so the environment must drop its extensions
  // before the isolate goes.
  struct Held {
    explicit Held(bool* flag) : released(flag) {}
    ~Held() { *released = true; }
    bool* released;
    v8::Global<v8::Value> value;
  };
  std::vector<int> indices;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto env = MakeEnv();
    indices.push_back(env->index());
    EXPECT_EQ(ScriptEnvironment::FromIndex(env->index()), env.get());
    {
      ScriptEnvironment::Scope scope(*env);
      EXPECT_EQ(ScriptEnvironment::FromContext(env->context()), env.get());
    }
    EXPECT_EQ(env->userSlot(0), &created);
    EXPECT_EQ(EvalString(*env, "global.fromHook"), std::to_string(env->index()));
    // Nothing of an earlier environment survives into this one.
    EXPECT_EQ(EvalString(*env, "typeof global.leftover"), "undefined");
    // The large array and the running interval give Dispose live script objects and a pending
    // timer to deal with.
    env->Eval("global.leftover = new Array(100000).fill('x'); setInterval(() => {}, 1)", "round.js");

    bool released = false;
    {
      // This local pointer ends with the block, so afterwards the environment's extension entry
      // keeps the object alive and the flag stays false until that entry is dropped.
      auto held = std::make_shared<Held>(&released);
      ScriptEnvironment::Scope scope(*env);
      held->value.Reset(env->isolate(), env->Evaluate("global.leftover", "hold.js"));
      env->SetExtension("held", held);
    }
    EXPECT_NE(env->extension("held"), nullptr);
    int index = env->index();
    // `released` is declared after `env` and dies before it, so the held object must go in this
    // explicit call; left to the environment's destructor, it would write to a dead flag.
    env->Dispose();
    EXPECT_TRUE(released);
    env->Dispose();  // idempotent
    EXPECT_EQ(ScriptEnvironment::FromIndex(index), nullptr);
    EXPECT_THROW(env->Eval("1", "after.js"), ScriptError);
    EXPECT_NO_THROW(env->Tick());
  }
  EXPECT_EQ(created, 4);
  // Each round disposes twice and then destroys the environment, yet the hook may count just once
  // per round.
  EXPECT_EQ(disposed, 4);
  // Strictly rising indices mean a disposed index is not handed out again, so an old one cannot
  // find a newer environment by chance.
  for (size_t i = 1; i < indices.size(); ++i) EXPECT_GT(indices[i], indices[i - 1]);
  ScriptEnvironment::RemoveHook(creationHook);
  ScriptEnvironment::RemoveHook(disposeHook);

  // Two environments alive at once stay apart.
  auto first = MakeEnv();
  auto second = MakeEnv();
  first->Eval("global.mine = 'first'", "a.js");
  EXPECT_EQ(EvalString(*second, "typeof global.mine"), "undefined");
  // Both hooks are gone by now, so an environment made after RemoveHook must lack the value they
  // used to set.
  EXPECT_EQ(EvalString(*second, "typeof global.fromHook"), "undefined");
  first.reset();
  EXPECT_EQ(EvalString(*second, "'second lives'"), "second lives");
}

TEST(ScriptEnvironment, RejectsBadPortsAndFailingCreationHooks) {
  // These two values lie just outside what is accepted: -1 is the default MakeEnv passes, and
  // 65535 is the highest TCP port.
  EXPECT_THROW(MakeEnv(-2), std::runtime_error);
  EXPECT_THROW(MakeEnv(65536), std::runtime_error);
  int hook = ScriptEnvironment::AddCreationHook([](ScriptEnvironment&) { throw std::runtime_error("hook refused"); });
  try {
    MakeEnv();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("hook refused"), std::string::npos);
  }
  // ADD_FAILURE does not leave the function, so this line is reached even when no error came. A
  // hook left behind would make every later creation in the process fail.
  ScriptEnvironment::RemoveHook(hook);
  EXPECT_NO_THROW(MakeEnv());
}
