// Assets of the engine: the loaded kinds (text, textures, sprites, sounds,
// materials, templates, scenes, data assets), readable streams, the asset
// bundle container and the resources folder.
//
// Lifetime: every loaded asset is an EngineObject owned by shared_ptr. The
// place that loaded it (a bundle, a package, the resources folder) keeps it in
// an AssetCache so a second load gives the same object. Unloading unused
// assets frees what no one else holds any more: the asset is destroyed
// (IsAlive() turns false, so it tests absent) and its data dropped. Anyone
// holding a shared_ptr (a load handle, a script's handle) keeps it alive and
// loaded; memory never dangles.
//
// Everything here is main-thread only, except the stream and codec classes,
// which are plain objects.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/core.h"
#include "platform/math/math.h"

namespace engine {

// ============================================================== streams

class IOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class FileNotFoundError : public IOError {
 public:
  using IOError::IOError;
};

// Values as the usual file-stream enumerations number them.
enum class FileMode : int { CreateNew = 1, Create = 2, Open = 3, OpenOrCreate = 4, Truncate = 5, Append = 6 };
enum class FileAccess : int { Read = 1, Write = 2, ReadWrite = 3 };
enum class FileShare : int { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4 };
enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

// A seekable byte source. Loaders read through the block Read only, so a
// subclass that transforms bytes (descrambling, say) overrides that alone.
class ReadableStream {
 public:
  virtual ~ReadableStream() = default;
  // Reads up to `count` bytes into array[offset .. offset + count) and
  // returns how many were delivered (0 at the end). Bytes of `array` outside
  // the delivered range are left untouched.
  virtual size_t Read(uint8_t* array, size_t offset, size_t count) = 0;
  // The next byte (0..255), or -1 at the end.
  virtual int ReadByte();
  // Returns the new position. Throws IOError for a position before the start.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Position() const = 0;
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
  virtual int64_t Length() const = 0;
  virtual void Close() {}
};

// A file opened like the usual file stream: FileMode::Open opens an existing
// file and throws FileNotFoundError when there is none. Sharing is advisory on
// this platform (nothing locks), so FileShare is accepted and not enforced.
// Single-byte reads deliver the stored bytes and do not go through Read.
class FileStream : public ReadableStream {
 public:
  FileStream(const std::filesystem::path& path, FileMode mode, FileAccess access = FileAccess::Read,
             FileShare share = FileShare::Read);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t Read(uint8_t* array, size_t offset, size_t count) override;
  int ReadByte() override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Position() const override;
  int64_t Length() const override;
  void Close() override;
  // Writes all `count` bytes from array[offset..]; throws IOError.
  void Write(const uint8_t* array, size_t offset, size_t count);
  void Flush();

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

 protected:
  // The plain file read, for subclasses that wrap it.
  size_t ReadRaw(uint8_t* dst, size_t count);

 private:
  void CheckOpen() const;
  std::filesystem::path path_;
  int fd_ = -1;
  FileAccess access_;
};

// Bytes in memory as a stream (tests, built-in data).
class MemoryStream : public ReadableStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t Read(uint8_t* array, size_t offset, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Position() const override { return pos_; }
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t pos_ = 0;
};

// ============================================================== kinds

// Stable numbers: they are stored in bundles. `Asset` means any kind.
enum class AssetKind : uint8_t {
  Asset = 0,
  TextAsset = 1,
  Texture = 2,  // abstract: the parent of the five texture kinds
  Texture2D = 3,
  RenderTexture = 4,
  Cubemap = 5,
  Texture3D = 6,
  Texture2DArray = 7,
  Sprite = 8,
  AudioClip = 9,
  VideoClip = 10,
  Material = 11,
  MaterialVariant = 12,  // a material derived from another
  Shader = 13,
  Mesh = 14,
  ObjectTemplate = 15,  // a scene-object template (prefab)
  SceneAsset = 16,
  DataAsset = 17,
};

// The parent kind (Asset for the top ones and for Asset itself).
AssetKind ParentKind(AssetKind kind);
// True when `actual` is `wanted` or derives from it; everything is an Asset.
bool IsKindOrDerived(AssetKind actual, AssetKind wanted);
// "TextAsset", "Texture2D", ...; "" for a number that names no kind.
std::string_view KindName(AssetKind kind);
std::optional<AssetKind> KindFromName(std::string_view name);
// True for numbers that name a kind that can be stored (not Asset, not Texture).
bool IsConcreteKind(uint8_t code);

class Asset : public EngineObject {
 public:
  static constexpr AssetKind Kind = AssetKind::Asset;
  virtual AssetKind kind() const = 0;

