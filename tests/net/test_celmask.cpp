/*
 * Checks the key exchange and stream encryption of VCipherSession, and then the same operations
 * through VCryptLibrary, which loads a shared library at run time. Both are driven as
 * VCryptEngine, so the helpers can pair any two of them. An exchange runs in a fixed order: key
 * pairs, session key, sealing for the other's public key, opening with one's own private key, and
 * after that block encryption. The engines keep state between these calls, and calls report 1 for
 * success and 0 for refusal.
 */
#include "vciphersession.h"

#include "netpeer.h"
#include "vcryptlibrary.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// One end of a connection with the buffers the engine fills. The engine is held by reference and
// must outlive the Party.
struct Party
{
    VCryptEngine &engine;
    // One buffer for both keys: the public key comes first and the private key starts at offset
    // kPublicKeySize.
    std::array<unsigned char, VCryptEngine::kKeyPairSize> keyPair{};
    std::array<unsigned char, VCryptEngine::kSessionKeySize> ownKey{};
    std::array<unsigned char, VCryptEngine::kSessionKeySize> peerKey{};
    std::array<unsigned char, VCryptEngine::kSessionKeyBlockSize> sealed{};

    const unsigned char *PublicKey() const { return keyPair.data(); }
    const unsigned char *PrivateKey() const { return keyPair.data() + VCryptEngine::kPublicKeySize; }
};

// The exchange both ends of a connection run: each seals its session key for
// the other and opens the other's.
void Exchange(Party &a, Party &b)
{
    // Both key pairs must exist before either side seals, since sealing needs the other's public
    // key. A failed ASSERT here leaves just this helper; the calling test runs on.
    ASSERT_EQ(a.engine.GeneratePKCkeys(a.keyPair.data()), 1);
    ASSERT_EQ(b.engine.GeneratePKCkeys(b.keyPair.data()), 1);
    ASSERT_EQ(a.engine.GenerateSKCkey(a.ownKey.data()), 1);
    ASSERT_EQ(b.engine.GenerateSKCkey(b.ownKey.data()), 1);
    // Both sides seal before either opens, so neither block is an answer to the other. The order
    // in which one is an answer has its own test below.
    ASSERT_EQ(a.engine.EncryptSKCkey(a.ownKey.data(), a.sealed.data(), b.PublicKey()), 1);
    ASSERT_EQ(b.engine.EncryptSKCkey(b.ownKey.data(), b.sealed.data(), a.PublicKey()), 1);
    // After this the engines are ready for block encryption: no test sets the stream keys by hand
    // after an exchange, so these calls must have installed them.
    ASSERT_EQ(a.engine.DecryptSKCkey(b.sealed.data(), a.peerKey.data(), a.PrivateKey()), 1);
    ASSERT_EQ(b.engine.DecryptSKCkey(a.sealed.data(), b.peerKey.data(), b.PrivateKey()), 1);
    EXPECT_EQ(a.peerKey, b.ownKey);
    EXPECT_EQ(b.peerKey, a.ownKey);
    // Each direction has its own session key.
    EXPECT_NE(a.ownKey, b.ownKey);
}

// Sends bytes from a to b in the given chunk sizes and reads them in others.
void ExpectStreamRoundTrip(VCryptEngine &from, VCryptEngine &to, const std::vector<int> &writes,
                           const std::vector<int> &reads)
{
    Bytes plain;
    // Byte i is i * 31 + 7 modulo 256, giving 7, 38, 69 and so on; index 9 wraps from 286 to 30.
    // Neighbouring blocks therefore differ, and a swapped or repeated block would show.
    for (int size : writes)
        for (int i = 0; i < size; ++i)
            plain.push_back(static_cast<unsigned char>(plain.size() * 31 + 7));
    Bytes wire(plain.size());
    size_t at = 0;
    for (int size : writes) {
        ASSERT_EQ(from.EncryptBlock(plain.data() + at, wire.data() + at, size), 1);
        at += size;
    }
    // Without this, an engine that merely copied its input would pass the round trip.
    EXPECT_NE(wire, plain);
    Bytes back(wire.size());
    at = 0;
    // The reads must add up to the same total as the writes, because they index buffers of that
    // size. Cutting the stream differently shows that the receiver's position carries over from
    // call to call.
    for (int size : reads) {
        ASSERT_EQ(to.DecryptBlock(wire.data() + at, back.data() + at, size), 1);
        at += size;
    }
    ASSERT_EQ(at, plain.size());
    EXPECT_EQ(back, plain);
}

