/*
 * Sends web requests for scripts and hands the outcome to a callback as an error text followed by
 * a result. The static calls need the instance that Awake stores; they start a frame routine on
 * it, which sends the request, waits for it, calls back and disposes it. The two CustomHttps calls
 * also attach a certificate check, which reads the CA name and the list of allowed names from
 * process-wide slots when it runs. Those slots start with the values in the settings and can be
 * replaced through the setters.
 */
#include "shell/network/HttpManager.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/net/media.h"
#include "shell/network/CertificateSettings.h"

namespace vesko {

namespace {

using engine::net::HttpRequest;
using engine::net::HttpRequestResult;

constexpr std::string_view kJsonContentType = "application/json;charset=utf-8";
constexpr std::string_view kNotTrusted = "Certificate is not trusted.";
constexpr std::string_view kExpired = "Certificate has expired.";
constexpr std::string_view kWrongName = "Certificate does not match server domain name.";

// Empty parts are dropped: "a;;b;" gives "a" and "b", and an empty list gives no names.
std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t cut = list.find(';');
    std::string_view part = list.substr(0, cut);
    if (!part.empty()) out.emplace_back(part);
    if (cut == std::string_view::npos) break;
    list.remove_prefix(cut + 1);
  }
  return out;
}

// The statics live for the whole process and are never torn down: the
// certificate check may still read them while the program ends.
std::optional<std::string>& CANameSlot() {
  // Built from the settings on first use; SetCAName replaces the value inside the slot, not the
  // slot itself.
  static auto* slot = new std::optional<std::string>(settings::kCertCaName);
  return *slot;
}
std::shared_ptr<TextList>& AllowDominsSlot() {
  static auto* slot =
      new std::shared_ptr<TextList>(std::make_shared<TextList>(SplitNames(settings::kCertAllowedNames)));
  return *slot;
}
// Holds null until an HttpManager has woken.
std::shared_ptr<HttpManager>& InstanceSlot() {
  static auto* slot = new std::shared_ptr<HttpManager>();
  return *slot;
}

// Lets X509Ptr free the certificate on every return path of the functions that parse one.
struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Returns null for empty or undecodable data. d2i_X509 moves `p` past the bytes it used, so `p`
// shows where the certificate ended: 1001 bytes holding a 1000-byte certificate leave it one short
// of the end, and the result is null.
X509Ptr ParseCertificate(const std::vector<uint8_t>& der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // Trailing bytes make it something other than one certificate.
  if (cert && p != der.data() + der.size()) return nullptr;
  return cert;
}

// Gives the one-line form in which issuer names are compared with CAName, so a change to the flags
// changes which CAName values match. RFC 2253 order is the reverse of the encoded order: a name
// encoded as O=Acme then CN=Root becomes "CN=Root, O=Acme". A failure to print gives an empty
// text.
std::string NameText(X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return {};
  // RFC 2253 without escaping bytes above 0x7F (UTF-8 stays readable),
  // separated by ", ".
  const unsigned long flags =
      ((XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) & ~static_cast<unsigned long>(XN_FLAG_SEP_MASK)) |
      XN_FLAG_SEP_CPLUS_SPC;
  std::string text;
  if (X509_NAME_print_ex(bio, name, 0, flags) >= 0) {
    // `data` points into the BIO's own buffer, so the text must be copied before BIO_free.
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    if (n > 0 && data != nullptr) text.assign(data, static_cast<size_t>(n));
  }
  BIO_free(bio);
  return text;
}

// Last common name of the subject, else the first DNS name of the
// certificate's alternative names, else none.
std::optional<std::string> SimpleName(X509* cert) {
  // Borrowed from the certificate, so it is not freed here.
  X509_NAME* subject = X509_get_subject_name(cert);
  int last = -1;
  // Each search starts after the previous hit and returns a negative index when no further common
  // name exists, which leaves `last` on the final one, or on -1 if there was none.
  for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_commonName, i))
    last = i;
  if (last >= 0) {
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, data);
    // A negative length means the conversion failed; the search then goes on with the alternative
    // names. Otherwise OpenSSL has allocated the buffer, which is released once copied.
    if (n >= 0) {
      std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
      OPENSSL_free(utf8);
      return name;
    }
  }
  // Returns a new object that this function owns, or null without the extension; the loop
  // condition and GENERAL_NAMES_free both accept null.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  std::optional<std::string> found;
  for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
    if (g->type != GEN_DNS) continue;
    const ASN1_STRING* s = g->d.dNSName;
    // The length comes from the ASN.1 string, not from a terminating zero.
    found = std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                        static_cast<size_t>(ASN1_STRING_length(s)));
    break;
  }
  GENERAL_NAMES_free(names);
  return found;
}

