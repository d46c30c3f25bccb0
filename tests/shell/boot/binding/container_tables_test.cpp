// The text containers scripts construct (header maps, name lists) and the
// HTTP request class, from real scripts through the real V8.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/script/binding_net.h"
#include "platform/script/script.h"
#include "platform/script/text_containers.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "tests/support/script_test_support.h"

namespace {

using namespace engine::script;

class ContainerTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    env = ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
  }
  void TearDown() override {
    env->Dispose();
    engine::Engine::Reset();
  }
  template <class T>
  void Put(const char* name, std::shared_ptr<T> object) {
    ScriptEnvironment::Scope scope(*env);
    v8::Isolate* iso = env->isolate();
    v8::Local<v8::Value> v = detail::Conv<std::shared_ptr<T>>::To(iso, object, env->index());
    env->context()->Global()->Set(env->context(), detail::MakeString(iso, name), v).Check();
  }
  std::string Js(std::string_view source) { return vesko::test::RunScript(*env, source); }
  std::unique_ptr<ScriptEnvironment> env;
};

TEST_F(ContainerTablesTest, TextMapKeepsInsertionOrderAndReplacesInPlace) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"const m = new Engine.TextMap(); m.set_Item('b', '1'); m.set_Item('a', '2'); m.set_Item('c', '3');"
       "return m.Keys.join(',') + '|' + m.Count;",
       "b,a,c|3"},
      // Setting a key again keeps its place; keys compare exactly.
      {"const m = new Engine.TextMap(); m.set_Item('X', '1'); m.set_Item('y', '2'); m.set_Item('X', '3');"
       "m.set_Item('x', '4'); return m.Keys.join(',') + '|' + m.Get('X') + m.Get('x');",
       "X,y,x|34"},
      {"const m = new Engine.TextMap(); m.set_Item('k', 'v'); return m.Get('absent') === null;", "true"},
      {"const m = new Engine.TextMap(); m.set_Item('k', 'v'); m.set_Item('j', 'w');"
       "return [m.Remove('k'), m.Remove('k'), m.Keys.join(','), m.ContainsKey('j')].join(',');",
       "true,false,j,true"},
      {"const m = new Engine.TextMap(); m.set_Item('k', '测试'); return m.get_Item('k');", "测试"},
      {"const m = new Engine.TextMap(); m.get_Item('none');", "throw:"},
      {"const m = new Engine.TextMap(); m.set_Item('k', ''); m.Clear(); return m.Count;", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string got = Js(c.script);
    if (std::string_view(c.expected) == "throw:")
      EXPECT_EQ(got.rfind("throw:", 0), 0u) << got;
    else
      EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ContainerTablesTest, TextListAddsFindsAndRemoves) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"const l = new Engine.TextList(); l.Add('a'); l.Add('b'); l.Add('a');"
       "return l.ToArray().join(',') + '|' + l.Count + '|' + l.get_Item(1);",
       "a,b,a|3|b"},
      {"const l = new Engine.TextList(); l.Add('a.example');"
       "return [l.Contains('a.example'), l.Contains('A.example')].join(',');",
       "true,false"},
      {"const l = new Engine.TextList(); l.Add('a'); l.Add('b'); l.Add('a'); l.Remove('a');"
       "return l.ToArray().join(',');",
       "b,a"},
      {"const l = new Engine.TextList(); l.Add('a'); l.set_Item(0, 'z'); l.RemoveAt(0); return l.Count;", "0"},
      {"const l = new Engine.TextList(); l.get_Item(0);", "throw:"},
      {"const l = new Engine.TextList(); l.Add('a'); l.get_Item(-1);", "throw:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string got = Js(c.script);
    if (std::string_view(c.expected) == "throw:")
      EXPECT_EQ(got.rfind("throw:", 0), 0u) << got;
    else
      EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ContainerTablesTest, AContainerHandedToTheHostIsTheScriptsOwnObject) {
  auto list = std::make_shared<TextList>(std::vector<std::string>{"one"});
  Put("shared", list);
  EXPECT_EQ(Js("shared.Add('two'); return shared.Count;"), "2");
  EXPECT_EQ(list->items(), (std::vector<std::string>{"one", "two"}));
  list->Add("three");
  EXPECT_EQ(Js("return shared.ToArray().join(',');"), "one,two,three");
}

TEST_F(ContainerTablesTest, ScriptsCannotMakeAnHttpRequestButReadOne) {
  EXPECT_EQ(Js("new Engine.HttpRequest(); return 'made';").rfind("throw:", 0), 0u);
  auto request = engine::net::HttpRequest::Get("http://127.0.0.1:1/x");
  Put("req", request);
  EXPECT_EQ(Js("return [req.result, req.url, req.method, req.error, req instanceof Engine.AsyncOperation].join(',');"),
            "0,http://127.0.0.1:1/x,GET,,true");
}

}  // namespace
