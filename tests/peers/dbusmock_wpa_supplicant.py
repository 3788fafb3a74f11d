'''wpa_supplicant mock template: the BSS objects of its interfaces, with what NetworkManager
leaves out of its access points (signal in dBm, the key management of the WPA and RSN elements,
the raw information elements).

Loaded by "python3 -m dbusmock --system --template tests/peers/dbusmock_wpa_supplicant.py".
Mock methods on /fi/w1/wpa_supplicant1 (interface org.freedesktop.DBus.Mock):
  AddInterface(ifname) -> path
  AddBSS(interface_path, name, bssid, ssid, frequency, signal, privacy, wpa_keymgmt, rsn_keymgmt, ies) -> path
  RemoveBSS(interface_path, bss_path)
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'fi.w1.wpa_supplicant1'
MAIN_OBJ = '/fi/w1/wpa_supplicant1'
MAIN_IFACE = 'fi.w1.wpa_supplicant1'
SYSTEM_BUS = True

INTERFACE_IFACE = 'fi.w1.wpa_supplicant1.Interface'
BSS_IFACE = 'fi.w1.wpa_supplicant1.BSS'


def load(mock, parameters):
    mock.interfaces = {}
    mock.AddProperties(MAIN_IFACE, {
        'Interfaces': dbus.Array([], signature='o'),
        'DebugLevel': 'info',
    })
    mock.AddMethods(MAIN_IFACE, [
        ('GetInterface', 's', 'o', 'ret = self.get_interface(args[0])'),
    ])
    mock.get_interface = lambda ifname: get_interface(mock, ifname)


def get_interface(mock, ifname):
    if ifname not in mock.interfaces:
        raise dbus.exceptions.DBusException('no interface ' + ifname,
                                            name='fi.w1.wpa_supplicant1.InterfaceUnknown')
    return dbus.ObjectPath(mock.interfaces[ifname])


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='s')
def AddInterface(self, ifname):
    if ifname in self.interfaces:
        return self.interfaces[ifname]
    path = '/fi/w1/wpa_supplicant1/Interfaces/' + ifname
    self.AddObject(path, INTERFACE_IFACE, {
        'Ifname': ifname,
        'State': 'disconnected',
        'BSSs': dbus.Array([], signature='o'),
    }, [])
    self.interfaces[ifname] = path
    paths = self.Get(MAIN_IFACE, 'Interfaces')
    paths.append(dbus.ObjectPath(path))
    self.Set(MAIN_IFACE, 'Interfaces', paths)
    return path


def _bytes(text):
    return dbus.ByteArray(text.encode('UTF-8'))


@dbus.service.method(MOCK_IFACE, in_signature='ssssqnbasasay', out_signature='s')
def AddBSS(self, interface_path, name, bssid, ssid, frequency, signal, privacy, wpa_keymgmt,
           rsn_keymgmt, ies):
    path = interface_path + '/BSSs/' + name
    props = {
        'BSSID': dbus.ByteArray(bytes.fromhex(bssid.replace(':', ''))),
        'SSID': _bytes(ssid),
        'Frequency': dbus.UInt16(frequency),
        'Signal': dbus.Int16(signal),
        'Privacy': dbus.Boolean(privacy),
        'Mode': 'infrastructure',
        'IEs': dbus.ByteArray(bytes(ies)),
        'Age': dbus.UInt32(0),
    }
    if wpa_keymgmt:
        props['WPA'] = dbus.Dictionary({'KeyMgmt': dbus.Array(wpa_keymgmt, signature='s')}, signature='sv')
    else:
        props['WPA'] = dbus.Dictionary({}, signature='sv')
    if rsn_keymgmt:
        props['RSN'] = dbus.Dictionary({'KeyMgmt': dbus.Array(rsn_keymgmt, signature='s')}, signature='sv')
    else:
        props['RSN'] = dbus.Dictionary({}, signature='sv')
    self.AddObject(path, BSS_IFACE, props, [])
    interface = mockobject.objects[interface_path]
    bsss = interface.Get(INTERFACE_IFACE, 'BSSs')
    bsss.append(dbus.ObjectPath(path))
    interface.Set(INTERFACE_IFACE, 'BSSs', bsss)
    interface.EmitSignal(INTERFACE_IFACE, 'BSSAdded', 'oa{sv}', [dbus.ObjectPath(path), props])
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def RemoveBSS(self, interface_path, bss_path):
    interface = mockobject.objects[interface_path]
    bsss = interface.Get(INTERFACE_IFACE, 'BSSs')
    if bss_path in bsss:
        bsss.remove(dbus.ObjectPath(bss_path))
        interface.Set(INTERFACE_IFACE, 'BSSs', bsss)
        interface.EmitSignal(INTERFACE_IFACE, 'BSSRemoved', 'o', [dbus.ObjectPath(bss_path)])
    self.RemoveObject(bss_path)
