// Scene and template files as a user or a server may hand them over. The
// demo's component classes live in the shell (which needs V8), so stand-ins
// take their names; one more class holds a field of every kind.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace engine;

enum class Mode { EditorSimulate = 0, Offline = 1, Host = 2, Web = 3 };

class Everything : public SceneComponent {
 public:
  ENGINE_COMPONENT(Everything);

 private:
  bool flag_ = false;
  int32_t count_ = 0;
  int64_t big_ = 0;
  float f_ = 0;
  double d_ = 0;
  std::string text_;
  Mode mode_ = Mode::EditorSimulate;
  Vec2f v2_;
  Vec3f v3_;
  Vec4f v4_;
  Quatf q_;
  ColorRGBA color_;
  RectF rect_;
  AssetRef asset_;
  // Weak: a file may make a component refer to itself or form a ring, which
  // strong references would keep alive (and the leak check report) for ever.
  std::weak_ptr<Everything> peer_;
  std::weak_ptr<SceneObject> target_;
  std::vector<std::weak_ptr<Everything>> others_;
  std::vector<std::vector<Vec3f>> paths_;
};

ENGINE_REGISTER_COMPONENT(Everything, "Fuzz.Everything", field("flag", &Everything::flag_),
                          field("count", &Everything::count_), field("big", &Everything::big_),
                          field("f", &Everything::f_), field("d", &Everything::d_), field("text", &Everything::text_),
                          field("mode", &Everything::mode_), field("v2", &Everything::v2_),
                          field("v3", &Everything::v3_), field("v4", &Everything::v4_), field("q", &Everything::q_),
                          field("color", &Everything::color_), field("rect", &Everything::rect_),
                          field("asset", &Everything::asset_), field("peer", &Everything::peer_),
                          field("target", &Everything::target_), field("others", &Everything::others_),
                          field("paths", &Everything::paths_))

// Stand-ins for the demo's classes, one type each, with the demo's fields.
template <int N>
struct StandIn : SceneComponent {
  std::string data;
  std::string moduleName;
  Mode playMode = Mode::EditorSimulate;
};

template <int N>
bool RegisterStandIn(const char* name) {
  return ComponentRegistry::Instance().Register<StandIn<N>>(
      name, {field("data", &StandIn<N>::data), field("m_moduleName", &StandIn<N>::moduleName),
             field("playMode", &StandIn<N>::playMode)});
}

[[maybe_unused]] const bool registered = [] {
  ComponentRegistry::Instance().RegisterEnum<Mode>({{"EditorSimulate", 0}, {"Offline", 1}, {"Host", 2}, {"Web", 3}});
  RegisterStandIn<0>("Vesko.BootLoader");
  RegisterStandIn<1>("Vesko.GlobalGame");
  RegisterStandIn<2>("Vesko.JSComponent");
  RegisterStandIn<3>("Vesko.LogoScene");
  RegisterStandIn<4>("Vesko.RedirectBootScene");
  RegisterStandIn<5>("Vesko.ResManager");
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesko::fuzz::QuietLog();
  const std::string_view text = vesko::fuzz::Text(data, size);
  Engine::Reset();
  Scene& scene = SceneManager::GetActiveScene();
  try {
    SceneFile::LoadText(scene, text, "fuzz.scene");
    // What loaded must also save and load again.
    const std::string saved = SceneFile::SaveText(scene);
    SceneFile::LoadText(SceneManager::CreateScene("again"), saved, "again.scene");
  } catch (const SceneFileError&) {
  }
  try {
    auto root = SceneFile::InstantiateText(text, nullptr, "fuzz.prefab");
    SceneFile::SaveTemplateText(*root);
    Instantiate(*root);
  } catch (const SceneFileError&) {
  }
  Engine::RunFrame(0.02f);
  return 0;
}
