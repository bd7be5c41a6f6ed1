// The RAR 2.x reader and the RAR 2.0 decompressor on archives the tests make.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "RarTestSupport.h"
#include "files/rar/Rar_State.h"

namespace {

// A compressed member that uses every kind of copy symbol.
CodedMember EveryCopyKind() {
    // The length of each copy is as important as its source: one byte too many or too few shifts
    // all that follows, so a wrong copy symbol cannot pass the comparison with Data().
    CodedMember m;
    m.Lit("abcdefgh-0123456789-");
    m.Match(12, 20);  // the first twelve again
    // The twelve copied bytes end in 012, so this adds 01 and the output stands at 34 bytes.
    m.Short(3);       // two bytes from 3 back
    // The distance is shorter than the length, so the copy reads bytes it has just written. It has
    // to go forward one byte at a time; a block copy of the old contents would give one 1 and then
    // whatever lay behind it.
    m.Match(40, 1);   // a run of the last byte
    m.Old(2, 9);      // distance 1 again
    m.Repeat();       // once more
    m.Lit("tail");
    m.Old(4, 5);      // distance 20
    m.Match(258, 7);  // the longest length without a distance bonus
    return m;
}

TEST(RarCheckValue, WholeAndInPieces) {
    // The check value functions are called directly here, with no extraction before them, so the
    // test does the initialization itself.
    RAR_InitCRC();
    // The standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(RAR_CRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(RAR_CRC32("", 0), 0u);
    std::string data = RandomBytes(10000, 11);
    // The running form starts from all ones and is complemented by the caller at the end, while
    // RAR_CRC32 does both itself. That is why the last line compares ~running, and why an empty
    // input gives 0.
    uint32_t running = 0xFFFFFFFFu;
    // 777 does not divide 10000: twelve full pieces cover 9324 bytes and the last one has 676, so
    // the min keeps the final call inside the data.
    for (size_t at = 0; at < data.size(); at += 777)
        running = RAR_UpdateCRC(running, data.data() + at, std::min<size_t>(777, data.size() - at));
    EXPECT_EQ(~running, RAR_CRC32(data.data(), data.size()));
}

// The cipher keeps its own expected bytes: three blocks encrypted with the
// password "testpw", as a third-party extractor reads them. Decryption gives
// the text back, and a run of blocks decrypted at once (pairs and a block
// left over) equals the same blocks one by one, keys included.
TEST(RarCipher, KnownBlocksBothWaysAndInRuns) {
    RAR_InitCRC();
    RAR_CIPHER keys;
    RAR_SetCryptKeys(&keys, "testpw");
    const std::string text = "Sixteen bytes a block, and three blocks of them.";
    std::string encrypted = text;
    // Each block changes the key state that the next one uses, so the work is done on a copy and
    // keys stays as the starting point for the later runs.
    RAR_CIPHER cipher = keys;
    for (size_t at = 0; at < encrypted.size(); at += RAR_CRYPT_BLOCK)
        RAR_EncryptBlock(&cipher, reinterpret_cast<uint8_t*>(&encrypted[at]));
    std::string hex;
    for (unsigned char byte : encrypted) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    EXPECT_EQ(hex,
              "f6c8b3468a48c536c643ff9163ed89eeb5f5f71ecdfdf90c1293c4f1b83ef5cd"
              "9340dd292c47416a34ac7d5ae0880984");

    // 48 bytes of text and 80 random ones make eight blocks. The loop below takes each count from
    // 0 to 8, so both even runs and runs with a block left over occur.
    const std::string plain = text + RandomBytes(5 * RAR_CRYPT_BLOCK, 3);
    encrypted = plain;
    // Encryption starts again from the fresh keys, because the copies that decrypt below start
    // from them too.
    cipher = keys;
    for (size_t at = 0; at < encrypted.size(); at += RAR_CRYPT_BLOCK)
        RAR_EncryptBlock(&cipher, reinterpret_cast<uint8_t*>(&encrypted[at]));
    for (size_t count = 0; count <= plain.size() / RAR_CRYPT_BLOCK; count++) {
        RAR_CIPHER single = keys, run = keys;
        std::string one = encrypted.substr(0, count * RAR_CRYPT_BLOCK), all = one;
        for (size_t at = 0; at < one.size(); at += RAR_CRYPT_BLOCK)
            RAR_DecryptBlock(&single, reinterpret_cast<uint8_t*>(&one[at]));
        // With a count of 0 the string is empty, but &all[0] still points at its terminator, and
        // the call must change neither the bytes nor the keys.
        RAR_DecryptBlocks(&run, reinterpret_cast<uint8_t*>(&all[0]), count);
        EXPECT_EQ(one, plain.substr(0, one.size())) << count;
        EXPECT_EQ(all, one) << count;
        // Equal text is not enough: a caller may go on decrypting after a run, so the keys must
        // stand where single blocks would have left them.
        EXPECT_EQ(memcmp(run.adwKey, single.adwKey, sizeof(run.adwKey)), 0) << count;
    }
}

TEST(RarReader, StoredAndCompressedMembersOfOneArchive) {
    CodedMember coded = EveryCopyKind();
    std::string path = WriteTemp(
        "mixed.rar",
        RarFixture().Stored("plain.txt", "stored bytes\n").Packed("coded.bin", coded.Data(), coded.Packed()).Build());
    Extraction plain = Extract(path, "plain.txt");
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.data, "stored bytes\n");
    // The archive is not solid, so the reader passes over plain.txt and decodes this member by
    // itself.
    Extraction packed = Extract(path, "coded.bin");
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(packed.data, coded.Data());
}

