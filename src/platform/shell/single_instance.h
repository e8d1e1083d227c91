// One phone per user: the first start listens on a Unix socket; a later start hands its
// command line to it and ends.
#pragma once
#include <functional>
#include <string>
#include <thread>

namespace zolu {

// $XDG_RUNTIME_DIR/zolu-phone-HASH.sock, HASH naming the data folder (so that phones kept in
// separate data folders, as --data-dir makes them, are separate phones), else
// zolu-phone.sock in the data folder itself (dataFolder ends with "/").
std::string SingleInstanceSocketPath(const std::string& dataFolder);

class SingleInstance {
 public:
  // Called on the listening thread with a later start's command line ("" when it had none).
  using CommandHandler = std::function<void(const std::string&)>;
  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() { Release(); }

  // 1: no phone was running; this one now listens at `path` and gets later starts through
  // onCommand. 0: a running phone took `commandLine`; the caller ends. -1: the socket could
  // not be used (the phone runs without the check). A socket left by a killed run is
  // replaced.
  int Claim(const std::string& path, const std::string& commandLine, CommandHandler onCommand);
  // Stops listening and removes the socket.
  void Release();

 private:
  void Listen();
  int listenFd = -1;
  int wakeFd = -1;
  std::string socketPath;
  CommandHandler handler;
  std::thread listener;
};

}  // namespace zolu