// Strictly after not-after; both sides are instants (UTC), never local
// wall-clock readings.
bool Expired(X509* cert) {
  const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
  int days = 0;
  int seconds = 0;
  // now - notAfter
  if (notAfter == nullptr || ASN1_TIME_diff(&days, &seconds, notAfter, nullptr) != 1) return true;
  // ASN1_TIME_diff gives both parts the same sign. A certificate that ended 25 hours ago gives 1
  // day and 3600 seconds, so true; one with half an hour left gives 0 and -1800, so false; the
  // exact second of not-after gives 0 and 0, also false. An end time that cannot be read counts as
  // expired.
  return days > 0 || seconds > 0;
}

std::string FailureText(const std::exception& e) { return e.what(); }

// Calls a script callback; what it throws is logged and ends the routine.
template <class F>
void Report(const char* what, F&& call) {
  // Keeping the exception in here lets the calling routine go on to its Dispose.
  try {
    call();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("HttpManager.") + what + ": the callback failed: " + FailureText(e));
  }
}

// Sets the script's headers in their order; a header already set is
// replaced in place.
void SetHeaders(HttpRequest& request, const std::shared_ptr<TextMap>& headers) {
  // A null map means no extra headers.
  if (!headers) return;
  for (const auto& [name, value] : headers->items()) request.SetRequestHeader(name, value);
}

// The result text the callbacks get: the body on success, nothing for a
// body the client could not store or decode (never partial bytes).
std::string ResultText(const HttpRequest& request) {
  return request.result() == HttpRequestResult::Success ? request.text() : std::string();
}

void WarnDataError(const char* what, const HttpRequest& request) {
  // Other results are not logged here.
  if (request.result() == HttpRequestResult::DataProcessingError)
    engine::Log::Warning(std::string("HttpManager.") + what + ": the response could not be used: " + request.error());
}

void AttachCertificateCheck(HttpRequest& request) {
  auto handler = std::make_shared<HttpManager::MyCertHandler>();
  request.SetHttpsOnly(true);
  // The lambda shares ownership of the handler, which therefore lives as long as the request keeps
  // the check.
  request.SetCertificateCheck([handler](const std::vector<uint8_t>& der) { return handler->ValidateCertificate(der); });
}

}  // namespace

// ---------------------------------------------------------------- the check

std::string HttpManager::IssuerText(const std::vector<uint8_t>& certificateData) {
  // Uses the same rendering as the certificate check, so the text it returns for a certificate has
  // the exact form SetCAName needs. Data that does not parse gives an empty text.
  X509Ptr cert = ParseCertificate(certificateData);
  return cert ? NameText(X509_get_issuer_name(cert.get())) : std::string();
}

// The tests run in a fixed order (issuer, expiry, name) and the first that fails logs its warning
// and ends the check, so one refusal logs one message.
bool HttpManager::MyCertHandler::ValidateCertificate(const std::vector<uint8_t>& certificateData) const {
  X509Ptr cert = ParseCertificate(certificateData);
  const std::optional<std::string>& caName = CAName();
  // The comparison is exact, including the order of the parts and the ", " between them.
  // Unreadable data and an absent CAName end here too, with the same warning.
  if (!cert || !caName || NameText(X509_get_issuer_name(cert.get())) != *caName) {
    engine::Log::Warning(kNotTrusted);
    return false;
  }
  if (Expired(cert.get())) {
    engine::Log::Warning(kExpired);
    return false;
  }
  const std::optional<std::string> name = SimpleName(cert.get());
  const std::shared_ptr<TextList>& allowed = allowDomins();
  // A certificate without a usable name, or a null list, falls through to the refusal.
  if (name && allowed && allowed->Contains(*name)) return true;
  engine::Log::Warning(kWrongName);
  return false;
}

