// DeferredString: a text that may be known only later, with callbacks
// waiting for it.
//
//   DeferredString::GetInstance()->RunWhenSet(base::Bind(&Use));   // waits
//   DeferredString::GetInstance()->Set("value");                    // runs Use("value")
//
// Nothing in this program sets the value yet, so requests wait for good.
// Use it on one thread (client thread 0).

#ifndef COMMON_RUNTIME_DEFERRED_STRING_H_
#define COMMON_RUNTIME_DEFERRED_STRING_H_

#include <string>
#include <vector>

#include "base/callback.h"

namespace base {
template <typename Type>
struct DefaultSingletonTraits;
}

class DeferredString final {
 public:
  using Callback = base::Callback<void(const std::string&)>;

  // The process-wide value, made at the first call, deleted by the at-exit
  // manager.
  static DeferredString* GetInstance();

  DeferredString();
  ~DeferredString();
  DeferredString(const DeferredString&) = delete;
  DeferredString& operator=(const DeferredString&) = delete;

  // Runs |callback| with the text at once when it is set, else when it is.
  void RunWhenSet(const Callback& callback);
  // Stores a non-empty |text| and runs the waiting callbacks, in order,
  // once. An empty text is ignored.
  void Set(const std::string& text);

 private:
  std::string text_;
  std::vector<Callback> waiting_;
};

#endif  // COMMON_RUNTIME_DEFERRED_STRING_H_
