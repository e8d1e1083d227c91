/*
 * Puts an icon object on the session bus and asks the desktop's watcher to show it. Start fills a
 * heap-allocated Shared and gives its raw pointer to the bus callbacks, which answer property
 * reads from it and hand clicks and watcher changes to the user-interface thread. The outcome of a
 * registration goes through Shared::SetPresent, which updates the owner's atomic flag and wakes
 * WaitForWatcher. Stop has the loop drop the slots before it deletes Shared, because the slots
 * keep that pointer.
 */
#include "platform/shell/tray_icon.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>

#include "platform/gui/gui.h"

namespace zolu {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

}  // namespace

// Picture, tool tip and bus name are filled before the loop starts and not changed afterwards, so
// the callbacks read them without a lock.
struct TrayIcon::Shared {
  TrayPicture icon;
  std::vector<uint8_t> pixmap;  // the icon as the protocol carries it: A, R, G, B bytes
  std::string toolTip;
  std::string busName;
  TrayIconEvents events;
  // Points at TrayIcon::watcherPresent, so this object must not outlive its TrayIcon; the
  // destructor's Stop sees to that.
  std::atomic<bool>* present = nullptr;
  sd_bus_slot* vtableSlot = nullptr;
  sd_bus_slot* matchSlot = nullptr;
  sd_bus_slot* registerSlot = nullptr;

  // Records that an answer came even when nothing changed, since a waiter needs the answer itself.
  // The event is posted for a change or for the first report: false, false, true posts false once
  // and then true.
  void SetPresent(bool now) {
    {
      std::lock_guard<std::mutex> lock(answerMutex);
      answered = true;
      answer.notify_all();
    }
    bool was = present->exchange(now);
    if (was == now && !firstReport) return;
    firstReport = false;
    // The function is copied into the task, because Stop may delete this object before the task
    // runs.
    if (events.watcher) PostToUiThread([fn = events.watcher, now] { fn(now); });
  }
  // The flag starts out false, so without this a first report of "no watcher" would look like no
  // change and not be told.
  bool firstReport = true;
  std::mutex answerMutex;
  std::condition_variable answer;
  bool answered = false;
};

namespace {

using Shared = TrayIcon::Shared;

// Appends the array of (width, height, bytes) entries. Without a usable picture the array is still
// opened and closed, as the reply must match its signature even when empty.
int AppendPixmap(sd_bus_message* reply, const Shared& s) {
  int rc = sd_bus_message_open_container(reply, 'a', "(iiay)");
  if (rc < 0) return rc;
  if (!s.pixmap.empty()) {
    if ((rc = sd_bus_message_open_container(reply, 'r', "iiay")) < 0) return rc;
    if ((rc = sd_bus_message_append(reply, "ii", s.icon.width, s.icon.height)) < 0) return rc;
    if ((rc = sd_bus_message_append_array(reply, 'y', s.pixmap.data(), s.pixmap.size())) < 0) return rc;
    if ((rc = sd_bus_message_close_container(reply)) < 0) return rc;
  }
  return sd_bus_message_close_container(reply);
}

// One getter serves every property in kItemVtable. The type appended here must agree with the
// signature in the table, so change both together.
int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
  const Shared& s = *static_cast<Shared*>(userdata);
  if (std::strcmp(property, "Category") == 0) return sd_bus_message_append(reply, "s", "Communications");
  if (std::strcmp(property, "Id") == 0) return sd_bus_message_append(reply, "s", "zolu-phone");
  if (std::strcmp(property, "Title") == 0) return sd_bus_message_append(reply, "s", s.toolTip.c_str());
  if (std::strcmp(property, "Status") == 0) return sd_bus_message_append(reply, "s", "Active");
  if (std::strcmp(property, "WindowId") == 0) return sd_bus_message_append(reply, "i", 0);
  if (std::strcmp(property, "IconName") == 0) return sd_bus_message_append(reply, "s", "");
  if (std::strcmp(property, "ItemIsMenu") == 0) return sd_bus_message_append(reply, "b", 0);
  if (std::strcmp(property, "IconPixmap") == 0) return AppendPixmap(reply, s);
  // The container is opened with the members' signature alone; the table writes the same structure
  // with its outer parentheses.
  if (std::strcmp(property, "ToolTip") == 0) {
    int rc = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (rc < 0) return rc;
    if ((rc = sd_bus_message_append(reply, "s", "")) < 0) return rc;
    if ((rc = AppendPixmap(reply, s)) < 0) return rc;
    if ((rc = sd_bus_message_append(reply, "ss", s.toolTip.c_str(), "")) < 0) return rc;
    return sd_bus_message_close_container(reply);
  }
  return -EINVAL;
}

// Serves both Activate and SecondaryActivate. The click position is not read, and the reply goes
// out without waiting for the user interface.
int OnActivate(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  if (s.events.activate) PostToUiThread(s.events.activate);
  return sd_bus_reply_method_return(m, "");
}