  // The address it was loaded under ("Assets/Res/JS/bundle.txt"); Name() is
  // the file name without extension.
  const std::string& address() const { return address_; }
  void SetAddress(std::string address);

  // "Exactly this kind" and "this kind or a derived one".
  bool IsExactly(AssetKind k) const { return kind() == k; }
  bool IsA(AssetKind k) const { return IsKindOrDerived(kind(), k); }
  template <class T>
  bool IsExactly() const {
    return kind() == T::Kind;
  }
  template <class T>
  bool IsA() const {
    return IsKindOrDerived(kind(), T::Kind);
  }

  // Drops the data and destroys the object at once; it tests absent from then
  // on. Called by unloading; safe to call twice. Destroying an asset through
  // engine::Destroy / DestroyImmediate drops its data too.
  void Free();

 protected:
  // Subclasses drop their pixel, sample or text data here.
  virtual void ReleaseData() {}
  void OnEngineDestroy() override { ReleaseData(); }

 private:
  std::string address_;
};

// "This kind or derived" cast; null for null, a destroyed asset or another kind.
template <class T>
std::shared_ptr<T> AssetCast(const std::shared_ptr<Asset>& a) {
  if (!a || !a->IsAlive()) return nullptr;
  return std::dynamic_pointer_cast<T>(a);
}

class TextAsset : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::TextAsset;
  TextAsset() = default;
  explicit TextAsset(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  AssetKind kind() const override { return Kind; }
  // The bytes as UTF-8 text; a leading byte-order mark is skipped.
  std::string text() const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 protected:
  void ReleaseData() override { bytes_ = {}; }

 private:
  std::vector<uint8_t> bytes_;
};

enum class TextureFormat : int { RGBA32 = 4, ARGBHalf = 2, Depth = 1 };

class Texture : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::Texture;
  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }

 protected:
  Texture() = default;
  Texture(int w, int h) : width_(w), height_(h) {}
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
};

// 8-bit RGBA pixels, rows top to bottom.
class Texture2D : public Texture {
 public:
  static constexpr AssetKind Kind = AssetKind::Texture2D;
  Texture2D() = default;
  Texture2D(int width, int height);  // transparent black
  AssetKind kind() const override { return Kind; }
  // Replaces size and pixels from PNG or JPEG bytes. Returns false (and keeps
  // the texture unchanged) for anything it cannot decode.
  bool LoadImage(std::span<const uint8_t> bytes, std::string* error = nullptr);
  // Valid until the next change of the texture's size or pixels.
  const std::vector<uint8_t>& pixels() const { return rgba_; }
  // (x, y) from the top-left; out of range gives transparent black.
  ColorRGBA GetPixel(int x, int y) const;
  void SetPixel(int x, int y, ColorRGBA c);

  // Blocks of pixels, unlike GetPixel/SetPixel, count (x, y) from the
  // bottom-left: the block's first colour is its bottom-left pixel, rows run
  // upwards. A block that does not lie wholly inside the texture (or a
  // negative size, or a colour count other than w * h) raises
  // std::invalid_argument; nothing is written then. Channels are clamped to
  // 0..1 and rounded to 8 bits.
  std::vector<ColorRGBA> GetPixels(int x, int y, int w, int h) const;
  std::vector<ColorRGBA> GetPixels() const { return GetPixels(0, 0, width_, height_); }
  void SetPixels(int x, int y, int w, int h, std::span<const ColorRGBA> colors);
  // Copies the rectangle `source` (pixels from the bottom-left, position and
  // size truncated to integers) of RenderTexture::active() into this texture
  // with its bottom-left corner at (destX, destY). The part outside either
  // texture is skipped. No active target: std::logic_error.
  void ReadPixels(RectF source, int destX, int destY);
  // Hands the pixels to the renderer (counted; the pixels are already the
  // ones sampled).
  void Apply() { ++applyCount_; }
  int64_t applyCount() const { return applyCount_; }

