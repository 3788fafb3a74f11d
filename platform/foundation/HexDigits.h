// One hexadecimal digit's value, for the decoders of outside text (percent-encoding, HTTP chunk
// sizes, device IDs). Header-only.
#pragma once

namespace pravon {

// 0-15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for anything else (a char above 0x7F included).
constexpr int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

constexpr int hexDigitValue(char16_t c) {
    return hexDigitValue(char32_t(c));
}

constexpr int hexDigitValue(char c) {
    return hexDigitValue(char32_t(static_cast<unsigned char>(c)));
}

} // namespace pravon
