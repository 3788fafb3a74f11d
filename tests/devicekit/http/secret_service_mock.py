#!/usr/bin/python3
# A Secret Service on the session bus of DBUS_SESSION_BUS_ADDRESS, for the credential store's
# tests: the part of org.freedesktop.Secret.Service a search with unlocking and loaded secrets
# uses (plain sessions only), one collection of the items given, and unlock prompts that are
# never answered, as when nobody types the keyring's password. Dismissing a prompt completes it
# as dismissed.
#   secret_service_mock.py ITEMS.json EVENTS
# ITEMS.json: [{"attributes": {...}, "secret": "...", "locked": false}, ...]
# EVENTS: a file to which each call of interest is appended as a line ("search", "unlock",
# "prompt", "dismiss", "secrets"), written at once. "ready" is written once the name is owned.
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.secrets"
ROOT = "/org/freedesktop/secrets"
SERVICE = "org.freedesktop.Secret.Service"
ITEM = "org.freedesktop.Secret.Item"
COLLECTION = "org.freedesktop.Secret.Collection"
PROMPT = "org.freedesktop.Secret.Prompt"
SESSION = "org.freedesktop.Secret.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"


def event(name):
    with open(sys.argv[2], "a") as f:
        f.write(name + "\n")


class Properties(dbus.service.Object):
    interface = None

    def properties(self):
        return {}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface in (self.interface, "") else {}

    @dbus.service.method(PROPERTIES, in_signature="ssv")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")


class Item(Properties):
    interface = ITEM

    def __init__(self, bus, path, spec):
        super().__init__(bus, path)
        self.path = path
        self.attributes = spec["attributes"]
        self.secret = spec["secret"]
        self.locked = spec.get("locked", False)

    def properties(self):
        return {
            "Attributes": dbus.Dictionary(self.attributes, signature="ss"),
            "Label": dbus.String("item"),
            "Locked": dbus.Boolean(self.locked),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    def secret_struct(self, session):
        return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b""),
                            dbus.ByteArray(self.secret.encode()), dbus.String("text/plain")),
                           signature="oayays")

    @dbus.service.method(ITEM, in_signature="o", out_signature="(oayays)")
    def GetSecret(self, session):
        event("secret")
        return self.secret_struct(session)


class Collection(Properties):
    interface = COLLECTION

    def __init__(self, bus, path, items):
        super().__init__(bus, path)
        self.items = items

    def properties(self):
        return {
            "Items": dbus.Array([dbus.ObjectPath(i.path) for i in self.items], signature="o"),
            "Label": dbus.String("Login"),
            "Locked": dbus.Boolean(any(i.locked for i in self.items)),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }


class Prompt(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.method(PROMPT, in_signature="s")
    def Prompt(self, window_id):
        event("prompt")  # and never answered

    @dbus.service.method(PROMPT)
    def Dismiss(self):
        event("dismiss")
        self.Completed(True, dbus.Array([], signature="o", variant_level=1))

    @dbus.service.signal(PROMPT, signature="bv")
    def Completed(self, dismissed, result):
        pass


class Session(dbus.service.Object):
    @dbus.service.method(SESSION)
    def Close(self):
        self.remove_from_connection()


class Service(Properties):
    interface = SERVICE

    def __init__(self, bus, specs):
        super().__init__(bus, ROOT)
        self.bus = bus
        self.items = [Item(bus, "%s/collection/login/%d" % (ROOT, n + 1), s) for n, s in enumerate(specs)]
        self.collection = Collection(bus, ROOT + "/collection/login", self.items)
        self.counter = 0

    def properties(self):
        return {"Collections": dbus.Array([dbus.ObjectPath(self.collection._object_path)], signature="o")}

    def next_path(self, kind):
        self.counter += 1
        return "%s/%s/%d" % (ROOT, kind, self.counter)

    @dbus.service.method(SERVICE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, parameters):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain", name="org.freedesktop.DBus.Error.NotSupported")
        path = self.next_path("session")
        Session(self.bus, path)
        return dbus.String("", variant_level=1), dbus.ObjectPath(path)

    @dbus.service.method(SERVICE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, attributes):
        event("search " + json.dumps(dict(attributes), sort_keys=True))
        found = [i for i in self.items if all(i.attributes.get(k) == v for k, v in attributes.items())]
        event("found " + " ".join("%s:%s" % (i.path, i.locked) for i in found))
        unlocked = [dbus.ObjectPath(i.path) for i in found if not i.locked]
        locked = [dbus.ObjectPath(i.path) for i in found if i.locked]
        return dbus.Array(unlocked, signature="o"), dbus.Array(locked, signature="o")

    @dbus.service.method(SERVICE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        event("unlock " + " ".join(str(o) for o in objects))
        paths = set(str(o) for o in objects)
        done = [dbus.ObjectPath(i.path) for i in self.items if i.path in paths and not i.locked]
        if any(i.locked for i in self.items if i.path in paths):
            path = self.next_path("prompt")
            Prompt(self.bus, path)
            return dbus.Array(done, signature="o"), dbus.ObjectPath(path)
        return dbus.Array(done, signature="o"), dbus.ObjectPath("/")

    @dbus.service.method(SERVICE, in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        event("secrets " + " ".join(str(o) for o in items))
        paths = set(str(o) for o in items)
        return dbus.Dictionary({dbus.ObjectPath(i.path): i.secret_struct(session)
                                for i in self.items if i.path in paths and not i.locked},
                               signature="o(oayays)")

    @dbus.service.method(SERVICE, in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        return dbus.ObjectPath(self.collection._object_path)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    with open(sys.argv[1]) as f:
        specs = json.load(f)
    Service(bus, specs)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    event("ready")
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name


if __name__ == "__main__":
    main()
