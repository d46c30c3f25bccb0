// Downloaded sounds: sampled formats through libsndfile (read from memory),
// tracker modules rendered through libopenmpt.
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string_view>

#include "platform/assets/codec.h"

namespace engine::assetcodec {

namespace {

// The HTTP client's audio format codes (engine::net::AudioFormatCode).
constexpr int kCodeDetect = 0;
// Code 1 has no constant here, so it falls to DecodeAudio's default case and fails there.
constexpr int kCodeAiff = 2;
constexpr int kCodeIt = 10;
constexpr int kCodeMod = 12;
constexpr int kCodeMpeg = 13;
constexpr int kCodeOggVorbis = 14;
constexpr int kCodeS3m = 17;
constexpr int kCodeWav = 20;
constexpr int kCodeXm = 21;

// Modules are rendered at this rate, in stereo.
constexpr int kModuleRate = 44100;
// read_interleaved_stereo always yields two samples a frame, so this constant describes that call
// and does not choose it.
constexpr int kModuleChannels = 2;
// A module that loops for ever (or a hostile one) stops here.
constexpr double kMaxModuleSeconds = 600.0;
// Counted in frames, not samples: a stereo chunk buffer holds 8192 floats.
constexpr size_t kRenderChunkFrames = 4096;
constexpr sf_count_t kReadChunkFrames = 4096;

// The state behind the five callbacks, handed back to them as the user pointer. It only views the
// caller's bytes, and pos stays within 0 and bytes.size().
struct MemoryFile {
  std::span<const uint8_t> bytes;
  sf_count_t pos = 0;
};

sf_count_t VioLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
// Any whence other than SEEK_SET and SEEK_CUR counts from the end. The result is clamped: in a
// 100-byte file, -8 from the end gives 92 and +20 from the end gives 100.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->pos + offset : size + offset;
  f->pos = std::clamp<sf_count_t>(target, 0, size);
  return f->pos;
}
// Gives a short count near the end and 0 at it: asking for 50 bytes at position 80 of 100 copies
// 20. The inner max keeps the upper bound of the clamp from falling below its lower bound when
// count is negative.
sf_count_t VioRead(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t n = std::clamp<sf_count_t>(size - f->pos, 0, std::max<sf_count_t>(count, 0));
  if (n > 0) std::memcpy(out, f->bytes.data() + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return n;
}
// The io table has a slot for writing, but the file is opened with SFM_READ; 0 reports that
// nothing was written.
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// Serves only the mismatch message in DecodeSampled. The mask drops the sample encoding bits, so a
// 16-bit and a float WAV get the same name.
std::string_view ContainerName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
      return "WAV";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_OGG:
      return "Ogg";
    case SF_FORMAT_MPEG:
      return "MPEG audio";
    default:
      return "another format";
  }
}

