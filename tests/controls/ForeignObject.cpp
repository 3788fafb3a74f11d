// Built without run-time type information (see CMakeLists.txt): its class has no type record.
#include "tests/controls/ForeignObject.h"

#include <QObject>

namespace pravon::test {

namespace {

class ForeignObject : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent *event) override { return QObject::event(event); }
};

} // namespace

QObject *makeForeignObject(QObject *parent) { return new ForeignObject(parent); }

} // namespace pravon::test