int OnContextMenu(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  int x = 0, y = 0;
  int rc = sd_bus_message_read(m, "ii", &x, &y);
  if (rc < 0) return rc;
  if (s.events.contextMenu) PostToUiThread([fn = s.events.contextMenu, x, y] { fn(x, y); });
  return sd_bus_reply_method_return(m, "");
}

int OnIgnored(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// The properties are declared constant, so clients may cache them; showing another picture or tool
// tip takes a new Start. sd-bus keeps using this table while the slot lives, hence the static
// storage.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", OnContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// Also runs when the call fails, for instance because nobody owns the watcher's name: sd-bus then
// delivers an error message, which counts as not present.
int OnRegistered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  s.registerSlot = sd_bus_slot_unref(s.registerSlot);
  s.SetPresent(!sd_bus_message_is_method_error(reply, nullptr));
  return 0;
}

void RegisterWithWatcher(sd_bus* bus, Shared& s) {
  // Dropping the slot cancels a call still pending, so a late reply to an older registration
  // cannot report over the new one.
  s.registerSlot = sd_bus_slot_unref(s.registerSlot);
  int rc = sd_bus_call_method_async(bus, &s.registerSlot, kWatcherName, kWatcherPath, kWatcherName,
                                    "RegisterStatusNotifierItem", OnRegistered, &s, "s", s.busName.c_str());
  // A call that could not be queued brings no reply, so the answer is given here; otherwise
  // WaitForWatcher would sit out its whole time-out.
  if (rc < 0) s.SetPresent(false);
}

// The match covers name changes of the whole bus, so other names are filtered out here. A
// restarted watcher gives two signals: one with an empty new owner, then one with an empty old
// owner.
int OnNameOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Shared& s = *static_cast<Shared*>(userdata);
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0) return 0;
  if (!name || std::strcmp(name, kWatcherName) != 0) return 0;
  if (after && *after) {
    RegisterWithWatcher(sd_bus_message_get_bus(m), s);  // a new panel: show the icon there
  } else {
    s.SetPresent(false);
  }
  return 0;
}

}  // namespace

int TrayIcon::Start(const TrayPicture& icon, const std::string& toolTip, TrayIconEvents events) {
  Stop();
  auto* s = new Shared();
  s->icon = icon;
  s->toolTip = toolTip;
  s->events = std::move(events);
  s->present = &watcherPresent;
  // A picture whose pixel count does not fit its size is left out: 22 x 22 needs exactly 484
  // pixels and gives 1936 bytes.
  if (icon.width > 0 && icon.height > 0 && icon.argb.size() == static_cast<size_t>(icon.width) * icon.height) {
    s->pixmap.reserve(icon.argb.size() * 4);
    // Shifting fixes the byte order on any host: 0x80FF4020 becomes 80, FF, 40, 20.
    for (uint32_t p : icon.argb) {
      s->pixmap.push_back(static_cast<uint8_t>(p >> 24));
      s->pixmap.push_back(static_cast<uint8_t>(p >> 16));
      s->pixmap.push_back(static_cast<uint8_t>(p >> 8));
      s->pixmap.push_back(static_cast<uint8_t>(p));
    }
  }
  s->busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // The order matters: the object exists before the name is taken and announced, so a watcher can
  // read it at once, and the match is in place before registering, so a watcher appearing in
  // between is noticed.
  int rc = loop.Start(BusKind::Session, [s](sd_bus* bus) {
    int r = sd_bus_add_object_vtable(bus, &s->vtableSlot, kItemPath, kItemInterface, kItemVtable, s);
    if (r < 0) return r;
    if ((r = sd_bus_request_name(bus, s->busName.c_str(), 0)) < 0) return r;
    if ((r = sd_bus_match_signal(bus, &s->matchSlot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameOwnerChanged", OnNameOwnerChanged, s)) < 0)
      return r;
    RegisterWithWatcher(bus, *s);
    return 0;
  });
  if (rc < 0) {
    sd_bus_slot_unref(s->vtableSlot);
    sd_bus_slot_unref(s->matchSlot);
    sd_bus_slot_unref(s->registerSlot);
    delete s;
    watcherPresent = false;
    return -1;
  }
  // Set only after success, so after a failed Start there is nothing left for Stop to release.
  shared = s;
  busName = s->busName;
  return 0;
}

bool TrayIcon::WaitForWatcher(int timeoutMs) {
  if (!shared) return false;
  std::unique_lock<std::mutex> lock(shared->answerMutex);
  // The predicate also covers an answer that came before the wait. It stays true until the next
  // Start, so later calls return the current state at once.
  shared->answer.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return shared->answered; });
  return watcherPresent.load();
}

void TrayIcon::Stop() {
  if (!shared) return;
  Shared* s = shared;
  loop.Stop([s](sd_bus*) {
    s->registerSlot = sd_bus_slot_unref(s->registerSlot);
    s->matchSlot = sd_bus_slot_unref(s->matchSlot);
    s->vtableSlot = sd_bus_slot_unref(s->vtableSlot);
  });
  delete s;
  shared = nullptr;
  busName.clear();
  watcherPresent = false;
}

}  // namespace zolu
