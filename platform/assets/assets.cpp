#include "platform/assets/assets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/assets/codec.h"
#include "platform/core/json_limits.h"

namespace engine {

// ================================================================ kinds

namespace {

struct KindInfo {
  AssetKind kind;
  AssetKind parent;
  std::string_view name;
};

constexpr KindInfo kKinds[] = {
    {AssetKind::Asset, AssetKind::Asset, "Asset"},
    {AssetKind::TextAsset, AssetKind::Asset, "TextAsset"},
    {AssetKind::Texture, AssetKind::Asset, "Texture"},
    {AssetKind::Texture2D, AssetKind::Texture, "Texture2D"},
    {AssetKind::RenderTexture, AssetKind::Texture, "RenderTexture"},
    {AssetKind::Cubemap, AssetKind::Texture, "Cubemap"},
    {AssetKind::Texture3D, AssetKind::Texture, "Texture3D"},
    {AssetKind::Texture2DArray, AssetKind::Texture, "Texture2DArray"},
    {AssetKind::Sprite, AssetKind::Asset, "Sprite"},
    {AssetKind::AudioClip, AssetKind::Asset, "AudioClip"},
    {AssetKind::VideoClip, AssetKind::Asset, "VideoClip"},
    {AssetKind::Material, AssetKind::Asset, "Material"},
    {AssetKind::MaterialVariant, AssetKind::Material, "MaterialVariant"},
    {AssetKind::Shader, AssetKind::Asset, "Shader"},
    {AssetKind::Mesh, AssetKind::Asset, "Mesh"},
    {AssetKind::ObjectTemplate, AssetKind::Asset, "ObjectTemplate"},
    {AssetKind::SceneAsset, AssetKind::Asset, "SceneAsset"},
    {AssetKind::DataAsset, AssetKind::Asset, "DataAsset"},
};

const KindInfo* Info(AssetKind k) {
  auto i = static_cast<size_t>(k);
  return i < std::size(kKinds) ? &kKinds[i] : nullptr;
}

}  // namespace

AssetKind ParentKind(AssetKind kind) {
  const KindInfo* i = Info(kind);
  return i ? i->parent : AssetKind::Asset;
}

bool IsKindOrDerived(AssetKind actual, AssetKind wanted) {
  if (!Info(actual)) return false;
  for (AssetKind k = actual;; k = ParentKind(k)) {
    if (k == wanted) return true;
    if (k == AssetKind::Asset) return false;
  }
}

std::string_view KindName(AssetKind kind) {
  const KindInfo* i = Info(kind);
  return i ? i->name : std::string_view{};
}

std::optional<AssetKind> KindFromName(std::string_view name) {
  for (const auto& i : kKinds)
    if (i.name == name) return i.kind;
  return std::nullopt;
}

bool IsConcreteKind(uint8_t code) {
  return code < std::size(kKinds) && code != static_cast<uint8_t>(AssetKind::Asset) &&
         code != static_cast<uint8_t>(AssetKind::Texture);
}

// ================================================================ Asset

void Asset::SetAddress(std::string address) {
  address_ = std::move(address);
  SetName(std::filesystem::path(address_).stem().string());
}

void Asset::Free() {
  if (IsAlive()) DestroyImmediate(*this);
}

std::string TextAsset::text() const {
  size_t skip = bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF ? 3 : 0;
  return std::string(reinterpret_cast<const char*>(bytes_.data()) + skip, bytes_.size() - skip);
}

// ---------------------------------------------------------------- Texture2D

Texture2D::Texture2D(int width, int height) : Texture(width, height) {
  if (width < 0 || height < 0) throw std::invalid_argument("Texture2D: negative size");
  rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes, std::string* error) {
  auto img = assetcodec::DecodeImage(bytes, error);
  if (!img) return false;
  width_ = img->width;
  height_ = img->height;
  rgba_ = std::move(img->rgba);
  return true;
}

ColorRGBA Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || rgba_.empty()) return {0, 0, 0, 0};
  const uint8_t* p = rgba_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, ColorRGBA c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || rgba_.empty()) return;
  uint8_t* p = rgba_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
  auto q = [](float f) {
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    return static_cast<uint8_t>(std::lround(f * 255.0f));
  };
  p[0] = q(c.r);
  p[1] = q(c.g);
  p[2] = q(c.b);
  p[3] = q(c.a);
}

