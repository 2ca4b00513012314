// WeakBindHost and WeakBind: member-function callables for Qt signals,
// QTimer::singleShot and std::function that do nothing once their host
// object is gone.
//
//   class AskWindow : public QWidget, public base::WeakBindHost {
//     void Join() {
//       service->Join(id, base::WeakBind(this, "", &AskWindow::OnJoined));
//       QTimer::singleShot(3000, base::WeakBind(this, "", &AskWindow::Close));
//     }
//     void OnJoined(int error);
//     void Close();
//   };
//
// The host keeps, per key, a shared holder; a WeakBind callable keeps only
// a weak reference to its key's holder and checks it on every call. The
// holders die with the host (in ~WeakBindHost, after the derived
// destructors have run), so call the callables on the host's own thread.
// Arguments given to WeakBind are copied into the callable and come first;
// the caller's arguments follow.

#ifndef BASE_WEAK_BIND_H_
#define BASE_WEAK_BIND_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace base {

class WeakBindHost {
 public:
  // What a key's callables watch; it carries no data.
  struct Holder final {};

  WeakBindHost();
  virtual ~WeakBindHost();

  WeakBindHost(const WeakBindHost&) = delete;
  WeakBindHost& operator=(const WeakBindHost&) = delete;

  // The holder of |key|, made on first use.
  std::weak_ptr<Holder> GetWeakBindHolder(const std::string& key);

 private:
  std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<Holder>> holders_;
};

namespace internal {

template <typename Host, typename Method, typename... Bound>
class WeakBoundCall final {
 public:
  WeakBoundCall(std::weak_ptr<WeakBindHost::Holder> holder,
                Host* host,
                Method method,
                std::tuple<Bound...> bound)
      : holder_(std::move(holder)),
        host_(host),
        method_(method),
        bound_(std::move(bound)) {}

  // Constrained so that Qt can count the arguments the functor takes.
  template <typename... Args,
            typename = std::enable_if_t<std::is_invocable<
                Method, Host*, const Bound&..., Args&&...>::value>>
  auto operator()(Args&&... args) const {
    using Result =
        std::invoke_result_t<Method, Host*, const Bound&..., Args&&...>;
    if (holder_.expired()) {
      if constexpr (std::is_void<Result>::value)
        return;
      else
        return Result();
    }
    return std::apply(
        [&](const Bound&... bound) -> Result {
          return std::invoke(method_, host_, bound...,
                             std::forward<Args>(args)...);
        },
        bound_);
  }

 private:
  std::weak_ptr<WeakBindHost::Holder> holder_;
  Host* host_;
  Method method_;
  std::tuple<Bound...> bound_;
};

}  // namespace internal

// |host| derives from WeakBindHost; |method| is a member function of it.
template <typename Host, typename Method, typename... Bound>
auto WeakBind(Host* host,
              const std::string& key,
              Method method,
              Bound&&... bound) {
  static_assert(std::is_base_of<WeakBindHost, Host>::value,
                "WeakBind needs a host that derives from base::WeakBindHost");
  static_assert(std::is_member_function_pointer<Method>::value,
                "WeakBind binds a member function");
  return internal::WeakBoundCall<Host, Method, std::decay_t<Bound>...>(
      host->GetWeakBindHolder(key), host, method,
      std::tuple<std::decay_t<Bound>...>(std::forward<Bound>(bound)...));
}

}  // namespace base

#endif  // BASE_WEAK_BIND_H_
