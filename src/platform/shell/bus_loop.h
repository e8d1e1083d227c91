// One D-Bus connection (sd-bus) with the small thread that serves it. sd-bus is not
// thread-safe: everything that touches the connection runs on that thread, either in the
// handlers sd-bus calls there or through Run.
#pragma once
#include <systemd/sd-bus.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zolu {

enum class BusKind { Session, System };

class BusLoop {
 public:
  BusLoop() = default;
  BusLoop(const BusLoop&) = delete;
  BusLoop& operator=(const BusLoop&) = delete;
  ~BusLoop() { Stop(); }

  // Connects (DBUS_SESSION_BUS_ADDRESS / DBUS_SYSTEM_BUS_ADDRESS are honoured), calls setup
  // with the connection on the bus thread and starts serving. 0, or -1 when there is no
  // such bus or setup failed (setup's own result below 0).
  int Start(BusKind kind, std::function<int(sd_bus*)> setup);
  // Runs fn with the connection on the bus thread, soon; any thread. Dropped when stopped.
  void Run(std::function<void(sd_bus*)> fn);
  // Runs teardown (if given) on the bus thread, then closes the connection.
  void Stop(std::function<void(sd_bus*)> teardown = nullptr);
  bool Running() const { return thread.joinable(); }

 private:
  void Serve();
  void Wake();
  sd_bus* bus = nullptr;
  int wakeFd = -1;
  std::mutex m;
  std::vector<std::function<void(sd_bus*)>> pending;
  bool stopping = false;
  std::thread thread;
};

}  // namespace zolu