  // A PNG file (8-bit RGBA); empty when the texture has no pixels.
  std::vector<uint8_t> EncodeToPNG() const;
  // A JPEG file at `quality` (1 to 100; values beyond are taken as the nearer
  // end), alpha dropped; empty when the texture has no pixels.
  std::vector<uint8_t> EncodeToJPG(int quality = kDefaultJpegQuality) const;
  static constexpr int kDefaultJpegQuality = 75;

 protected:
  void ReleaseData() override { rgba_ = {}; }

 private:
  std::vector<uint8_t> rgba_;
  int64_t applyCount_ = 0;
};

// A render target: 8-bit RGBA pixels, rows top to bottom (row 0 is the top of
// the view rendered into it), transparent black until drawn.
class RenderTexture : public Texture {
 public:
  static constexpr AssetKind Kind = AssetKind::RenderTexture;
  // Negative sizes: std::invalid_argument.
  RenderTexture(int width, int height, int depth = 24);
  AssetKind kind() const override { return Kind; }
  int depth() const { return depth_; }
  // Lifetime: as long as the texture; the drawing writes here.
  std::vector<uint8_t>& pixels() { return rgba_; }
  const std::vector<uint8_t>& pixels() const { return rgba_; }

  // The target that ReadPixels reads; null when none. The engine holds it
  // until it is replaced or cleared.
  static std::shared_ptr<RenderTexture> active();
  static void SetActive(std::shared_ptr<RenderTexture> target);

 protected:
  void ReleaseData() override { rgba_ = {}; }

 private:
  int depth_;
  std::vector<uint8_t> rgba_;
};

class Cubemap : public Texture {
 public:
  static constexpr AssetKind Kind = AssetKind::Cubemap;
  explicit Cubemap(int size) : Texture(size, size) {}
  AssetKind kind() const override { return Kind; }
};

class Texture3D : public Texture {
 public:
  static constexpr AssetKind Kind = AssetKind::Texture3D;
  Texture3D(int width, int height, int depth) : Texture(width, height), depth_(depth) {}
  AssetKind kind() const override { return Kind; }
  int depth() const { return depth_; }

 private:
  int depth_;
};

class Texture2DArray : public Texture {
 public:
  static constexpr AssetKind Kind = AssetKind::Texture2DArray;
  Texture2DArray(int width, int height, int layers) : Texture(width, height), layers_(layers) {}
  AssetKind kind() const override { return Kind; }
  int depth() const { return layers_; }

 private:
  int layers_;
};

// A rectangle of a texture; rect in pixels from the bottom-left, pivot
// normalised (0.5, 0.5 is the centre).
class Sprite : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::Sprite;
  static constexpr float kDefaultPixelsPerUnit = 100.0f;
  Sprite(std::shared_ptr<Texture2D> texture, RectF rect, Vec2f pivot, float pixelsPerUnit = kDefaultPixelsPerUnit)
      : texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {}
  AssetKind kind() const override { return Kind; }
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  RectF rect() const { return rect_; }
  Vec2f pivot() const { return pivot_; }
  // Texture pixels per world unit: the sprite is rect / pixelsPerUnit big.
  float pixelsPerUnit() const { return pixelsPerUnit_; }

 protected:
  void ReleaseData() override;

 private:
  std::shared_ptr<Texture2D> texture_;
  RectF rect_;
  Vec2f pivot_;
  float pixelsPerUnit_;
};

