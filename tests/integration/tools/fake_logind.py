"""logind's Manager as far as the phone uses it, on the bus of DBUS_SESSION_BUS_ADDRESS
(the test's private "system" bus). Prints "ready"; "inhibit WHAT|WHO|WHY|MODE" for each
Inhibit call and "released N" when the holder closes inhibitor N. Commands on stdin:
"sleep 1", "sleep 0", "shutdown", "quit"."""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.login1.Manager"


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.count = 0

    @dbus.service.method(IFACE, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        self.count += 1
        n = self.count
        read_end, write_end = os.pipe()
        fd = dbus.types.UnixFd(write_end)  # a duplicate travels to the caller
        os.close(write_end)

        def closed(source, condition):
            print("released %d" % n, flush=True)
            os.close(read_end)
            return False

        GLib.io_add_watch(read_end, GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_ERR, closed)
        print("inhibit %d %s|%s|%s|%s" % (n, what, who, why, mode), flush=True)
        return fd

    @dbus.service.signal(IFACE, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.signal(IFACE, signature="b")
    def PrepareForShutdown(self, start):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    manager = Manager(bus)
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    loop = GLib.MainLoop()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line or line.strip() == "quit":
            loop.quit()
            return False
        words = line.split()
        if words[0] == "sleep":
            manager.PrepareForSleep(words[1] == "1")
        elif words[0] == "shutdown":
            manager.PrepareForShutdown(True)
        print("sent " + line.strip(), flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, command)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
