// Member table of the HTTP client's request as scripts see it: a finished
// request's outcome, read-only. Scripts cannot construct one; they get it
// from the shell (and hand it back to HttpManager.IsReqResultError).
#include "platform/script/binding_net.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {

namespace {
int32_t RequestResult(const engine::net::HttpRequest& r) { return static_cast<int32_t>(r.result()); }
int32_t ResponseCode(const engine::net::HttpRequest& r) { return static_cast<int32_t>(r.responseCode()); }
}  // namespace

engine::script::MemberTable ScriptBindingRegistry::GetMemberTable_Engine_HttpRequest_Wrap() {
  using engine::net::HttpRequest;
  using engine::script::Getter;
  engine::script::MemberTable t;
  t.AddProperty("result", Getter<&RequestResult>)
      .AddProperty("responseCode", Getter<&ResponseCode>)
      .AddProperty("error", Getter<&HttpRequest::error>)
      .AddProperty("text", Getter<&HttpRequest::text>)
      .AddProperty("url", Getter<&HttpRequest::url>)
      .AddProperty("method", Getter<&HttpRequest::method>);
  return t;
}

}  // namespace StaticWrappers
