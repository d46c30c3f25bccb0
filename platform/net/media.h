// Texture and audio-clip downloads: a GET whose body, once the transfer ends
// without error, is decoded into an engine asset. A body that does not decode
// ends the request with a DataProcessingError and the decoder's text; then
// there is no asset (never a half-decoded one).
//
//   auto d = engine::net::MediaDownload::Texture(url);
//   d->request()->Send();  ... once d->request()->IsDone(): d->texture()
//
// Main thread only; decoding runs inside HttpClient::Poll().
#pragma once

#include <memory>
#include <string>

#include "platform/assets/assets.h"
#include "platform/net/net.h"

namespace engine::net {

// The client's code for an audio download's format; scripts pass it as a
// number and it is handed on unchanged.
enum class AudioFormatCode : int {
  Unknown = 0,  // detected from the bytes
  Aac = 1,
  Aiff = 2,
  It = 10,
  Mod = 12,
  Mpeg = 13,
  OggVorbis = 14,
  S3m = 17,
  Wav = 20,
  Xm = 21,
  Xma = 22,
  Vag = 23,
  AudioQueue = 24,
};

class MediaDownload {
 public:
  static std::shared_ptr<MediaDownload> Texture(std::string url);
  // `formatCode` as AudioFormatCode (any int: unknown codes fail to decode).
  static std::shared_ptr<MediaDownload> AudioClip(std::string url, int formatCode);

  // The request to send and wait for. Lifetime: that of this download.
  const std::shared_ptr<HttpRequest>& request() const { return request_; }
  // The decoded asset once the request succeeded; null otherwise.
  std::shared_ptr<engine::Texture2D> texture() const { return slot_->texture; }
  std::shared_ptr<engine::AudioClip> audioClip() const { return slot_->clip; }

  struct Slot {
    std::shared_ptr<engine::Texture2D> texture;
    std::shared_ptr<engine::AudioClip> clip;
  };

 private:
  MediaDownload() = default;
  std::shared_ptr<HttpRequest> request_;
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

}  // namespace engine::net