TEST(RarReader, NameRuleIgnoresCaseAndSeparator) {
    std::string path = WriteTemp("names.rar", RarFixture().Stored("pics\\1.jpg", "one").Build());
    // Slash, backslash and underscore count as the same character, and case does not matter.
    for (const char* name : {"PICS/1.JPG", "pics\\1.jpg", "pics_1.jpg", "Pics/1.Jpg"}) {
        Extraction e = Extract(path, name);
        EXPECT_TRUE(e.ok) << name;
        EXPECT_EQ(e.data, "one") << name;
    }
    // The rule does not stretch further: a missing separator, a missing directory, an extra
    // character at the end and an empty name find nothing.
    for (const char* name : {"pics1.jpg", "1.jpg", "pics/1.jpg2", ""}) EXPECT_FALSE(Extract(path, name).ok) << name;
}

TEST(RarReader, LongNamesAreRefusedNotOverflowed) {
    std::string stored(300, 'n');
    std::string path = WriteTemp("longname.rar", RarFixture().Stored(stored, "x").Stored("short", "y").Build());
    EXPECT_FALSE(Extract(path, stored).ok);  // longer than a member name may be
    EXPECT_TRUE(Extract(path, "short").ok);  // the walk goes on behind the long name
    EXPECT_FALSE(Extract(std::string(300, 'p'), "short").ok);
    // A stored name past the limit is not cut to it: its first 259 bytes
    // name no member.
    std::string prefix(RAR_MAX_NAME, 'c');
    // Both names begin with the same prefix, so a reader that cut stored names at the limit would
    // take the first member for the one asked for.
    path = WriteTemp("cut.rar", RarFixture().Stored(prefix + "-one.txt", "1").Stored(prefix + "-two.txt", "2").Build());
    EXPECT_FALSE(Extract(path, prefix).ok);
}

TEST(RarReader, EncryptedMembers) {
    CodedMember coded = EveryCopyKind();
    // The length is no multiple of 16, so the encrypted bytes fill more room than the member
    // needs. The extraction has to give back the member's own size, without the padding.
    FixtureMember stored{"odd.txt", "21 bytes, not 16 or 32"};
    stored.encrypt = true;
    FixtureMember packed{"coded.bin", coded.Data(), coded.Packed()};
    packed.encrypt = true;
    std::string path = WriteTemp("secret.rar", RarFixture().Password("s3cret").Add(stored).Add(packed).Build());

    Extraction e = Extract(path, "odd.txt", "s3cret");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.data, stored.data);
    e = Extract(path, "coded.bin", "s3cret");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.data, coded.Data());
    // The wrong passwords differ in the case of one letter, by being empty, and by one extra
    // character. Each gives other keys, and the bytes decrypted with them do not fit the stored
    // check value.
    for (const char* wrong : {"s3creT", "", "s3cret2"}) {
        EXPECT_FALSE(Extract(path, "odd.txt", wrong).ok) << wrong;
        EXPECT_FALSE(Extract(path, "coded.bin", wrong).ok) << wrong;
    }
    // A null password is accepted as an argument and fails like a wrong one.
    EXPECT_FALSE(Extract(path, "coded.bin", nullptr).ok);
}

