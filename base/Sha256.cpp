/*
 * Feeds bytes into an OpenSSL digest context and counts them alongside. An error in setup or in an
 * update sets failed_, which turns later updates into no-ops and makes finish return nothing.
 */
#include "base/Sha256.h"

#include <algorithm>

#include <openssl/evp.h>

namespace kiv {

std::string ContentDigest::sha256Hex() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sha256.size());
    for (const std::uint8_t byte : sha256) {
        // High half first: 0xA7 becomes "a7".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size)
{
    if (failed_ || !context_ || size == 0)
        return;
    if (EVP_DigestUpdate(context_.get(), data, size) != 1) {
        failed_ = true;
        return;
    }
    size_ += size;
}

std::optional<ContentDigest> Sha256::finish()
{
    if (failed_ || !context_)
        return std::nullopt;
    ContentDigest digest;
    // Sized for OpenSSL's largest digest; the length is checked before copying into the 32-byte
    // array.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool done = EVP_DigestFinal_ex(context_.get(), bytes, &length) == 1;
    // Without a context, later updates are ignored and a second finish returns nothing.
    context_.reset();
    if (!done || length != ContentDigest::kSha256Bytes)
        return std::nullopt;
    digest.size = size_;
    std::copy(bytes, bytes + length, digest.sha256.begin());
    return digest;
}

}  // namespace kiv
