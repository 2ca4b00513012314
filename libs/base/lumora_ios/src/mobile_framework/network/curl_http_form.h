// CurlHttpForm is a multipart/form-data body for the libcurl connection,
// which takes ownership of it and hands it to CURLOPT_HTTPPOST.
//
//   auto form = std::make_unique<network::CurlHttpForm>();
//   form->AddContent("uin", "1234");
//   form->AddFile("file", gz_path, "");   // sent with the file name "log.gz"
//   connection->SetHttpForm(form.release());
//
// A file part without a content type carries the file name "log.gz"; with
// one, libcurl takes the file name from the path. The form must outlive
// the transfer.
//
// Threading: built by its owner, then used on the connection's thread.

#ifndef NETWORK_CURL_HTTP_FORM_H_
#define NETWORK_CURL_HTTP_FORM_H_

#include <curl/curl.h>

#include <string>

namespace network {

class CurlHttpForm {
 public:
  CurlHttpForm();
  CurlHttpForm(const CurlHttpForm&) = delete;
  CurlHttpForm& operator=(const CurlHttpForm&) = delete;
  virtual ~CurlHttpForm();

  CURLFORMcode AddFile(const std::string& field_name,
                       const std::string& file_path,
                       const std::string& content_type);
  CURLFORMcode AddContent(const std::string& field_name, const std::string& contents);

  // For CURLOPT_HTTPPOST; null while the form is empty.
  curl_httppost* GetFirstPart() const { return first_part_; }

 private:
  curl_httppost* first_part_ = nullptr;
  curl_httppost* last_part_ = nullptr;
};

}  // namespace network

#endif  // NETWORK_CURL_HTTP_FORM_H_