namespace {
constexpr size_t kChannels = 4;
constexpr float kChannelMax = 255.0f;

// Clamped to 0..1 (NaN as 0) and rounded to 8 bits.
uint8_t ToByte(float f) {
  if (!(f > 0)) return 0;
  if (f >= 1) return static_cast<uint8_t>(kChannelMax);
  return static_cast<uint8_t>(std::lround(f * kChannelMax));
}

void CheckBlock(const char* what, int x, int y, int w, int h, int width, int height) {
  // In 64 bits: x + w must not overflow.
  const int64_t x1 = int64_t{x} + w, y1 = int64_t{y} + h;
  if (w < 0 || h < 0 || x < 0 || y < 0 || x1 > width || y1 > height) {
    throw std::invalid_argument(std::string(what) + ": block (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                std::to_string(w) + ", " + std::to_string(h) + ") is not inside the " +
                                std::to_string(width) + " x " + std::to_string(height) + " texture");
  }
}

std::shared_ptr<RenderTexture>& ActiveTarget() {
  static std::shared_ptr<RenderTexture> active;
  return active;
}

// float to int toward zero; NaN and values beyond int32 give its smallest
// value rather than undefined behaviour.
int TruncateToInt(float v) {
  constexpr float kLimit = 2147483648.0f;
  if (!(v > -kLimit && v < kLimit)) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
}  // namespace

std::vector<ColorRGBA> Texture2D::GetPixels(int x, int y, int w, int h) const {
  CheckBlock("GetPixels", x, y, w, h, width_, height_);
  std::vector<ColorRGBA> out;
  out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int j = 0; j < h; ++j) {
    const int row = height_ - 1 - (y + j);  // stored rows run top-down
    for (int i = 0; i < w; ++i) out.push_back(GetPixel(x + i, row));
  }
  return out;
}

void Texture2D::SetPixels(int x, int y, int w, int h, std::span<const ColorRGBA> colors) {
  CheckBlock("SetPixels", x, y, w, h, width_, height_);
  if (colors.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
    throw std::invalid_argument("SetPixels: " + std::to_string(colors.size()) + " colours for a " + std::to_string(w) +
                                " x " + std::to_string(h) + " block");
  }
  size_t k = 0;
  for (int j = 0; j < h; ++j) {
    const int row = height_ - 1 - (y + j);
    for (int i = 0; i < w; ++i) {
      uint8_t* p = rgba_.data() +
                   (static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(x + i)) * kChannels;
      const ColorRGBA& c = colors[k++];
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.b);
      p[3] = ToByte(c.a);
    }
  }
}

void Texture2D::ReadPixels(RectF source, int destX, int destY) {
  const auto target = RenderTexture::active();
  if (!target) throw std::logic_error("ReadPixels: no active render target");
  const int sx = TruncateToInt(source.x), sy = TruncateToInt(source.y);
  const int sw = TruncateToInt(source.width), sh = TruncateToInt(source.height);
  const int tw = target->width(), th = target->height();
  const auto& from = target->pixels();
  for (int64_t j = 0; j < sh; ++j) {
    const int64_t srcY = int64_t{sy} + j, dstY = int64_t{destY} + j;
    if (srcY < 0 || srcY >= th || dstY < 0 || dstY >= height_) continue;
    const size_t srcRow = static_cast<size_t>(th - 1 - srcY), dstRow = static_cast<size_t>(height_ - 1 - dstY);
    for (int64_t i = 0; i < sw; ++i) {
      const int64_t srcX = int64_t{sx} + i, dstX = int64_t{destX} + i;
      if (srcX < 0 || srcX >= tw || dstX < 0 || dstX >= width_) continue;
      const uint8_t* p = from.data() + (srcRow * static_cast<size_t>(tw) + static_cast<size_t>(srcX)) * kChannels;
      uint8_t* q = rgba_.data() + (dstRow * static_cast<size_t>(width_) + static_cast<size_t>(dstX)) * kChannels;
      std::copy(p, p + kChannels, q);
    }
  }
}

