/*
 * Runs a D-Bus connection on its own thread, which alternates between queued functions, bus
 * messages and sleeping in poll. Other threads reach the connection by queueing a function under
 * the mutex and writing to an eventfd that ends the poll. Stop queues its teardown together with
 * the stopping flag, joins the thread, and only then closes the connection and the eventfd.
 */
#include "platform/shell/bus_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace zolu {

int BusLoop::Start(BusKind kind, std::function<int(sd_bus*)> setup) {
  Stop();
  sd_bus* b = nullptr;
  int rc = kind == BusKind::Session ? sd_bus_open_user(&b) : sd_bus_open_system(&b);
  if (rc < 0 || !b) return -1;
  // Setup runs before the thread exists, so it is still the only user of the connection.
  if (setup && setup(b) < 0) {
    sd_bus_flush_close_unref(b);
    return -1;
  }
  wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    sd_bus_flush_close_unref(b);
    return -1;
  }
  bus = b;
  stopping = false;
  thread = std::thread([this] { Serve(); });
  return 0;
}

void BusLoop::Wake() {
  uint64_t one = 1;
  ssize_t ignored = write(wakeFd, &one, sizeof one);
  (void)ignored;
}

void BusLoop::Run(std::function<void(sd_bus*)> fn) {
  std::lock_guard<std::mutex> lock(m);
  if (!thread.joinable() || stopping) return;
  pending.push_back(std::move(fn));
  Wake();
}

void BusLoop::Stop(std::function<void(sd_bus*)> teardown) {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m);
    if (teardown) pending.push_back(std::move(teardown));
    stopping = true;
    Wake();
  }
  thread.join();
  sd_bus_flush_close_unref(bus);
  bus = nullptr;
  close(wakeFd);
  wakeFd = -1;
  pending.clear();
}

void BusLoop::Serve() {
  for (;;) {
    // The queue and the flag are taken under one lock, so a teardown queued by Stop is in the same
    // batch that sees stop. The functions run after the lock is released and may therefore call
    // Run themselves.
    std::vector<std::function<void(sd_bus*)>> work;
    bool stop;
    {
      std::lock_guard<std::mutex> lock(m);
      work.swap(pending);
      stop = stopping;
    }
    for (auto& fn : work) fn(bus);
    if (stop) {
      sd_bus_flush(bus);
      return;
    }
    int rc;
    while ((rc = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (rc < 0) {
      // The bus went away (daemon ended): nothing more will come; wait only for Stop.
      pollfd p{wakeFd, POLLIN, 0};
      poll(&p, 1, -1);
      uint64_t n;
      ssize_t ignored = read(wakeFd, &n, sizeof n);
      (void)ignored;
      continue;
    }
    pollfd p[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {wakeFd, POLLIN, 0}};
    uint64_t usec = UINT64_MAX;
    sd_bus_get_timeout(bus, &usec);
    int timeoutMs = -1;
    // sd-bus gives an absolute monotonic time in microseconds, with UINT64_MAX for no deadline.
    // The remainder is rounded up, so 1500 us left becomes 2 ms and poll does not wake just short
    // of the deadline.
    if (usec != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      uint64_t nowUs = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
      timeoutMs = usec <= nowUs ? 0 : static_cast<int>((usec - nowUs + 999) / 1000);
    }
    if (poll(p, 2, timeoutMs) < 0 && errno != EINTR) return;
    if (p[1].revents & POLLIN) {
      uint64_t n;
      ssize_t ignored = read(wakeFd, &n, sizeof n);
      (void)ignored;
    }
  }
}

}  // namespace zolu
