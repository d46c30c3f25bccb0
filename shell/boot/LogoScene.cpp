#include "shell/boot/LogoScene.h"

namespace vesko {

void LogoScene::Update() {
  delay -= engine::Time::deltaTime();
  if (delay <= 0.0f) engine::SceneManager::LoadScene("BootScene");
}

ENGINE_REGISTER_COMPONENT(LogoScene, "Vesko.LogoScene")

}  // namespace vesko