RenderTexture::RenderTexture(int width, int height, int depth) : Texture(width, height), depth_(depth) {
  if (width < 0 || height < 0) throw std::invalid_argument("RenderTexture: negative size");
  rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * kChannels, 0);
}

std::shared_ptr<RenderTexture> RenderTexture::active() {
  auto& a = ActiveTarget();
  if (a && !a->IsAlive()) a.reset();
  return a;
}

void RenderTexture::SetActive(std::shared_ptr<RenderTexture> target) { ActiveTarget() = std::move(target); }

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  if (rgba_.empty() || width_ == 0 || height_ == 0) return {};
  assetcodec::Image img{width_, height_, rgba_};
  return assetcodec::EncodePng(img);
}

std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
  if (rgba_.empty() || width_ == 0 || height_ == 0) return {};
  constexpr int kLowest = 1;
  constexpr int kHighest = 100;
  assetcodec::Image img{width_, height_, rgba_};
  return assetcodec::EncodeJpeg(img, std::clamp(quality, kLowest, kHighest));
}

void Sprite::ReleaseData() { texture_.reset(); }

// ---------------------------------------------------------------- AudioClip

AudioClip::AudioClip(int channels, int frequency, std::vector<float> interleaved)
    : channels_(channels), frequency_(frequency), data_(std::move(interleaved)) {
  if (channels <= 0 || frequency <= 0)
    throw std::invalid_argument("AudioClip: channels and frequency must be positive");
  frames_ = data_.size() / static_cast<size_t>(channels);
  data_.resize(frames_ * static_cast<size_t>(channels));
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::span<const uint8_t> bytes, std::string* error) {
  auto s = assetcodec::DecodeWav(bytes, error);
  if (!s) return nullptr;
  return std::make_shared<AudioClip>(s->channels, s->frequency, std::move(s->samples));
}

float AudioClip::length() const {
  return static_cast<float>(static_cast<double>(frames_) / static_cast<double>(frequency_));
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
  if (data_.empty() || offsetSamples < 0) return false;
  size_t start = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
  for (size_t i = 0; i < out.size(); ++i) {
    size_t j = start + i;
    // Reads past the end wrap around, as looping playback does.
    out[i] = data_[j % data_.size()];
  }
  return true;
}

// ---------------------------------------------------------------- Material

