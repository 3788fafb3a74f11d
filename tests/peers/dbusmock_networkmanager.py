'''NetworkManager mock template: python3-dbusmock's own template, with the profile calls our
network-location switching makes and with activation behaving as NetworkManager's does.

Loaded by "python3 -m dbusmock --system --template tests/peers/dbusmock_networkmanager.py".
Everything of the standard template stays; on top of it:
  Settings.AddConnection2(settings, flags, args) -> (path, result): flag 0x1 saves the profile,
      0x2 keeps it in memory only (exactly one of them); an in-memory profile answers
      Unsaved true and has the UNSAVED bit (0x1) in Flags.
  Manager.ActivateConnection: fails with UnknownConnection for a profile that does not exist
      and with ConnectionNotAvailable for a profile whose id was named in SetActivationFailure;
      with device "/" it takes the device named in the profile's connection.interface-name;
      the connection that was active on the device ends first, as NetworkManager does it.
  Manager.DeactivateConnection and Settings.Connection.Delete of such a profile end only the
      active connection's own devices (the standard template disconnects every device).
  Manager.AddAndActivateConnection2(settings, device, specific_object, options)
      -> (path, active_connection, result): adds the profile as given (the SSID taken from the
      access point when missing) and activates it as ActivateConnection does. The option
      "persist" is "disk" (the default), "memory" (Unsaved, Flags UNSAVED) or "volatile"
      (Unsaved, Flags UNSAVED|VOLATILE: the profile is deleted when its connection ends, by a
      deactivation, another connection on its device or its deletion, and when its activation
      fails); "bind-activation" is accepted ("none" or "dbus-client") and not acted on; other
      options are InvalidArguments.
  Settings.Connection.Update(settings): each setting the update carries replaces that setting
      whole, as NetworkManager does it (keys left out are gone), except "connection", whose keys
      are merged (tests name only what they change there); settings it leaves out stay; when the
      update carries no secret, the profile keeps its own.
Mock methods on /org/freedesktop/NetworkManager (interface org.freedesktop.DBus.Mock):
  SetActivationFailure(profile_id, fail): activations of profiles with that id fail (or no longer).
  SetActivationFailureReason(profile_id, reason): activations of profiles with that id start and
      then fail: the active connection announces StateChanged(4 deactivated, reason) and leaves
      the bus, as NetworkManager's does (reason 0: no longer).
  SetActivationDeviceFailureReason(profile_id, device_reason): activations of profiles with that id
      fail as NetworkManager's Wi-Fi activations do: the device announces StateChanged(120 failed,
      50 config, device_reason), then the active connection StateChanged(4 deactivated,
      3 device disconnected) (device_reason 0: no longer).
  SetSecretsFailure(profile_id, fail): GetSecrets of profiles with that id fails with NoSecrets
      (or no longer).
'''

import uuid

import dbus

import dbusmock
from dbusmock import MOCK_IFACE
import dbusmock.templates.networkmanager as _base
from dbusmock.templates.networkmanager import *  # noqa: F401,F403  (the standard mock methods)

UNKNOWN_CONNECTION = 'org.freedesktop.NetworkManager.UnknownConnection'
NOT_AVAILABLE = 'org.freedesktop.NetworkManager.ConnectionNotAvailable'
NOT_ACTIVE = 'org.freedesktop.NetworkManager.ConnectionNotActive'
INVALID_ARGUMENTS = 'org.freedesktop.NetworkManager.Settings.InvalidArguments'
MANAGER_INVALID_ARGUMENTS = 'org.freedesktop.NetworkManager.InvalidArguments'
UNKNOWN_DEVICE = 'org.freedesktop.NetworkManager.UnknownDevice'
NO_SECRETS = 'org.freedesktop.NetworkManager.AgentManager.NoSecrets'

ADD_TO_DISK = 0x1
ADD_IN_MEMORY = 0x2
CONNECTION_FLAG_UNSAVED = 0x1
CONNECTION_FLAG_VOLATILE = 0x4
PERSIST_MODES = ('disk', 'memory', 'volatile')
BIND_ACTIVATION_MODES = ('none', 'dbus-client')


