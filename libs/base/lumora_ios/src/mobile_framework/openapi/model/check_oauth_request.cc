#include "openapi/model/check_oauth_request.h"

#include "openapi/model/qdx_openapi.pb.h"

namespace lumora {

void BuildCheckOAuthReq(const std::string& url,
                        const std::string& device_id,
                        uint64_t vid,
                        const std::string& last_url,
                        CPlx_Jvk::CheckOAuthReq* req) {
  req->Clear();
  req->set_url(url);
  req->set_deviceid(device_id);
  req->set_vid(vid);
  if (!last_url.empty())
    req->set_last_url(last_url);
}

}  // namespace lumora
