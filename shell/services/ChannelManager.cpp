#include "shell/services/ChannelManager.h"

#include <stdexcept>
#include <string>

namespace vesko {

namespace {

std::shared_ptr<ChannelManager>& InstanceSlot() {
  static auto* slot = new std::shared_ptr<ChannelManager>();
  return *slot;
}

void AnswerLogin(const char* operation, const ResultCallback& callback, const char* error) {
  if (!callback) throw std::invalid_argument(std::string(operation) + ": the callback is null");
  callback(error, "");
}

}  // namespace

const std::shared_ptr<ChannelManager>& ChannelManager::Instance() { return InstanceSlot(); }

void ChannelManager::Awake() { InstanceSlot() = SharedAs<ChannelManager>(); }

void ChannelManager::LoginGoogle(ResultCallback callback) { AnswerLogin("LoginGoogle", callback, kGoogleLoginError); }

void ChannelManager::LoginApple(ResultCallback callback) { AnswerLogin("LoginApple", callback, kAppleLoginError); }

ENGINE_REGISTER_COMPONENT(ChannelManager, "Vesko.ChannelManager")

}  // namespace vesko
