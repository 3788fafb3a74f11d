// Durations of the program: std::chrono throughout. Time-outs, retry pauses and intervals given
// in (possibly fractional) seconds are Seconds; every std::chrono duration converts to it
// implicitly (5s, 200ms), and `.count()` gives the seconds as a double. Plain values.
#pragma once

#include <chrono>

namespace pravon {

using Seconds = std::chrono::duration<double>;

using namespace std::chrono_literals;

} // namespace pravon
