// The demo scenes' components: a frame logger that quits after a few
// frames, and a geometry logger that cuts a concave outline into triangles
// and fits a smooth curve through three knots.
#include <array>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/core/core.h"
#include "platform/render/renderers.h"
#include "shell/services/Bezier.h"
#include "shell/services/HSVUtil.h"
#include "shell/services/TextureHelper.h"
#include "shell/services/Triangulator.h"

namespace vesko::demo {

class FrameLogger : public engine::SceneComponent {
 public:
  ENGINE_COMPONENT(FrameLogger);

 protected:
  void Start() override {
    engine::Log::Info(label_ + ": running on " + std::string(engine::ToString(engine::Application::platform())) +
                      ", language " + engine::Application::systemLanguage());
  }

  void Update() override {
    ++seen_;
    engine::Log::Info(label_ + ": frame " + std::to_string(engine::Time::frameCount()) + ", time " +
                      std::to_string(engine::Time::time()));
    if (seen_ >= framesToRun_) {
      engine::Log::Info(label_ + ": done after " + std::to_string(seen_) + " frames");
      engine::Application::Quit();
    }
  }

  void OnApplicationQuit() override { engine::Log::Info(label_ + ": quit"); }

 private:
  std::string label_ = "demo";
  int32_t framesToRun_ = 3;
  int32_t seen_ = 0;
};

ENGINE_REGISTER_COMPONENT(FrameLogger, "Demo.FrameLogger", field("label", &FrameLogger::label_),
                          field("framesToRun", &FrameLogger::framesToRun_))

class GeometryLogger : public engine::SceneComponent {
 protected:
  void Start() override {
    const std::array<engine::Vec2f, 5> outline{{{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}};
    std::ostringstream indices;
    for (int32_t i : Triangulator::GenerateIndices(outline)) indices << (indices.tellp() > 0 ? ", " : "") << i;
    engine::Log::Info("demo geometry: concave outline (0,0) (2,0) (2,2) (1,1) (0,2) gives triangles " + indices.str());

    const std::array<engine::Vec4f, 3> knots{{{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 0, 1}}};
    std::array<engine::Vec4f, 3> ctrl1{}, ctrl2{};
    Bezier::ComputeSmoothControlPoints(knots, ctrl1, ctrl2);
    std::ostringstream points;
    for (std::size_t i = 0; i + 1 < knots.size(); ++i)
      points << (i > 0 ? "; " : "") << "segment " << i << ": (" << ctrl1[i].x << ", " << ctrl1[i].y << ") ("
             << ctrl2[i].x << ", " << ctrl2[i].y << ")";
    engine::Log::Info("demo geometry: curve through (0,0) (1,2) (3,2), control points " + points.str());
  }
};

ENGINE_REGISTER_COMPONENT(GeometryLogger, "Demo.GeometryLogger")

// The level's sprite sheet: a quad showing one frame of a 4 x 4 sheet whose
// frame k (down each column, column after column) has its own colour. The
// script sets its blend mode and picks the frame.
class SheetSetup : public engine::SceneComponent {
 protected:
  void Awake() override {
    constexpr int kFrames = 4;
    auto sheet = std::make_shared<engine::Texture2D>(kFrames, kFrames);
    for (int column = 0; column < kFrames; ++column)
      for (int row = 0; row < kFrames; ++row) {
        const float k = static_cast<float>(column * kFrames + row) / (kFrames * kFrames - 1);
        sheet->SetPixel(column, row, engine::ColorRGBA{k, 1 - k, 0.5f, 1});
      }
    sceneObject()->GetComponent<engine::MeshFilter>()->SetMesh(engine::Mesh::Quad());
    auto material = std::make_shared<engine::Material>("Unlit/Transparent");
    material->SetMainTexture(sheet);
    sceneObject()->GetComponent<engine::MeshRenderer>()->SetMaterial(material);
  }
};

ENGINE_REGISTER_COMPONENT(SheetSetup, "Demo.SheetSetup")

// After the level's touches, the main camera's whole view at a quarter of
// the screen size goes to <data dir>/board.png, and an HSV text is logged.
class BoardSnapshot : public engine::SceneComponent {
 protected:
  void Update() override {
    if (++frames_ != kSnapshotFrame) return;
    auto camera = engine::Camera::main();
    if (!camera) {
      engine::Log::Error("demo snapshot: no main camera");
      return;
    }
    constexpr int kQuarter = 4;
    const engine::RectF rect{0, 0, static_cast<float>(engine::Screen::width() / kQuarter),
                             static_cast<float>(engine::Screen::height() / kQuarter)};
    auto texture = TextureHelper::CaptureCamera(camera.get(), rect);
    engine::Sprite sprite(texture, engine::RectF{0, 0, rect.width, rect.height}, {0.5f, 0.5f});
    const auto folder = engine::Application::persistentDataPath();
    const auto file = folder / "board.png";
    try {
      // The export writes into an existing folder only.
      std::filesystem::create_directories(folder);
      TextureHelper::Sprite2Png(&sprite, file);
      engine::Log::Info("demo snapshot: board " + std::to_string(texture->width()) + "x" +
                        std::to_string(texture->height()) + " written to board.png");
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("demo snapshot: ") + e.what());
    }
    engine::Log::Info("demo snapshot: HSV of (1, 0.5, 0) is " +
                      HSVUtil::ConvertRgbToHsv(engine::ColorRGBA{1, 0.5f, 0, 1}).ToString());
  }

 private:
  // Level+1 is this component's first frame; the touches end at Level+9.
  static constexpr int kSnapshotFrame = 11;
  int frames_ = 0;
};

ENGINE_REGISTER_COMPONENT(BoardSnapshot, "Demo.BoardSnapshot")

}  // namespace vesko::demo