def load(mock, parameters):
    _base.load(mock, parameters)
    manager = dbusmock.get_object(_base.MANAGER_OBJ)
    manager.activation_failures = set()
    manager.activation_failure_reasons = {}
    manager.activation_device_failure_reasons = {}
    manager.secrets_failures = set()
    _base.ConnectionGetSecrets = connection_get_secrets
    _base.ConnectionUpdate = connection_update
    manager.activate_connection = activate_connection
    manager.deactivate_connection = deactivate_connection
    settings = dbusmock.get_object(_base.SETTINGS_OBJ)
    settings.add_connection2 = add_connection2
    settings.AddMethod(_base.SETTINGS_IFACE, 'AddConnection2', 'a{sa{sv}}ua{sv}', 'oa{sv}',
                       'ret = self.add_connection2(self, args[0], args[1], args[2])')
    manager.add_and_activate_connection2 = add_and_activate_connection2
    manager.AddMethod(_base.MANAGER_IFACE, 'AddAndActivateConnection2', 'a{sa{sv}}ooa{sv}', 'ooa{sv}',
                      'ret = self.add_and_activate_connection2(self, args[0], args[1], args[2], args[3])')


def _active_connections():
    return list(dbusmock.get_object(_base.MANAGER_OBJ).Get(_base.MANAGER_IFACE, 'ActiveConnections'))


def _end_active_connection(manager, active_path):
    '''Ends one active connection on its own devices only.'''
    if active_path not in _active_connections():
        return False
    active = dbusmock.get_object(active_path)
    devices = list(active.Get(_base.ACTIVE_CONNECTION_IFACE, 'Devices'))
    profile_path = str(active.Get(_base.ACTIVE_CONNECTION_IFACE, 'Connection'))
    for device in devices:
        # The device shows another connection when this one was replaced on it already.
        if dbusmock.get_object(device).Get(_base.DEVICE_IFACE, 'ActiveConnection') == active_path:
            manager.SetDeviceDisconnected(device)
    remaining = [a for a in _active_connections() if a != active_path]
    manager.SetProperty(_base.MANAGER_OBJ, _base.MANAGER_IFACE, 'ActiveConnections',
                        dbus.Array(remaining, signature='o'))
    manager.object_manager_emit_removed(active_path)
    manager.RemoveObject(active_path)
    if _is_volatile(profile_path):
        _remove_profile(profile_path)
    return True


def _is_volatile(profile_path):
    try:
        return bool(getattr(dbusmock.get_object(profile_path), 'volatile', False))
    except KeyError:
        return False


def _remove_profile(path):
    '''Removes a profile from the settings and the bus (its connections have ended).'''
    settings_obj = dbusmock.get_object(_base.SETTINGS_OBJ)
    connections = list(settings_obj.Get(_base.SETTINGS_IFACE, 'Connections'))
    if path not in connections:
        return
    connections.remove(path)
    settings_obj.Set(_base.SETTINGS_IFACE, 'Connections', dbus.Array(connections, signature='o'))
    settings_obj.EmitSignal(_base.SETTINGS_IFACE, 'ConnectionRemoved', 'o', [path])
    dbusmock.get_object(path).EmitSignal(_base.CSETTINGS_IFACE, 'Removed', '', [])
    manager = dbusmock.get_object(_base.MANAGER_OBJ)
    manager.object_manager_emit_removed(path)
    manager.RemoveObject(path)


def _device_named(manager, interface_name):
    for device in manager.GetDevices():
        if dbusmock.get_object(device).Get(_base.DEVICE_IFACE, 'Interface') == interface_name:
            return device
    return None


def activate_connection(self, conn, dev, ap):
    settings_obj = dbusmock.get_object(_base.SETTINGS_OBJ)
    if conn not in settings_obj.Get(_base.SETTINGS_IFACE, 'Connections'):
        raise dbus.exceptions.DBusException('no connection ' + conn, name=UNKNOWN_CONNECTION)
    profile = dbusmock.get_object(conn).settings
    if str(profile['connection'].get('id', '')) in self.activation_failures:
        raise dbus.exceptions.DBusException('the connection cannot be activated', name=NOT_AVAILABLE)
    if str(dev) == '/':
        named = _device_named(self, str(profile['connection'].get('interface-name', '')))
        if named:
            dev = named
    if str(dev) != '/':
        current = dbusmock.get_object(dev).Get(_base.DEVICE_IFACE, 'ActiveConnection')
        if str(current) != '/':
            _end_active_connection(self, current)
    active = _base.activate_connection(self, conn, dev, ap)
    reason = self.activation_failure_reasons.get(str(profile['connection'].get('id', '')))
    device_reason = self.activation_device_failure_reasons.get(str(profile['connection'].get('id', '')))
    if device_reason and str(dev) != '/':
        dbusmock.get_object(dev).EmitSignal(_base.DEVICE_IFACE, 'StateChanged', 'uuu',
                                            [dbus.UInt32(120), dbus.UInt32(50), dbus.UInt32(device_reason)])
        reason = 3
    if reason:
        active_obj = dbusmock.get_object(active)
        active_obj.Set(_base.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(4))
        active_obj.EmitSignal(_base.ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                              [dbus.UInt32(4), dbus.UInt32(reason)])
        _end_active_connection(self, active)
    return active