namespace {

float JsonFloat(const nlohmann::json& v, const char* what) {
  if (!v.is_number()) throw std::invalid_argument(std::string(what) + " must be a number");
  // No float holds a double beyond its range: converting one is undefined.
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    throw std::invalid_argument(std::string(what) + " is out of range");
  return static_cast<float>(d);
}

std::vector<float> JsonFloats(const nlohmann::json& v, size_t minN, size_t maxN, const char* what) {
  if (!v.is_array() || v.size() < minN || v.size() > maxN)
    throw std::invalid_argument(std::string(what) + " must be an array of " + std::to_string(minN) + ".." +
                                std::to_string(maxN) + " numbers");
  std::vector<float> out;
  for (const auto& e : v) out.push_back(JsonFloat(e, what));
  return out;
}

const nlohmann::json* Member(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

bool Material::HasProperty(std::string_view n) const {
  return floats_.count(n) || colors_.count(n) || vectors_.count(n) || textures_.count(n);
}
float Material::GetFloat(std::string_view n) const {
  auto it = floats_.find(n);
  return it == floats_.end() ? 0.0f : it->second;
}
ColorRGBA Material::GetColor(std::string_view n) const {
  auto it = colors_.find(n);
  return it == colors_.end() ? ColorRGBA{0, 0, 0, 0} : it->second;
}
Vec4f Material::GetVector(std::string_view n) const {
  auto it = vectors_.find(n);
  return it == vectors_.end() ? Vec4f{} : it->second;
}
std::string Material::GetTag(std::string_view tag, std::string_view defaultValue) const {
  auto it = tags_.find(tag);
  return it == tags_.end() ? std::string(defaultValue) : it->second;
}
void Material::DisableKeyword(std::string_view keyword) {
  auto it = keywords_.find(keyword);
  if (it != keywords_.end()) keywords_.erase(it);
}
std::string Material::GetTextureAddress(std::string_view n) const {
  auto it = textures_.find(n);
  return it == textures_.end() ? std::string() : it->second;
}

void Material::FromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw std::invalid_argument("material must be a JSON object");
  if (auto* s = Member(j, "shader")) {
    if (!s->is_string()) throw std::invalid_argument("material shader must be a text");
    shaderName_ = s->get<std::string>();
  }
  auto each = [&](const char* key, auto fn) {
    if (auto* m = Member(j, key)) {
      if (!m->is_object()) throw std::invalid_argument(std::string("material ") + key + " must be an object");
      for (auto it = m->begin(); it != m->end(); ++it) fn(it.key(), it.value());
    }
  };
  each("floats", [&](const std::string& k, const nlohmann::json& v) { floats_[k] = JsonFloat(v, "material float"); });
  each("colors", [&](const std::string& k, const nlohmann::json& v) {
    auto f = JsonFloats(v, 3, 4, "material color");
    colors_[k] = ColorRGBA{f[0], f[1], f[2], f.size() > 3 ? f[3] : 1.0f};
  });
  each("vectors", [&](const std::string& k, const nlohmann::json& v) {
    auto f = JsonFloats(v, 2, 4, "material vector");
    f.resize(4, 0.0f);
    vectors_[k] = Vec4f{f[0], f[1], f[2], f[3]};
  });
  each("textures", [&](const std::string& k, const nlohmann::json& v) {
    if (!v.is_string()) throw std::invalid_argument("material texture must be an address text");
    textures_[k] = v.get<std::string>();
  });
}

void Material::ReleaseData() {
  tags_.clear();
  keywords_.clear();
  mainTexture_.reset();
  floats_.clear();
  colors_.clear();
  vectors_.clear();
  textures_.clear();
}

// ---------------------------------------------------------------- Mesh

std::shared_ptr<Mesh> Mesh::Quad() {
  constexpr float kHalf = 0.5f;
  auto m = std::make_shared<Mesh>();
  m->SetName("Quad");
  m->vertices = {{-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {-kHalf, kHalf, 0}, {kHalf, kHalf, 0}};
  m->normals.assign(4, Vec3f{0, 0, -1});
  m->uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  m->triangles = {0, 3, 1, 3, 0, 2};
  return m;
}

void Mesh::FromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw std::invalid_argument("mesh must be a JSON object");
  auto vec3s = [&](const char* key) {
    std::vector<Vec3f> out;
    if (auto* a = Member(j, key)) {
      if (!a->is_array()) throw std::invalid_argument(std::string("mesh ") + key + " must be an array");
      for (const auto& e : *a) {
        auto f = JsonFloats(e, 3, 3, "mesh vector");
        out.push_back({f[0], f[1], f[2]});
      }
    }
    return out;
  };
  vertices = vec3s("vertices");
  normals = vec3s("normals");
  uv.clear();
  if (auto* a = Member(j, "uv")) {
    if (!a->is_array()) throw std::invalid_argument("mesh uv must be an array");
    for (const auto& e : *a) {
      auto f = JsonFloats(e, 2, 2, "mesh uv");
      uv.push_back({f[0], f[1]});
    }
  }
  triangles.clear();
  if (auto* a = Member(j, "triangles")) {
    if (!a->is_array()) throw std::invalid_argument("mesh triangles must be an array");
    for (const auto& e : *a) {
      if (!e.is_number_integer()) throw std::invalid_argument("mesh triangle index must be an integer");
      auto i = e.get<int64_t>();
      if (i < 0 || i >= static_cast<int64_t>(vertices.size()))
        throw std::invalid_argument("mesh triangle index out of range: " + std::to_string(i));
      triangles.push_back(static_cast<int>(i));
    }
  }
  if (triangles.size() % 3 != 0) throw std::invalid_argument("mesh triangle list is not a multiple of 3");
  if (!normals.empty() && normals.size() != vertices.size())
    throw std::invalid_argument("mesh normals do not match the vertices");
  if (!uv.empty() && uv.size() != vertices.size()) throw std::invalid_argument("mesh uv do not match the vertices");
}

void Mesh::ReleaseData() {
  vertices = {};
  normals = {};
  uv = {};
  triangles = {};
}

// ---------------------------------------------------------------- DataAsset

namespace {

std::unordered_map<std::string, DataAssetTypes::Factory>& DataTypes() {
  static std::unordered_map<std::string, DataAssetTypes::Factory> types;
  return types;
}

}  // namespace

void DataAssetTypes::Register(std::string typeName, Factory factory) {
  DataTypes()[std::move(typeName)] = std::move(factory);
}

bool DataAssetTypes::IsRegistered(std::string_view typeName) { return DataTypes().count(std::string(typeName)) > 0; }

std::shared_ptr<DataAsset> DataAsset::FromJson(const nlohmann::json& doc) {
  if (!doc.is_object()) throw std::invalid_argument("data asset must be a JSON object");
  auto t = doc.find("type");
  if (t == doc.end() || !t->is_string() || t->get<std::string>().empty())
    throw std::invalid_argument("data asset needs a \"type\" text");
  std::string type = t->get<std::string>();
  nlohmann::json data = doc.contains("data") ? doc["data"] : nlohmann::json::object();
  std::shared_ptr<DataAsset> asset;
  auto it = DataTypes().find(type);
  if (it != DataTypes().end()) asset = it->second();
  if (!asset) asset = std::make_shared<DataAsset>();
  asset->typeName_ = type;
  asset->Deserialize(data);
  asset->data_ = std::move(data);
  return asset;
}

// ================================================================ import

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw IOError("Could not read file '" + file.string() + "'");
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IOError("Could not read file '" + file.string() + "'");
  return out;
}

