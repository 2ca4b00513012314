#include "base/weak_bind.h"

#include <functional>
#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

class Window : public WeakBindHost {
 public:
  void OnReply(const std::string& tag, int code) {
    last = tag + ":" + std::to_string(code);
  }
  int Twice(int v) { return 2 * v; }
  void Close() { ++closed; }

  std::string last;
  int closed = 0;
};

TEST(WeakBindTest, CallsWhileHostLivesAndDropsAfterwards) {
  auto window = std::make_unique<Window>();
  std::function<void(int)> reply =
      WeakBind(window.get(), "", &Window::OnReply, std::string("join"));
  std::function<void()> close = WeakBind(window.get(), "", &Window::Close);
  reply(0);
  close();
  EXPECT_EQ("join:0", window->last);
  EXPECT_EQ(1, window->closed);

  window.reset();
  reply(5);  // does nothing, does not touch freed memory
  close();
}

TEST(WeakBindTest, ResultIsDefaultOnceHostIsGone) {
  auto window = std::make_unique<Window>();
  std::function<int(int)> twice = WeakBind(window.get(), "calc", &Window::Twice);
  EXPECT_EQ(8, twice(4));
  window.reset();
  EXPECT_EQ(0, twice(4));
}

TEST(WeakBindTest, KeysShareOneHolder) {
  Window window;
  EXPECT_EQ(window.GetWeakBindHolder("a").lock(),
            window.GetWeakBindHolder("a").lock());
  EXPECT_NE(window.GetWeakBindHolder("a").lock(),
            window.GetWeakBindHolder("b").lock());
}

}  // namespace
}  // namespace base
