// Scene and template files through the component registry.
#include <gmock/gmock.h>

#include "core_test_support.h"
#include "platform/core/json_limits.h"

using namespace engine;
using namespace vesko::test;

namespace vesko::test {

// Builds small object trees, saves them as JSON text, loads that text into another scene and
// compares the two sides. Holder carries fields of many kinds and links to other objects, and its
// registration ties each member to the key it has in a file. Waker and Refs record what they find
// in Awake, which shows how far loading had got by then. The remaining tests feed in faulty, very
// deep or missing files and check the error, the place it names, and that the scene stays empty.
enum class PlayMode { EditorSimulate = 0, Offline = 1, Host = 2, Web = 3 };

class Holder : public SceneComponent {
 public:
  // An owning link. Two Holders that point at each other keep both alive, so a test that links
  // them has to reset peer before it ends.
  std::shared_ptr<Holder> peer;
  // Does not keep the object alive, and lock() gives null when there is nothing to refer to.
  std::weak_ptr<SceneObject> target;
  // A 32-bit field, so a file value such as 3000000000 is refused because it exceeds 2147483647.
  int32_t count = 0;
  // May hold the Holder itself, which is also an ownership cycle until the list is cleared.
  std::vector<std::shared_ptr<Holder>> others;

 private:
  ENGINE_COMPONENT(Holder);
  std::string text_ = "default";
  bool flag_ = false;
  int64_t big_ = 0;
  float f_ = 0;
  double d_ = 0;
  PlayMode mode_ = PlayMode::EditorSimulate;
  Vec2f v2_;
  Vec3f v3_;
  Vec4f v4_;
  Quatf q_;
  ColorRGBA color_;
  RectF rect_;
  AssetRef asset_;
  std::vector<std::string> names_;
  std::vector<Vec3f> points_;

 public:
  const std::string& text() const { return text_; }
  // Moves the text, numbers, mode and lists off their initial values, so that one of them lost on
  // the way makes SameFields fail instead of matching a default.
  void Fill() {
    // The inner quotes must be escaped in JSON, and the non-ASCII characters must come back byte
    // for byte.
    text_ = "boot 中文 \"quoted\"";
    flag_ = true;
    // 2^40 is 1099511627776, whose low 32 bits are all zero, so passing it through a 32-bit
    // integer would give 0.
    big_ = 1LL << 40;
    // Neither 0.1 nor one third is exact in binary, so the saved digits must be enough to rebuild
    // the same float and double.
    f_ = 0.1f;
    d_ = 1.0 / 3.0;
    mode_ = PlayMode::Web;
    v2_ = {1.5f, -2};
    v3_ = {1, 2, 3};
    v4_ = {1, 2, 3, 4};
    q_ = Quatf::Euler(10, 20, 30);
    color_ = {0.1f, 0.2f, 0.3f, 0.4f};
    rect_ = {1, 2, 3, 4};
    asset_ = {"Assets/Res/JS/bundle.txt"};
    names_ = {"a", "b"};
    points_ = {{1, 1, 1}, {2, 2, 2}};
    count = 7;
  }
  // Compares with plain equality and no tolerance. It leaves out peer, target and others, because
  // in a copy those point at different objects. A new value field has to be added here, in Fill
  // and in the registration, or its loss goes unnoticed.
  bool SameFields(const Holder& o) const {
    return text_ == o.text_ && flag_ == o.flag_ && big_ == o.big_ && f_ == o.f_ && d_ == o.d_ && mode_ == o.mode_ &&
           v2_ == o.v2_ && v3_ == o.v3_ && v4_ == o.v4_ && q_ == o.q_ && color_ == o.color_ && rect_ == o.rect_ &&
           asset_ == o.asset_ && names_ == o.names_ && points_ == o.points_ && count == o.count;
  }
};

// The strings are the keys inside a component's "fields" object, and "Test.Holder" is the "type"
// that selects the class. Renaming a key here makes older text load with a warning about an
// unknown field, and the member is then not filled from it.
ENGINE_REGISTER_COMPONENT(Holder, "Test.Holder", field("text", &Holder::text_), field("flag", &Holder::flag_),
                          field("big", &Holder::big_), field("f", &Holder::f_), field("d", &Holder::d_),
                          field("mode", &Holder::mode_), field("v2", &Holder::v2_), field("v3", &Holder::v3_),
                          field("v4", &Holder::v4_), field("q", &Holder::q_), field("color", &Holder::color_),
                          field("rect", &Holder::rect_), field("asset", &Holder::asset_),
                          field("names", &Holder::names_), field("points", &Holder::points_),
                          field("count", &Holder::count), field("peer", &Holder::peer),
                          field("target", &Holder::target), field("others", &Holder::others))

class Waker : public SceneComponent {
 public:
  // A count rather than a flag, so that a second wake would show.
  int awakes = 0;
  // Whatever Holder sat on the same object at wake time, or null if there was none.
  std::shared_ptr<Holder> sibling;