TEST(CipherSession, SealedKeysOpenOnlyForTheirRecipientAndStreamsRunInEightByteUnits)
{
    VCipherSession client;
    VCipherSession server;
    Party a{client};
    Party b{server};
    Exchange(a, b);
    // 8 + 16 + 4096 + 8 is 4128 bytes, read back as 4120 and 8.
    ExpectStreamRoundTrip(client, server, {8, 16, 4096, 8}, {4096 + 24, 8});
    ExpectStreamRoundTrip(server, client, {24}, {8, 8, 8});

    // A third party's key does not open the block, nor does a changed block.
    VCipherSession stranger;
    Party c{stranger};
    ASSERT_EQ(stranger.GeneratePKCkeys(c.keyPair.data()), 1);
    std::array<unsigned char, VCryptEngine::kSessionKeySize> key{};
    EXPECT_EQ(stranger.DecryptSKCkey(a.sealed.data(), key.data(), c.PrivateKey()), 0);
    for (const int at : {0, 4, 40, 60}) {
        // A fresh copy per round, so exactly one bit differs from the block the server opened
        // before. Byte 0 lies in the four-letter label, the others behind it.
        auto tampered = a.sealed;
        tampered[at] ^= 1;
        EXPECT_EQ(server.DecryptSKCkey(tampered.data(), key.data(), b.PrivateKey()), 0) << "byte " << at;
    }
}

TEST(CipherSession, AnAnswerOpensOnlyForTheSideWhoseKeyItAnswers)
{
    VCipherSession client;
    VCipherSession server;
    VCipherSession intruder;
    Party a{client};
    Party b{server};
    Party m{intruder};
    for (Party *party : {&a, &b, &m})
        ASSERT_EQ(party->engine.GeneratePKCkeys(party->keyPair.data()), 1);

    // The client seals first; the server opens that, then answers.
    ASSERT_EQ(client.GenerateSKCkey(a.ownKey.data()), 1);
    // The order matters from here on: the server opens this block before it seals its own, which
    // makes the server's block an answer.
    ASSERT_EQ(client.EncryptSKCkey(a.ownKey.data(), a.sealed.data(), b.PublicKey()), 1);
    EXPECT_EQ(std::memcmp(a.sealed.data(), "CMSB", 4), 0);
    ASSERT_EQ(server.DecryptSKCkey(a.sealed.data(), b.peerKey.data(), b.PrivateKey()), 1);
    ASSERT_EQ(server.GenerateSKCkey(b.ownKey.data()), 1);
    ASSERT_EQ(server.EncryptSKCkey(b.ownKey.data(), b.sealed.data(), a.PublicKey()), 1);
    // The label tells the two kinds apart: CMSB for a seal made first, CMSA for one made after
    // opening the peer's.
    EXPECT_EQ(std::memcmp(b.sealed.data(), "CMSA", 4), 0);
    ASSERT_EQ(client.DecryptSKCkey(b.sealed.data(), a.peerKey.data(), a.PrivateKey()), 1);
    EXPECT_EQ(a.peerKey, b.ownKey);
    EXPECT_EQ(b.peerKey, a.ownKey);
    ExpectStreamRoundTrip(client, server, {8, 13 + 3}, {24});
    ExpectStreamRoundTrip(server, client, {40}, {8, 32});

    // An intruder that opened some other key cannot answer the client, not
    // even by passing its answer off as a first seal.
    VCipherSession other;
    std::array<unsigned char, VCryptEngine::kSessionKeySize> otherKey{};
    std::array<unsigned char, VCryptEngine::kSessionKeyBlockSize> otherBlock{};
    ASSERT_EQ(other.GenerateSKCkey(otherKey.data()), 1);
    ASSERT_EQ(other.EncryptSKCkey(otherKey.data(), otherBlock.data(), m.PublicKey()), 1);
    // Having opened a key, the intruder now seals answers as the server does, but to a key that is
    // not the client's.
    ASSERT_EQ(intruder.DecryptSKCkey(otherBlock.data(), m.peerKey.data(), m.PrivateKey()), 1);
    ASSERT_EQ(intruder.GenerateSKCkey(m.ownKey.data()), 1);
    // Sealed for the client's real public key, so the refusal below comes from the wrong answered
    // key and not from a wrong recipient.
    ASSERT_EQ(intruder.EncryptSKCkey(m.ownKey.data(), m.sealed.data(), a.PublicKey()), 1);
    std::array<unsigned char, VCryptEngine::kSessionKeySize> key{};
    EXPECT_EQ(client.DecryptSKCkey(m.sealed.data(), key.data(), a.PrivateKey()), 0);
    auto relabelled = m.sealed;
    std::memcpy(relabelled.data(), "CMSB", 4);
    EXPECT_EQ(client.DecryptSKCkey(relabelled.data(), key.data(), a.PrivateKey()), 0);
    // A side that sealed nothing cannot open an answer at all.
    VCipherSession fresh;
    Party f{fresh};
    ASSERT_EQ(fresh.GeneratePKCkeys(f.keyPair.data()), 1);
    // The private key passed is a's, the one this block was sealed for, so it is not the reason
    // for the refusal. What is lacking is a key that fresh itself sealed.
    EXPECT_EQ(fresh.DecryptSKCkey(b.sealed.data(), key.data(), a.PrivateKey()), 0);
}

