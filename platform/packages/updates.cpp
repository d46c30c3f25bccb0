// Version and manifest requests, and the clean-up of the bundle cache.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/packages/packages_internal.h"

namespace engine {

namespace fs = std::filesystem;

using namespace packagedetail;

namespace packagedetail {

// Only stores its arguments and sends nothing, so a fetch may be built before anyone knows it is
// needed. UpdatePackageManifestAsync builds one in every play mode and polls it only when no local
// manifest would do.
RemoteFetch::RemoteFetch(std::shared_ptr<RemoteAddressService> remote, std::string fileName, std::string failure,
                         int timeoutSeconds, MakeRequest make)
    : remote_(std::move(remote)),
      fileName_(std::move(fileName)),
      failure_(std::move(failure)),
      timeoutSeconds_(timeoutSeconds),
      make_(std::move(make)) {}

void RemoteFetch::Send(bool fallback) {
  // Both addresses are asked for by the same file name. The main one is remembered below so that
  // Poll can compare the fallback with the address really used.
  std::string url = fallback ? remote_->GetRemoteFallbackURL(fileName_) : remote_->GetRemoteMainURL(fileName_);
  auto r = make_(url);
  r->SetTimeout(timeoutSeconds_);
  r->Send();
  request_ = std::move(r);
  if (!fallback) mainUrl_ = std::move(url);
}

// Meant to be called once a frame from a job's step. With two different addresses that both fail,
// the calls send the main request, later the fallback request, and finally throw; with equal
// addresses the first failure throws at once.
const net::HttpRequest* RemoteFetch::Poll() {
  if (!request_) {
    Send(false);
    return nullptr;
  }
  if (!request_->IsDone()) return nullptr;
  const net::HttpRequest& r = *request_;
  if (r.result() == net::HttpRequestResult::Success) return &r;
  // Built before Send(true) can replace request_, because r refers to the request held there.
  std::string error = failure_ + ": " + r.url() + " : " + Describe(r);
  if (!fallbackTried_) {
    fallbackTried_ = true;
    if (remote_->GetRemoteFallbackURL(fileName_) != mainUrl_) {
      AssetPackageManager::Log(LogLevel::Warning, error + "; trying the fallback address");
      Send(true);
      return nullptr;
    }
  }
  FailJob(std::move(error));
}

}  // namespace packagedetail

// Hosted modes ask the content server; the simulated mode takes the version of its active
// manifest, and the remaining mode reads the version file shipped with the application. Either way
// the answer arrives through a job, and the version is set before the operation succeeds.
std::shared_ptr<RequestPackageVersionOperation> AssetPackage::RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                         int timeoutSeconds) {
  RequireStarted("RequestPackageVersionAsync");
  auto op = std::make_shared<RequestPackageVersionOperation>();
  Impl* impl = impl_.get();
  const std::string name = name_;
  if (!impl->Hosted()) {
    impl->AddJob(op, [impl, op, name] {
      if (impl->self->mode_ == PlayMode::EditorSimulateMode) {
        if (!impl->manifest) FailJob("no simulated manifest");
        op->SetVersion(impl->manifest->version);
      } else {
        const fs::path vfile = impl->BuiltInRoot() / PackageManifest::VersionFileName(name);
        if (!FileExists(vfile)) FailJob("built-in package version file not found: " + vfile.string());
        // Surrounding white space must go first, because the version becomes part of the
        // manifest's file name; IsSafeName then refuses text unfit for that.
        std::string v = Trim(ReadFileText(vfile));
        if (!PackageManifest::IsSafeName(v)) FailJob("invalid built-in package version");
        op->SetVersion(v);
      }
      op->Succeed();
      return true;
    });
    return op;
  }
  auto fetch = std::make_shared<RemoteFetch>(
      impl->remote, PackageManifest::VersionFileName(name), "Failed to request package version", timeoutSeconds,
      [appendTimeTicks](const std::string& url) {
        // The time makes the address differ from earlier requests, so a cache on the way cannot
        // answer with an old version. It is taken anew for the fallback request.
        return net::HttpRequest::Get(appendTimeTicks ? AppendQuery(url, "t=" + std::to_string(NowMillis())) : url);
      });
  impl->AddJob(op, [op, fetch]() -> bool {
    const net::HttpRequest* r = fetch->Poll();
    if (!r) return false;
    std::string v = Trim(r->text());
    if (!PackageManifest::IsSafeName(v)) FailJob("Invalid package version received from " + r->url());
    op->SetVersion(v);
    op->Succeed();
    return true;
  });
  return op;
}

