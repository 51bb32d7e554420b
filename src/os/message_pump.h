// Serving the program's windows while the UI thread waits for something else.
#pragma once

namespace vx::os {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Handles the window messages that are waiting, without blocking, so that the program's
  // windows stay painted and served during a long wait on the UI thread. Returns at once when
  // none is waiting. A quit request met here is kept for the message loop.
  virtual void ProcessMessages() = 0;
};

}  // namespace vx::os
