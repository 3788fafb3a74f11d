// Named limits of the IPP decoder. Every count read from outside input is checked against the
// bytes actually present and against these limits before anything is allocated or read.
// Constants only; usable from any thread.
#pragma once

#include <cstddef>

namespace pravon::IPPLimits {

// A counted field (name or value) is read as a signed 16-bit count: 32,767 bytes at most.
constexpr std::size_t kMaxFieldLength = 0x7FFF;
// Collections may nest inside collections; a deeper message is refused rather than recursing
// without bound.
constexpr int kMaxCollectionDepth = 32;
// Values in one message (attributes, additional values and collection members together); keeps
// a message read from an unbounded stream from growing without bound.
constexpr std::size_t kMaxValuesPerMessage = 1'000'000;
// URIs and text are shorter than this in characters (the factories check it).
constexpr int kMaxURILength = 1024;

} // namespace pravon::IPPLimits
