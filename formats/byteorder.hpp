// Reading and writing the fixed-width fields of file layouts in either byte
// order. The readers take a pointer to at least as many bytes as the field
// has: the caller checks the length against its buffer first.
//
// Uses: nothing.
#pragma once
#include <cstdint>
#include <vector>

inline uint16_t fmt_le16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
inline uint32_t fmt_le32(const uint8_t *at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
inline uint16_t fmt_be16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
inline uint32_t fmt_be32(const uint8_t *at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | static_cast<uint32_t>(at[3]);
}

// The writers append the field to out.
inline void fmt_put_le16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void fmt_put_le32(std::vector<uint8_t> &out, uint32_t value) {
    fmt_put_le16(out, value & 0xFFFF);
    fmt_put_le16(out, value >> 16);
}
inline void fmt_put_be16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
inline void fmt_put_be32(std::vector<uint8_t> &out, uint32_t value) {
    fmt_put_be16(out, value >> 16);
    fmt_put_be16(out, value & 0xFFFF);
}