TEST(RarReader, MissingMemberAndMissingArchive) {
    std::string path = WriteTemp("one.rar", RarFixture().Stored("a.txt", "a").Build());
    EXPECT_FALSE(Extract(path, "b.txt").ok);
    EXPECT_FALSE(Extract(path + ".missing", "a.txt").ok);
}

TEST(RarReader, OnlyUnpackVersions13To20) {
    struct Case {
        uint8_t version;
        bool ok;
    } cases[] = {{12, false}, {13, true}, {15, true}, {20, true}, {21, false}, {29, false}};
    // Both limits are tested from each side: 12 and 21 are refused, 13 and 20 are read. The member
    // is stored, so the version alone decides and not the decoding.
    for (const Case& c : cases) {
        FixtureMember member{"v.txt", "version"};
        member.unpVer = c.version;
        std::string path = WriteTemp("version.rar", RarFixture().Add(member).Build());
        EXPECT_EQ(Extract(path, "v.txt").ok, c.ok) << int(c.version);
    }
    // In a solid archive every member before the requested one is processed.
    FixtureMember first{"first.txt", "first"};
    first.unpVer = 29;
    // The same two members give opposite results depending on the solid flag. With it, second.txt
    // fails because first.txt has a version the reader refuses; without it, first.txt is skipped
    // and its version does not matter.
    std::string path = WriteTemp("solid29.rar", RarFixture().Solid().Add(first).Stored("second.txt", "2").Build());
    EXPECT_FALSE(Extract(path, "second.txt").ok);
    path = WriteTemp("plain29.rar", RarFixture().Add(first).Stored("second.txt", "2").Build());
    EXPECT_TRUE(Extract(path, "second.txt").ok);
}

TEST(RarReader, WrongCheckValueFails) {
    FixtureMember member{"bad.txt", "data"};
    // The data itself is right, so the failure comes from the comparison with the check value
    // alone.
    member.corruptCRC = true;
    std::string path = WriteTemp("crc.rar", RarFixture().Add(member).Build());
    EXPECT_FALSE(Extract(path, "bad.txt").ok);
}

TEST(RarReader, ScrambledArchiveEqualsPlain) {
    CodedMember coded = EveryCopyKind();
    std::string plain = RarFixture().Stored("a.txt", "plain a").Packed("b.bin", coded.Data(), coded.Packed()).Build();
    std::string path = WriteTemp("scrambled.rar", Scramble(plain));
    for (const char* name : {"a.txt", "b.bin"}) {
        // The plain form is extracted as well, so the two are compared as results of the same
        // reader.
        Extraction fromPlain = Extract(WriteTemp("plain.rar", plain), name);
        Extraction fromScrambled = Extract(path, name);
        ASSERT_TRUE(fromScrambled.ok) << name;
        EXPECT_EQ(fromScrambled.data, fromPlain.data) << name;
    }
    // The marker is looked for among the first 257 bytes only.
    EXPECT_TRUE(Extract(WriteTemp("s256.rar", Scramble(plain, std::string(256, 'x'))), "a.txt").ok);
    // A prefix of 256 bytes puts the marker at offset 256, the last place searched; one more byte
    // moves it out of reach.
    EXPECT_FALSE(Extract(WriteTemp("s257.rar", Scramble(plain, std::string(257, 'x'))), "a.txt").ok);
}

TEST(RarReader, MarkerForms) {
    std::string archive = RarFixture().Stored("a.txt", "marker").Build();
    // A file that does not begin with R is read as scrambled, so the
    // alternative marker is found only behind a scramble marker.
    std::string alternative = "Vostaj!" + archive.substr(7);
    EXPECT_TRUE(Extract(WriteTemp("altscr.rar", Scramble(alternative)), "a.txt").ok);
    EXPECT_FALSE(Extract(WriteTemp("alt.rar", alternative), "a.txt").ok);
    std::string other = archive;
    other[6] = 1;  // the newer format's marker
    EXPECT_FALSE(Extract(WriteTemp("other.rar", other), "a.txt").ok);
    // The cuts give an empty file, half a marker, the marker alone, a main header broken off after
    // 5 bytes, and one that lacks its last byte, since it ends at offset 20.
    for (size_t cut : {0, 3, 7, 12, 19})
        EXPECT_FALSE(Extract(WriteTemp("cut.rar", archive.substr(0, cut)), "a.txt").ok);
}

