// grandservice::GrandServiceContext: what a grand service needs of the
// account's grand profile. The grand profile implements it; tests script
// it.
//
//   protocol_.reset(new GrandProtocol(context, 1));
//
// Threading: called on the grand service's thread.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_CONTEXT_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_CONTEXT_H_

#include "base/memory/ref_counted.h"

class GrandSession;

namespace grandservice {

class GrandServiceContext {
 public:
  virtual scoped_refptr<GrandSession> GetGrandSession() = 0;

 protected:
  virtual ~GrandServiceContext() = default;
};

}  // namespace grandservice

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_CONTEXT_H_