 protected:
  void Awake() override {
    ++awakes;
    // The whole file has been read when anything wakes.
    sibling = GetComponent<Holder>();
  }
};
ENGINE_REGISTER_COMPONENT(Waker, "Test.Waker")

// Engine objects of either kind in a list that may be absent; and a
// component that needs a Waker beside it.
class Refs : public SceneComponent {
 public:
  // A null pointer and an empty vector are two different states, and the test expects null to stay
  // null. The element type is the common base, so one list can mix scene objects and components.
  std::shared_ptr<std::vector<std::shared_ptr<EngineObject>>> list;
  // -1 means Awake has not run, since a real count cannot be negative.
  int wakersAtAwake = -1;

 protected:
  void Awake() override { wakersAtAwake = static_cast<int>(sceneObject()->GetComponents<Waker>().size()); }
  // Makes adding or loading a Refs bring in a Waker when the object has none.
  std::vector<ComponentRequirement> RequiredComponents() const override { return {ComponentRequirement::Of<Waker>()}; }
};
ENGINE_REGISTER_COMPONENT(Refs, "Test.Refs", field("list", &Refs::list))

[[maybe_unused]] const bool modeNames = [] {
  // Files hold the names, not the numbers: mode 3 is saved as "Web", and an unlisted name such as
  // "Turbo" is refused. The numbers must be kept equal to those of PlayMode by hand.
  ComponentRegistry::Instance().RegisterEnum<PlayMode>(
      {{"EditorSimulate", 0}, {"Offline", 1}, {"Host", 2}, {"Web", 3}});
  return true;
}();

class SceneFiles : public EngineTest {};

TEST_F(SceneFiles, ListsOfObjectsOrComponentsMayBeAbsentAndRequiredComponentsComeAfterTheFilesOwn) {
  // Root order matters below: o is root 0, other is root 1 and empty is root 2, and the loaded
  // copy is indexed the same way.
  auto o = SceneObject::Create("o");
  auto refs = o->AddComponent<Refs>();
  EXPECT_EQ(refs->wakersAtAwake, 1);  // added before the wake
  auto other = SceneObject::Create("other");
  // One entry is a scene object and the other a component, so the loader has to restore each to
  // its own kind.
  refs->list = std::make_shared<std::vector<std::shared_ptr<EngineObject>>>(
      std::vector<std::shared_ptr<EngineObject>>{other, o->GetComponent<Waker>()});
  auto empty = SceneObject::Create("empty")->AddComponent<Refs>();  // list absent
  const std::string text = SceneFile::SaveText(SceneManager::GetActiveScene());
  Scene& copy = SceneManager::CreateScene("copy");
  SceneFile::LoadText(copy, text);
  auto o2 = copy.GetRootObjects()[0];
  // The file holds its Waker already: no second one.
  EXPECT_EQ(o2->GetComponents<Waker>().size(), 1u);
  auto r2 = o2->GetComponent<Refs>();
  ASSERT_NE(r2->list, nullptr);
  ASSERT_EQ(r2->list->size(), 2u);
  // Shared pointers compare by address, so this holds only if the entry refers to the copy's own
  // object and not to the original.
  EXPECT_EQ((*r2->list)[0], copy.GetRootObjects()[1]);
  EXPECT_EQ((*r2->list)[1], o2->GetComponent<Waker>());
  EXPECT_EQ(copy.GetRootObjects()[2]->GetComponent<Refs>()->list, nullptr);
  // A file without the Waker gets one, after the file's components.
  Scene& bare = SceneManager::CreateScene("bare");
  SceneFile::LoadText(bare, R"({"format": "vesko-scene", "version": 1, "objects": [)"
                            R"({"name": "b", "components": [{"type": "Test.Refs", "fields": {"list": null}}]}]})");
  const auto& comps = bare.GetRootObjects()[0]->components();
  // Index 0 is the Refs from the file and index 1 the Waker added for it.
  ASSERT_EQ(comps.size(), 2u);
  EXPECT_NE(std::dynamic_pointer_cast<Waker>(comps[1]), nullptr);
}

TEST_F(SceneFiles, RoundTripKeepsObjectsTransformsFieldsAndReferences) {
  auto root = SceneObject::Create("root");
  root->transform().SetLocalPosition({1, 2, 3});
  root->transform().SetLocalRotation(Quatf::Euler(0, 45, 0));
  root->transform().SetLocalScale({2, 2, 2});
  auto a = root->AddComponent<Holder>();
  a->Fill();
  auto child = SceneObject::Create("child", &root->transform());
  // The object's active flag and the component's enabled flag are stored separately, so both are
  // switched off and later checked one by one.
  child->SetActive(false);
  auto b = child->AddComponent<Holder>();
  b->SetEnabled(false);
  a->peer = b;
  a->target = child;
  a->others = {b, a};
  // Closes a loop between a and b. Whichever is read first refers to a component that does not
  // exist yet, so references can only be resolved after the objects have been built.
  b->peer = a;

  const std::string text = SceneFile::SaveText(SceneManager::GetActiveScene());
  EXPECT_THAT(text, ::testing::HasSubstr("\"Web\""));  // enumerations by name
  Scene& copy = SceneManager::CreateScene("copy");
  SceneFile::LoadText(copy, text);
  // The child must come back nested under root. Flattened, it would make two roots.
  ASSERT_EQ(copy.rootCount(), 1);
  auto r2 = copy.GetRootObjects()[0];
  EXPECT_EQ(r2->Name(), "root");
  EXPECT_EQ(r2->transform().localPosition(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(r2->transform().localRotation(), Quatf::Euler(0, 45, 0));
  EXPECT_EQ(r2->transform().localScale(), (Vec3f{2, 2, 2}));
  auto a2 = r2->GetComponent<Holder>();
  ASSERT_NE(a2, nullptr);
  EXPECT_TRUE(a2->SameFields(*a));
  auto c2 = r2->transform().Find("child")->sceneObjectPtr();
  EXPECT_FALSE(c2->activeSelf());
  auto b2 = c2->GetComponent<Holder>();
  EXPECT_FALSE(b2->enabled());
  EXPECT_EQ(a2->peer, b2);  // references point into the copy
  EXPECT_EQ(a2->target.lock(), c2);
  ASSERT_EQ(a2->others.size(), 2u);
  EXPECT_EQ(a2->others[0], b2);
  EXPECT_EQ(a2->others[1], a2);
  EXPECT_EQ(b2->peer, a2);
  // Saving the copy gives the same text.
  std::string again = SceneFile::SaveText(copy);
  // The scene's name is the one expected difference. The quoted word "copy" is 6 characters long.
  // If it were not found, replace would throw std::out_of_range.
  again.replace(again.find("\"copy\""), 6, "\"Untitled\"");
  EXPECT_EQ(again, text);
  // Breaks the cycles a to b to a, and a to itself through others, in both the original and the
  // copy. Shared pointers in a cycle are not freed otherwise.
  a->peer.reset();
  b->peer.reset();
  a2->peer.reset();
  b2->peer.reset();
  a->others.clear();
  a2->others.clear();
}

TEST_F(SceneFiles, ObjectsWakeOnlyOnceTheFileIsComplete) {
  // The Waker stands before the Holder, so waking each component as it is read would leave sibling
  // null, or its text still "default".
  const char* text = R"({"format": "vesko-scene", "version": 1, "objects": [
    {"name": "w", "components": [{"type": "Test.Waker"}, {"type": "Test.Holder", "fields": {"text": "hi"}}]}]})";
  // The lambda keeps only the pointer. That is enough, because a string literal lives as long as
  // the program.
  SceneManager::RegisterScene("FromText", [text](Scene& s) { SceneFile::LoadText(s, text); });
  SceneManager::LoadScene("FromText");
  auto w = SceneObject::Find("w");
  ASSERT_NE(w, nullptr);
  auto waker = w->GetComponent<Waker>();
  EXPECT_EQ(waker->awakes, 1);
  ASSERT_NE(waker->sibling, nullptr);
  EXPECT_EQ(waker->sibling->text(), "hi");
}