TEST(RarReader, SolidArchiveThirdMember) {
    SolidMembers members = MakeSolidMembers();
    CodedMember &first = members.first, &second = members.second, &third = members.third;

    // The members are the same in both archives and 2.bin and 3.bin carry the continue flag in
    // both, so the archive's solid flag is the one difference.
    auto build = [&](bool solid) {
        return RarFixture()
            .Solid(solid)
            .Packed("1.bin", first.Data(), first.Packed())
            .Packed("2.bin", second.Data(), second.Packed(), 0x0010)
            .Packed("3.bin", third.Data(), third.Packed(), 0x0010)
            .Build();
    };
    std::string path = WriteTemp("solid.rar", build(true));
    // Each call opens the archive anew. For 3.bin it must therefore decode 1.bin and 2.bin first,
    // to fill the window and the tables that 3.bin goes on with.
    for (CodedMember* m : {&first, &second, &third}) {
        std::string name = m == &first ? "1.bin" : m == &second ? "2.bin" : "3.bin";
        Extraction e = Extract(path, name);
        ASSERT_TRUE(e.ok) << name;
        EXPECT_EQ(e.data, m->Data()) << name;
    }
    // Without the archive's solid flag the earlier members are skipped, and
    // the third cannot be decoded on its own.
    EXPECT_FALSE(Extract(WriteTemp("notsolid.rar", build(false)), "3.bin").ok);
}

TEST(RarReader, NonSolidMemberStartsFromAClearedWindow) {
    CodedMember first;
    first.Lit(RandomBytes(500, 2));
    CodedMember second;
    // The copy reaches 100 bytes back when the member has only written 2, so it must read zeros.
    // Were the window of 1.bin still in place, the output would stand at 502 and the copy would
    // read its random bytes 402 to 411.
    second.Lit("AB").Match(10, 100).Lit("C");
    ASSERT_EQ(second.Data(), std::string("AB") + std::string(10, '\0') + "C");
    // The archive is solid, but 2.bin is added without the flag 0x0010, so it has to start afresh
    // although 1.bin was decoded just before it.
    std::string path = WriteTemp("cleared.rar", RarFixture()
                                                    .Solid()
                                                    .Packed("1.bin", first.Data(), first.Packed())
                                                    .Packed("2.bin", second.Data(), second.Packed())
                                                    .Build());
    Extraction e = Extract(path, "2.bin");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.data, second.Data());
}

TEST(RarReader, EveryExtractionStartsFromAClearedWindow) {
    // The probe copies from the window's start (a distance that wraps to
    // just after its own bytes) and from its end, which it never wrote.
    CodedMember probe;
    // The first copy starts at position 2, and 2 less the distance wraps to 102, so it reads 102
    // to 111. The second starts at position 12 and reads from 88 bytes before the window's end.
    probe.Lit("AB").Match(10, RAR_WINDOW_SIZE - 100).Match(10, 100).Lit("C");
    ASSERT_EQ(probe.Data(), std::string("AB") + std::string(20, '\0') + "C");
    const std::string probePath =
        WriteTemp("probe.rar", RarFixture().Packed("probe.bin", probe.Data(), probe.Packed()).Build());

    CodedMember small, longer;
    // 500 bytes are enough to cover positions 102 to 111, where the first copy of the probe reads.
    small.Lit(RandomBytes(500, 5));
    // This member runs past the window's size, so it also writes the end of the window, where the
    // second copy of the probe reads.
    longer.Lit(RandomBytes(300000, 6));
    while (longer.data.size() < RAR_WINDOW_SIZE + 5000) longer.Match(259, 290000);
    SolidMembers solid = MakeSolidMembers();
    struct Case {
        const char* name;
        std::string archive, member;
    } cases[] = {
        {"a small member", RarFixture().Packed("m.bin", small.Data(), small.Packed()).Build(), "m.bin"},
        {"a member longer than the window", RarFixture().Packed("m.bin", longer.Data(), longer.Packed()).Build(),
         "m.bin"},
        {"three solid members",
         RarFixture()
             .Solid()
             .Packed("1.bin", solid.first.Data(), solid.first.Packed())
             .Packed("2.bin", solid.second.Data(), solid.second.Packed(), 0x0010)
             .Packed("3.bin", solid.third.Data(), solid.third.Packed(), 0x0010)
             .Build(),
         "3.bin"},
    };
    for (const Case& c : cases) {
        // This extraction has to succeed, as it is the one that fills the window. The probe then
        // shows whether any of it is left for the next call.
        ASSERT_TRUE(Extract(WriteTemp("before.rar", c.archive), c.member).ok) << c.name;
        Extraction e = Extract(probePath, "probe.bin");
        ASSERT_TRUE(e.ok) << c.name;
        EXPECT_EQ(e.data, probe.Data()) << "after " << c.name;
    }
}