class AudioClip : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::AudioClip;
  AudioClip(int channels, int frequency, std::vector<float> interleaved);
  // From RIFF WAVE bytes (PCM or float); null with *error set when it is not one.
  static std::shared_ptr<AudioClip> FromWav(std::span<const uint8_t> bytes, std::string* error = nullptr);
  AssetKind kind() const override { return Kind; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Samples per channel.
  int samples() const { return static_cast<int>(frames_); }
  // Seconds.
  float length() const;
  // Interleaved samples -1..1.
  const std::vector<float>& data() const { return data_; }
  // Copies samples starting at frame `offsetSamples` into `out`; false when
  // the clip holds no data any more.
  bool GetData(std::span<float> out, int offsetSamples) const;

 protected:
  void ReleaseData() override { data_ = {}; }

 private:
  int channels_;
  int frequency_;
  size_t frames_;
  std::vector<float> data_;
};

// A video file kept as bytes; nothing here decodes video.
class VideoClip : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::VideoClip;
  explicit VideoClip(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  AssetKind kind() const override { return Kind; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 protected:
  void ReleaseData() override { bytes_ = {}; }

 private:
  std::vector<uint8_t> bytes_;
};

class Shader : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::Shader;
  // `shaderName` is the name in the source's `Shader "..."` line, or the
  // file name when there is none.
  Shader(std::string shaderName, std::string source) : shaderName_(std::move(shaderName)), source_(std::move(source)) {}
  AssetKind kind() const override { return Kind; }
  const std::string& shaderName() const { return shaderName_; }
  const std::string& source() const { return source_; }

 protected:
  void ReleaseData() override { source_ = {}; }

 private:
  std::string shaderName_;
  std::string source_;
};

// A shader name and named properties. Source form (JSON):
//   {"shader": "Sprites/Default", "colors": {"_Color": [1,1,1,1]},
//    "floats": {"_Glossiness": 0.5}, "vectors": {...}, "textures": {"_MainTex": "address"}}
// A material with "parent" is a MaterialVariant.
class Material : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::Material;
  Material() = default;
  explicit Material(std::string shaderName) : shaderName_(std::move(shaderName)) {}
  AssetKind kind() const override { return Kind; }
  const std::string& shaderName() const { return shaderName_; }
  void SetShaderName(std::string s) { shaderName_ = std::move(s); }
  bool HasProperty(std::string_view name) const;
  float GetFloat(std::string_view name) const;  // 0 when absent
  void SetFloat(std::string name, float v) { floats_[std::move(name)] = v; }
  ColorRGBA GetColor(std::string_view name) const;  // all zero when absent
  void SetColor(std::string name, ColorRGBA c) { colors_[std::move(name)] = c; }
  Vec4f GetVector(std::string_view name) const;
  void SetVector(std::string name, Vec4f v) { vectors_[std::move(name)] = v; }
  // The address of a texture property ("" when absent).
  std::string GetTextureAddress(std::string_view name) const;
  void SetTextureAddress(std::string name, std::string address) { textures_[std::move(name)] = std::move(address); }

  // Override tags ("RenderType"): an empty value is stored like any other.
  void SetOverrideTag(std::string tag, std::string value) { tags_[std::move(tag)] = std::move(value); }
  // `defaultValue` when the tag was never set.
  std::string GetTag(std::string_view tag, std::string_view defaultValue = "") const;
  void EnableKeyword(std::string keyword) { keywords_.insert(std::move(keyword)); }
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.find(keyword) != keywords_.end(); }
  // Stored as given: -1 (the default) lets the shader choose, and values
  // beyond the engine's usual range (6000, say) read back unchanged.
  static constexpr int kShaderRenderQueue = -1;
  int renderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue) { renderQueue_ = queue; }
  // The texture the drawing samples ("_MainTex"); null draws the colour alone.
  // Lifetime: shared.
  const std::shared_ptr<Texture2D>& mainTexture() const { return mainTexture_; }
  void SetMainTexture(std::shared_ptr<Texture2D> texture) { mainTexture_ = std::move(texture); }

  // Fills from the JSON source form; throws std::invalid_argument on bad JSON.
  void FromJson(const nlohmann::json& j);

 protected:
  void ReleaseData() override;

 private:
  std::string shaderName_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, ColorRGBA, std::less<>> colors_;
  std::map<std::string, Vec4f, std::less<>> vectors_;
  std::map<std::string, std::string, std::less<>> textures_;
  std::map<std::string, std::string, std::less<>> tags_;
  std::set<std::string, std::less<>> keywords_;
  int renderQueue_ = kShaderRenderQueue;
  std::shared_ptr<Texture2D> mainTexture_;
};

