#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brak::platform {

inline constexpr std::size_t chacha20_key_bytes = 32;
inline constexpr std::size_t chacha20_nonce_bytes = 12;
inline constexpr std::size_t chacha20_block_bytes = 64;

// The ChaCha20 keystream of RFC 8439 (20 rounds, a 32-bit block counter, a 96-bit nonce): out, whose size
// is a whole number of blocks, receives the blocks counter, counter + 1, ... (the counter taken modulo
// 2^32) for key and nonce. The AVX2 path, eight blocks at a time, is taken where the processor has it
// (cpu_features); both paths give the same bytes. Constant time: no branch or index depends on the key.
void chacha20_blocks(std::span<const std::uint8_t, chacha20_key_bytes> key, std::uint32_t counter,
                     std::span<const std::uint8_t, chacha20_nonce_bytes> nonce, std::span<std::uint8_t> out);

namespace detail {

// The two paths behind chacha20_blocks, for the tests that hold one against the other. The AVX2 one may be
// called only where cpu_features().avx2 holds.
void chacha20_blocks_portable(std::span<const std::uint8_t, chacha20_key_bytes> key, std::uint32_t counter,
                              std::span<const std::uint8_t, chacha20_nonce_bytes> nonce,
                              std::span<std::uint8_t> out);
void chacha20_blocks_avx2(std::span<const std::uint8_t, chacha20_key_bytes> key, std::uint32_t counter,
                          std::span<const std::uint8_t, chacha20_nonce_bytes> nonce,
                          std::span<std::uint8_t> out);

}  // namespace detail

}  // namespace brak::platform
