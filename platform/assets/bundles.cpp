/*
 * Loads assets by address from bundles held in memory and by relative path from a resources
 * folder, and keeps the results in caches that can be swept for assets nobody uses. Each bundle,
 * like the resources folder, has its own AssetCache, and every cache registers itself in one
 * shared list so that a single sweep reaches them all. Blocking, in-memory and asynchronous bundle
 * loads all end in OpenBundleBytes, which decodes the bytes and builds the address table.
 * Asynchronous requests wait in a pending list that a frame service advances by a limited number
 * of bytes at a time. Lookups give null for a miss or a kind that doesn't fit.
 */
#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/assets/assets.h"
#include "platform/assets/codec.h"

namespace engine {

// ================================================================ caches

namespace {

// Built on first use, so a cache that is itself a static can register no matter which static is
// constructed first.
std::vector<AssetCache*>& AllCaches() {
  // Never destroyed: caches held by other statics (the package manager's
  // packages) unregister themselves during process exit.
  static auto* caches = new std::vector<AssetCache*>();
  return *caches;
}

}  // namespace

// The list holds the raw address, so a cache must stay where it was constructed until its
// destructor takes it out.
AssetCache::AssetCache() { AllCaches().push_back(this); }

AssetCache::~AssetCache() {
  auto& all = AllCaches();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // Only references go here: at process exit the engine may already be gone,
  // so nothing is destroyed through it.
}

// An asset destroyed elsewhere counts as a miss. Its entry stays, since this is const, until Put
// overwrites it or UnloadUnused drops it.
std::shared_ptr<Asset> AssetCache::Find(std::string_view key) const {
  auto it = items_.find(std::string(key));
  if (it == items_.end() || !it->second->IsAlive()) return nullptr;
  return it->second;
}

// Assignment through operator[] replaces an existing entry; emplace would keep a destroyed asset
// under the key and make every later Find miss.
void AssetCache::Put(std::string key, std::shared_ptr<Asset> asset) { items_[std::move(key)] = std::move(asset); }

// A use count of 1 means that the map holds the only reference. Entries already destroyed are
// dropped too but not counted, so the result is the number of assets freed by this pass.
size_t AssetCache::UnloadUnused() {
  size_t freed = 0;
  for (auto it = items_.begin(); it != items_.end();) {
    auto& a = it->second;
    if (!a->IsAlive()) {
      it = items_.erase(it);
    } else if (a.use_count() == 1) {
      a->Free();
      ++freed;
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
  return freed;
}

void AssetCache::Clear() {
  // Emptying the member first means that a Free() which reaches back into this cache can't disturb
  // the loop below.
  auto items = std::move(items_);
  items_.clear();
  for (auto& [key, a] : items)
    if (a.use_count() == 1) a->Free();
}

// If a texture is visited before the sprite that holds it, pass one frees the sprite, pass two the
// texture, and pass three frees nothing and returns 2.
size_t Resources::UnloadUnusedAssetsNow() {
  // Freeing one asset can release the last hold on another (a sprite's
  // texture), so repeat until a pass frees nothing.
  size_t total = 0;
  for (;;) {
    size_t freed = 0;
    // Walking a copy keeps the iteration valid if the list changes. Each pointer is looked up in
    // the live list before use, because a cache destroyed during the pass would leave a dangling
    // pointer in the copy.
    auto caches = AllCaches();  // a Free() may not add caches, but stay safe
    for (AssetCache* c : caches)
      if (std::find(AllCaches().begin(), AllCaches().end(), c) != AllCaches().end()) freed += c->UnloadUnused();
    total += freed;
    if (freed == 0) return total;
  }
}

namespace {

// Done from the frame after the one it was made in.
class NextFrameOperation final : public AsyncOperation {
 public:
  NextFrameOperation() : frame_(Time::frameCount()) {}
  // An operation made in frame 10 first reports done in frame 11.
  bool IsDone() const override { return Time::frameCount() > frame_; }
  float Progress() const override { return IsDone() ? 1.0f : 0.0f; }

 private:
  int64_t frame_;
};

}  // namespace

// The sweep is finished before this returns; only the completion signal is delayed.
std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
  UnloadUnusedAssetsNow();
  return std::make_shared<NextFrameOperation>();
}

// ================================================================ bundles

namespace {

constexpr size_t kDefaultReadBuffer = 64 * 1024;
constexpr size_t kMaxBundleBytes = size_t{2} << 30;
constexpr size_t kAsyncBudgetPerFrame = 8u << 20;

// Reads one block; the stream's own errors propagate.
size_t ReadBlock(ReadableStream& s, std::vector<uint8_t>& bytes, size_t block) {
  // The buffer grows by a full block and is then trimmed to what arrived, so short reads are fine
  // and 0 means the end of the stream. If Read throws, the zero-filled tail remains, and the
  // caller must discard the buffer.
  size_t old = bytes.size();
  bytes.resize(old + block);
  size_t n = s.Read(bytes.data(), old, block);
  if (n > block) n = block;  // a stream that claims more than asked is not trusted
  bytes.resize(old + n);
  return n;
}

// Compares only the bytes present, up to four, so a first read of 2 bytes passes if both match and
// the rest is checked after the next read.
bool LooksLikeBundleStart(const std::vector<uint8_t>& bytes) {
  size_t n = std::min<size_t>(bytes.size(), 4);
  return std::memcmp(bytes.data(), assetcodec::kBundleMagic, n) == 0;
}

std::vector<std::shared_ptr<AssetBundleCreateRequest>>& PendingRequests() {
  static std::vector<std::shared_ptr<AssetBundleCreateRequest>> pending;
  return pending;
}

// Safe to call before every request: the flag lets the service be added once only.
void EnsureFrameService() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  AddFrameService("assets", [] {
    auto& pending = PendingRequests();
    if (pending.empty()) return;
    // Iterating the live list would break if a push_back reallocated it. A request added meanwhile
    // gets its first step on the next run.
    auto now = pending;  // a completion may start another load
    // Step takes this by value, so the budget applies to each request separately and isn't shared
    // among them.
    size_t budget = kAsyncBudgetPerFrame;
    for (auto& r : now) {
      if (!r->IsDone()) r->Step(budget);
    }
    std::erase_if(pending, [](const auto& r) { return r->IsDone(); });
  });
}

}  // namespace

std::shared_ptr<AssetBundle> OpenBundleBytes(std::vector<uint8_t> bytes, uint32_t expectedCrc, std::string* error) {
  auto entries = assetcodec::DecodeBundle(bytes, expectedCrc, error);
  if (!entries) return nullptr;
  std::unordered_map<std::string, AssetBundle::Entry> table;
  for (auto& e : *entries) {
    // One entry of unknown kind refuses the whole bundle, so the cast below only sees kinds that
    // passed this check.
    if (!IsConcreteKind(e.kind)) {
      if (error) *error = "asset bundle entry '" + e.address + "' has an unknown kind " + std::to_string(e.kind);
      return nullptr;
    }
    // Offsets count from the start of the whole buffer, which is why the bundle keeps it intact.
    // For a repeated address, emplace keeps the first entry.
    table.emplace(e.address, AssetBundle::Entry{static_cast<AssetKind>(e.kind), e.offset, e.size});
  }
  // Must run before the next statement moves the bytes away.
  uint32_t crc = assetcodec::ComputeContentCrc(bytes);
  return std::make_shared<AssetBundle>(std::move(bytes), std::move(table), crc);
}

AssetBundle::AssetBundle(std::vector<uint8_t> bytes, std::unordered_map<std::string, Entry> table, uint32_t crc)
    : bytes_(std::move(bytes)), table_(std::move(table)), crc_(crc) {}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromStream(ReadableStream& stream, uint32_t expectedCrc,
                                                         uint32_t readBufferSize) {
  const size_t block = readBufferSize ? readBufferSize : kDefaultReadBuffer;
  std::vector<uint8_t> bytes;
  // The length is only a hint for reserving memory. If it is unknown, not positive or above the
  // limit, the buffer simply grows as blocks arrive.
  int64_t len = -1;
  try {
    len = stream.Length() - stream.Position();
  } catch (const IOError&) {
  }
  if (len > 0 && static_cast<uint64_t>(len) <= kMaxBundleBytes) bytes.reserve(static_cast<size_t>(len));
  for (;;) {
    if (ReadBlock(stream, bytes, block) == 0) break;
    // Checked after each block, so a stream of something else is refused early rather than read to
    // its end.
    if (!LooksLikeBundleStart(bytes)) {
      Log::Error("AssetBundle.LoadFromStream: not an asset bundle");
      return nullptr;
    }
    if (bytes.size() > kMaxBundleBytes) {
      Log::Error("AssetBundle.LoadFromStream: stream is larger than any bundle");
      return nullptr;
    }
  }
  std::string error;
  auto b = OpenBundleBytes(std::move(bytes), expectedCrc, &error);
  if (!b) Log::Error("AssetBundle.LoadFromStream: " + error);
  return b;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, uint32_t expectedCrc) {
  std::string error;
  auto b = OpenBundleBytes(std::move(bytes), expectedCrc, &error);
  if (!b) Log::Error("AssetBundle.LoadFromMemory: " + error);
  return b;
}

// Nothing is read here beyond the length query. The pending list shares ownership, so loading goes
// on even if the caller drops the request.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromStreamAsync(std::shared_ptr<ReadableStream> stream,
                                                                           uint32_t expectedCrc,
                                                                           uint32_t readBufferSize) {
  auto r = std::make_shared<AssetBundleCreateRequest>(std::move(stream), expectedCrc, readBufferSize);
  EnsureFrameService();
  PendingRequests().push_back(r);
  return r;
}