TEST(CipherSession, RefusesBadCountsKeylessUseAndForeignKeys)
{
    VCipherSession session;
    unsigned char in[16] = {};
    unsigned char out[16] = {};
    EXPECT_EQ(session.EncryptBlock(in, out, 8), 0) << "no key yet";
    const unsigned char key[16] = {1, 2, 3};
    ASSERT_EQ(session.SetEncryptSKCkey(key), 1);
    // 12 is positive but no multiple of 8; -8 is a multiple but negative. The 16 that follows
    // shows that the refusals leave the session usable.
    EXPECT_EQ(session.EncryptBlock(in, out, 12), 0);
    EXPECT_EQ(session.EncryptBlock(in, out, -8), 0);
    EXPECT_EQ(session.EncryptBlock(in, out, 16), 1);
    std::array<unsigned char, VCryptEngine::kPublicKeySize> garbage{};
    std::array<unsigned char, VCryptEngine::kSessionKeyBlockSize> block{};
    EXPECT_EQ(session.EncryptSKCkey(key, block.data(), garbage.data()), 0);

    char identifier[VCryptEngine::kIdentifierBufferSize];
    int version = 0;
    session.EncryptionInit(identifier, &version);
    // The comparison reads up to the terminating null, so the buffer size must leave room for it.
    EXPECT_STREQ(identifier, "CMSK X25519 AES-128-CTR");
    EXPECT_EQ(version, 1);
}

TEST(CelmaskLibrary, LoadsFromBesideTheProgramAndTalksToACipherSession)
{
    VCryptLibrary library;
    ASSERT_TRUE(library.Load()) << "libcelmask.so not beside the test";
    char identifier[VCryptEngine::kIdentifierBufferSize];
    int version = 0;
    library.EncryptionInit(identifier, &version);
    // The library must report the same identifier and version as the built-in session, as the two
    // are about to talk to each other.
    EXPECT_STREQ(identifier, VCipherSession::kIdentifier);
    EXPECT_EQ(version, VCipherSession::kVersion);

    VCipherSession server;
    Party a{library};
    Party b{server};
    Exchange(a, b);
    ExpectStreamRoundTrip(library, server, {40000, 8}, {8, 40000});
    ExpectStreamRoundTrip(server, library, {16}, {16});
}

TEST(CelmaskLibrary, MissingOrIncompleteLibraryIsNotLoaded)
{
    {
        // The object has to be named: a temporary would be destroyed before Load runs. The
        // enclosing blocks end its life before the next case.
        LibraryFolders search({QStringLiteral(TESSIVO_INCOMPLETE_CELMASK_DIR)});
        VCryptLibrary library;
        EXPECT_FALSE(library.Load());
        unsigned char block[8] = {};
        // Calls after a failed Load are allowed and answer 0.
        EXPECT_EQ(library.EncryptBlock(block, block, 8), 0);
    }
    {
        LibraryFolders search({QStringLiteral("/nonexistent-folder")});
        VCryptLibrary library;
        EXPECT_FALSE(library.Load());
    }
}

} // namespace