class MaterialVariant : public Material {
 public:
  static constexpr AssetKind Kind = AssetKind::MaterialVariant;
  AssetKind kind() const override { return Kind; }
  // Address of the material this one varies.
  const std::string& parentAddress() const { return parent_; }
  void SetParentAddress(std::string p) { parent_ = std::move(p); }

 private:
  std::string parent_;
};

// Source form (JSON): {"vertices": [[x,y,z],...], "triangles": [i,...],
// "uv": [[u,v],...], "normals": [[x,y,z],...]}.
class Mesh : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::Mesh;
  AssetKind kind() const override { return Kind; }
  std::vector<Vec3f> vertices;
  std::vector<Vec3f> normals;
  std::vector<Vec2f> uv;
  std::vector<int> triangles;
  int vertexCount() const { return static_cast<int>(vertices.size()); }
  // A new unit quad in the x-y plane centred on the origin, facing -z, uv 0
  // to 1 from its bottom-left corner.
  static std::shared_ptr<Mesh> Quad();
  // Throws std::invalid_argument on bad JSON or an index out of range.
  void FromJson(const nlohmann::json& j);

 protected:
  void ReleaseData() override;
};

// A scene-object template (prefab) in the core's template file format.
class ObjectTemplate : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::ObjectTemplate;
  explicit ObjectTemplate(std::string json) : json_(std::move(json)) {}
  AssetKind kind() const override { return Kind; }
  const std::string& json() const { return json_; }
  // Builds a new object tree from the template at the root of the active
  // scene (or under `parent`). Throws for a freed template or bad content.
  std::shared_ptr<SceneObject> Instantiate(Transform* parent = nullptr) const;

 protected:
  void ReleaseData() override { json_ = {}; }

 private:
  std::string json_;
};

// A scene file in the core's scene format.
class SceneAsset : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::SceneAsset;
  explicit SceneAsset(std::string json) : json_(std::move(json)) {}
  AssetKind kind() const override { return Kind; }
  const std::string& json() const { return json_; }
  // The scene's name: Name() (the file name without extension).
  const std::string& sceneName() const { return Name(); }

 protected:
  void ReleaseData() override { json_ = {}; }

 private:
  std::string json_;
};

// A JSON data asset. File form: {"type": "<registered type name>", "data": {...}}.
// A registered type (DataAssetTypes) gets its own class, filled by Deserialize;
// any other type loads as a plain DataAsset with its data.
class DataAsset : public Asset {
 public:
  static constexpr AssetKind Kind = AssetKind::DataAsset;
  AssetKind kind() const override { return Kind; }
  const std::string& typeName() const { return typeName_; }
  const nlohmann::json& data() const { return data_; }
  // Makes the asset from the file form: the registered class of its type, or
  // a plain DataAsset. Throws std::invalid_argument when it is not that form
  // or the class rejects the data.
  static std::shared_ptr<DataAsset> FromJson(const nlohmann::json& document);

 protected:
  // Reads the fields of a registered type; throw std::invalid_argument to
  // reject bad data.
  virtual void Deserialize(const nlohmann::json& data) { (void)data; }
  void ReleaseData() override { data_ = nullptr; }

 private:
  std::string typeName_;
  nlohmann::json data_;
};

namespace DataAssetTypes {
using Factory = std::function<std::shared_ptr<DataAsset>()>;
// Registers (or replaces) the class made for `typeName`.
void Register(std::string typeName, Factory factory);
bool IsRegistered(std::string_view typeName);
template <class T>
void Register(std::string typeName) {
  static_assert(std::is_base_of_v<DataAsset, T>);
  Register(std::move(typeName), [] { return std::make_shared<T>(); });
}
}  // namespace DataAssetTypes