enum class Nesting { Bounded, Unbounded };

// Documents that are kept, copied or written out again are bounded in depth;
// scene and template texts are only checked here, and their loader bounds
// their objects' nesting itself.
nlohmann::json ParseJson(std::span<const uint8_t> bytes, const std::string& what, Nesting nesting = Nesting::Bounded) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(bytes.begin(), bytes.end(),
                              nesting == Nesting::Bounded ? RefuseNestingDeeperThan() : nullptr, false);
  } catch (const JsonTooDeep& e) {
    throw std::invalid_argument(what + " is " + e.what());
  }
  if (j.is_discarded()) throw std::invalid_argument(what + " is not valid JSON");
  return j;
}

int JsonInt(const nlohmann::json& j, const char* key, int def, int minV, int maxV) {
  auto it = j.find(key);
  if (it == j.end()) return def;
  if (!it->is_number_integer()) throw std::invalid_argument(std::string(key) + " must be an integer");
  auto v = it->get<int64_t>();
  if (v < minV || v > maxV) throw std::invalid_argument(std::string(key) + " is out of range");
  return static_cast<int>(v);
}

// "Shader \"Name\"" at the start of a shader source (after white space).
std::string ShaderNameOf(std::string_view src, std::string_view fallback) {
  size_t p = src.find_first_not_of(" \t\r\n");
  if (p == std::string_view::npos || src.compare(p, 6, "Shader") != 0) return std::string(fallback);
  p = src.find_first_not_of(" \t", p + 6);
  if (p == std::string_view::npos || src[p] != '"') return std::string(fallback);
  size_t e = src.find('"', p + 1);
  if (e == std::string_view::npos) return std::string(fallback);
  return std::string(src.substr(p + 1, e - p - 1));
}

}  // namespace

AssetKind AssetImport::KindForFile(const std::filesystem::path& file) {
  std::string ext = Lower(file.extension().string());
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return AssetKind::Texture2D;
  if (ext == ".wav") return AssetKind::AudioClip;
  if (ext == ".mp4" || ext == ".webm" || ext == ".mov" || ext == ".ogv") return AssetKind::VideoClip;
  if (ext == ".mat") {
    auto j = nlohmann::json::parse(ReadAll(file), nullptr, false);
    return j.is_object() && j.contains("parent") ? AssetKind::MaterialVariant : AssetKind::Material;
  }
  if (ext == ".shader") return AssetKind::Shader;
  if (ext == ".mesh") return AssetKind::Mesh;
  if (ext == ".prefab") return AssetKind::ObjectTemplate;
  if (ext == ".scene") return AssetKind::SceneAsset;
  if (ext == ".asset") return AssetKind::DataAsset;
  if (ext == ".sprite") return AssetKind::Sprite;
  if (ext == ".rendertexture") return AssetKind::RenderTexture;
  if (ext == ".cubemap") return AssetKind::Cubemap;
  if (ext == ".texture3d") return AssetKind::Texture3D;
  if (ext == ".texarray") return AssetKind::Texture2DArray;
  return AssetKind::TextAsset;
}

