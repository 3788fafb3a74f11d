#!/usr/bin/python3
"""Smoke tests of the mocked system services on the isolated network's private system bus.

    dbusmock_smoke.py networkmanager | logind | polkitd | wpa_supplicant

Each proves that the mock answers the calls our backends make, and leaves the shared mock as it
found it where it can (the mocks live for the whole test run)."""
import os
import sys

import dbus

MOCK = "org.freedesktop.DBus.Mock"
PROPS = "org.freedesktop.DBus.Properties"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def networkmanager(bus):
    nm = bus.get_object("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager")
    manager = dbus.Interface(nm, "org.freedesktop.NetworkManager")
    mock = dbus.Interface(nm, MOCK)
    # Unique names: the mock is shared by every test of the run.
    suffix = str(os.getpid())
    device = mock.AddWiFiDevice("smoke_wlan_" + suffix, "wlsmoke" + suffix[-4:], 100)
    ap = mock.AddAccessPoint(device, "smoke_ap_" + suffix, "Smoke SSID", "00:11:22:33:44:55",
                             2, 2437, 54000, 80, 0x100)
    devices = manager.GetDevices()
    print("devices:", [str(d) for d in devices])
    if device not in devices:
        fail("GetDevices does not list the mocked Wi-Fi device")
    dev = bus.get_object("org.freedesktop.NetworkManager", device)
    device_type = dev.Get("org.freedesktop.NetworkManager.Device", "DeviceType", dbus_interface=PROPS)
    if device_type != 2:
        fail("the mocked device is not a Wi-Fi device (DeviceType %d)" % device_type)
    aps = dbus.Interface(dev, "org.freedesktop.NetworkManager.Device.Wireless").GetAccessPoints()
    if ap not in aps:
        fail("GetAccessPoints does not list the mocked access point")
    ssid = bus.get_object("org.freedesktop.NetworkManager", ap).Get(
        "org.freedesktop.NetworkManager.AccessPoint", "Ssid", dbus_interface=PROPS)
    if bytes(ssid) != b"Smoke SSID":
        fail("the access point's SSID is %r" % bytes(ssid))
    print("Wi-Fi device %s with access point %s" % (device, ap))


def logind(bus):
    login = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
    manager = dbus.Interface(login, "org.freedesktop.login1.Manager")
    if manager.CanSuspend() != "yes":
        fail("CanSuspend does not answer yes")
    fd = manager.Inhibit("sleep", "pravon-smoke", "smoke test", "delay")
    inhibitors = manager.ListInhibitors()
    if not any(str(i[1]) == "pravon-smoke" for i in inhibitors):
        fail("ListInhibitors does not list the inhibitor just taken")
    os.close(fd.take())
    print("inhibitor taken and released; inhibitors:", len(inhibitors))


def polkitd(bus):
    authority = bus.get_object("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority")
    iface = dbus.Interface(authority, "org.freedesktop.PolicyKit1.Authority")
    mock = dbus.Interface(authority, MOCK)
    action = "com.qz.pravon.smoke-test"
    subject = ("unix-process", {"pid": dbus.UInt32(os.getpid(), variant_level=1),
                                "start-time": dbus.UInt64(0, variant_level=1)})

    def check():
        result = iface.CheckAuthorization(subject, action, dbus.Dictionary({}, signature="ss"),
                                          dbus.UInt32(0), "")
        return bool(result[0])

    if check():
        fail("an action that is not allowed was authorized")
    mock.SetAllowed([action])
    try:
        if not check():
            fail("an allowed action was not authorized")
    finally:
        mock.SetAllowed(dbus.Array([], signature="s"))
    print("CheckAuthorization answers by the mock's allowed actions")


def wpa_supplicant(bus):
    supplicant = bus.get_object("fi.w1.wpa_supplicant1", "/fi/w1/wpa_supplicant1")
    mock = dbus.Interface(supplicant, MOCK)
    # Names of its own: the mock is shared by every test of the run.
    ifname = "wlsmoke" + str(os.getpid())[-4:]
    interface = mock.AddInterface(ifname)
    elements = dbus.ByteArray(bytes.fromhex("dd050a517e0000"))
    bss = mock.AddBSS(interface, "smoke", "02:00:00:00:00:01", "Smoke SSID", dbus.UInt16(2437),
                      dbus.Int16(-55), True, dbus.Array([], signature="s"), ["wpa-psk"], elements)
    try:
        found = dbus.Interface(supplicant, "fi.w1.wpa_supplicant1").GetInterface(ifname)
        if found != interface:
            fail("GetInterface answers %s, not %s" % (found, interface))
        bsss = bus.get_object("fi.w1.wpa_supplicant1", found).Get(
            "fi.w1.wpa_supplicant1.Interface", "BSSs", dbus_interface=PROPS)
        if bss not in bsss:
            fail("the interface does not list the BSS just added")
        props = bus.get_object("fi.w1.wpa_supplicant1", bss).GetAll(
            "fi.w1.wpa_supplicant1.BSS", dbus_interface=PROPS)
        if bytes(props["IEs"]) != bytes(elements) or props["Signal"] != -55:
            fail("the BSS does not keep its elements and signal")
        if list(props["RSN"]["KeyMgmt"]) != ["wpa-psk"]:
            fail("the BSS does not keep its key management")
    finally:
        mock.RemoveBSS(interface, bss)
    print("BSS %s of %s with its elements" % (bss, ifname))


def main():
    tests = {"networkmanager": networkmanager, "logind": logind, "polkitd": polkitd,
             "wpa_supplicant": wpa_supplicant}
    if len(sys.argv) != 2 or sys.argv[1] not in tests:
        print("usage: dbusmock_smoke.py " + " | ".join(tests), file=sys.stderr)
        return 2
    if not os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"):
        fail("no private system bus (run inside tests/peers/isolated-net)")
    tests[sys.argv[1]](dbus.SystemBus())
    return 0


if __name__ == "__main__":
    sys.exit(main())
