// Helpers every script-facing test shares: running a script body for its
// String() result, and checking a class's member table entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/binding.h"
#include "platform/script/script.h"

namespace vesko::test {

// String(value of the function body `source`); a throw comes back as
// "throw:" + message. The body ends on its own line so a trailing comment
// cannot swallow the closing brace.
inline std::string RunScript(engine::script::ScriptEnvironment& env, std::string_view source) {
  engine::script::ScriptEnvironment::Scope scope(env);
  try {
    v8::Local<v8::Value> v = env.Evaluate("String((() => {" + std::string(source) + "\n})())", "test.js");
    v8::String::Utf8Value text(env.isolate(), v);
    return *text ? std::string(*text, static_cast<std::size_t>(text.length())) : std::string();
  } catch (const engine::script::ScriptError& e) {
    return std::string("throw:") + e.what();
  }
}

// One member after the constructor: its key, its name to the script, and
// the callbacks it must carry (a member without a setter leaves it out).
struct MemberRow {
  const char* key;
  const char* entryName;
  bool isStatic;
  engine::script::MemberKind kind;
  engine::script::WrapperCallback method;
  engine::script::WrapperCallback getter;
  engine::script::WrapperCallback setter = nullptr;
};

// One row of ExpectMemberTable.
inline void ExpectMemberEntry(const engine::script::MemberTable& table, std::size_t i, const MemberRow& r,
                              engine::script::ConstructorWrapperCallback ctor) {
  using engine::script::BindingKind;
  SCOPED_TRACE(r.key);
  const auto& [key, e] = table.entries[i];
  EXPECT_EQ(key, r.key);
  EXPECT_EQ(table.entries.Find(r.key), &e);
  EXPECT_EQ(e.entryName, r.entryName);
  EXPECT_EQ(e.isStatic, r.isStatic);
  EXPECT_EQ(e.memberKind, r.kind);
  EXPECT_EQ(e.bindingKind, BindingKind::Fast);
  EXPECT_EQ(static_cast<int>(e.bindingKind), 1024);
  EXPECT_EQ(e.constructorCallback, ctor);
  EXPECT_EQ(e.methodCallback, r.method);
  EXPECT_EQ(e.getterCallback, r.getter);
  EXPECT_EQ(e.setterCallback, r.setter);
}

// The table holds ".ctor" (calling `constructor`) and then exactly `rows`,
// in order, each reachable by its key and bound fast.
inline void ExpectMemberTable(const engine::script::MemberTable& table,
                              engine::script::ConstructorWrapperCallback constructor,
                              const std::vector<MemberRow>& rows) {
  using engine::script::MemberKind;
  EXPECT_FALSE(table.bitwiseCopy);
  ASSERT_EQ(table.entries.size(), rows.size() + 1);
  ExpectMemberEntry(table, 0, {".ctor", ".ctor", false, MemberKind::Constructor, nullptr, nullptr, nullptr},
                    constructor);
  for (std::size_t i = 0; i < rows.size(); ++i) ExpectMemberEntry(table, i + 1, rows[i], nullptr);
}

// A class scripts may not construct: no ".ctor", exactly `rows`, in order.
inline void ExpectMemberTable(const engine::script::MemberTable& table, const std::vector<MemberRow>& rows) {
  EXPECT_FALSE(table.bitwiseCopy);
  ASSERT_EQ(table.entries.size(), rows.size());
  EXPECT_EQ(table.entries.Find(".ctor"), nullptr);
  for (std::size_t i = 0; i < rows.size(); ++i) ExpectMemberEntry(table, i, rows[i], nullptr);
}

}  // namespace vesko::test