bool AssetBundle::Contains(std::string_view address) const { return table_.count(std::string(address)) > 0; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const auto& [a, e] : table_) out.push_back(a);
  // The table is unordered; sorting gives callers a stable order.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<AssetKind> AssetBundle::KindOf(std::string_view address) const {
  auto it = table_.find(std::string(address));
  if (it == table_.end()) return std::nullopt;
  return it->second.kind;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view address, AssetKind kind) {
  if (!IsAlive()) return nullptr;
  auto it = table_.find(std::string(address));
  // The stored kind must be the requested one or derived from it. This is settled before the cache
  // lookup, so a cached hit needs no second check.
  if (it == table_.end() || !IsKindOrDerived(it->second.kind, kind)) return nullptr;
  if (auto cached = cache_.Find(address)) return cached;
  std::string error;
  auto asset = AssetImport::CreateAsset(
      it->second.kind, address, std::span<const uint8_t>(bytes_).subspan(it->second.offset, it->second.size), &error);
  if (!asset) {
    Log::Error("AssetBundle.LoadAsset: " + error);
    return nullptr;
  }
  // Only successes are cached, so a failed load is attempted again on the next call.
  cache_.Put(std::string(address), asset);
  return asset;
}

// Looks only at what is already loaded and never creates an asset.
std::shared_ptr<Asset> AssetBundle::FindLoaded(std::string_view address, AssetKind kind) const {
  auto a = cache_.Find(address);
  return a && a->IsA(kind) ? a : nullptr;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloadAllLoadedObjects) {
    // Freed even while held: holders see a destroyed asset, never a dangling one.
    for (const auto& name : GetAllAssetNames())
      if (auto a = cache_.Find(name)) a->Free();
  }
  // With the flag false, assets still held elsewhere survive and are merely forgotten here; those
  // held by the cache alone are freed.
  cache_.Clear();
  bytes_ = {};
  table_.clear();
  // The guard keeps a second Unload from destroying the bundle again.
  if (IsAlive()) DestroyImmediate(*this);
}

