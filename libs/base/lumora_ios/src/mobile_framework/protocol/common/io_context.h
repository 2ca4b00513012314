// protocol::IOContext: what the common protocol takes from the account's
// profile data: its login session, its GAP long connection and its shared
// HTTP CGI dispatcher. Any of them may be empty.
//
// Threading: asked on the thread that builds the service.

#ifndef PROTOCOL_COMMON_IO_CONTEXT_H_
#define PROTOCOL_COMMON_IO_CONTEXT_H_

#include "base/memory/ref_counted.h"

class GapHubLogicTCP;
class LoginSession;

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

namespace protocol {

class IOContext {
 public:
  virtual scoped_refptr<LoginSession> GetLoginSession() = 0;
  virtual scoped_refptr<GapHubLogicTCP> GetGapHubLogic() = 0;
  // Takes the account's long connection for its CGI traffic (null drops
  // it); contexts without CGI dispatchers of their own ignore it.
  virtual void SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub) {}
  virtual scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() = 0;
  // Clears the secrets of the account's stored keys (at logout); contexts
  // without stored keys have nothing to clear.
  virtual void ClearLoginKeys() {}

 protected:
  virtual ~IOContext() = default;
};

}  // namespace protocol

#endif  // PROTOCOL_COMMON_IO_CONTEXT_H_
