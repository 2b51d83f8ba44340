#pragma once
// The signing unit's own view of the cryptography library: pure Ed25519 on raw bytes,
// random bytes, and the library's one-time start. Only the signing unit includes this.
//
// Every key and signature handed in here has its length checked by the caller; the
// checks below add what the library leaves out, so that a key or signature is taken
// only in the one form an honest signer makes: a public key and a signature's R must
// be canonical encodings of points that are not of small order, and a signature's S
// must be below the group order. The library would accept S plus the group order and
// stops the process on some small-order public keys, so these are refused first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace relaydesk::signing::ed25519 {

inline constexpr std::size_t kSeedSize = 32;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;

using Seed = std::array<std::uint8_t, kSeedSize>;
using PublicKey = std::array<std::uint8_t, kKeySize>;
using Signature = std::array<std::uint8_t, kSignatureSize>;

// Starts the library once for the whole process, whichever thread asks first.
// Raises RuntimeError 51 when the installed library is older than the one built
// against.
void Start();

// Fills `size` bytes from the system's random source.
void RandomBytes(std::uint8_t* data, std::size_t size);

// The public key that belongs to a 32-byte secret seed.
PublicKey PublicKeyOf(const Seed& seed);

// The signature of `message` under the seed (whose public key is `publicKey`).
Signature Sign(const Seed& seed, const PublicKey& publicKey, std::string_view message);

// True only when the signature is good for `message` under `publicKey` and both are
// in the one form an honest signer makes.
bool Verify(const std::uint8_t* publicKey, const std::uint8_t* signature, std::string_view message);

// Whether 32 bytes are a canonical encoding of a point that is not of small order
// (the only public keys this unit takes).
bool IsUsablePublicKey(const std::uint8_t* key);

// Overwrites `size` bytes with zeros in a way the compiler keeps.
void Wipe(void* data, std::size_t size);

}  // namespace relaydesk::signing::ed25519
