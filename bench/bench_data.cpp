// The data helpers as scripts call them against the libraries doing the same
// work alone: gzip of 1 MiB of text-like bytes both ways, and the pass-phrase
// cipher of 1 MiB and of 64 bytes. The gap is what the binding, the copies
// and the checks of the helpers cost.
#include <benchmark/benchmark.h>
#include <mcrypt.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/data/gzip.h"
#include "platform/script/binding.h"
#include "platform/script/script.h"

using engine::script::DefaultModuleLoader;
using engine::script::ScriptEnvironment;

namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kSmall = 64;
constexpr int kGzipWindowBits = 31;
constexpr int kMemoryLevel = 8;
constexpr int kBlock = 32;
constexpr int kIterations = 1000;

// Words from a small vocabulary, as JSON-ish game data compresses.
std::vector<uint8_t> TextLike(std::size_t n) {
  static const char* kWords[] = {"the ", "board ", "tile ", "score ", "player ", "{\"id\":", "42,", "\n"};
  std::mt19937 rng(11);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const char* w = kWords[rng() % 8];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

std::vector<uint8_t> DeflateAlone(const std::vector<uint8_t>& in) {
  z_stream s{};
  deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&s, in.size()));
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::vector<uint8_t> InflateAlone(const std::vector<uint8_t>& in, std::size_t size) {
  z_stream s{};
  inflateInit2(&s, kGzipWindowBits);
  std::vector<uint8_t> out(size);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  inflate(&s, Z_FINISH);
  inflateEnd(&s);
  return out;
}

// PBKDF2, padding, Rijndael-256 CBC and Base64 with nothing around them.
std::string CipherAlone(const std::vector<uint8_t>& plain) {
  unsigned char salt[kBlock];
  unsigned char iv[kBlock];
  RAND_bytes(salt, kBlock);
  RAND_bytes(iv, kBlock);
  unsigned char key[kBlock];
  PKCS5_PBKDF2_HMAC("pass", 4, salt, kBlock, kIterations, EVP_sha1(), kBlock, key);
  const std::size_t pad = kBlock - plain.size() % kBlock;
  std::vector<uint8_t> all(2 * kBlock + plain.size() + pad);
  std::memcpy(all.data(), salt, kBlock);
  std::memcpy(all.data() + kBlock, iv, kBlock);
  std::memcpy(all.data() + 2 * kBlock, plain.data(), plain.size());
  std::memset(all.data() + 2 * kBlock + plain.size(), static_cast<int>(pad), pad);
  MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr, const_cast<char*>("cbc"), nullptr);
  mcrypt_generic_init(td, key, kBlock, iv);
  mcrypt_generic(td, all.data() + 2 * kBlock, static_cast<int>(all.size() - 2 * kBlock));
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  std::string out((all.size() + 2) / 3 * 4 + 1, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), all.data(), static_cast<int>(all.size()))));
  return out;
}

// One environment with the shell's registry for every script benchmark; the
// script holds the same megabyte as the baselines, as an ArrayBuffer.
ScriptEnvironment& Env() {
  static std::unique_ptr<ScriptEnvironment> env = [] {
    engine::Engine::Reset();
    auto e = ScriptEnvironment::Create(std::make_shared<DefaultModuleLoader>(std::vector<std::filesystem::path>{}), -1);
    {
      ScriptEnvironment::Scope scope(*e);
      v8::Isolate* iso = e->isolate();
      v8::Local<v8::Context> ctx = e->context();
      v8::Local<v8::Value> text =
          engine::script::detail::ToScript(iso, engine::script::ScriptByteBuffer{TextLike(kMiB)}, e->index());
      if (!ctx->Global()->Set(ctx, engine::script::detail::MakeString(iso, "text"), text).FromMaybe(false))
        std::abort();
    }
    e->Eval(
        "global.zipped = Vesko.BufferHelper.ToZip(text);"
        "global.big = Vesko.BufferHelper.ToString(text); global.small = big.slice(0, 64);",
        "bench.js");
    return e;
  }();
  return *env;
}

std::vector<uint8_t> ScriptText() { return TextLike(kMiB); }

void RunScript(benchmark::State& state, const char* call) {
  ScriptEnvironment& env = Env();
  for (auto _ : state) {
    ScriptEnvironment::Scope scope(env);
    benchmark::DoNotOptimize(env.Evaluate(call, "bench.js"));
  }
}

void BM_ToZip_Script(benchmark::State& state) { RunScript(state, "Vesko.BufferHelper.ToZip(text)"); }
BENCHMARK(BM_ToZip_Script)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Deflate_Alone(benchmark::State& state) {
  const std::vector<uint8_t> text = ScriptText();
  for (auto _ : state) benchmark::DoNotOptimize(DeflateAlone(text));
}
BENCHMARK(BM_Deflate_Alone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_FromZip_Script(benchmark::State& state) { RunScript(state, "Vesko.BufferHelper.FromZip(zipped)"); }
BENCHMARK(BM_FromZip_Script)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Inflate_Alone(benchmark::State& state) {
  const std::vector<uint8_t> text = ScriptText();
  const std::vector<uint8_t> zipped = engine::GzipCompress(text);
  for (auto _ : state) benchmark::DoNotOptimize(InflateAlone(zipped, text.size()));
}
BENCHMARK(BM_Inflate_Alone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Encrypt1MiB_Script(benchmark::State& state) { RunScript(state, "Vesko.StringCipher.Encrypt(big, 'pass')"); }
BENCHMARK(BM_Encrypt1MiB_Script)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Encrypt1MiB_Alone(benchmark::State& state) {
  const std::vector<uint8_t> text = ScriptText();
  for (auto _ : state) benchmark::DoNotOptimize(CipherAlone(text));
}
BENCHMARK(BM_Encrypt1MiB_Alone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Encrypt64B_Script(benchmark::State& state) { RunScript(state, "Vesko.StringCipher.Encrypt(small, 'pass')"); }
BENCHMARK(BM_Encrypt64B_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Encrypt64B_Alone(benchmark::State& state) {
  const std::vector<uint8_t> text = ScriptText();
  const std::vector<uint8_t> small(text.begin(), text.begin() + kSmall);
  for (auto _ : state) benchmark::DoNotOptimize(CipherAlone(small));
}
BENCHMARK(BM_Encrypt64B_Alone)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
