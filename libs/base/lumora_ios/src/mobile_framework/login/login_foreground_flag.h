// LoginForegroundFlag: whether the application is in the foreground, as
// the login service's application-state observer last saw it; true until
// the first change. The get_hkey request sends it as is_front.
//
//   SetLoginForegroundFlag(false);        // the application went away
//   req.set_is_front(GetLoginForegroundFlag());
//
// Threading: written and read on client thread 7; the value is atomic.

#ifndef LOGIN_LOGIN_FOREGROUND_FLAG_H_
#define LOGIN_LOGIN_FOREGROUND_FLAG_H_

bool GetLoginForegroundFlag();
void SetLoginForegroundFlag(bool in_foreground);

#endif  // LOGIN_LOGIN_FOREGROUND_FLAG_H_
