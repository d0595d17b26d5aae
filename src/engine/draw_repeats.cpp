#include "engine/draw_repeats.hpp"

namespace brak::engine::detail {

namespace {

using u64 = std::uint64_t;

[[gnu::always_inline]] inline u64 rotate(u64 x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  u64 v0, v1, v2, v3;
};

[[gnu::always_inline]] inline void sip_round(SipState& s) {
  s.v0 += s.v1;
  s.v1 = rotate(s.v1, 13);
  s.v1 ^= s.v0;
  s.v0 = rotate(s.v0, 32);
  s.v2 += s.v3;
  s.v3 = rotate(s.v3, 16);
  s.v3 ^= s.v2;
  s.v0 += s.v3;
  s.v3 = rotate(s.v3, 21);
  s.v3 ^= s.v0;
  s.v2 += s.v1;
  s.v1 = rotate(s.v1, 17);
  s.v1 ^= s.v2;
  s.v2 = rotate(s.v2, 32);
}

SipState sip_start(const RepeatsKey& key) {
  return SipState{.v0 = key[0] ^ 0x736f6d6570736575ULL,
                  .v1 = key[1] ^ 0x646f72616e646f6dULL,
                  .v2 = key[0] ^ 0x6c7967656e657261ULL,
                  .v3 = key[1] ^ 0x7465646279746573ULL};
}

[[gnu::always_inline]] inline void sip_word(SipState& s, u64 m) {
  s.v3 ^= m;
  sip_round(s);
  sip_round(s);
  s.v0 ^= m;
}

// The last block (the message length in its top byte), then the four finishing rounds.
u64 sip_finish(SipState& s, std::size_t length) {
  sip_word(s, static_cast<u64>(length) << 56);
  s.v2 ^= 0xff;
  sip_round(s);
  sip_round(s);
  sip_round(s);
  sip_round(s);
  const u64 h = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  secure_clear(&s, sizeof s);
  return h;
}

// A fixed key for deriving the call's key: the derivation needs no secret key, as its input is secret.
constexpr RepeatsKey derivation_key = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};

// The fixed key of the fingerprints: they are never seen, so they need no secret key.
constexpr RepeatsKey fingerprint_key = {0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL};

}  // namespace

RepeatsKey repeats_key_of(std::span<const std::uint8_t, repeats_key_bytes> bytes) {
  RepeatsKey key{};
  for (std::size_t i = 0; i < repeats_key_bytes; ++i)
    key[i / 8] |= static_cast<u64>(bytes[i]) << (8 * (i % 8));
  return key;
}

std::uint64_t repeats_fingerprint(const FieldElement& value) {
  return repeats_hash(fingerprint_key, value);
}

std::uint64_t repeats_hash_word(const RepeatsKey& key, std::uint64_t word) {
  SipState s = sip_start(key);
  sip_word(s, word);
  return sip_finish(s, 8);
}

std::uint64_t repeats_hash(const RepeatsKey& key, const FieldElement& value) {
  SipState s = sip_start(key);
  for (const u64 limb : value.limbs)
    sip_word(s, limb);
  return sip_finish(s, 32);
}

RepeatsKey repeats_key(std::span<const FieldElement> coefficients) {
  // Two outputs of one pass over the coefficients (the second with a different final constant, as
  // SipHash's 128-bit form has it) make the two words of the key.
  SipState first = sip_start(derivation_key);
  for (const FieldElement& c : coefficients) {
    for (const u64 limb : c.limbs)
      sip_word(first, limb);
  }
  SipState second = first;
  second.v1 ^= 0xee;
  const u64 k0 = sip_finish(first, coefficients.size() * 32);
  const u64 k1 = sip_finish(second, coefficients.size() * 32);
  return RepeatsKey{k0, k1};
}

}  // namespace brak::engine::detail