TEST_F(SceneFiles, BadFilesAddNothingAndSayWhere) {
  struct Bad {
    const char* text;
    // Part of the expected message, not the whole of it.
    const char* message;
  };
  // 1e999 is beyond the range of a double (about 1.8e308), so it already fails as JSON, while
  // -1e300 parses and fails only when it has to become an integer. In the "wrong class" case,
  // index 0 is the Waker although peer needs a Holder. The "used twice" case gives two objects the
  // id "1". The cases with nested places check that the path names every step from the root to the
  // field.
  const Bad cases[] = {
      {"{not json", "not valid JSON"},
      {R"({"format": "other", "version": 1, "objects": []})", "\"format\""},
      {R"({"format": "vesko-scene", "version": 2, "objects": []})", "version"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"name": "a", "components": [{"type": "No.Such"}]}]})",
       "unknown component class 'No.Such'"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"name": "a"}, {"name": "b", "components": [{"type": "Test.Holder", "fields": {"count": "seven"}}]}]})",
       "objects[1].components[0].count"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"count": 3000000000}}]}]})",
       "out of range"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"mode": "Turbo"}}]}]})",
       "unknown enumeration value 'Turbo'"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"v3": [1, 2]}}]}]})",
       "array of 3 numbers"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"peer": {"object": "9"}}}]}]})",
       "no object has the id '9'"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"id": "1", "components": [{"type": "Test.Holder", "fields": {"peer": {"object": "1", "index": 0}}}, {"type": "Test.Waker"}]}, {"id": "1"}]})",
       "used twice"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"id": "1", "components": [{"type": "Test.Waker"}, {"type": "Test.Holder", "fields": {"peer": {"object": "1", "index": 0}}}]}]})",
       "wrong class"},
      // 2^63 as a double: one past the largest int64, whatever INT64_MAX rounds to.
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"big": 9223372036854775808.0}}]}]})",
       "objects[0].components[0].big: integer out of range"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"mode": 9223372036854775808.0}}]}]})",
       "objects[0].components[0].mode: integer out of range"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"count": -1e300}}]}]})",
       "integer out of range"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"d": 1e999}}]}]})",
       "not valid JSON"},
      {R"({"format": "vesko-scene", "version": 1, "objects": [{"children": [{"children": [{"components": [{"type": "Test.Holder", "fields": {"peer": {"object": "x"}}}]}]}]}]})",
       "objects[0].children[0].children[0].components[0].peer: no object has the id 'x'"},
  };
  // The same scene serves all cases, so each refused file has to leave it empty for the next count
  // to mean anything.
  Scene& s = SceneManager::GetActiveScene();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The third argument is only a label for messages here, since the text comes from memory and
      // no such file is opened.
      SceneFile::LoadText(s, c.text, "level.json");
      ADD_FAILURE() << "accepted";
    } catch (const SceneFileError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
      EXPECT_THAT(e.what(), ::testing::HasSubstr("level.json"));
    }
    // A file is taken whole or not at all: in the "seven" case object a is valid and comes first,
    // yet it must not remain.
    EXPECT_EQ(s.rootCount(), 0);
  }
  // An unknown field is milder than an unknown component class: it is logged and skipped, and the
  // object is still made.
  LogCapture log;
  SceneFile::LoadText(
      s,
      R"({"format": "vesko-scene", "version": 1, "objects": [{"components": [{"type": "Test.Holder", "fields": {"renamed": 1}}]}]})");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no field 'renamed'"));
  EXPECT_EQ(s.rootCount(), 1);
}

