// Small RAR 2.x archives made by the tests: stored members, members coded by
// a minimal RAR 2.0 emitter (table headers, literals and every kind of copy
// symbol), RAR 2.0 encryption and the scrambled form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes a RAR 2.0 compressed stream symbol by symbol. The tables give every
// symbol a code (main 9 bits, distances 6, repeat lengths 5) unless other
// code lengths are given.
class Rar20Emitter {
public:
    Rar20Emitter();

    // A table header for the LZ mode. lengths: 374 code lengths (main,
    // distance, repeat-length), empty for the default ones.
    void Tables(const std::vector<uint8_t>& lengths = {});
    // A table header for the audio mode with 1 to 4 channels, 257 code
    // lengths per channel; every symbol gets a 9-bit code.
    void AudioTables(int channels);
    void Literal(uint8_t byte);
    void Literals(const std::string& bytes);
    // Symbols 270 to 297: a copy of length (3 to 260 with the distance bonus)
    // from distance back.
    void Match(uint32_t length, uint32_t distance);
    // Symbols 261 to 268: a copy of 2 bytes from a short distance (1 to 256).
    void ShortMatch(uint32_t distance);
    // Symbols 257 to 260: a copy from the old distance back places ago (1 to 4).
    void OldDistance(int back, uint32_t length);
    // Symbol 256: the last copy once more.
    void RepeatLast();
    // Symbol 269 (or 256 in audio mode) followed by new tables.
    void SwitchTables(const std::vector<uint8_t>& lengths = {});
    // Goes on with the tables a solid archive's previous member left.
    void Assume(const std::vector<uint8_t>& lengths);
    // A raw audio-mode symbol (a delta, 0 to 255).
    void AudioSymbol(uint8_t delta);

    // The stream so far, padded to whole bytes.
    std::string Finish();

    // Code lengths of the default LZ tables.
    static std::vector<uint8_t> DefaultLengths();

private:
    void Bits(uint32_t value, int count);
    void Code(const std::vector<uint8_t>& lengths, size_t first, size_t count, uint32_t symbol);
    void TableHeader(bool audio, int channels, const std::vector<uint8_t>& lengths);
    uint32_t LengthSymbol(uint32_t length, uint32_t* extra, int* bits) const;

    std::string m_out;
    uint32_t m_acc = 0;
    int m_accBits = 0;
    std::vector<uint8_t> m_lengths;     // current code lengths
    std::vector<uint8_t> m_oldLengths;  // 1028, as the decoder keeps them
    bool m_audio = false;
    int m_channels = 1;
    uint32_t m_oldDist[4] = {};
    uint32_t m_oldCount = 0;
};

// One channel of the audio mode as the format defines its prediction: the
// byte each delta decodes to, and the weights K1 to K5 that adapt after
// every 32 bytes. With one channel the channel delta is the channel's own
// last delta.
class AudioPredictor {
public:
    uint8_t Decode(uint8_t delta);
    // The error sum that won at the last byte's adaptation (0 to 10), -1
    // when that byte did not end a window of 32.
    int Winner() const { return m_winner; }
    int weight[5] = {};

private:
    int m_d[4] = {};
    int m_lastDelta = 0;
    int m_lastByte = 0;
    uint32_t m_count = 0;
    uint32_t m_dif[11] = {};
    int m_winner = -1;
};

// A one-channel audio stream whose every window of 32 bytes lowers the
// weight K2: 17 windows bring it to its floor of -17, the rest press on it
// there. Each window alternates a delta a and -a, with the smallest a for
// which lowering K2 wins.
struct AudioFloorStream {
    std::string packed;
    std::string data;
    int finalK2;
};
AudioFloorStream AudioToTheWeightFloor(int windows);

struct FixtureMember {
    FixtureMember(std::string n, std::string d, std::string p = "")
        : name(std::move(n)), data(std::move(d)), packed(std::move(p)) {}
    std::string name;
    std::string data;    // the unpacked bytes
    std::string packed;  // a compressed stream; empty for a stored member
    uint16_t flags = 0;  // extra file flags (0x0010 continues the solid state)
    uint8_t unpVer = 20;
    bool encrypt = false;
    bool corruptCRC = false;  // stores a wrong check value
    uint32_t time = 0;        // file time, DOS form
    // A member too large to hold: with data empty, its size and check value.
    uint32_t size = 0, crc = 0;
    uint8_t host = 0;      // host system (3: Unix, whose attributes are a file mode)
    uint32_t attr = 0x20;  // attributes
};

// Builds the archive bytes: marker, main header, one file block per member.
class RarFixture {
public:
    RarFixture& Stored(const std::string& name, const std::string& data);
    RarFixture& Packed(const std::string& name, const std::string& data, const std::string& packed, uint16_t flags = 0);
    RarFixture& Add(const FixtureMember& member);
    RarFixture& Solid(bool solid = true);
    // Every member with encrypt set is encrypted with this password.
    RarFixture& Password(const std::string& password);

    std::string Build() const;

private:
    std::vector<FixtureMember> m_members;
    bool m_solid = false;
    std::string m_password;
};

// The scrambled form of an archive: prefix, the marker byte, every byte of
// the archive less the addend.
std::string Scramble(const std::string& archive, const std::string& prefix = "velvanor scrambled archive");

// Pseudo-random bytes, the same for the same seed.
std::string RandomBytes(size_t size, uint32_t seed);
