// The Vesk interfaces whose USB stream lost step with the device, process-wide. HTTP over a USB
// interface has no connection to close: whatever the device sends and nobody reads stays on the
// interface, and the next request there would take it for the start of its own answer. A stream
// that could not read an answer to its end (it timed out, refused the answer, was closed midway),
// or that found bytes nobody asked for, marks its interface; the mark holds until a later stream
// on the same interface has got an answer with nothing after it. Streams of several sessions may
// use one device, so the record belongs to no stream or provider.
//
// Keyed by the device's attachment (a device plugged in again starts clean), its location and
// serial number, and the interface number. Thread-safe: streams run on their operations' threads.
#pragma once

#include <QString>
#include <cstdint>

namespace pravon {

class VKUSBOutOfStepInterfaces {
public:
    struct Key {
        std::uint32_t service = 0;
        std::uint32_t location = 0;
        QString serialNumber;
        std::uint8_t interfaceNumber = 0;
        bool operator<(const Key &other) const;
    };

    static void mark(const Key &key);
    static void clear(const Key &key);
    static bool isMarked(const Key &key);
};

} // namespace pravon