// A chain of `depth` objects, each the only child of the one before.
std::string NestedFile(const char* format, int depth) {
  // A scene file holds an array of objects and a template a single object, so the two differ in
  // how they open and close. For depth 2 the middle part is n0 with n1 in its children, and n1 has
  // an empty children array.
  std::string text = std::string(R"({"format": ")") + format + R"(", "version": 1, )";
  // Comparing through string_view looks at the characters. Two plain char pointers would be
  // compared by address.
  text += std::string_view(format) == "vesko-scene" ? R"("objects": [)" : R"("object": )";
  for (int i = 0; i < depth; ++i) {
    text += R"({"name": "n)" + std::to_string(i) + R"(", "children": [)";
  }
  // Each "]}" ends one level, first its children array and then the object. Loops rather than
  // recursion keep this builder's own stack use flat at depth 16000.
  for (int i = 0; i < depth; ++i) text += "]}";
  text += std::string_view(format) == "vesko-scene" ? "]}" : "}";
  return text;
}

TEST_F(SceneFiles, NestingIsBoundedAndRefusedWithItsPlace) {
  struct Case {
    // Counts objects, root included, so depth 1 is a root without children.
    int depth;
    bool accepted;
  };
  // 16,000 levels overflowed the stack when every level recursed unchecked.
  const Case cases[] = {{kMaxNestingDepth, true}, {kMaxNestingDepth + 1, false}, {16000, false}};
  Scene& s = SceneManager::GetActiveScene();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    for (const char* format : {"vesko-scene", "vesko-template"}) {
      const std::string text = NestedFile(format, c.depth);
      try {
        std::shared_ptr<SceneObject> root;
        if (std::string_view(format) == "vesko-scene") {
          SceneFile::LoadText(s, text, "deep.json");
          root = s.GetRootObjects().at(0);
        } else {
          root = SceneFile::InstantiateText(text, nullptr, "deep.json");
        }
        // Reached only when loading did not throw, so a depth that should be refused fails here.
        EXPECT_TRUE(c.accepted);
        // Starts at 1 for the root and adds one for each step down, so 1000 objects take 999
        // steps.
        int levels = 1;
        for (Transform* t = &root->transform(); t->childCount() > 0; t = t->GetChild(0)) ++levels;
        EXPECT_EQ(levels, c.depth);
        Destroy(root);
        // Runs a frame after Destroy, so that the tree is gone before the root count below and
        // before the next format is tried.
        Frames(1);
      } catch (const SceneFileError& e) {
        EXPECT_FALSE(c.accepted) << e.what();
        // The prefix ends at "object" so that it fits both the scene's "objects" and the
        // template's "object".
        EXPECT_THAT(e.what(), ::testing::HasSubstr("deep.json: object"));
        // The place is named, its long run of steps folded.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("(.children[0] x1000): objects are nested deeper than 1000 levels"));
      }
      EXPECT_EQ(s.rootCount(), 0);
    }
  }
}

