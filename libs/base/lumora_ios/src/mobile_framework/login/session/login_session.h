// The account's login session, as the CGI tasks hold it: the class is
// LoginSession in login/im_login/login_session.h.

#ifndef LOGIN_SESSION_LOGIN_SESSION_H_
#define LOGIN_SESSION_LOGIN_SESSION_H_

#include "login/im_login/login_session.h"

#endif  // LOGIN_SESSION_LOGIN_SESSION_H_
