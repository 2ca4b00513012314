// The request of the OAuth URL check ("check_oauth2_url_task").
//
// The check names the URL, the client's device and the user it runs for,
// and passes the caller's last URL along only when there is one: an empty
// last URL leaves field 5 off the wire instead of sending it empty. The
// other request fields stay unset.
//
//   CPlx_Jvk::CheckOAuthReq req;
//   lumora::BuildCheckOAuthReq(url, device_id, vid, last_url, &req);
//   body = req.SerializeAsString();
//
// Pure function of its arguments; callable on any thread.

#ifndef OPENAPI_MODEL_CHECK_OAUTH_REQUEST_H_
#define OPENAPI_MODEL_CHECK_OAUTH_REQUEST_H_

#include <cstdint>
#include <string>

namespace CPlx_Jvk {
class CheckOAuthReq;
}  // namespace CPlx_Jvk

namespace lumora {

// Replaces the whole content of |req|, unknown fields included.
void BuildCheckOAuthReq(const std::string& url,
                        const std::string& device_id,
                        uint64_t vid,
                        const std::string& last_url,
                        CPlx_Jvk::CheckOAuthReq* req);

}  // namespace lumora

#endif  // OPENAPI_MODEL_CHECK_OAUTH_REQUEST_H_