// In a .cpp: ENGINE_REGISTER_DATA_ASSET(vesko::BuildinFileManifest, "BuildinFileManifest");
#define ENGINE_DATA_ASSET_CAT2(a, b) a##b
#define ENGINE_DATA_ASSET_CAT(a, b) ENGINE_DATA_ASSET_CAT2(a, b)
#define ENGINE_REGISTER_DATA_ASSET(Type, name)                                                 \
  [[maybe_unused]] static const bool ENGINE_DATA_ASSET_CAT(engine_data_asset_reg_, __LINE__) = \
      (::engine::DataAssetTypes::Register<Type>(name), true)

// ============================================================== import

// How a source file becomes an asset. Shared by the package builder, the
// editor simulation and the resources folder so all three agree.
namespace AssetImport {
// By extension (case-insensitive): .png .jpg .jpeg → Texture2D; .wav →
// AudioClip; .mp4 .webm .mov .ogv → VideoClip; .mat → Material (MaterialVariant
// when its JSON has "parent"); .shader → Shader; .mesh → Mesh; .prefab →
// ObjectTemplate; .scene → SceneAsset; .asset → DataAsset; .sprite → Sprite
// (JSON {"image": "<file beside it>", "rect": [x,y,w,h], "pivot": [x,y]});
// .rendertexture {"width","height","depth"}, .cubemap {"size"}, .texture3d
// {"width","height","depth"}, .texarray {"width","height","layers"}; anything
// else → TextAsset. Throws IOError when the file cannot be read.
AssetKind KindForFile(const std::filesystem::path& file);
// The bytes stored for the asset (the file itself, or for a sprite its
// description with the image appended). Throws IOError / std::invalid_argument.
std::vector<uint8_t> PayloadFromFile(const std::filesystem::path& file, AssetKind kind);
// Builds the asset from stored bytes. Returns null and sets *error when the
// bytes do not make an asset of that kind.
std::shared_ptr<Asset> CreateAsset(AssetKind kind, std::string_view address, std::span<const uint8_t> payload,
                                   std::string* error = nullptr);

struct SourceAsset {
  std::string address;  // path relative to the root, '/' separated
  std::filesystem::path file;
  AssetKind kind;
};
// Every regular file under `root` (hidden files and "*.meta" skipped), sorted
// by address. Throws IOError when `root` is not a folder.
std::vector<SourceAsset> ScanFolder(const std::filesystem::path& root);
}  // namespace AssetImport

// ============================================================== caches

// Strong holder of loaded assets by key. Every cache is listed engine-wide so
// Resources::UnloadUnusedAssets reaches them all.
class AssetCache {
 public:
  AssetCache();
  ~AssetCache();
  AssetCache(const AssetCache&) = delete;
  AssetCache& operator=(const AssetCache&) = delete;

  // The live asset under `key`, or null.
  std::shared_ptr<Asset> Find(std::string_view key) const;
  void Put(std::string key, std::shared_ptr<Asset> asset);
  // Frees (Asset::Free) and forgets every asset that only this cache holds.
  // Returns how many were freed.
  size_t UnloadUnused();
  // Forgets everything; assets held nowhere else are freed, the others stay
  // alive with their holders.
  void Clear();
  size_t size() const { return items_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<Asset>> items_;
};

// ============================================================== bundles

// One opened bundle: its table and bytes. Assets are made on first load and
// cached until unloaded.
class AssetBundle : public EngineObject {
 public:
  // Reads the whole stream through its block Read, `readBufferSize` bytes at a
  // time (0 means 64 KiB), from the current position to the end. Returns null
  // when the bytes are not a sound bundle or their content CRC differs from
  // `expectedCrc` (0 accepts any). Stream errors (IOError) propagate.
  static std::shared_ptr<AssetBundle> LoadFromStream(ReadableStream& stream, uint32_t expectedCrc = 0,
                                                     uint32_t readBufferSize = 0);
  // The same, reading a bounded amount per frame; completes in a later frame.
  // The request keeps the stream until it is done.
  static std::shared_ptr<class AssetBundleCreateRequest> LoadFromStreamAsync(std::shared_ptr<ReadableStream> stream,
                                                                             uint32_t expectedCrc = 0,
                                                                             uint32_t readBufferSize = 0);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, uint32_t expectedCrc = 0);

