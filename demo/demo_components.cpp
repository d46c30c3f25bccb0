// The demo scenes' components: a frame logger that quits after a few
// frames, and a geometry logger that cuts a concave outline into triangles
// and fits a smooth curve through three knots.
#include <array>
#include <sstream>
#include <string>

#include "platform/core/core.h"
#include "shell/services/Bezier.h"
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

}  // namespace vesko::demo
