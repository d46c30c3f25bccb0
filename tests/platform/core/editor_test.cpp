// Editor commands run on real scene files: what is saved, what is left alone.
#include "platform/core/editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core_test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A baking component: `Bake` stores a text, `Raise` and `Complain` fail in
// the two ways a command can.
class Baker : public SceneComponent {
 public:
  // Counts Awake calls of Baker and of classes derived from it. It is static and outlives a test,
  // so SetUp puts it back to 0.
  static inline int wakes = 0;
  std::string baked;
  int32_t runs = 0;
  void Bake() {
    baked = "from " + sceneObject()->Name();
    // Makes two bakes of one object differ in the saved file even though the text is the same.
    ++runs;
  }
  void Raise() {
    // Changed before the throw, so a save in spite of the failure would show in the file.
    baked = "half";
    throw std::runtime_error("no levels layer");
  }
  void Complain() {
    baked = "half";
    // Returns normally; the logged error alone has to make the command count as failed.
    Log::Error("incomplete");
  }

 protected:
  void Awake() override { ++wakes; }
};
ENGINE_REGISTER_COMPONENT(Baker, "Test.Baker", field("baked", &Baker::baked), field("runs", &Baker::runs))
ENGINE_EDITOR_COMMAND(Baker, "烘焙", Bake)
ENGINE_EDITOR_COMMAND(Baker, "raise", Raise)
ENGINE_EDITOR_COMMAND(Baker, "complain", Complain)

class FancyBaker : public Baker {};
// No command is registered for FancyBaker itself, so the labels found on it come from Baker.
ENGINE_REGISTER_COMPONENT(FancyBaker, "Test.FancyBaker", field("baked", &FancyBaker::baked))

class Plain : public SceneComponent {};
ENGINE_REGISTER_COMPONENT(Plain, "Test.Plain")

class EditorCommandTest : public vesko::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Baker::wakes = 0;
    // The process id keeps test processes that run side by side from sharing one file.
    file_ = fs::temp_directory_path() / ("vesko-editor-" + std::to_string(::getpid()) + ".json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back below.
    std::ofstream(file_) << R"({"format": "vesko-scene", "version": 1, "name": "Level", "objects": [
      {"name": "Board", "components": [{"type": "Test.Plain"}, {"type": "Test.FancyBaker"}, {"type": "Test.Baker"}],
       "children": [{"name": "inner", "components": [{"type": "Test.Baker", "fields": {"baked": "old"}}]}]}]})";
    original_ = ReadFileText(file_);
  }
  void TearDown() override {
    fs::remove(file_);
    EngineTest::TearDown();
  }
  fs::path file_;
  std::string original_;
};

// Plain comes first on Board but offers nothing, so the command lands on FancyBaker, which is
// bakers[0]. The Baker behind it keeps runs at 0.
TEST_F(EditorCommandTest, RunsOnTheFirstOfferingComponentAndSavesWithoutWaking) {
  EditorCommands::RunOnSceneFile(file_, "Board", "烘焙");
  // Checked before this test loads the scene itself, so the count covers the command alone.
  EXPECT_EQ(Baker::wakes, 0);
  Scene scene("check", 0);
  SceneFile::LoadFile(scene, file_);
  auto& board = *scene.GetRootObjects().at(0);
  auto bakers = board.GetComponents<Baker>();
  // Fatal on purpose: the indexes below need both elements.
  ASSERT_EQ(bakers.size(), 2u);
  EXPECT_EQ(bakers[0]->baked, "from Board");  // the derived class offers its base's command
  EXPECT_EQ(bakers[1]->runs, 0);
  EXPECT_EQ(board.transform().Find("inner")->sceneObject()->GetComponent<Baker>()->baked, "old");
  EXPECT_NE(ReadFileText(file_).find("\"name\": \"Level\""), std::string::npos);
  for (auto& r : scene.GetRootObjects()) DestroyImmediate(*r);

  // A path from the root reaches children; running again is stable.
  EditorCommands::RunOnSceneFile(file_, "Board/inner", "烘焙");
  const std::string once = ReadFileText(file_);
  // Starts from the saved runs of 1 and stores 2. The text stays "from inner", so the counter is
  // what makes the files differ.
  EditorCommands::RunOnSceneFile(file_, "Board/inner", "烘焙");
  EXPECT_NE(ReadFileText(file_), once);  // runs counts up
  EXPECT_NE(once.find("from inner"), std::string::npos);
}

TEST_F(EditorCommandTest, FailuresLeaveTheFileByteIdentical) {
  struct Case {
    const char* object;
    const char* label;
    const char* message;
  };
  const Case cases[] = {
      {"Board", "raise", "no levels layer"},
      {"Board", "complain", "logged 1 error"},
      {"Nowhere", "烘焙", "no object 'Nowhere'"},
      {"Board/missing", "烘焙", "no object"},
      {"Board", "unknown", "offers the command 'unknown'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + c.label);
    try {
      EditorCommands::RunOnSceneFile(file_, c.object, c.label);
      // Records the failure without leaving the loop, so the file is still compared for this row.
      ADD_FAILURE() << "no failure";
    } catch (const EditorCommandError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFileText(file_), original_);
  }
  // A missing scene file has to surface as the command's own error type too.
  EXPECT_THROW(EditorCommands::RunOnSceneFile(file_.string() + ".absent", "Board", "烘焙"), EditorCommandError);
}

TEST_F(EditorCommandTest, LabelsFollowTheClass) {
  // Neither component belongs to an object: labels depend on the class alone and come in the order
  // of registration.
  Plain plain;
  FancyBaker fancy;
  EXPECT_TRUE(EditorCommands::LabelsOf(plain).empty());
  EXPECT_EQ(EditorCommands::LabelsOf(fancy), (std::vector<std::string>{"烘焙", "raise", "complain"}));
  // The same class and label a second time is refused with false.
  EXPECT_FALSE(EditorCommands::Register(EditorCommand{typeid(Baker), "烘焙", {}, {}}));
  EXPECT_EQ(EditorCommands::Find(plain, "烘焙"), nullptr);
}

}  // namespace
