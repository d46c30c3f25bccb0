// The resource downloader: the active manifest's missing files, a few at a
// time, each checked by size and CRC before it replaces the cached file.
#include <algorithm>

#include "platform/packages/packages_internal.h"

namespace engine {

namespace fs = std::filesystem;

using namespace packagedetail;

void PackageDownloader::Impl::AbortAll() {
  for (auto& a : active) a.request->Dispose();
  active.clear();
  queue.clear();
}

// The downloader's job has no operation to fail, so every failure of its
// step ends here, never in a throw.
void PackageDownloader::Impl::FailWith(std::string error) {
  // Stops the other transfers too: one file out of attempts fails the whole download. `finished`
  // is set before the owner hears of it, so a Step called from there returns at once.
  AbortAll();
  finished = true;
  if (owner) owner->Fail(std::move(error));
}

// Collects finished transfers, reports progress and starts new ones. It is called by the package's
// job, by BeginDownload and by each completed request. Returns true once the download has ended,
// whether it succeeded or failed.
bool PackageDownloader::Impl::Step() {
  if (finished) return true;
  auto pkg = package.lock();
  if (!pkg || !pkg->IsValid()) {
    FailWith("package destroyed");
    return true;
  }
  // Collect finished transfers.
  for (size_t i = 0; i < active.size();) {
    auto& a = active[i];
    if (!a.request->IsDone()) {
      ++i;
      continue;
    }
    File& f = files[a.file];
    if (a.request->result() == net::HttpRequestResult::Success) {
      ++doneCount;
      doneBytes += static_cast<int64_t>(f.info->size);
    } else {
      f.lastError = a.request->url() + ": " + Describe(*a.request);
      AssetPackageManager::Log(LogLevel::Warning, "Download of " + f.info->name + " failed (attempt " +
                                                      std::to_string(f.attempts) + "): " + f.lastError);
      // `attempts` was raised when the transfer started, so with retries = 2 the third failure
      // gives 3 > 2 and ends the download. A file gets retries + 1 tries.
      if (f.attempts > retries) {
        std::string error = "Failed to download file " + f.info->name + " after " + std::to_string(f.attempts) +
                            " attempts: " + f.lastError;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
        FailWith(std::move(error));
        return true;
      }
      // A failed file goes to the back, so the files already waiting get their turn first. The
      // index is read before the erase below, which invalidates `a`.
      queue.push_back(a.file);
    }
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The owner is null once the PackageDownloader has been destroyed. A total of 0 counts as
  // complete and avoids a division by zero.
  if (owner) {
    owner->SetDone(doneCount, doneBytes);
    int32_t total = owner->TotalDownloadCount();
    owner->SetProgressValue(total ? static_cast<float>(doneCount) / static_cast<float>(total) : 1.0f);
  }
  // Start more, up to the limit.
  while (static_cast<int>(active.size()) < maxConcurrent && !queue.empty()) {
    size_t fi = queue.front();
    queue.pop_front();
    File& f = files[fi];
    std::string url;
    try {
      // First try and every second retry from the main address, the others
      // from the fallback address.
      url = (f.attempts % 2 == 0) ? remote->GetRemoteMainURL(f.info->name) : remote->GetRemoteFallbackURL(f.info->name);
    } catch (const std::exception& e) {
      FailWith("RemoteAddressService failed for " + f.info->name + ": " + e.what());
      return true;
    }
    // Raised after the address is chosen: attempts 0 uses the main address, 1 the fallback, 2 the
    // main one again.
    ++f.attempts;
    auto req = net::HttpRequest::Get(url);
    req->SetTimeout(timeout);
    // Copied so that the check below holds its own values and no reference to `f`. It returns an
    // empty string to accept the file, or the reason for refusing it.
    const uint64_t size = f.info->size;
    const uint32_t crc = f.info->crc;
    req->SetDownloadToFile(bundleDir / f.info->name, [size, crc](const fs::path& tmp) -> std::string {
      auto s = FileSize(tmp);
      if (!s || *s != size)
        return "size mismatch: expected " + std::to_string(size) + " bytes, got " + (s ? std::to_string(*s) : "none");
      auto c = FileCrc(tmp);
      if (!c || *c != crc) return "CRC mismatch";
      return {};
    });
    // The next file starts as soon as one ends, not a frame later.
    req->OnCompleted([w = self] {
      if (auto d = w.lock()) d->Step();
    });
    req->Send();
    active.push_back({fi, std::move(req)});
  }
  // A file that ran out of tries has returned above, so nothing active and nothing queued means
  // that every file arrived.
  if (active.empty() && queue.empty()) {
    finished = true;
    if (owner) owner->Succeed();
    return true;
  }
  return false;
}

// The back pointer is raw; the destructor clears it, and Step and FailWith test it before use.
PackageDownloader::PackageDownloader(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

PackageDownloader::~PackageDownloader() {
  if (impl_) {
    // Cleared first, so nothing below can call into an object being destroyed. `finished` makes
    // the job's next Step return true.
    impl_->owner = nullptr;
    impl_->AbortAll();
    impl_->finished = true;
  }
}

void PackageDownloader::BeginDownload() {
  if (impl_->begun) return;
  impl_->begun = true;
  // With nothing missing, the operation succeeds here without a job or a cache folder.
  if (impl_->files.empty()) {
    Succeed();
    return;
  }
  auto pkg = impl_->package.lock();
  if (!pkg || !pkg->IsValid()) {
    impl_->finished = true;
    Fail("package destroyed");
    return;
  }
  std::error_code ec;
  fs::create_directories(impl_->bundleDir, ec);
  if (ec) {
    impl_->finished = true;
    Fail("cannot create cache folder " + impl_->bundleDir.string() + ": " + ec.message());
    return;
  }
  for (size_t i = 0; i < impl_->files.size(); ++i) impl_->queue.push_back(i);
  SetStatusProcessing();
  // The job shares ownership of the Impl, so it can still run Step after the downloader object is
  // gone.
  auto impl = impl_;
  pkg->impl().AddJob(nullptr, [impl] { return impl->Step(); });
  impl_->Step();  // start the first transfers now
}

void PackageDownloader::CancelDownload() {
  if (IsDone()) return;
  impl_->FailWith("canceled");
}

std::shared_ptr<PackageDownloader> AssetPackage::CreateResourceDownloader(int downloadingMaxNumber, int failedTryAgain,
                                                                          int timeoutSeconds) {
  RequireStarted("CreateResourceDownloader");
  auto di = std::make_shared<PackageDownloader::Impl>();
  // Completion callbacks use this weak reference. A strong one would form a cycle, as the Impl
  // owns the requests that hold the callbacks.
  di->self = di;
  di->package = weak_from_this();
  // A limit of 0 would start no transfer and the download would never end, so it is raised to 1.
  // Negative retries count as none.
  di->maxConcurrent = std::max(1, downloadingMaxNumber);
  di->retries = std::max(0, failedTryAgain);
  di->timeout = timeoutSeconds;
  di->remote = impl_->remote;
  di->bundleDir = impl_->BundleCacheDir();
  int64_t bytes = 0;
  if (impl_->Hosted() && impl_->manifest) {
    // Each File entry points at a bundle inside this manifest, so the Impl keeps hold of it. When
    // the package is not hosted or has no manifest, the list stays empty.
    di->manifest = impl_->manifest;
    for (const auto& b : di->manifest->bundles) {
      if (impl_->IsCached(b) || impl_->IsBuiltIn(b)) continue;
      di->files.push_back(PackageDownloader::Impl::File{&b, 0, {}});
      bytes += static_cast<int64_t>(b.size);
    }
  }
  auto d = std::make_shared<PackageDownloader>(di);
  d->SetTotals(static_cast<int32_t>(di->files.size()), bytes);
  // Entries of downloaders that are gone are dropped here, so the list does not grow with each
  // call.
  std::erase_if(impl_->downloaders, [](const auto& w) { return w.expired(); });
  impl_->downloaders.push_back(di);
  return d;
}
}  // namespace engine
