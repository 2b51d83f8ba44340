// The signing unit's cryptography on libgcrypt: SHA-256, pure Ed25519 and random bytes.
#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Ed25519.h"
#include "platform/signing/Signing.h"

namespace relaydesk::signing {
namespace ed25519 {
namespace {

constexpr std::int32_t kCannotStart = 51;

struct SexpRelease {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpRelease>;

[[noreturn]] void Fail(const char* what, gcry_error_t error) {
    throw RuntimeError(kCannotStart, std::string(what) + ": " + gcry_strerror(error), "Signing");
}

Sexp Build(const char* format, std::initializer_list<std::string_view> parts) {
    // Every format here takes its byte strings as %b: a length and a pointer each.
    std::array<int, 4> lengths{};
    std::array<const void*, 4> pointers{};
    std::array<void*, 8> arguments{};
    if (parts.size() > lengths.size()) Fail("Too many parts for one expression", GPG_ERR_TOO_LARGE);
    std::size_t n = 0;
    for (std::string_view part : parts) {
        lengths[n] = static_cast<int>(part.size());
        pointers[n] = part.data();
        arguments[2 * n] = &lengths[n];
        arguments[2 * n + 1] = &pointers[n];
        ++n;
    }
    gcry_sexp_t sexp = nullptr;
    if (gcry_error_t error = gcry_sexp_build_array(&sexp, nullptr, format, arguments.data()))
        Fail("The cryptography library refused a key or message", error);
    return Sexp(sexp);
}

std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

constexpr const char* kDataFormat = "(data(flags eddsa)(hash-algo sha512)(value %b))";

// The y coordinate's encodings (sign bit of x left out) of the points of order 1, 2,
// 4 and 8: 0, 1, p - 1 and the two of order 8.
constexpr std::uint8_t kSmallOrder[][32] = {
    {0},
    {1},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
};

// The order of the group, little-endian: 2^252 + 27742317777372353535851937790883648493.
constexpr std::uint8_t kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// The y coordinate (the encoding without x's sign bit) is below p = 2^255 - 19.
bool IsCanonicalPoint(const std::uint8_t* point) {
    if ((point[31] & 0x7f) != 0x7f) return true;
    for (int i = 30; i > 0; --i)
        if (point[i] != 0xff) return true;
    return point[0] < 0xed;
}

bool IsSmallOrder(const std::uint8_t* point) {
    for (const auto& known : kSmallOrder) {
        if (std::memcmp(point, known, 31) == 0 && (point[31] & 0x7f) == known[31]) return true;
    }
    return false;
}

// S (little-endian) is below the group order.
bool IsCanonicalScalar(const std::uint8_t* scalar) {
    for (int i = 31; i >= 0; --i) {
        if (scalar[i] != kGroupOrder[i]) return scalar[i] < kGroupOrder[i];
    }
    return false;
}

}  // namespace

void Start() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            throw RuntimeError(kCannotStart, "The cryptography library is older than " GCRYPT_VERSION, "Signing");
        // Another part of the process may have started the library already; then its
        // settings stand.
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
        // No locked memory: a secret key here is read from a plain file and held only
        // for one signature (then wiped), and locking pages needs a limit that many
        // systems do not grant, which would only bring warnings.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

void RandomBytes(std::uint8_t* data, std::size_t size) {
    Start();
    gcry_randomize(data, size, GCRY_STRONG_RANDOM);
}

PublicKey PublicKeyOf(const Seed& seed) {
    Start();
    Sexp key = Build("(private-key(ecc(curve Ed25519)(flags eddsa)(d %b)))", {Text(seed.data(), seed.size())});
    gcry_ctx_t context = nullptr;
    if (gcry_error_t error = gcry_mpi_ec_new(&context, key.get(), nullptr))
        Fail("The cryptography library cannot read a secret key", error);
    // Computed from d, in Ed25519's own 32-byte encoding.
    gcry_mpi_t point = gcry_mpi_ec_get_mpi("q@eddsa", context, 1);
    gcry_ctx_release(context);
    unsigned int bits = 0;
    const void* bytes =
        point && gcry_mpi_get_flag(point, GCRYMPI_FLAG_OPAQUE) ? gcry_mpi_get_opaque(point, &bits) : nullptr;
    PublicKey publicKey{};
    const bool usable = bytes != nullptr && bits == 8 * kKeySize;
    if (usable) std::memcpy(publicKey.data(), bytes, kKeySize);
    gcry_mpi_release(point);
    if (!usable) Fail("The cryptography library gave no public key", GPG_ERR_INV_OBJ);
    return publicKey;
}

Signature Sign(const Seed& seed, const PublicKey& publicKey, std::string_view message) {
    Start();
    Sexp key = Build("(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))",
                     {Text(publicKey.data(), publicKey.size()), Text(seed.data(), seed.size())});
    Sexp data = Build(kDataFormat, {message});
    gcry_sexp_t result = nullptr;
    if (gcry_error_t error = gcry_pk_sign(&result, data.get(), key.get())) Fail("Signing failed", error);
    Sexp signatureSexp(result);
    Signature signature{};
    // R and S, 32 bytes each; a value given shorter has lost leading zero bytes.
    for (std::size_t half = 0; half < 2; ++half) {
        Sexp part(gcry_sexp_find_token(signatureSexp.get(), half == 0 ? "r" : "s", 0));
        std::size_t length = 0;
        const char* bytes = part ? gcry_sexp_nth_data(part.get(), 1, &length) : nullptr;
        if (bytes == nullptr || length > 32) Fail("The cryptography library gave no signature", GPG_ERR_INV_OBJ);
        std::memcpy(signature.data() + 32 * half + (32 - length), bytes, length);
    }
    return signature;
}

bool IsUsablePublicKey(const std::uint8_t* key) { return IsCanonicalPoint(key) && !IsSmallOrder(key); }

bool Verify(const std::uint8_t* publicKey, const std::uint8_t* signature, std::string_view message) {
    if (!IsUsablePublicKey(publicKey) || !IsCanonicalPoint(signature) || IsSmallOrder(signature) ||
        !IsCanonicalScalar(signature + 32))
        return false;
    Start();
    Sexp key = Build("(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))", {Text(publicKey, kKeySize)});
    Sexp signatureSexp = Build("(sig-val(eddsa(r %b)(s %b)))", {Text(signature, 32), Text(signature + 32, 32)});
    Sexp data = Build(kDataFormat, {message});
    return gcry_pk_verify(signatureSexp.get(), data.get(), key.get()) == 0;
}

void Wipe(void* data, std::size_t size) {
    volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace ed25519

struct StreamingDigest::State {
    gcry_md_hd_t sha = nullptr;
};

StreamingDigest::StreamingDigest() : state_(std::make_unique<State>()) {
    ed25519::Start();
    if (gcry_error_t error = gcry_md_open(&state_->sha, GCRY_MD_SHA256, 0))
        ed25519::Fail("SHA-256 is not available", error);
}

StreamingDigest::~StreamingDigest() { gcry_md_close(state_->sha); }

void StreamingDigest::Update(const std::uint8_t* data, std::size_t size) { gcry_md_write(state_->sha, data, size); }

Digest StreamingDigest::Finish() {
    Digest digest{};
    std::memcpy(digest.data(), gcry_md_read(state_->sha, GCRY_MD_SHA256), digest.size());
    gcry_md_reset(state_->sha);
    return digest;
}

}  // namespace relaydesk::signing
