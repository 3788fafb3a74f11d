// Turns a stored hit into bytes and back: a TLKActivity becomes a keyed archive whose root object
// is the hit; bytes that do not decode to a hit become nothing (with an ERROR line).
// Threads: any; stateless. Owns nothing.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>

namespace pravon {

class TLKActivity;

class TLKActivityToDataTransformer {
public:
    static inline const char *const Name = "TLKActivityToDataTransformer";
    // Registers the hit's coding class once per process (done before any record is read).
    static void registerTransformer();
    static std::optional<QByteArray> transformedValue(const std::shared_ptr<TLKActivity> &activity);
    static std::shared_ptr<TLKActivity> reverseTransformedValue(const QByteArray &data);
};

} // namespace pravon