TEST_F(SceneFiles, TemplatesAndInstantiate) {
  auto proto = SceneObject::Create("proto");
  auto h = proto->AddComponent<Holder>();
  h->Fill();
  auto part = SceneObject::Create("part", &proto->transform());
  auto outside = SceneObject::Create("outside");
  h->target = outside;  // outside the template
  auto parent = SceneObject::Create("parent");

  auto copy = Instantiate(*proto, &parent->transform());
  EXPECT_EQ(copy->transform().parent(), &parent->transform());
  auto hc = copy->GetComponent<Holder>();
  EXPECT_TRUE(hc->SameFields(*h));
  EXPECT_EQ(hc->target.lock(), outside);  // Instantiate keeps outside references
  EXPECT_NE(copy->transform().Find("part"), nullptr);
  EXPECT_TRUE(hc->isActiveAndEnabled());

  // Set up before saving, because the warning is raised while the text is being written.
  LogCapture log;
  const std::string text = SceneFile::SaveTemplateText(*proto);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "not part of what is saved"));
  auto fromText = SceneFile::InstantiateText(text);
  EXPECT_EQ(fromText->scene(), &SceneManager::GetActiveScene());
  // The saved text cannot describe an object outside the template, so this link comes back null,
  // unlike the one Instantiate kept.
  EXPECT_EQ(fromText->GetComponent<Holder>()->target.lock(), nullptr);

  // Unregistered components cannot be saved.
  part->AddComponent<Recorder>();
  // The Recorder sits on a child, yet the whole save is refused rather than leaving that component
  // out.
  EXPECT_THROW(SceneFile::SaveTemplateText(*proto), SceneFileError);
}

