#include "network/curl_http_form.h"

#include "network/curl_library.h"

namespace network {

namespace {
constexpr char kDefaultFileName[] = "log.gz";
}  // namespace

// The form API is what the connection hands to CURLOPT_HTTPPOST; newer
// libcurl marks it deprecated in favour of the MIME API.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

CurlHttpForm::CurlHttpForm() = default;

CurlHttpForm::~CurlHttpForm() {
  if (first_part_)
    curl::Formfree(first_part_);
}

CURLFORMcode CurlHttpForm::AddFile(const std::string& field_name,
                                   const std::string& file_path,
                                   const std::string& content_type) {
  if (!content_type.empty()) {
    return curl::Formadd(&first_part_, &last_part_, CURLFORM_COPYNAME, field_name.c_str(),
                        CURLFORM_FILE, file_path.c_str(), CURLFORM_CONTENTTYPE,
                        content_type.c_str(), CURLFORM_END);
  }
  return curl::Formadd(&first_part_, &last_part_, CURLFORM_COPYNAME, field_name.c_str(),
                      CURLFORM_FILE, file_path.c_str(), CURLFORM_FILENAME, kDefaultFileName,
                      CURLFORM_END);
}

CURLFORMcode CurlHttpForm::AddContent(const std::string& field_name,
                                      const std::string& contents) {
  return curl::Formadd(&first_part_, &last_part_, CURLFORM_COPYNAME, field_name.c_str(),
                      CURLFORM_COPYCONTENTS, contents.c_str(), CURLFORM_END);
}

#pragma GCC diagnostic pop

}  // namespace network