// ---------------------------------------------------------------- statics

const std::optional<std::string>& HttpManager::CAName() { return CANameSlot(); }
// Takes effect for checks that run from now on, including those of requests already started,
// because the value is read at check time.
void HttpManager::SetCAName(std::optional<std::string> name) { CANameSlot() = std::move(name); }
const std::shared_ptr<TextList>& HttpManager::allowDomins() { return AllowDominsSlot(); }
void HttpManager::SetAllowDomins(std::shared_ptr<TextList> names) { AllowDominsSlot() = std::move(names); }
const std::shared_ptr<HttpManager>& HttpManager::Instance() { return InstanceSlot(); }

// A manager that wakes later replaces the earlier one.
void HttpManager::Awake() { InstanceSlot() = SharedAs<HttpManager>(); }

// Throws straight to the caller, before any routine starts; failures inside RequestRoutine and
// GetRoutine are logged instead.
HttpManager& HttpManager::RequireInstance(const char* what) {
  const auto& instance = Instance();
  if (!instance)
    throw std::logic_error(std::string("HttpManager.") + what + ": no HttpManager has woken, so there is no Instance");
  return *instance;
}

void HttpManager::Request(std::optional<std::string> method, std::optional<std::string> url,
                          std::optional<std::string> jsonData, std::shared_ptr<TextMap> headers, ResultCallback cb,
                          int timeout) {
  HttpManager& m = RequireInstance("Request");
  // The arguments are moved into the routine's own parameters, which stay alive in its frame after
  // this call has returned. The final flag leaves the certificate check off.
  m.StartRoutine(m.RequestRoutine(std::move(method), std::move(url), std::move(jsonData), std::move(headers),
                                  std::move(cb), timeout, false));
}

void HttpManager::RequestByCustomHttps(std::optional<std::string> method, std::optional<std::string> url,
                                       std::optional<std::string> jsonData, std::shared_ptr<TextMap> headers,
                                       ResultCallback cb, int timeout) {
  HttpManager& m = RequireInstance("RequestByCustomHttps");
  // Same routine as Request, with the final flag switching the certificate check on.
  m.StartRoutine(m.RequestRoutine(std::move(method), std::move(url), std::move(jsonData), std::move(headers),
                                  std::move(cb), timeout, true));
}

void HttpManager::Get(std::optional<std::string> url, std::shared_ptr<TextMap> headers, ResultCallback cb) {
  HttpManager& m = RequireInstance("Get");
  m.StartRoutine(m.GetRoutine(std::move(url), std::move(headers), std::move(cb), false));
}

void HttpManager::GetByCustomHttps(std::optional<std::string> url, std::shared_ptr<TextMap> headers,
                                   ResultCallback cb) {
  HttpManager& m = RequireInstance("GetByCustomHttps");
  m.StartRoutine(m.GetRoutine(std::move(url), std::move(headers), std::move(cb), true));
}

bool HttpManager::IsReqResultError(std::shared_ptr<engine::net::HttpRequest> req) {
  // Checked first, since the result is read through the pointer.
  if (!req) throw std::invalid_argument("HttpManager.IsReqResultError: the request is null");
  return engine::net::IsRequestFailure(req->result());
}

void HttpManager::GetTexture(std::optional<std::string> url, TextureResultCallback cb) {
  HttpManager& m = RequireInstance("GetTexture");
  m.StartRoutine(m.GetTextureRoutine(std::move(url), std::move(cb)));
}

void HttpManager::GetAudio(std::optional<std::string> url, int type, AudioResultCallback cb) {
  HttpManager& m = RequireInstance("GetAudio");
  // `type` is passed on unchanged to the audio download.
  m.StartRoutine(m.GetAudioRoutine(std::move(url), type, std::move(cb)));
}

// ---------------------------------------------------------------- routines

