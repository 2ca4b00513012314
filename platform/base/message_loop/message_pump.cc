/*
 * Holds the out-of-line members of MessagePump, including the Attach() that fails for pumps
 * without one.
 */
#include "base/message_loop/message_pump.h"

#include "base/logging.h"

namespace base {

MessagePump::MessagePump() = default;

MessagePump::~MessagePump() = default;

void MessagePump::Attach(Delegate* delegate) {
  CHECK(false) << "this message pump cannot attach to an outside event loop";
}

}  // namespace base