TEST(RarReader, MemberLongerThanTheWindow) {
    // Copies from far back and a literal stretch across the 1 MB wrap.
    CodedMember m;
    // Random bytes make a copy from a slightly wrong distance visible; in repeating data it could
    // give the same result.
    m.Lit(RandomBytes(200000, 3));
    while (m.data.size() < 1000000) m.Match(259, 150000 + static_cast<uint32_t>(m.data.size() % 5000));
    // The output stands just above 1000000 here, so these literals run across 1048576, where the
    // window position goes back to 0.
    m.Lit(RandomBytes(100000, 4));
    while (m.data.size() < 1400000) {
        // The distances stay just under the window's size. At about 1100000 bytes of output the
        // source lies ahead of the write position in the window, in bytes from the previous round
        // that are about to be overwritten. The changing remainder and the single literal keep the
        // copies from lining up.
        m.Match(200, 1000000 - static_cast<uint32_t>(m.data.size() % 7));
        m.Lit("x");
    }
    std::string path = WriteTemp("long.rar", RarFixture().Packed("long.bin", m.Data(), m.Packed()).Build());
    Extraction e = Extract(path, "long.bin");
    ASSERT_TRUE(e.ok);
    // Compared as a truth value, because EXPECT_EQ would print both strings of 1.4 million bytes
    // on a failure.
    EXPECT_TRUE(e.data == m.Data());
}

TEST(RarReader, EmptyMembers) {
    Rar20Emitter tablesOnly;
    // The stream holds a table header and no symbol, so the reader has to stop at the size of 0
    // and not wait for an end in the data.
    tablesOnly.Tables();
    std::string path = WriteTemp("empty.rar", RarFixture()
                                                  .Stored("stored.txt", "")
                                                  .Packed("coded.bin", "", tablesOnly.Finish())
                                                  .Stored("after.txt", "after")
                                                  .Build());
    for (const char* name : {"stored.txt", "coded.bin"}) {
        uint8_t* data = nullptr;
        // A value other than 0, so that the check below proves the call has written the size.
        uint32_t size = 7;
        EXPECT_EQ(RAR_ExtractMember(&data, &size, name, path.c_str(), ""), 1) << name;
        // An empty member is a success with a buffer, which is how the caller tells it from a
        // failure. The caller owns that buffer and frees it.
        EXPECT_NE(data, nullptr) << name;
        EXPECT_EQ(size, 0u) << name;
        free(data);
    }
    EXPECT_EQ(Extract(path, "after.txt").data, "after");
}

TEST(RarReader, AudioModeAndBackToLz) {
    Rar20Emitter e;
    e.AudioTables(4);
    // The channels take turns, so each of the four gets 25 of these symbols, and each symbol gives
    // one byte.
    for (int i = 0; i < 100; i++) e.AudioSymbol(0);  // no change from the prediction, which stays 0
    // The tables change in the middle of the member. The reader must leave the audio mode and read
    // the following symbols with the LZ tables.
    e.SwitchTables();
    e.Literals("after audio");
    std::string data = std::string(100, '\0') + "after audio";
    std::string path = WriteTemp("audio.rar", RarFixture().Packed("a.wav", data, e.Finish()).Build());
    Extraction x = Extract(path, "a.wav");
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.data, data);
}

