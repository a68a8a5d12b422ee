#pragma once

// What a request needs of the connection attached to it: a stop of the running command, safe
// to call from another thread. Lets the request sit below the connection that refers to it.
class SQLInterruptible {
 public:
  virtual ~SQLInterruptible() = default;
  virtual void Interrupt() = 0;
};
