// The HTTP manager: web requests for the script. Each static function makes
// a frame routine on `Instance` (the manager that woke last) and starts it
// there; the routine builds and sends its request within the script's call,
// waits for it over later frames and calls the script's callback once, with
// the error text first and the result second. The custom variants add the
// shell's own server-certificate check (`MyCertHandler`) and are https-only:
// a plain-http address or redirect fails as a connection error instead of
// going out unchecked.
//
// Nothing in the shell creates the component: it comes with the game's
// scenes or the script adds it. `Instance` is never cleared. With no
// `Instance` a call raises; on a destroyed one the engine refuses to start
// the routine (raised too); on an inactive one the engine logs its refusal
// and nothing is sent. Routines of a destroyed manager end by the engine's
// rule: the request is aborted and no callback runs.
//
// Everything here runs on the engine's main thread; the HTTP client calls
// the certificate check inside its per-frame poll on that thread too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/net/net.h"
#include "platform/script/binding.h"
#include "platform/script/binding_assets.h"
#include "platform/script/binding_net.h"
#include "platform/script/text_containers.h"
#include "shell/boot/Callbacks.h"

namespace vesko {

using engine::script::TextList;
using engine::script::TextMap;

class HttpManager final : public engine::SceneComponent {
 public:
  // The additional server-certificate check of the custom requests. It
  // reads `CAName` and `allowDomins` afresh on every call, so a change made
  // by the script applies to every later check, also of a request already
  // in flight.
  class MyCertHandler {
   public:
    MyCertHandler() = default;
    // `certificateData`: DER bytes of the server's leaf certificate, which
    // the standard validation (chain and host name) has already accepted.
    // True accepts. A rejection logs one warning: "Certificate is not
    // trusted." (issuer differs from CAName, CAName absent, or bytes that
    // do not parse), "Certificate has expired." (now strictly after
    // not-after, compared as UTC instants), or "Certificate does not match
    // server domain name." (simple name not in allowDomins).
    bool ValidateCertificate(const std::vector<uint8_t>& certificateData) const;
  };

  HttpManager() = default;

  // The issuer distinguished name the custom check requires, in the text
  // form of IssuerText(); absent rejects every certificate.
  static const std::optional<std::string>& CAName();
  static void SetCAName(std::optional<std::string> name);
  // The allowed server names of the custom check: the live list the check
  // reads (the script's changes to it apply to the next check). Absent
  // counts as empty. The returned reference lives until the next
  // SetAllowDomins().
  static const std::shared_ptr<TextList>& allowDomins();
  static void SetAllowDomins(std::shared_ptr<TextList> names);
  // The manager that woke last; null before any woke. The reference lives
  // for the process.
  static const std::shared_ptr<HttpManager>& Instance();

  // Any method, `jsonData` as the body when present and not empty, the
  // header "Content-Type: application/json;charset=utf-8" (a "Content-Type"
  // in `headers` replaces it), `headers` in their order, a time limit of
  // `timeout` seconds when at least 1.
  static void Request(std::optional<std::string> method, std::optional<std::string> url,
                      std::optional<std::string> jsonData, std::shared_ptr<TextMap> headers, ResultCallback cb,
                      int timeout);
  static void RequestByCustomHttps(std::optional<std::string> method, std::optional<std::string> url,
                                   std::optional<std::string> jsonData, std::shared_ptr<TextMap> headers,
                                   ResultCallback cb, int timeout);
  // GET with the script's headers only, no time limit.
  static void Get(std::optional<std::string> url, std::shared_ptr<TextMap> headers, ResultCallback cb);
  static void GetByCustomHttps(std::optional<std::string> url, std::shared_ptr<TextMap> headers, ResultCallback cb);
  // True for a finished request that failed: a connection error or an HTTP
  // error status. A data-processing error is no failure. No request raises.
  static bool IsReqResultError(std::shared_ptr<engine::net::HttpRequest> req);
  // Downloads decoded into a texture (PNG, JPEG) or an audio clip of
  // `type`'s format (0: detected); a body that does not decode reaches the
  // callback as ("", none) with a warning.
  static void GetTexture(std::optional<std::string> url, TextureResultCallback cb);
  static void GetAudio(std::optional<std::string> url, int type, AudioResultCallback cb);

  // The issuer text the check compares: RFC 2253 order and escaping, UTF-8
  // kept as is, components separated by ", " ("CN=测试 CA, O=X"). Empty for
  // bytes that do not parse.
  static std::string IssuerText(const std::vector<uint8_t>& certificateData);

 protected:
  void Awake() override;

 private:
  static HttpManager& RequireInstance(const char* what);
  engine::FrameRoutine RequestRoutine(std::optional<std::string> method, std::optional<std::string> url,
                                      std::optional<std::string> jsonData, std::shared_ptr<TextMap> headers,
                                      ResultCallback cb, int timeout, bool useCustomHttps);
  engine::FrameRoutine GetRoutine(std::optional<std::string> url, std::shared_ptr<TextMap> headers, ResultCallback cb,
                                  bool useCustomHttps);
  engine::FrameRoutine GetTextureRoutine(std::optional<std::string> url, TextureResultCallback cb);
  engine::FrameRoutine GetAudioRoutine(std::optional<std::string> url, int type, AudioResultCallback cb);
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::HttpManager, "Vesko.HttpManager", engine::SceneComponent)
