#include "strutl.h"
#include "core/faultplan.h"
#include "core/sqlite.h"

#include <gtest/gtest.h>

#include "site_fixture.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

TEST(StrutlTest, FindCharStepsByCharacter) {
    // "é" is C3 A9; "é" + "é" must not match the byte pair A9 C3.
    struct { const char* text; size_t start; const char* ch; int found; size_t pos; } cases[] = {
        {"a,b,c", 0, ",", 1, 1},
        {"a,b,c", 2, ",", 1, 3},
        {"a,b,c", 4, ",", 0, 0},
        {"a,b,c", 5, ",", 0, 0},   // start at the end
        {"", 0, ",", 0, 0},
        {"x\xC3\xA9y", 0, "\xC3\xA9", 1, 1},
        {"x\xC3\xA9y", 0, "y", 1, 3},
        {"\xC3\xA9\xC3\xA9", 0, "\xA9\xC3", 0, 0},  // needle is a stray byte: no match inside
        {"abc", 0, "", 0, 0},
    };
    for (const auto& c : cases) {
        size_t pos = 99;
        EXPECT_EQ(strutl_find_char_from(c.text, c.start, c.ch, &pos), c.found) << c.text << " " << c.start;
        if (c.found) {
            EXPECT_EQ(pos, c.pos) << c.text;
        }
    }
    size_t pos = 0;
    EXPECT_EQ(strutl_find_char(",x", 0, ",", &pos), 1);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(strutl_find_char_from(nullptr, 0, ",", &pos), 0);
}

class TokenTest : public tlvd::testing::SiteTest {};

TEST_F(TokenTest, RoundTripWithPrivateKey) {
    const std::string text = "someone^^^pa ss\xC3\xA9";
    char token[256], back[256];
    ASSERT_EQ(strutl_extract_head(text.c_str(), token, sizeof token), TBS_ST_OK);
    EXPECT_EQ(std::string(token).find("pa ss"), std::string::npos);
    ASSERT_EQ(strutl_extract_tail(token, back, sizeof back), TBS_ST_OK);
    EXPECT_EQ(back, text);

    // Two encodings of one text differ (fresh nonce) and both decode.
    char token2[256];
    ASSERT_EQ(strutl_extract_head(text.c_str(), token2, sizeof token2), TBS_ST_OK);
    EXPECT_STRNE(token, token2);

    struct stat st{};
    auto key = site() / "vdbase" / std::to_string(geteuid()) / "keys" / (std::to_string(geteuid()) + ".key");
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TokenTest, RejectsForeignOrDamagedTokens) {
    char token[256], back[256];
    ASSERT_EQ(strutl_extract_head("u^^^secret", token, sizeof token), TBS_ST_OK);

    std::string damaged = token;
    damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(strutl_extract_tail(damaged.c_str(), back, sizeof back), TBS_ST_BAD_DATA);
    EXPECT_STREQ(back, "");
    EXPECT_EQ(strutl_extract_tail("u^^^secret", back, sizeof back), TBS_ST_BAD_DATA);
    EXPECT_EQ(strutl_extract_tail(token, back, 4), TBS_ST_TOO_BIG);
    EXPECT_EQ(strutl_extract_head("u^^^secret", back, 8), TBS_ST_TOO_BIG);

    // Another key (another user's, or another site's) cannot open the token.
    tlvd::testing::ScopedSite other;
    char own[256];
    ASSERT_EQ(strutl_extract_head("own", own, sizeof own), TBS_ST_OK);
    EXPECT_EQ(strutl_extract_tail(token, back, sizeof back), TBS_ST_BAD_DATA);
}

// The regular files anywhere in the site.
std::set<std::filesystem::path> files_in(const std::filesystem::path& site) {
    std::set<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(site))
        if (e.is_regular_file()) files.insert(e.path());
    return files;
}

TEST_F(TokenTest, DecodingWithoutKeyMakesNone) {
    char token[256], back[256];
    ASSERT_EQ(strutl_extract_head("u^^^secret", token, sizeof token), TBS_ST_OK);

    tlvd::testing::ScopedSite fresh;
    const auto before = files_in(fresh.path());
    for (int i = 0; i < 2; ++i) {  // the first failure leaves nothing a second one would find
        std::strcpy(back, "stale");
        EXPECT_EQ(strutl_extract_tail(token, back, sizeof back), TBS_ST_NOT_FOUND);
        EXPECT_STREQ(back, "");
        EXPECT_EQ(files_in(fresh.path()), before);
    }
    // Encoding still makes the key the first time; the old token stays foreign.
    char mine[256];
    ASSERT_EQ(strutl_extract_head("v^^^other", mine, sizeof mine), TBS_ST_OK);
    EXPECT_EQ(files_in(fresh.path()).size(), before.size() + 1);
    ASSERT_EQ(strutl_extract_tail(mine, back, sizeof back), TBS_ST_OK);
    EXPECT_STREQ(back, "v^^^other");
    EXPECT_EQ(strutl_extract_tail(token, back, sizeof back), TBS_ST_BAD_DATA);
}