// ---------------------------------------------------------------- async

AssetBundleCreateRequest::AssetBundleCreateRequest(std::shared_ptr<ReadableStream> stream, uint32_t crc,
                                                   uint32_t bufferSize)
    : stream_(std::move(stream)), crc_(crc), bufferSize_(bufferSize ? bufferSize : kDefaultReadBuffer) {
  // A missing stream gives a request that is finished from the start, with the error set, so Step
  // never touches the null pointer.
  if (!stream_) {
    done_ = true;
    error_ = "no stream";
    return;
  }
  try {
    expectedLength_ = stream_->Length() - stream_->Position();
    if (expectedLength_ > 0 && static_cast<uint64_t>(expectedLength_) <= kMaxBundleBytes)
      bytes_.reserve(static_cast<size_t>(expectedLength_));
  } catch (const IOError&) {
    expectedLength_ = -1;
  }
}

// With 50 of 200 expected bytes read this gives 0.225. An unknown or zero length stays at 0 until
// the request is done, which also avoids dividing by zero.
float AssetBundleCreateRequest::Progress() const {
  if (done_) return 1.0f;
  if (expectedLength_ <= 0) return 0.0f;
  // Reading is most of the work; the last tenth is the parse.
  return 0.9f * static_cast<float>(static_cast<double>(bytes_.size()) / static_cast<double>(expectedLength_));
}