// Copies at the distances where the length gains one: 0x101 for the old
// distances, 0x2000 for both kinds of copy; each just below and at it.
TEST(RarUnpack, LengthBonusStartsExactlyAtItsDistance) {
    CodedMember m;
    // 0x2100 bytes are more than the largest distance, 0x2000, so no copy reaches back before the
    // start of the data.
    m.Lit(RandomBytes(0x2100, 7));
    // The stream holds the length without the bonus: a copy of 20 is coded as 20 at 0x1FFF and as
    // 19 at 0x2000. A limit that is off by one makes the copy a byte too long or too short.
    for (uint32_t distance : {0x100u, 0x101u, 0x1FFFu, 0x2000u}) m.Match(20, distance);
    // Each of these copies enters its distance as the newest, so the next oldest moves to the
    // fourth place and the same call reaches all four. A length of 30 is coded as 30 at 0x100, but
    // as 29 at 0x101.
    for (int i = 0; i < 4; i++) m.Old(4, 30);  // the four distances again, oldest first
    const std::string path = WriteTemp("bonus.rar", RarFixture().Packed("bonus.bin", m.Data(), m.Packed()).Build());
    Extraction ours = Extract(path, "bonus.bin");
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.data, m.Data());
    // The archive comes from the tests' own emitter, so an error it shares with the reader would
    // go unseen. A second extractor settles what the stream means.
    Extraction oracle = UnarExtract(path, "bonus.bin");
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(oracle.data, m.Data());
}

TEST(RarUnpack, AudioWeightStopsAtItsFloor) {
    // 20 windows are 640 bytes. The first 17 take the weight to -17, and the last three would take
    // it to -20 if nothing held it.
    AudioFloorStream stream = AudioToTheWeightFloor(20);
    // Checked first, because a stream that never reaches the floor would pass the rest without
    // testing it.
    ASSERT_EQ(stream.finalK2, -17);
    const std::string path =
        WriteTemp("floor.rar", RarFixture().Packed("floor.wav", stream.data, stream.packed).Build());
    Extraction ours = Extract(path, "floor.wav");
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.data, stream.data);
    Extraction oracle = UnarExtract(path, "floor.wav");
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(oracle.data, stream.data);
}

TEST(RarReader, PasswordAndItsKeysAreWipedAfterEveryExtraction) {
    FixtureMember member{"a.txt", "secret data"};
    member.encrypt = true;
    std::string path = WriteTemp("wipe.rar", RarFixture().Password("wipe me").Add(member).Build());
    // Looks into the reader's global state after the call has returned. Both the password and the
    // keys made from it have to be gone, since either one opens the archive.
    auto wiped = [] {
        auto zero = [](const void* bytes, size_t size) {
            const uint8_t* b = static_cast<const uint8_t*>(bytes);
            return std::all_of(b, b + size, [](uint8_t c) { return c == 0; });
        };
        const RAR_STATE& s = g_RarState;
        return zero(s.szPassword, sizeof(s.szPassword)) && zero(&s.Cipher, sizeof(s.Cipher)) &&
               zero(&s.PasswordKeys, sizeof(s.PasswordKeys));
    };
    // The four calls leave the reader in different ways: with success, with a wrong check value,
    // after a walk that finds no member, and before any archive is open. Each way out has to pass
    // the wiping.
    EXPECT_TRUE(Extract(path, "a.txt", "wipe me").ok);
    EXPECT_TRUE(wiped());
    EXPECT_FALSE(Extract(path, "a.txt", "wrong one").ok);
    EXPECT_TRUE(wiped());
    EXPECT_FALSE(Extract(path, "missing", "wipe me").ok);
    EXPECT_TRUE(wiped());
    EXPECT_FALSE(Extract(path + ".missing", "a.txt", "wipe me").ok);
    EXPECT_TRUE(wiped());
}

// ---------------------------------------------------------------------------
// Damaged input: every extraction ends, stays in its buffers (the sanitizer
// build checks that), and gives either nothing or the right bytes.

struct Damage {
    std::string archive;
    std::vector<std::pair<std::string, std::string>> members;  // name, bytes
};

// One stored, one compressed and one encrypted member, so that damage can reach each way of
// reading data. The right bytes are kept beside the archive for ExpectSafe.
Damage DamageFixture() {
    CodedMember coded = EveryCopyKind();
    FixtureMember secret{"secret.bin", "encrypted and stored"};
    secret.encrypt = true;
    Damage d;
    d.archive = RarFixture()
                    .Password("pw")
                    .Stored("a.txt", "first member")
                    .Packed("b.bin", coded.Data(), coded.Packed())
                    .Add(secret)
                    .Build();
    d.members = {{"a.txt", "first member"}, {"b.bin", coded.Data()}, {"secret.bin", secret.data}};
    return d;
}