// Ogg can carry other codecs than Vorbis, so that code checks the subtype as well as the
// container. Detection accepts whatever libsndfile managed to open, even what ContainerName calls
// another format.
bool ContainerFits(int code, int format) {
  const int type = format & SF_FORMAT_TYPEMASK;
  switch (code) {
    case kCodeDetect:
      return true;
    case kCodeWav:
      return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX;
    case kCodeAiff:
      return type == SF_FORMAT_AIFF;
    case kCodeOggVorbis:
      return type == SF_FORMAT_OGG && (format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
    case kCodeMpeg:
      return type == SF_FORMAT_MPEG;
    default:
      return false;
  }
}

// libsndfile identifies the container from the bytes alone; the stated code is compared with its
// finding only afterwards.
std::optional<Sound> DecodeSampled(std::span<const uint8_t> bytes, int code, std::string* error) {
  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{&VioLength, &VioSeek, &VioRead, &VioWrite, &VioTell};
  // libsndfile wants the format field zero when opening for reading.
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (sf == nullptr) {
    // With no handle to ask, the null argument fetches the error of the failed open.
    if (error) *error = std::string("not a sound libsndfile can read: ") + sf_strerror(nullptr);
    return std::nullopt;
  }
  // Closes the handle on every return below. It is declared after file and io, so it runs while
  // the state the callbacks use is still alive.
  struct Closer {
    SNDFILE* sf;
    ~Closer() { sf_close(sf); }
  } closer{sf};
  if (!ContainerFits(code, info.format)) {
    if (error) *error = "the bytes are " + std::string(ContainerName(info.format)) + ", not the stated format";
    return std::nullopt;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    if (error) *error = "the sound has no channels or no sample rate";
    return std::nullopt;
  }
  Sound s;
  s.channels = info.channels;
  s.frequency = info.samplerate;
  std::vector<float> chunk(static_cast<size_t>(kReadChunkFrames) * static_cast<size_t>(info.channels));
  for (;;) {
    // Counts frames, hence the multiplication by the channel count below. Integer formats arrive
    // scaled to -1..1.
    sf_count_t got = sf_readf_float(sf, chunk.data(), kReadChunkFrames);
    if (got <= 0) break;
    s.samples.insert(s.samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  // The loop ends the same way at the end of the data and on a read error. Without this check a
  // damaged file would come back as a shorter sound.
  if (sf_error(sf) != SF_ERR_NO_ERROR) {
    if (error) *error = std::string("the sound data is damaged: ") + sf_strerror(sf);
    return std::nullopt;
  }
  s.frames = s.samples.size() / static_cast<size_t>(s.channels);
  return s;
}

// The names are compared with libopenmpt's "type" metadata, so they must match its spelling
// exactly.
std::string_view ModuleType(int code) {
  switch (code) {
    case kCodeIt:
      return "it";
    case kCodeMod:
      return "mod";
    case kCodeS3m:
      return "s3m";
    case kCodeXm:
      return "xm";
    default:
      return {};
  }
}

// libopenmpt reports failure by throwing, so the whole body sits in a try block and std::exception
// becomes *error, including a failed allocation while rendering.
std::optional<Sound> DecodeModule(std::span<const uint8_t> bytes, std::string_view type, std::string* error) {
  try {
    std::ostringstream quiet;  // libopenmpt's load messages stay out of the log
    openmpt::module mod(bytes.data(), bytes.size(), quiet);
    if (mod.get_metadata("type") != type) {
      if (error)
        *error =
            "the bytes are a \"" + mod.get_metadata("type") + "\" module, not the stated \"" + std::string(type) + "\"";
      return std::nullopt;
    }
    Sound s;
    s.channels = kModuleChannels;
    s.frequency = kModuleRate;
    // 600 s at 44100 Hz is 26,460,000 frames. The limit is tested before each chunk, so an endless
    // module stops at the next multiple of 4096, which is 26,460,160 frames.
    const auto maxFrames = static_cast<size_t>(kMaxModuleSeconds * kModuleRate);
    std::vector<float> chunk(kRenderChunkFrames * kModuleChannels);
    while (s.samples.size() / kModuleChannels < maxFrames) {
      size_t got = mod.read_interleaved_stereo(kModuleRate, kRenderChunkFrames, chunk.data());
      if (got == 0) break;
      s.samples.insert(s.samples.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(got * kModuleChannels));
    }
    s.frames = s.samples.size() / kModuleChannels;
    return s;
  } catch (const std::exception& e) {
    if (error) *error = std::string("not a module libopenmpt can read: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace

// Empty input is refused before either library sees it. Code 0 goes to libsndfile alone, so a
// tracker module is decoded only when its own code is stated.
std::optional<Sound> DecodeAudio(std::span<const uint8_t> bytes, int formatCode, std::string* error) {
  if (bytes.empty()) {
    if (error) *error = "the sound is empty";
    return std::nullopt;
  }
  switch (formatCode) {
    case kCodeDetect:
    case kCodeAiff:
    case kCodeMpeg:
    case kCodeOggVorbis:
    case kCodeWav:
      return DecodeSampled(bytes, formatCode, error);
    case kCodeIt:
    case kCodeMod:
    case kCodeS3m:
    case kCodeXm:
      return DecodeModule(bytes, ModuleType(formatCode), error);
    default:
      if (error) *error = "audio format code " + std::to_string(formatCode) + " cannot be decoded";
      return std::nullopt;
  }
}

}  // namespace engine::assetcodec