  bool Contains(std::string_view address) const;
  std::vector<std::string> GetAllAssetNames() const;
  // Kind stored for the address.
  std::optional<AssetKind> KindOf(std::string_view address) const;
  // The asset at `address` when it is `kind` or derived from it (Asset: any
  // kind); null otherwise or when its bytes do not decode (logged as an
  // error). The same object is returned until it is unloaded.
  std::shared_ptr<Asset> LoadAsset(std::string_view address, AssetKind kind = AssetKind::Asset);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view address) {
    return std::static_pointer_cast<T>(LoadAsset(address, T::Kind));
  }
  // The asset at `address` when it is loaded now and `kind` or derived.
  std::shared_ptr<Asset> FindLoaded(std::string_view address, AssetKind kind = AssetKind::Asset) const;
  size_t LoadedAssetCount() const { return cache_.size(); }
  // Frees the bundle's assets that nothing else holds.
  size_t UnloadUnusedAssets() { return cache_.UnloadUnused(); }
  // Drops the bundle's bytes and destroys it; with `unloadAllLoadedObjects`
  // its loaded assets are freed too, even when held elsewhere.
  void Unload(bool unloadAllLoadedObjects);
  uint32_t contentCrc() const { return crc_; }

  struct Entry {
    AssetKind kind;
    size_t offset;
    size_t size;
  };
  // Internal: use the Load functions.
  AssetBundle(std::vector<uint8_t> bytes, std::unordered_map<std::string, Entry> table, uint32_t crc);

 private:
  std::vector<uint8_t> bytes_;
  std::unordered_map<std::string, Entry> table_;
  uint32_t crc_;
  AssetCache cache_;
};

// The asynchronous bundle load: progresses in the frame service "assets".
class AssetBundleCreateRequest : public AsyncOperation {
 public:
  bool IsDone() const override { return done_; }
  float Progress() const override;
  // The bundle, or null when the load failed (see error()).
  const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }
  const std::string& error() const { return error_; }
  // The load failed because the bytes were refused (not a sound bundle, or of
  // another content CRC), not because the stream could not be read.
  bool refused() const { return refused_; }

  // Internal.
  AssetBundleCreateRequest(std::shared_ptr<ReadableStream> stream, uint32_t crc, uint32_t bufferSize);
  // One frame's share of the reading; true once done.
  bool Step(size_t budgetBytes);

 private:
  std::shared_ptr<ReadableStream> stream_;
  uint32_t crc_;
  size_t bufferSize_;
  std::vector<uint8_t> bytes_;
  int64_t expectedLength_ = -1;
  bool done_ = false;
  std::shared_ptr<AssetBundle> bundle_;
  std::string error_;
  bool refused_ = false;
};

// Parses a bundle already in memory; null and *error on failure.
std::shared_ptr<AssetBundle> OpenBundleBytes(std::vector<uint8_t> bytes, uint32_t expectedCrc, std::string* error);

// ============================================================== resources

// The engine's resources folder (Application::resourcesPath()): assets by
// path without extension, e.g. Resources::Load<TextAsset>("Config/start").
namespace Resources {
// Null when nothing of that kind (or derived) lies there.
std::shared_ptr<Asset> Load(std::string_view path, AssetKind kind = AssetKind::Asset);
template <class T>
std::shared_ptr<T> Load(std::string_view path) {
  return AssetCast<T>(Load(path, T::Kind));
}
// Engine-wide unload: frees at once every loaded asset that nothing
// references any more (in every bundle, package and the resources folder);
// the operation reports done from the next frame on.
std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
// Frees unused assets of every cache now; returns how many were freed.
size_t UnloadUnusedAssetsNow();
}  // namespace Resources

}  // namespace engine
