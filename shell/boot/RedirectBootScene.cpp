#include "shell/boot/RedirectBootScene.h"

#include "shell/boot/GlobalGame.h"

namespace vesko {

void RedirectBootScene::Awake() {
  // A live hub means the boot has already run in this process.
  if (isLoadBoot || engine::IsAlive(GlobalGame::Instance())) return;
  isLoadBoot = true;
  GlobalGame::Reboot();
}

ENGINE_REGISTER_COMPONENT(RedirectBootScene, "Vesko.RedirectBootScene")

}  // namespace vesko
