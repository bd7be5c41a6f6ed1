/*
 * Test input is built here as pairs: packed symbols and the bytes they must decode to. The methods
 * that emit symbols send each one to the emitter and apply its effect to data; matches go through
 * Copy, which also records the distance and length that Old and Repeat refer to later. After has
 * to come before the matches that reach into earlier members, because Copy reads data as it stands
 * at that moment. The free functions turn such members into archives or files, and extract them
 * again with the engine's reader or with unar.
 */
#include "RarTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"
#include "files/rar/Rar_Crypt.h"
#include "files/rar/Rar_Reader.h"

CodedMember& CodedMember::Lit(const std::string& bytes) {
    emitter.Literals(bytes);
    data += bytes;
    return *this;
}

void CodedMember::Copy(uint32_t length, uint32_t distance) {
    // Going byte by byte lets a match overlap itself: after one 'v', length 255 at distance 1
    // gives 256 of them.
    for (uint32_t i = 0; i < length; i++) {
        // Before the first byte the window holds zeros.
        size_t at = data.size();
        data += at >= distance ? data[at - distance] : '\0';
    }
    // A ring of four: the fifth copy overwrites slot 0. Old and Repeat pass through here too, so
    // their distance becomes the newest again.
    oldDist[oldCount++ & 3] = distance;
    lastLength = length;
}

CodedMember& CodedMember::Match(uint32_t length, uint32_t distance) {
    emitter.Match(length, distance);
    Copy(length, distance);
    return *this;
}

CodedMember& CodedMember::Short(uint32_t distance) {
    emitter.ShortMatch(distance);
    Copy(2, distance);
    return *this;
}

CodedMember& CodedMember::Old(int back, uint32_t length) {
    emitter.OldDistance(back, length);
    // back counts from 1, the latest distance: after six copies, back 1 reads slot 5 & 3 = 1.
    Copy(length, oldDist[(oldCount - back) & 3]);
    return *this;
}

CodedMember& CodedMember::Repeat() {
    emitter.RepeatLast();
    Copy(lastLength, oldDist[(oldCount - 1) & 3]);
    return *this;
}

CodedMember& CodedMember::After(const std::string& earlier) {
    data = earlier + data;
    history = earlier.size();
    return *this;
}

SolidMembers MakeSolidMembers() {
    std::vector<uint8_t> next = Rar20Emitter::DefaultLengths();
    for (int i = 0; i < 128; i++) next[i] = 8;
    SolidMembers m;
    m.first.Lit(RandomBytes(3000, 1)).Match(100, 2500);
    m.first.emitter.SwitchTables(next);
    m.second.emitter.Assume(next);
    m.second.After(m.first.data).Match(200, 3000).Lit("second").Match(50, 1000);
    m.third.emitter.Assume(next);
    // This takes data, not Data(), as the history must hold both earlier members: 3356 bytes, so
    // distance 3300 reaches into the first one.
    m.third.After(m.second.data).Match(250, 3300).Lit("third").Match(258, 150);
    return m;
}

std::string OneByteArchive(const std::string& name, size_t size, size_t* total) {
    Rar20Emitter emitter;
    emitter.Tables();
    emitter.Literal('v');
    emitter.Match(255, 1);
    // The literal and first match give 256 bytes and each repeat 255 more. For size 1000 that is
    // three repeats and a total of 1021.
    for (size_t done = 256; done < size; done += 255) emitter.RepeatLast();
    *total = 256 + (size - 256 + 254) / 255 * 255;
    // The plain bytes are not passed in, so size and check value are set by hand below.
    FixtureMember member(name, "", emitter.Finish());
    member.size = static_cast<uint32_t>(*total);
    RAR_InitCRC();
    const std::string piece(1 << 20, 'v');
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t done = 0; done < *total; done += piece.size())
        crc = RAR_UpdateCRC(crc, piece.data(), std::min(piece.size(), *total - done));
    member.crc = ~crc;
    return RarFixture().Add(member).Build();
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
    // One directory serves the whole process, so the same name gives the same path again.
    static const std::string dir = MakeTempDir();
    std::string path = dir + "/" + name;
    WriteFile(path, bytes);
    return path;
}

Extraction UnarExtract(const std::string& archive, const std::string& member) {
    const std::string dir = MakeTempDir();
    const std::string command = "unar -q -D -f -o '" + dir + "' '" + archive + "' >/dev/null 2>&1";
    Extraction result;
    result.ok = std::system(command.c_str()) == 0 && FileExists(dir + "/" + member);
    if (result.ok) result.data = ReadFile(dir + "/" + member);
    return result;
}

Extraction Extract(const std::string& archive, const std::string& member, const char* password) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    Extraction result;
    result.ok = RAR_ExtractMember(&data, &size, member.c_str(), archive.c_str(), password) == 1;
    if (result.ok) result.data.assign(reinterpret_cast<char*>(data), size);
    // Freed on failure too; data is then null unless the reader set it, and free accepts null.
    free(data);
    return result;
}
