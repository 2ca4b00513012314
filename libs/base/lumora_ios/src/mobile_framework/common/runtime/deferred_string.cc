#include "common/runtime/deferred_string.h"

#include <utility>

#include "base/memory/singleton.h"

// static
DeferredString* DeferredString::GetInstance() {
  return base::Singleton<DeferredString>::get();
}

DeferredString::DeferredString() = default;

DeferredString::~DeferredString() = default;

void DeferredString::RunWhenSet(const Callback& callback) {
  if (!text_.empty()) {
    callback.Run(text_);
    return;
  }
  waiting_.push_back(callback);
}

void DeferredString::Set(const std::string& text) {
  if (text.empty())
    return;
  text_ = text;
  std::vector<Callback> waiting;
  waiting.swap(waiting_);
  for (const Callback& callback : waiting)
    callback.Run(text_);
}