SECRET_KEYS = ('psk', 'wep-key0', 'wep-key1', 'wep-key2', 'wep-key3', 'leap-password', 'password')


def connection_update(self, settings):
    '''Settings.Connection.Update: a setting the update carries replaces the old one whole
    ("connection" is merged); secrets the update does not carry are kept only when it carries
    none.'''
    settings_obj = dbusmock.get_object(_base.SETTINGS_OBJ)
    if self.connection_path not in settings_obj.ListConnections():
        raise dbus.exceptions.DBusException('Connection %s does not exist' % self.connection_path,
                                            name=_base.MANAGER_IFACE + '.DoesNotExist')
    carries_secrets = any(k in SECRET_KEYS for setting in settings.values() for k in setting)
    old = self.settings
    new = {str(name): dict(setting) for name, setting in old.items()}
    for name, setting in settings.items():
        name = str(name)
        given = {str(k): v for k, v in setting.items()}
        if name == 'connection':
            new.setdefault(name, {}).update(given)
            continue
        if not carries_secrets:
            for k, v in old.get(name, {}).items():
                if k in SECRET_KEYS or k == 'secrets':
                    given.setdefault(k, v)
        new[name] = given
    self.settings = new
    self.EmitSignal(_base.CSETTINGS_IFACE, 'Updated', '', [])


_base_get_secrets = _base.ConnectionGetSecrets


def connection_get_secrets(self, setting):
    manager = dbusmock.get_object(_base.MANAGER_OBJ)
    if str(self.settings.get('connection', {}).get('id', '')) in manager.secrets_failures:
        raise dbus.exceptions.DBusException('no secrets', name=NO_SECRETS)
    return _base_get_secrets(self, setting)


def deactivate_connection(self, active_conn_path):
    if not _end_active_connection(self, active_conn_path):
        raise dbus.exceptions.DBusException('not active: ' + active_conn_path, name=NOT_ACTIVE)


def _delete_connection(self):
    '''Delete of a profile added through AddConnection2: ends its active connections, then
    removes the profile.'''
    manager = dbusmock.get_object(_base.MANAGER_OBJ)
    path = self.connection_path
    for active in _active_connections():
        if dbusmock.get_object(active).Get(_base.ACTIVE_CONNECTION_IFACE, 'Connection') == path:
            _end_active_connection(manager, active)
    _remove_profile(path)


def add_connection2(self, settings, flags, _args):
    storage = flags & (ADD_TO_DISK | ADD_IN_MEMORY)
    if storage not in (ADD_TO_DISK, ADD_IN_MEMORY):
        raise dbus.exceptions.DBusException('exactly one of to-disk and in-memory', name=INVALID_ARGUMENTS)
    if 'connection' not in settings or 'type' not in settings['connection']:
        raise dbus.exceptions.DBusException('connection.type: property is missing', name=INVALID_ARGUMENTS)
    if settings['connection']['type'] == '802-11-wireless' and not settings.get('802-11-wireless', {}).get('ssid'):
        raise dbus.exceptions.DBusException('802-11-wireless.ssid: property is missing', name=INVALID_ARGUMENTS)
    if 'uuid' not in settings['connection']:
        settings['connection']['uuid'] = str(uuid.uuid4())
    path = self.SettingsAddConnection(settings)
    connection = dbusmock.get_object(path)
    in_memory = storage == ADD_IN_MEMORY
    connection.Set(_base.CSETTINGS_IFACE, 'Unsaved', dbus.Boolean(in_memory))
    connection.AddProperty(_base.CSETTINGS_IFACE, 'Flags', dbus.UInt32(CONNECTION_FLAG_UNSAVED if in_memory else 0))
    connection.ConnectionDelete = _delete_connection
    return (dbus.ObjectPath(path), dbus.Dictionary({}, signature='sv'))


