#pragma once
// SHA-256 of bytes handed over piece by piece, through OpenSSL's EVP digest interface: the digest
// of a file is taken as it is written or read, without holding its bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct evp_md_ctx_st;

namespace kiv {

// What identifies a run of bytes: how many there are and their SHA-256 digest.
struct ContentDigest {
    static constexpr std::size_t kSha256Bytes = 32;

    std::uint64_t size = 0;
    std::array<std::uint8_t, kSha256Bytes> sha256{};

    // The digest in lower-case hexadecimal.
    std::string sha256Hex() const;

    bool operator==(const ContentDigest& other) const = default;
};

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // The digest of every byte handed over; nothing when the digest could not be taken. Ends
    // the digest: later updates are not counted.
    std::optional<ContentDigest> finish();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };

    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace kiv