// Tries all members on one damaged archive, as damage to one header can also change where the
// following ones are found. The password is given for the unencrypted members too.
void ExpectSafe(const std::string& bytes, const Damage& d, const std::string& what) {
    std::string path = WriteTemp("damaged.rar", bytes);
    for (const auto& [name, data] : d.members) {
        Extraction e = Extract(path, name, "pw");
        // A failure is accepted without a check, because damage often leaves some members
        // readable: a cut in the last one does not touch a.txt. Only a success with other bytes is
        // an error.
        if (e.ok) {
            EXPECT_EQ(e.data, data) << what << " " << name;
        }
    }
}

TEST(RarReaderDamage, TruncatedAtEveryLength) {
    Damage d = DamageFixture();
    // The whole archive is not among the cuts, which end one byte short of it.
    for (size_t cut = 0; cut < d.archive.size(); cut++)
        ExpectSafe(d.archive.substr(0, cut), d, "cut " + std::to_string(cut));
}

TEST(RarReaderDamage, FlippedBytes) {
    Damage d = DamageFixture();
    for (size_t at = 0; at < d.archive.size(); at++) {
        // The masks turn over the whole byte, its lowest bit and its highest bit: a very different
        // value, a neighbouring one, and a large jump in a size field.
        for (uint8_t mask : {0xFF, 0x01, 0x80}) {
            std::string bytes = d.archive;
            bytes[at] = static_cast<char>(bytes[at] ^ mask);
            ExpectSafe(bytes, d, "flip " + std::to_string(at));
        }
    }
}

TEST(RarReaderDamage, AbsurdSizes) {
    Damage d = DamageFixture();
    // Offsets in the first file block: header size, packed size, unpacked
    // size, name size.
    const size_t block = 20;
    // Offsets count from the start of the file block, which follows the 7 bytes of the marker and
    // the 13 of the main header.
    struct Field {
        size_t offset, width;
    } fields[] = {{5, 2}, {7, 4}, {11, 4}, {26, 2}};
    for (const Field& f : fields) {
        // The small values lie around the fixed parts of a header: 7 bytes are common to all
        // blocks, and a file header has 32 before its name. The large ones make sums of offset and
        // size overflow in 32 bits.
        for (uint32_t value : {0u, 1u, 6u, 7u, 31u, 0x7FFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
            std::string bytes = d.archive;
            // Written low byte first. In a field of two bytes only the lower half of the value
            // lands, so 0x7FFFFFFF becomes 0xFFFF there.
            for (size_t i = 0; i < f.width; i++) bytes[block + f.offset + i] = static_cast<char>(value >> (8 * i));
            ExpectSafe(bytes, d, "field " + std::to_string(f.offset) + " = " + std::to_string(value));
        }
    }
    // The main header's size.
    for (uint16_t value : {0, 12, 14, 0xFFFF}) {
        std::string bytes = d.archive;
        // The size field is at offset 5 of the main header, behind the 7 marker bytes. Its right
        // value is 13, so 12 and 14 make the reader look for the first file block one byte off.
        bytes[7 + 5] = static_cast<char>(value);
        bytes[7 + 6] = static_cast<char>(value >> 8);
        ExpectSafe(bytes, d, "main header " + std::to_string(value));
    }
}

TEST(RarReaderDamage, GarbageAsCompressedData) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
        // The seed fixes both length and contents, so a failing case can be repeated from the
        // number in its message.
        std::string garbage = RandomBytes(50 + seed * 97, seed);
        // Sets the size and check value the header claims. For seed 1 that is 5000 bytes out of
        // 147 packed ones, so the decoder may run out of input before the output is full.
        std::string data = RandomBytes(seed * 5000, seed + 100);
        std::string bytes = RarFixture()
                                .Solid()
                                .Packed("1.bin", data, garbage)
                                .Packed("2.bin", data, RandomBytes(300, seed + 200), 0x0010)
                                .Build();
        std::string path = WriteTemp("garbage.rar", bytes);
        EXPECT_FALSE(Extract(path, "1.bin").ok) << seed;
        // 2.bin goes on from whatever state the garbage of 1.bin left, so it must fail too, and
        // without harm from half-built tables.
        EXPECT_FALSE(Extract(path, "2.bin").ok) << seed;
    }
}

}  // namespace
