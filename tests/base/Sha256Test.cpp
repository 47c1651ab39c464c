/*
 * Feeds known inputs to Sha256 through update() in pieces of varying size, then compares the
 * ContentDigest from finish() with the expected size and hex digest. A second test compares
 * digests with each other.
 */
#include "base/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace kiv {
namespace {

// However the bytes are handed over, the digest is that of all of them, in order.
TEST(Sha256, IsTheDigestOfEveryByteHandedOverWhateverThePieces)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t piece;
        const char* hex;
    };
    // 1,000,000 bytes in pieces of 4099 make 243 full pieces and a last one of 3,943. As 4099 is
    // 64 * 64 + 3, the pieces keep shifting against SHA-256's 64-byte blocks.
    const std::string million(1'000'000, 'a');
    const Case cases[] = {
        {"nothing", "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc whole", "abc", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abc byte by byte", "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"a million a in uneven pieces", million, 4099,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sha256 digest;
        // For empty input the loop does not run, so finish() is called without any update().
        for (std::size_t at = 0; at < c.bytes.size(); at += c.piece)
            digest.update(c.bytes.data() + at, std::min(c.piece, c.bytes.size() - at));
        const std::optional<ContentDigest> whole = digest.finish();
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(whole->size, c.bytes.size());
        EXPECT_EQ(whole->sha256Hex(), c.hex);
    }
}

TEST(Sha256, TwoDigestsAreEqualOnlyForTheSameLengthAndBytes)
{
    const auto of = [](const std::string& bytes) {
        Sha256 digest;
        digest.update(bytes.data(), bytes.size());
        return *digest.finish();
    };
    EXPECT_EQ(of("recording"), of("recording"));
    EXPECT_NE(of("recording"), of("recordinG"));
    EXPECT_NE(of("recording"), of("recordin"));
}

}  // namespace
}  // namespace kiv