// Tries the cheapest source first: the manifest already active, then manifest files on the device,
// then the server. The local sources are looked at only in the job's first step, before the fetch
// has started.
std::shared_ptr<PackageOperation> AssetPackage::UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                           bool autoSaveVersion, int timeoutSeconds) {
  RequireStarted("UpdatePackageManifestAsync");
  auto op = std::make_shared<PackageOperation>();
  Impl* impl = impl_.get();
  const std::string name = name_;
  const std::string version = Trim(packageVersion);
  // Saving the version is a convenience: a failed write is logged and does not fail an update
  // whose manifest is already active.
  auto save = [impl, name, version, autoSaveVersion] {
    if (!autoSaveVersion || !impl->Hosted()) return;
    try {
      WriteFileAtomically(impl->CacheRoot() / PackageManifest::VersionFileName(name), version);
    } catch (const std::exception& e) {
      AssetPackageManager::Log(LogLevel::Warning, std::string("could not save the package version: ") + e.what());
    }
  };
  const std::string mname = PackageManifest::ManifestFileName(name, version);
  auto fetch = std::make_shared<RemoteFetch>(
      impl->remote, mname, "Failed to download package manifest", timeoutSeconds,
      [impl, name, version, mname](const std::string& url) {
        auto r = net::HttpRequest::Get(url);
        // The check reads the file under its temporary path and answers with an error text, empty
        // when the manifest parses and carries the requested package name and version.
        r->SetDownloadToFile(impl->ManifestCacheDir() / mname, [name, version](const fs::path& tmp) -> std::string {
          try {
            PackageManifest m = PackageManifest::FromText(ReadFileText(tmp));
            if (m.packageName != name || m.version != version)
              return "manifest is for " + m.packageName + " " + m.version;
          } catch (const std::exception& e) {
            return e.what();
          }
          return {};
        });
        return r;
      });
  impl->AddJob(op, [impl, op, version, mname, save, fetch]() -> bool {
    // Comes before any file is touched, since mname contains the version and is appended to the
    // folders below.
    if (!PackageManifest::IsSafeName(version)) FailJob("Invalid package version: \"" + version + "\"");
    if (!fetch->Started()) {
      if (impl->manifest && impl->manifest->version == version) {
        save();
        op->Succeed();
        return true;
      }
      if (impl->self->mode_ == PlayMode::EditorSimulateMode) FailJob("the simulated package has no version " + version);
      std::vector<fs::path> local;
      if (impl->Hosted()) local.push_back(impl->ManifestCacheDir() / mname);
      local.push_back(impl->BuiltInRoot() / mname);
      // The cached copy is tried before the built-in one. A file that cannot be read or activated
      // is only logged, so a damaged cached manifest still leaves the built-in one and the server.
      for (const auto& f : local) {
        if (!FileExists(f)) continue;
        try {
          impl->Activate(impl->ReadManifest(f, version));
          save();
          op->Succeed();
          return true;
        } catch (const std::exception& e) {
          AssetPackageManager::Log(LogLevel::Warning, "ignoring manifest " + f.string() + ": " + e.what());
        }
      }
      if (!impl->Hosted()) FailJob("built-in package manifest not found: " + (impl->BuiltInRoot() / mname).string());
      std::error_code ec;
      fs::create_directories(impl->ManifestCacheDir(), ec);
    }
    if (!fetch->Poll()) return false;
    impl->Activate(impl->ReadManifest(impl->ManifestCacheDir() / mname, version));
    save();
    op->Succeed();
    return true;
  });
  return op;
}

// Waits, a frame at a time, until no downloader is both begun and unfinished, then does the whole
// clean-up in one step.
std::shared_ptr<PackageOperation> AssetPackage::ClearUnusedCacheFilesAsync() {
  RequireStarted("ClearUnusedCacheFilesAsync");
  auto op = std::make_shared<PackageOperation>();
  Impl* impl = impl_.get();
  impl->AddJob(op, [impl, op]() -> bool {
    // Never while a download writes into the folder.
    std::erase_if(impl->downloaders, [](const auto& w) {
      auto d = w.lock();
      return !d || d->finished;
    });
    for (auto& w : impl->downloaders)
      if (auto d = w.lock(); d && d->begun) return false;
    // Without a manifest nothing tells which files are still wanted, so nothing is removed.
    if (!impl->Hosted() || !impl->manifest) {
      op->Succeed();
      return true;
    }
    std::unordered_map<std::string, bool> keep;
    for (const auto& b : impl->manifest->bundles) keep[b.name] = true;
    std::error_code ec;
    std::string errors;
    // A cache folder that does not exist sets ec, so the loop is skipped and the operation
    // succeeds.
    for (auto it = fs::directory_iterator(impl->BundleCacheDir(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const auto name = it->path().filename().string();
      if (keep.count(name)) continue;
      if (impl->bundles.count(name)) continue;  // open right now
      std::error_code rec;
      fs::remove_all(it->path(), rec);
      // One file that cannot be removed does not stop the others; the failures are joined with ";
      // " and reported together at the end.
      if (rec) errors += (errors.empty() ? "" : "; ") + name + ": " + rec.message();
    }
    if (!errors.empty()) FailJob("could not remove cached files: " + errors);
    op->Succeed();
    return true;
  });
  return op;
}
}  // namespace engine
