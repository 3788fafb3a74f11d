// An object of another library as the control kit's application-wide hooks meet it: a QObject of
// a class built without run-time type information (as the web engine builds the items inside a
// web view). The undefined-behaviour sanitizer refuses a member call on such an object through a
// pointer to QObject, so a hook that calls anything on it before knowing it is a widget stops
// the test.
#pragma once

class QObject;

namespace pravon::test {

// A new foreign object owned by `parent`.
QObject *makeForeignObject(QObject *parent);

} // namespace pravon::test
