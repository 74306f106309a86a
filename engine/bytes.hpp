#pragma once

// Little-endian field access over raw record bytes. The driver's records are
// exchanged byte for byte, so fields are always read and written through
// memcpy at their offset, never by casting packed structs.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace kelvane::bytes {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

template <class T>
concept Field = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <Field T>
[[nodiscard]] inline T load(ConstBytes bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        if constexpr (std::is_integral_v<T>) {
            value = std::byteswap(value);
        } else {
            using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
            value = std::bit_cast<T>(std::byteswap(std::bit_cast<U>(value)));
        }
    }
    return value;
}

template <Field T>
inline void store(Bytes bytes, std::size_t offset, T value) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        if constexpr (std::is_integral_v<T>) {
            value = std::byteswap(value);
        } else {
            using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
            value = std::bit_cast<T>(std::byteswap(std::bit_cast<U>(value)));
        }
    }
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// bool8 fields hold 0 or 1; any non-zero byte reads as set.
[[nodiscard]] inline bool load_flag(ConstBytes bytes, std::size_t offset) {
    return bytes[offset] != 0;
}

inline void store_flag(Bytes bytes, std::size_t offset, bool value) {
    bytes[offset] = value ? 1 : 0;
}

}  // namespace kelvane::bytes