std::vector<uint8_t> AssetImport::PayloadFromFile(const std::filesystem::path& file, AssetKind kind) {
  std::vector<uint8_t> bytes = ReadAll(file);
  if (kind != AssetKind::Sprite) return bytes;
  // A sprite stores its description, then the image it cuts from, so it
  // loads without a second look-up.
  nlohmann::json j = ParseJson(bytes, "sprite " + file.string());
  auto img = j.find("image");
  if (!j.is_object() || img == j.end() || !img->is_string())
    throw std::invalid_argument("sprite " + file.string() + " needs an \"image\" file name");
  std::filesystem::path imagePath = file.parent_path() / img->get<std::string>();
  std::vector<uint8_t> image = ReadAll(imagePath);
  j.erase("image");
  std::string desc = j.dump();
  std::vector<uint8_t> out;
  uint32_t n = static_cast<uint32_t>(desc.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), desc.begin(), desc.end());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::shared_ptr<Asset> AssetImport::CreateAsset(AssetKind kind, std::string_view address,
                                                std::span<const uint8_t> payload, std::string* error) {
  std::string what = std::string(KindName(kind)) + " '" + std::string(address) + "'";
  std::string err;
  std::shared_ptr<Asset> asset;
  try {
    switch (kind) {
      case AssetKind::TextAsset:
        asset = std::make_shared<TextAsset>(std::vector<uint8_t>(payload.begin(), payload.end()));
        break;
      case AssetKind::Texture2D: {
        auto t = std::make_shared<Texture2D>();
        if (!t->LoadImage(payload, &err)) throw std::invalid_argument(err);
        asset = t;
        break;
      }
      case AssetKind::RenderTexture: {
        auto j = ParseJson(payload, what);
        asset = std::make_shared<RenderTexture>(JsonInt(j, "width", 256, 1, 16384), JsonInt(j, "height", 256, 1, 16384),
                                                JsonInt(j, "depth", 24, 0, 32));
        break;
      }
      case AssetKind::Cubemap: {
        auto j = ParseJson(payload, what);
        asset = std::make_shared<Cubemap>(JsonInt(j, "size", 64, 1, 16384));
        break;
      }
      case AssetKind::Texture3D: {
        auto j = ParseJson(payload, what);
        asset = std::make_shared<Texture3D>(JsonInt(j, "width", 16, 1, 2048), JsonInt(j, "height", 16, 1, 2048),
                                            JsonInt(j, "depth", 16, 1, 2048));
        break;
      }
      case AssetKind::Texture2DArray: {
        auto j = ParseJson(payload, what);
        asset = std::make_shared<Texture2DArray>(JsonInt(j, "width", 64, 1, 16384), JsonInt(j, "height", 64, 1, 16384),
                                                 JsonInt(j, "layers", 1, 1, 2048));
        break;
      }
      case AssetKind::Sprite: {
        if (payload.size() < 4) throw std::invalid_argument("sprite data is truncated");
        uint32_t n = uint32_t{payload[0]} | (uint32_t{payload[1]} << 8) | (uint32_t{payload[2]} << 16) |
                     (uint32_t{payload[3]} << 24);
        if (n > payload.size() - 4) throw std::invalid_argument("sprite data is truncated");
        auto j = ParseJson(payload.subspan(4, n), what);
        auto tex = std::make_shared<Texture2D>();
        if (!tex->LoadImage(payload.subspan(4 + n), &err)) throw std::invalid_argument(err);
        tex->SetAddress(std::string(address));
        RectF rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
        Vec2f pivot{0.5f, 0.5f};
        if (j.contains("rect")) {
          auto f = JsonFloats(j["rect"], 4, 4, "sprite rect");
          rect = {f[0], f[1], f[2], f[3]};
          if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 ||
              rect.x + rect.width > static_cast<float>(tex->width()) ||
              rect.y + rect.height > static_cast<float>(tex->height()))
            throw std::invalid_argument("sprite rect lies outside its texture");
        }
        if (j.contains("pivot")) {
          auto f = JsonFloats(j["pivot"], 2, 2, "sprite pivot");
          pivot = {f[0], f[1]};
        }
        asset = std::make_shared<Sprite>(std::move(tex), rect, pivot);
        break;
      }
      case AssetKind::AudioClip: {
        auto clip = AudioClip::FromWav(payload, &err);
        if (!clip) throw std::invalid_argument(err);
        asset = clip;
        break;
      }
      case AssetKind::VideoClip:
        asset = std::make_shared<VideoClip>(std::vector<uint8_t>(payload.begin(), payload.end()));
        break;
      case AssetKind::Material:
      case AssetKind::MaterialVariant: {
        auto j = ParseJson(payload, what);
        std::shared_ptr<Material> m;
        if (kind == AssetKind::MaterialVariant) {
          auto v = std::make_shared<MaterialVariant>();
          auto p = j.find("parent");
          if (p == j.end() || !p->is_string()) throw std::invalid_argument("material variant needs a \"parent\" text");
          v->SetParentAddress(p->get<std::string>());
          m = v;
        } else {
          m = std::make_shared<Material>();
        }
        m->FromJson(j);
        asset = m;
        break;
      }
      case AssetKind::Shader: {
        std::string src(reinterpret_cast<const char*>(payload.data()), payload.size());
        std::string fallback = std::filesystem::path(std::string(address)).stem().string();
        asset = std::make_shared<Shader>(ShaderNameOf(src, fallback), std::move(src));
        break;
      }
      case AssetKind::Mesh: {
        auto m = std::make_shared<Mesh>();
        m->FromJson(ParseJson(payload, what));
        asset = m;
        break;
      }
      case AssetKind::ObjectTemplate: {
        ParseJson(payload, what, Nesting::Unbounded);
        asset = std::make_shared<ObjectTemplate>(
            std::string(reinterpret_cast<const char*>(payload.data()), payload.size()));
        break;
      }
      case AssetKind::SceneAsset: {
        ParseJson(payload, what, Nesting::Unbounded);
        asset =
            std::make_shared<SceneAsset>(std::string(reinterpret_cast<const char*>(payload.data()), payload.size()));
        break;
      }
      case AssetKind::DataAsset:
        asset = DataAsset::FromJson(ParseJson(payload, what));
        break;
      case AssetKind::Asset:
      case AssetKind::Texture:
        throw std::invalid_argument("no asset can be made of the abstract kind");
    }
  } catch (const std::exception& e) {
    if (error) *error = what + ": " + e.what();
    return nullptr;
  }
  if (!asset) {
    if (error) *error = what + ": unknown kind";
    return nullptr;
  }
  asset->SetAddress(std::string(address));
  return asset;
}

std::vector<AssetImport::SourceAsset> AssetImport::ScanFolder(const std::filesystem::path& root) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) throw IOError("Not a folder: '" + root.string() + "'");
  std::vector<SourceAsset> out;
  auto it = std::filesystem::recursive_directory_iterator(root, std::filesystem::directory_options::none, ec);
  if (ec) throw IOError("Could not list folder '" + root.string() + "': " + ec.message());
  for (; it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) throw IOError("Could not list folder '" + root.string() + "': " + ec.message());
    const auto& p = it->path();
    std::string leaf = p.filename().string();
    if (!leaf.empty() && leaf[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    if (Lower(p.extension().string()) == ".meta") continue;
    std::string address = std::filesystem::relative(p, root).generic_string();
    out.push_back({address, p, KindForFile(p)});
  }
  std::sort(out.begin(), out.end(), [](const SourceAsset& a, const SourceAsset& b) { return a.address < b.address; });
  return out;
}

}  // namespace engine

namespace engine {

std::shared_ptr<SceneObject> ObjectTemplate::Instantiate(Transform* parent) const {
  CheckAlive("ObjectTemplate.Instantiate");
  return SceneFile::InstantiateText(json_, parent, address());
}

}  // namespace engine