// Returns true once the request is finished, whether it succeeded or not. The budget is tested
// before each read, so the last block may overshoot it: with 3 MiB blocks and an 8 MiB budget,
// three full reads take 9 MiB.
bool AssetBundleCreateRequest::Step(size_t budget) {
  if (done_) return true;
  // Every ending goes through here. The refused flag separates data that was rejected as a bundle
  // from a failure while reading; an empty error means success.
  auto finish = [&](std::string err, bool refused) {
    error_ = std::move(err);
    refused_ = refused;
    if (!error_.empty()) Log::Error("AssetBundle.LoadFromStreamAsync: " + error_);
    done_ = true;
    stream_.reset();
    bytes_ = {};
    return true;
  };
  try {
    size_t used = 0;
    while (used < budget) {
      size_t n = ReadBlock(*stream_, bytes_, bufferSize_);
      if (n == 0) {
        std::string error;
        bundle_ = OpenBundleBytes(std::move(bytes_), crc_, &error);
        return finish(bundle_ ? std::string() : error, !bundle_);
      }
      used += n;
      if (!LooksLikeBundleStart(bytes_)) return finish("not an asset bundle", true);
      if (bytes_.size() > kMaxBundleBytes) return finish("stream is larger than any bundle", true);
    }
  } catch (const std::exception& e) {
    return finish(std::string("read failed: ") + e.what(), false);
  }
  return false;
}

// ================================================================ resources

namespace {

AssetCache& ResourcesCache() {
  static AssetCache cache;
  return cache;
}

// Only a whole ".." component is refused: "a/../b" fails, while "a..b" passes.
bool SafeRelative(std::string_view p) {
  if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos) return false;
  for (const auto& part : std::filesystem::path(std::string(p)))
    if (part == "..") return false;
  return true;
}

}  // namespace

std::shared_ptr<Asset> Resources::Load(std::string_view path, AssetKind kind) {
  if (!SafeRelative(path)) return nullptr;
  const std::filesystem::path root = Application::resourcesPath();
  std::string key(path);
  // The key carries no kind, so a path cached as one kind gives null for an unrelated kind without
  // going to disk.
  if (auto cached = ResourcesCache().Find(key)) return IsKindOrDerived(cached->kind(), kind) ? cached : nullptr;
  // Like the usual resources folder: the path names the file without its
  // extension; the first file in name order with that stem wins.
  std::filesystem::path full = root / std::string(path);
  std::filesystem::path found;
  std::error_code ec;
  std::vector<std::filesystem::path> candidates;
  // With the error_code overloads, a missing folder ends the loop instead of throwing, and the
  // empty candidate list then returns null without a log entry.
  for (auto it = std::filesystem::directory_iterator(full.parent_path(), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    auto name = it->path().filename();
    // stem() strips only the last extension: "button" matches button.png but not button.alt.png,
    // whose stem is "button.alt".
    if (it->path().stem() == full.filename() && name.extension() != ".meta") candidates.push_back(it->path());
  }
  if (candidates.empty()) return nullptr;
  // Directory order is unspecified, so sorting makes the choice repeatable.
  std::sort(candidates.begin(), candidates.end());
  found = candidates.front();
  try {
    AssetKind stored = AssetImport::KindForFile(found);
    // Only the winning file is considered; if its kind doesn't fit, later candidates are not
    // tried.
    if (!IsKindOrDerived(stored, kind)) return nullptr;
    std::string error;
    auto asset = AssetImport::CreateAsset(stored, key, AssetImport::PayloadFromFile(found, stored), &error);
    if (!asset) {
      Log::Error("Resources.Load: " + error);
      return nullptr;
    }
    ResourcesCache().Put(key, asset);
    return asset;
  } catch (const std::exception& e) {
    Log::Error(std::string("Resources.Load: '") + key + "': " + e.what());
    return nullptr;
  }
}

}  // namespace engine
