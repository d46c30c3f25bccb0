/*
 * Builds a GET and attaches a decoder that turns the finished body into a texture or a sound clip.
 * The decoder's returned text is the verdict: empty means success, and the request turns anything
 * else into its error. The asset enters the slot only after decoding succeeded, so a failure
 * leaves the slot null.
 */
#include "platform/net/media.h"

#include <utility>

#include "platform/assets/codec.h"

namespace engine::net {

std::shared_ptr<MediaDownload> MediaDownload::Texture(std::string url) {
  std::shared_ptr<MediaDownload> d(new MediaDownload());
  d->request_ = HttpRequest::Get(std::move(url));
  // The slot, not the download: the request must not keep its owner alive.
  std::weak_ptr<Slot> slot = d->slot_;
  d->request_->SetBodyDecoder([slot](std::span<const uint8_t> body) -> std::string {
    auto texture = std::make_shared<engine::Texture2D>();
    std::string error;
    if (!texture->LoadImage(body, &error)) return "cannot decode the texture: " + error;
    // If the download is already gone the lock fails, the asset is discarded and the body still
    // counts as decoded.
    if (auto s = slot.lock()) s->texture = std::move(texture);
    return {};
  });
  return d;
}

std::shared_ptr<MediaDownload> MediaDownload::AudioClip(std::string url, int formatCode) {
  std::shared_ptr<MediaDownload> d(new MediaDownload());
  d->request_ = HttpRequest::Get(std::move(url));
  std::weak_ptr<Slot> slot = d->slot_;
  d->request_->SetBodyDecoder([slot, formatCode](std::span<const uint8_t> body) -> std::string {
    std::string error;
    auto sound = engine::assetcodec::DecodeAudio(body, formatCode, &error);
    if (!sound) return "cannot decode the audio clip: " + error;
    auto clip = std::make_shared<engine::AudioClip>(sound->channels, sound->frequency, std::move(sound->samples));
    if (auto s = slot.lock()) s->clip = std::move(clip);
    return {};
  });
  return d;
}

}  // namespace engine::net