engine::FrameRoutine HttpManager::RequestRoutine(std::optional<std::string> method, std::optional<std::string> url,
                                                 std::optional<std::string> jsonData, std::shared_ptr<TextMap> headers,
                                                 ResultCallback cb, int timeout, bool useCustomHttps) {
  // The request lives exactly as long as this routine: its handle here is
  // the only one, and dropping it (also when the routine is abandoned)
  // aborts and disposes it.
  std::shared_ptr<HttpRequest> request;
  // A failure while building or sending is logged and ends the routine without calling `cb`.
  try {
    request = HttpRequest::Create(method.value_or(std::string()), url.value_or(std::string()));
    // Values below 1 leave the request's own timeout setting untouched: 0 and -5 set nothing, 30
    // sets 30.
    if (timeout >= 1) request->SetTimeout(timeout);
    if (useCustomHttps) AttachCertificateCheck(*request);
    // An absent and an empty text are treated alike: no body is set.
    if (jsonData && !jsonData->empty()) request->SetBody(std::string_view(*jsonData));
    // Set before the script's headers, so a Content-Type among those replaces this default.
    request->SetRequestHeader("Content-Type", kJsonContentType);
    SetHeaders(*request, headers);
    request->Send();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("HttpManager.Request: the request could not be built: ") + e.what());
    if (request) request->Dispose();
    co_return;
  }
  co_await request;
  WarnDataError("Request", *request);
  // The callback's first argument is the error and the second the body; the one that does not
  // apply is an empty text. It runs before Dispose because it still reads from the request.
  Report("Request", [&] {
    if (IsReqResultError(request))
      cb(request->error(), std::string());
    else
      cb(std::string(), ResultText(*request));
  });
  request->Dispose();
}

// Follows the steps of RequestRoutine without body, timeout or default Content-Type.
engine::FrameRoutine HttpManager::GetRoutine(std::optional<std::string> url, std::shared_ptr<TextMap> headers,
                                             ResultCallback cb, bool useCustomHttps) {
  std::shared_ptr<HttpRequest> request;
  try {
    request = HttpRequest::Get(url.value_or(std::string()));
    if (useCustomHttps) AttachCertificateCheck(*request);
    SetHeaders(*request, headers);
    request->Send();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("HttpManager.Get: the request could not be built: ") + e.what());
    if (request) request->Dispose();
    co_return;
  }
  co_await request;
  WarnDataError("Get", *request);
  Report("Get", [&] {
    if (IsReqResultError(request))
      cb(request->error(), std::string());
    else
      cb(std::string(), ResultText(*request));
  });
  request->Dispose();
}

engine::FrameRoutine HttpManager::GetTextureRoutine(std::optional<std::string> url, TextureResultCallback cb) {
  // An absent address is passed on as an empty one.
  std::shared_ptr<engine::net::MediaDownload> download = engine::net::MediaDownload::Texture(url.value_or(""));
  download->request()->Send();
  co_await download->request();
  const std::shared_ptr<HttpRequest>& request = download->request();
  WarnDataError("GetTexture", *request);
  // The texture is taken from the download while its request is still undisposed; on failure the
  // callback gets the error and null.
  Report("GetTexture", [&] {
    if (IsReqResultError(request))
      cb(request->error(), nullptr);
    else
      cb(std::string(), download->texture());
  });
  // Comes last, after the callback has returned or its exception has been logged.
  request->Dispose();
}

// The audio counterpart of GetTextureRoutine, with the same order: send, wait, call back, dispose.
engine::FrameRoutine HttpManager::GetAudioRoutine(std::optional<std::string> url, int type, AudioResultCallback cb) {
  std::shared_ptr<engine::net::MediaDownload> download = engine::net::MediaDownload::AudioClip(url.value_or(""), type);
  download->request()->Send();
  co_await download->request();
  const std::shared_ptr<HttpRequest>& request = download->request();
  WarnDataError("GetAudio", *request);
  Report("GetAudio", [&] {
    if (IsReqResultError(request))
      cb(request->error(), nullptr);
    else
      cb(std::string(), download->audioClip());
  });
  request->Dispose();
}

ENGINE_REGISTER_COMPONENT(HttpManager, "Vesko.HttpManager")

}  // namespace vesko
