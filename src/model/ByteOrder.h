#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width integers in file byte order. Plain C++ so that every layer, the emulator included, reads
// and writes file fields the same way. Pointers address raw bytes; callers check the room first.
namespace ByteOrder {

inline uint16_t readLE16(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return uint16_t(p[0] | unsigned(p[1]) << 8);
}

inline uint32_t readLE32(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t readBE16(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return uint16_t(unsigned(p[0]) << 8 | p[1]);
}

inline uint32_t readBE32(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void writeLE16(void* at, uint16_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void writeLE32(void* at, uint32_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void writeBE16(void* at, uint16_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(value >> 8);
    p[1] = static_cast<unsigned char>(value);
}

inline void writeBE32(void* at, uint32_t value)
{
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * (3 - i)));
}

// Appends to any byte container with append(const char*, size) (QByteArray, std::string).
template <typename Bytes, typename Value, size_t N = sizeof(Value)>
void append(Bytes& out, void (*write)(void*, Value), Value value)
{
    char bytes[N];
    write(bytes, value);
    out.append(bytes, N);
}

template <typename Bytes>
void appendLE16(Bytes& out, uint16_t value) { append(out, writeLE16, value); }
template <typename Bytes>
void appendLE32(Bytes& out, uint32_t value) { append(out, writeLE32, value); }
template <typename Bytes>
void appendBE16(Bytes& out, uint16_t value) { append(out, writeBE16, value); }
template <typename Bytes>
void appendBE32(Bytes& out, uint32_t value) { append(out, writeBE32, value); }

} // namespace ByteOrder