// A plan shared with others could hold a "fault" of code 0 for the token
// call, which would make it succeed with no token (a password encoded as
// nothing). Such an entry never fires: the call does its work.
TEST_F(TokenTest, PlantedCodeZeroDoesNotFire) {
    ASSERT_EQ(tlvd_fault_reset(), 0);
    {
        struct Plan : core::sqlite::Connection {
            [[noreturn]] void fail(int rc) const override { throw rc; }
        } plan;
        ASSERT_EQ(plan.open(core::faultplan::file(), SQLITE_OPEN_READWRITE), SQLITE_OK);
        plan.exec("INSERT INTO faults(name, code, remaining) VALUES('verdane.strutl.extract_head', 0, -1)");
    }
    const std::string text = "someone^^^secret";
    char token[256] = {}, back[256] = {};
    ASSERT_EQ(strutl_extract_head(text.c_str(), token, sizeof token), TBS_ST_OK);
    EXPECT_GT(std::strlen(token), text.size());
    ASSERT_EQ(strutl_extract_tail(token, back, sizeof back), TBS_ST_OK);
    EXPECT_EQ(back, text);
    EXPECT_EQ(tlvd_fault_calls("verdane.strutl.extract_head"), 1);
    EXPECT_EQ(tlvd_fault_fired("verdane.strutl.extract_head"), 0);
    tlvd_fault_off();
}

TEST_F(TokenTest, CallersBuffersAreEnough) {
    // Framed texts login + "^^^" + s get 10 x (login + s + 8) bytes; the
    // decoded text gets 10 x the token's length.
    for (auto [login, secret] : {std::pair<size_t, size_t>{0, 0}, {1, 0}, {0, 1}, {8, 50}}) {
        std::string text = std::string(login, 'u') + "^^^" + std::string(secret, 'p');
        std::vector<char> token(10 * (login + secret + 8)), back;
        ASSERT_EQ(strutl_extract_head(text.c_str(), token.data(), token.size()), TBS_ST_OK) << text;
        back.resize(10 * std::string(token.data()).size());
        ASSERT_EQ(strutl_extract_tail(token.data(), back.data(), back.size()), TBS_ST_OK);
        EXPECT_EQ(std::string(back.data()), text);
    }
}

namespace {

std::filesystem::path key_file(const std::filesystem::path& site, uid_t uid) {
    return site / "vdbase" / std::to_string(uid) / "keys" / (std::to_string(uid) + ".key");
}

}  // namespace

// A FIFO at the key's name is refused, not waited on.
TEST_F(TokenTest, AFifoInPlaceOfTheKeyIsRefused) {
    char token[256];
    ASSERT_EQ(strutl_extract_head("u^^^secret", token, sizeof token), TBS_ST_OK);
    const auto key = key_file(site(), geteuid());
    ASSERT_TRUE(std::filesystem::remove(key));
    ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
    const int rc = tlvd::testing::run_bounded([] {
        char out[256];
        return strutl_extract_head("u^^^secret", out, sizeof out) == TBS_ST_OK ? 1 : 0;
    });
    EXPECT_EQ(rc, 0);
}

// A key made in the single-user layout (<site>/vdbase/keys) moves into the
// user's own folder and still opens the tokens made with it.
TEST_F(TokenTest, AKeyOfTheEarlierLayoutIsMovedAndKept) {
    char token[256], back[256];
    ASSERT_EQ(strutl_extract_head("u^^^secret", token, sizeof token), TBS_ST_OK);
    const auto root = site() / "vdbase";
    const auto own = root / std::to_string(geteuid());
    std::filesystem::rename(own / "keys", root / "keys");
    std::filesystem::remove_all(own);
    ASSERT_EQ(::chmod(root.c_str(), 0700), 0);

    ASSERT_EQ(strutl_extract_tail(token, back, sizeof back), TBS_ST_OK);
    EXPECT_STREQ(back, "u^^^secret");
    EXPECT_TRUE(std::filesystem::exists(key_file(site(), geteuid())));
    EXPECT_FALSE(std::filesystem::exists(root / "keys"));
}

// In a site shared with another account, the second user makes a key of
// their own beside the first user's.
TEST_F(TokenTest, ASecondUserMakesKeysInAFolderOfTheirOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to become another user";
    char token[256];
    ASSERT_EQ(strutl_extract_head("u^^^secret", token, sizeof token), TBS_ST_OK);
    ASSERT_EQ(::chmod(site().c_str(), 0755), 0);
    const int rc = tlvd::testing::run_bounded([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
        char out[256], back[256];
        if (strutl_extract_head("v^^^other", out, sizeof out) != TBS_ST_OK) return 3;
        if (strutl_extract_tail(out, back, sizeof back) != TBS_ST_OK) return 4;
        return std::strcmp(back, "v^^^other") == 0 ? 0 : 5;
    });
    EXPECT_EQ(rc, 0);
    struct stat st{};
    ASSERT_EQ(::stat(key_file(site(), 65534).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_TRUE(std::filesystem::exists(key_file(site(), geteuid())));
}
