// The headless mixer: one second of output (48000 stereo frames) with 16
// overlapping one-shots, against a plain loop that sums the same 16 arrays
// times their gain into an interleaved buffer. The 22050 Hz case shows what
// the interpolation costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/assets/assets.h"
#include "platform/audio/audio.h"
#include "platform/core/core.h"

namespace {

using namespace engine;

constexpr int kVoices = 16;
constexpr int kFrames = Audio::kDefaultOutputRate;  // one second
constexpr float kGain = 0.25f;

// One second of distinct mono samples per voice at `rate`.
std::vector<std::shared_ptr<AudioClip>> MakeClips(int rate) {
  std::vector<std::shared_ptr<AudioClip>> clips;
  for (int v = 0; v < kVoices; ++v) {
    std::vector<float> samples(static_cast<size_t>(rate));
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<float>((i * 7 + static_cast<size_t>(v) * 13) % 200) / 100.0f - 1.0f;
    }
    clips.push_back(std::make_shared<AudioClip>(1, rate, std::move(samples)));
  }
  return clips;
}

void RenderOneSecond(benchmark::State& state, int clipRate) {
  Engine::Reset();
  Audio::Reset();
  const auto clips = MakeClips(clipRate);
  auto source = SceneObject::Create("Source")->AddComponent<AudioSource>();
  source->SetVolume(kGain);
  std::vector<float> out(static_cast<size_t>(kFrames) * Audio::kOutputChannels);
  for (auto _ : state) {
    state.PauseTiming();
    source->Stop();
    for (const auto& clip : clips) source->PlayOneShot(clip);
    state.ResumeTiming();
    Audio::Render(kFrames, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  source.reset();
  Engine::Reset();
  Audio::Reset();
}

void BM_RenderSecond16OneShots(benchmark::State& state) { RenderOneSecond(state, Audio::kDefaultOutputRate); }
BENCHMARK(BM_RenderSecond16OneShots)->Unit(benchmark::kMicrosecond);

void BM_RenderSecond16OneShots22050(benchmark::State& state) { RenderOneSecond(state, 22050); }
BENCHMARK(BM_RenderSecond16OneShots22050)->Unit(benchmark::kMicrosecond);

// The floor: the same sums with nothing around them.
void BM_PlainSum16Arrays(benchmark::State& state) {
  const auto clips = MakeClips(Audio::kDefaultOutputRate);
  std::vector<float> out(static_cast<size_t>(kFrames) * Audio::kOutputChannels);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const auto& clip : clips) {
      const float* s = clip->data().data();
      for (size_t i = 0; i < static_cast<size_t>(kFrames); ++i) {
        const float x = s[i] * kGain;
        out[2 * i] += x;
        out[2 * i + 1] += x;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainSum16Arrays)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
