// The body of a Vesk write: one data object, or candidate bodies tried in order until the
// device accepts one (200, or 401 for the credentials cycle). A plain value.
#pragma once

#include <QByteArray>
#include <QList>
#include <variant>

namespace pravon {

using VKVeskBody = std::variant<QByteArray, QList<QByteArray>>;

} // namespace pravon