TEST_F(SceneFiles, FilesOnDiskAndFieldText) {
  // The process id in the name keeps test runs at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("vesko-scenefile-" + std::to_string(::getpid()));
  auto o = SceneObject::Create("o");
  auto h = o->AddComponent<Holder>();
  h->Fill();
  // Nothing here creates the directory or its "sub" folder, so SaveFile has to.
  SceneFile::SaveFile(SceneManager::GetActiveScene(), dir / "sub" / "level.json");
  SceneManager::RegisterSceneFile("Level", dir / "sub" / "level.json");
  SceneManager::LoadScene("Level");
  auto loaded = SceneObject::Find("o");
  ASSERT_NE(loaded, nullptr);
  // The load replaced the scene that h belonged to, but the shared pointer keeps its memory, so
  // its plain fields can still be compared.
  EXPECT_TRUE(loaded->GetComponent<Holder>()->SameFields(*h));

  LogCapture log;
  // Registering a path does not need the file to exist. The failure shows up at load, as a logged
  // error and not as an exception.
  SceneManager::RegisterSceneFile("Missing", dir / "missing.json");
  SceneManager::LoadScene("Missing");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "missing.json"));
  std::filesystem::remove_all(dir);

  auto& reg = ComponentRegistry::Instance();
  // Sits on no scene object, which shows that fields can be read and written without one.
  auto fresh = std::make_shared<Holder>();
  reg.WriteFields(*fresh, reg.ReadFields(*h));
  EXPECT_TRUE(fresh->SameFields(*h));
  // Two kinds of bad value: "x" is not an integer, and 1e999 does not fit a double.
  EXPECT_THROW(reg.WriteFields(*fresh, R"({"count": "x", "text": "changed"})"), SceneFileError);
  EXPECT_THROW(reg.WriteFields(*fresh, R"({"d": 1e999, "text": "changed"})"), SceneFileError);
  EXPECT_NE(fresh->text(), "changed");  // a bad value changes nothing
  // The name is already taken, so the second registration reports false, and the class can still
  // be created afterwards.
  EXPECT_FALSE(reg.Register<Holder>("Test.Holder", {}));
  EXPECT_NE(reg.Create("Test.Holder"), nullptr);
  // An unknown name gives null here, while loading a file that uses one throws.
  EXPECT_EQ(reg.Create("No.Such"), nullptr);
}

}  // namespace vesko::test