def add_and_activate_connection2(self, settings, dev, ap, options):
    persist = str(options.get('persist', 'disk'))
    if persist not in PERSIST_MODES:
        raise dbus.exceptions.DBusException('invalid persist option ' + persist, name=MANAGER_INVALID_ARGUMENTS)
    if str(options.get('bind-activation', 'none')) not in BIND_ACTIVATION_MODES:
        raise dbus.exceptions.DBusException('invalid bind-activation option', name=MANAGER_INVALID_ARGUMENTS)
    unknown = [str(key) for key in options if str(key) not in ('persist', 'bind-activation')]
    if unknown:
        raise dbus.exceptions.DBusException('unknown options ' + ', '.join(unknown), name=MANAGER_INVALID_ARGUMENTS)
    if str(dev) == '/' or str(dev) not in [str(d) for d in self.GetDevices()]:
        raise dbus.exceptions.DBusException('no device ' + str(dev), name=UNKNOWN_DEVICE)
    settings = dbus.Dictionary({str(k): dbus.Dictionary(v, signature='sv') for k, v in settings.items()},
                               signature='sa{sv}')
    settings.setdefault('connection', dbus.Dictionary({}, signature='sv'))
    settings['connection'].setdefault('type', '802-11-wireless')
    wireless = settings.setdefault('802-11-wireless', dbus.Dictionary({}, signature='sv'))
    if not wireless.get('ssid') and str(ap) != '/':
        wireless['ssid'] = dbus.ByteArray(bytes(dbusmock.get_object(ap).Get(_base.ACCESS_POINT_IFACE, 'Ssid')))
    if not wireless.get('ssid'):
        raise dbus.exceptions.DBusException('802-11-wireless.ssid: property is missing', name=INVALID_ARGUMENTS)
    settings['connection'].setdefault('id', bytes(wireless['ssid']).decode('utf-8', 'replace'))
    if 'uuid' not in settings['connection']:
        settings['connection']['uuid'] = str(uuid.uuid4())
    settings_obj = dbusmock.get_object(_base.SETTINGS_OBJ)
    path = settings_obj.SettingsAddConnection(settings)
    connection = dbusmock.get_object(path)
    unsaved = persist != 'disk'
    connection.volatile = persist == 'volatile'
    connection.Set(_base.CSETTINGS_IFACE, 'Unsaved', dbus.Boolean(unsaved))
    flags = (CONNECTION_FLAG_UNSAVED if unsaved else 0) | (CONNECTION_FLAG_VOLATILE if connection.volatile else 0)
    connection.AddProperty(_base.CSETTINGS_IFACE, 'Flags', dbus.UInt32(flags))
    connection.ConnectionDelete = _delete_connection
    try:
        active = activate_connection(self, dbus.ObjectPath(path), dev, ap)
    except dbus.exceptions.DBusException:
        if connection.volatile:
            _remove_profile(path)
        raise
    return (dbus.ObjectPath(path), dbus.ObjectPath(active), dbus.Dictionary({}, signature='sv'))


@dbus.service.method(MOCK_IFACE, in_signature='sb', out_signature='')
def SetActivationFailure(self, profile_id, fail):
    if fail:
        self.activation_failures.add(str(profile_id))
    else:
        self.activation_failures.discard(str(profile_id))


@dbus.service.method(MOCK_IFACE, in_signature='su', out_signature='')
def SetActivationFailureReason(self, profile_id, reason):
    if reason:
        self.activation_failure_reasons[str(profile_id)] = int(reason)
    else:
        self.activation_failure_reasons.pop(str(profile_id), None)


@dbus.service.method(MOCK_IFACE, in_signature='su', out_signature='')
def SetActivationDeviceFailureReason(self, profile_id, device_reason):
    if device_reason:
        self.activation_device_failure_reasons[str(profile_id)] = int(device_reason)
    else:
        self.activation_device_failure_reasons.pop(str(profile_id), None)


@dbus.service.method(MOCK_IFACE, in_signature='sb', out_signature='')
def SetSecretsFailure(self, profile_id, fail):
    if fail:
        self.secrets_failures.add(str(profile_id))
    else:
        self.secrets_failures.discard(str(profile_id))
