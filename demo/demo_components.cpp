// The demo scene's component: logs a few frames, then quits.
#include <string>

#include "platform/core/core.h"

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

}  // namespace vesko::demo
