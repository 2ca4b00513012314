// ConfigCache: a configuration message as the server delivered it and its
// effective form, the stored message with the override table applied. The
// effective form is computed lazily, when asked for after a change.
//
//   ConfigCache<CPlx_Jvk::CorpConfig> corp;
//   corp.set_override_function(&ApplyOptionOverrides<CPlx_Jvk::CorpConfig>);
//   corp.Set(config);
//   const CPlx_Jvk::CorpConfig& effective = corp.Get();
//
// Threading: not locked; used on its owner's thread (client thread 0).

#ifndef PROFILE_CONFIG_CACHE_H_
#define PROFILE_CONFIG_CACHE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace lumora {

template <typename Message>
class ConfigCache {
 public:
  using OverrideFunction =
      std::function<void(Message*, const std::map<std::string, std::string>&)>;

  ConfigCache() : stored_(new Message()) {}
  ConfigCache(const ConfigCache&) = delete;
  ConfigCache& operator=(const ConfigCache&) = delete;

  void Set(const Message& message) {
    stored_->CopyFrom(message);
    dirty_ = true;
  }

  const Message& stored() const { return *stored_; }

  const Message& Get() {
    if (!effective_ || dirty_) {
      effective_.reset(new Message(*stored_));
      if (override_function_) {
        std::map<std::string, std::string> values;
        for (const auto& entry : overrides_)
          values[entry.first] = entry.second.second;
        override_function_(effective_.get(), values);
      }
      dirty_ = false;
    }
    return *effective_;
  }

  void set_override_function(OverrideFunction function) {
    override_function_ = std::move(function);
    dirty_ = true;
  }

  void SetOverride(const std::string& key, int tag, const std::string& value) {
    overrides_[key] = std::make_pair(tag, value);
    dirty_ = true;
  }

 private:
  std::unique_ptr<Message> stored_;
  std::unique_ptr<Message> effective_;
  bool dirty_ = true;
  std::map<std::string, std::pair<int, std::string>> overrides_;
  OverrideFunction override_function_;
};

// Gives every option whose key is in |values| that value.
template <typename Message>
void ApplyOptionOverrides(Message* message, const std::map<std::string, std::string>& values) {
  for (const auto& entry : values) {
    for (auto& option : *message->mutable_options()) {
      if (option.key() == entry.first)
        option.set_value(entry.second);
    }
  }
}

}  // namespace lumora

#endif  // PROFILE_CONFIG_CACHE_H_
