// Replies as the CGI server frames them, for the tests of the protobuf and
// login tasks:
//
//   qdxcgi::QdxRspHead head;
//   head.set_rsp_code(-11001);
//   std::string reply = test::FrameReply(head, "", "", "");   // in the clear
//   std::string sealed = test::FrameReply(head, body, kHkey, kSk2);

#ifndef PROTOCOL_TASK_LOGIN_CGI_TEST_UTIL_H_
#define PROTOCOL_TASK_LOGIN_CGI_TEST_UTIL_H_

#include <cstdint>
#include <string>

#include "login/auth/qdxcgi.pb.h"

namespace test {

// The AES envelope (options 3) of |plain| under |key|.
std::string Seal(const std::string& key, const std::string& plain);
// The inverse; empty when it does not open.
std::string Open(const std::string& key, const std::string& sealed);

// 0x2F/0x1F, length, head section, body section, closing marker; each
// section enciphered when its key is not empty.
std::string FrameReply(qdxcgi::QdxRspHead head,
                       const std::string& body,
                       const std::string& hkey,
                       const std::string& sk2);

// A serialized CPlx_Jvk::LumoraResp.
std::string LumoraRespBody(int32_t errcode, const std::string& message, const std::string& data);

}  // namespace test

#endif  // PROTOCOL_TASK_LOGIN_CGI_TEST_UTIL_H_
