/*
 * Listens to logind on the system bus and holds its sleep delay lock on request. Signal handlers
 * run on the bus thread and post the caller's callbacks to the user-interface thread. Hold and
 * release requests are queued to the bus thread too, so the lock's state in Shared needs no mutex;
 * only the held flag is atomic for readers elsewhere. Shared must outlive the bus thread because
 * handlers and queued functions keep raw pointers to it.
 */
#include "platform/shell/power_events.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/gui/gui.h"

namespace zolu {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

}  // namespace

// Bus thread only, except the events, which are copied into posted calls.
struct PowerWatch::Shared {
  PowerEvents events;
  std::atomic<bool>* held = nullptr;
  sd_bus_slot* sleepSlot = nullptr;
  sd_bus_slot* shutdownSlot = nullptr;
  sd_bus_slot* inhibitSlot = nullptr;
  bool wanted = false;  // the shell wants the lock
  int fd = -1;          // the lock itself: logind holds off while it is open

  // Closing the descriptor is what gives the lock back to logind; calling this with no lock held
  // is harmless.
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
    held->store(false);
  }
};

namespace {

using Shared = PowerWatch::Shared;

int OnPrepareForSleep(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  int sleeping = 0;
  if (sd_bus_message_read(m, "b", &sleeping) < 0) return 0;
  // The callback is copied into the posted call, which may run after Stop has deleted Shared.
  if (s.events.sleep) PostToUiThread([fn = s.events.sleep, sleeping] { fn(sleeping != 0); });
  return 0;
}

int OnPrepareForShutdown(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  int going = 0;
  if (sd_bus_message_read(m, "b", &going) < 0) return 0;
  // The signal also carries false, when a shutdown is called off; that case is not passed on.
  if (going && s.events.shutdown) PostToUiThread(s.events.shutdown);
  return 0;
}

int OnInhibitReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  // Clearing the slot marks the request as finished, so AskForLock can ask again after a refusal.
  s.inhibitSlot = sd_bus_slot_unref(s.inhibitSlot);
  if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
  int fd = -1;
  if (sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) return 0;
  // The message owns its descriptor; the lock lives as long as our own copy.
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return 0;
  s.Close();
  s.fd = own;
  s.held->store(true);
  if (!s.wanted) s.Close();  // released again while logind was answering
  return 0;
}

// Keeps to one lock and one open request. If the lock is released and wanted again before logind
// answers, the pending reply serves the new wish, since OnInhibitReply looks at wanted only then.
void AskForLock(sd_bus* bus, Shared& s) {
  if (s.fd >= 0 || s.inhibitSlot) return;
  sd_bus_call_method_async(bus, &s.inhibitSlot, kLogind, kManagerPath, kManager, "Inhibit", OnInhibitReply, &s,
                           "ssss", "sleep", "Zolu Phone", "Signing off from the SIP registrar", "delay");
}

}  // namespace

int PowerWatch::Start(PowerEvents events) {
  Stop();
  auto* s = new Shared();
  s->events = std::move(events);
  s->held = &held;
  int rc = loop.Start(BusKind::System, [s](sd_bus* bus) {
    int r = sd_bus_match_signal(bus, &s->sleepSlot, kLogind, kManagerPath, kManager, "PrepareForSleep",
                                OnPrepareForSleep, s);
    if (r < 0) return r;
    return sd_bus_match_signal(bus, &s->shutdownSlot, kLogind, kManagerPath, kManager, "PrepareForShutdown",
                               OnPrepareForShutdown, s);
  });
  if (rc < 0) {
    sd_bus_slot_unref(s->sleepSlot);
    sd_bus_slot_unref(s->shutdownSlot);
    delete s;
    return -1;
  }
  shared = s;
  return 0;
}

void PowerWatch::Stop() {
  if (!shared) return;
  Shared* s = shared;
  // The slots and the lock are dropped on the bus thread, the only one that uses them. Stop joins
  // that thread before returning, so no handler can still reach Shared when it is deleted.
  loop.Stop([s](sd_bus*) {
    s->Close();
    s->inhibitSlot = sd_bus_slot_unref(s->inhibitSlot);
    s->sleepSlot = sd_bus_slot_unref(s->sleepSlot);
    s->shutdownSlot = sd_bus_slot_unref(s->shutdownSlot);
  });
  delete s;
  shared = nullptr;
}

void PowerWatch::HoldSleepDelay() {
  Shared* s = shared;
  if (!s) return;
  loop.Run([s](sd_bus* bus) {
    s->wanted = true;
    AskForLock(bus, *s);
  });
}

void PowerWatch::ReleaseSleepDelay() {
  Shared* s = shared;
  if (!s) return;
  loop.Run([s](sd_bus*) {
    // Clearing wanted matters when the reply is still on its way: there is no descriptor to close
    // yet, and OnInhibitReply then closes the new one at once.
    s->wanted = false;
    s->Close();
  });
}

}  // namespace zolu
