'''polkitd mock template: python3-dbusmock's own template, with the outcomes of an interactive
check that a user can give besides "allowed" and "refused", and with cancellation.

Loaded by "python3 -m dbusmock --system --template tests/peers/dbusmock_polkitd.py".
Everything of the standard template stays (SetAllowed, AllowUnknown, SetDelay, SimulateHang,
SimulateHangActions, ReleaseHangingCalls, HaveHangingCalls); on top of it:
  CheckAuthorization answers (false, false, {"polkit.dismissed": "true"}) for an action named in
      SetDismissed (the user closed the authentication dialog), and records each check.
  CancelCheckAuthorization(cancellation_id) ends a hanging check of that id with the error
      org.freedesktop.PolicyKit1.Error.Cancelled.
Mock methods on /org/freedesktop/PolicyKit1/Authority (interface org.freedesktop.DBus.Mock):
  SetDismissed(actions)
  GetChecks() -> a(su): the actions checked so far with their flags, oldest first
  ClearChecks()
'''

import time

import dbus

from dbusmock import MOCK_IFACE
import dbusmock.templates.polkitd as _base
from dbusmock.templates.polkitd import *  # noqa: F401,F403  (the standard mock methods)

CANCELLED = 'org.freedesktop.PolicyKit1.Error.Cancelled'


def load(mock, parameters):
    _base.load(mock, parameters)
    mock.dismissed = []
    mock.checks = []
    mock.cancellable = {}


@dbus.service.method(_base.MAIN_IFACE,
                     in_signature='(sa{sv})sa{ss}us',
                     out_signature='(bba{ss})',
                     async_callbacks=('ok_cb', 'err_cb'))
def CheckAuthorization(self, _subject, action_id, _details, flags, cancellation_id, ok_cb, err_cb):
    time.sleep(self.delay)
    self.checks.append((str(action_id), int(flags)))
    if action_id in self.dismissed:
        ret = (False, False, {'polkit.dismissed': 'true'})
    else:
        allowed = action_id in self.allowed or self.allow_unknown
        ret = (allowed, False, {})
    if self.simulate_hang or action_id in self.hanging_actions:
        entry = (ok_cb, ret)
        self.hanging_calls.append(entry)
        if cancellation_id:
            self.cancellable[str(cancellation_id)] = (entry, err_cb)
    else:
        ok_cb(ret)


@dbus.service.method(_base.MAIN_IFACE, in_signature='s', out_signature='')
def CancelCheckAuthorization(self, cancellation_id):
    found = self.cancellable.pop(str(cancellation_id), None)
    if not found:
        return
    entry, err_cb = found
    if entry in self.hanging_calls:
        self.hanging_calls.remove(entry)
        err_cb(dbus.exceptions.DBusException('the check was cancelled', name=CANCELLED))


@dbus.service.method(MOCK_IFACE, in_signature='as', out_signature='')
def SetDismissed(self, actions):
    self.dismissed = [str(a) for a in actions]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(su)')
def GetChecks(self):
    return dbus.Array([(a, dbus.UInt32(f)) for a, f in self.checks], signature='(su)')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ClearChecks(self):
    self.checks = []
