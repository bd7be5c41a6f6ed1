// Builds RAR 2.x archives and RAR 2.0 packed data independently of the
// engine and of velvpack on purpose: its own copy of the format's constants,
// tables and byte order, so that a fault in the shared format header cannot
// hide in both the reader and the fixtures that test it.
#include "RarFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "files/rar/Rar_Crypt.h"
#include "files/rar/Rar_Scramble.h"

namespace {

// Encodes symbols into RAR 2.0 packed data and wraps members in archive headers. Rar20Emitter
// follows the state of a decoder: the code lengths last sent and the last four distances. Its
// symbols go through Code, which works out the canonical code from those lengths, and Bits, which
// writes it. Tables, AudioTables or Assume must therefore come before the first symbol.
// AudioPredictor computes the bytes that audio symbols decode to, and RarFixture collects members
// until Build writes them out in order.
const int kMain = 298, kDist = 48, kRep = 28, kTable = kMain + kDist + kRep, kAudio = 257;

// Bases and extra bits as the format fixes them.
struct Bases {
    uint32_t lengthBase[28], distBase[48], shortBase[8];
    int lengthBits[28], distBits[48], shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
    Bases() {
        // Slots 0 to 7 have no extra bits, then each group of four has one more: slots 8 to 11
        // have 1, and slots 24 to 27 have 5.
        for (int i = 0; i < 28; i++) lengthBits[i] = i < 8 ? 0 : i / 4 - 1;
        // From slot 4 on each pair has one bit more, until slot 34 reaches the limit of 16.
        for (int i = 0; i < 48; i++) distBits[i] = i < 4 ? 0 : std::min(i / 2 - 1, 16);
        // The bits must be filled in first, because each base is the sum of the ranges before it.
        Fill(lengthBase, lengthBits, 28);
        Fill(distBase, distBits, 48);
        Fill(shortBase, shortBits, 8);
    }
    static void Fill(uint32_t* base, const int* bits, int count) {
        base[0] = 0;
        // Each slot starts where the one before ends, so there are no gaps. The distance slots
        // have 0, 0, 0, 0, 1, 1 extra bits and so start at 0, 1, 2, 3, 4, 6, and the next one at
        // 8.
        for (int i = 1; i < count; i++) base[i] = base[i - 1] + (1u << bits[i - 1]);
    }
};

const Bases kBases;

// Finds the slot whose range holds the value: distance value 5 lies in slot 4, which covers 4 and
// 5. A length too short for its match wraps around to a huge number in the callers and ends in the
// exception too.
int FindSlot(const uint32_t* base, const int* bits, int count, uint32_t value) {
    for (int i = 0; i < count; i++)
        if (value >= base[i] && value < base[i] + (1u << bits[i])) return i;
    throw std::invalid_argument("value out of range");
}

// Canonical codes: within a length, codes rise in symbol order.
uint32_t CanonicalCode(const uint8_t* lengths, size_t count, uint32_t symbol) {
    uint32_t perLength[16] = {};
    for (size_t i = 0; i < count; i++) perLength[lengths[i]]++;
    // Length 0 means that a symbol has no code, so those symbols must not move the first codes.
    perLength[0] = 0;
    uint32_t next[16] = {};
    // Finds the first code of each length. For the lengths 2, 1, 2 the one-bit code is 0 and the
    // two-bit codes start at (0 + 1) * 2 = 2, so the symbols get 10, 0 and 11.
    for (int length = 1; length < 16; length++) next[length] = (next[length - 1] + perLength[length - 1]) << 1;
    for (uint32_t i = 0; i < symbol; i++)
        if (lengths[i] == lengths[symbol]) next[lengths[i]]++;
    return next[lengths[symbol]];
}

// Low byte first, so 0x1234 becomes 34 12. Higher bits are dropped, and Put32 relies on this order
// for its two halves.
void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rar20Emitter

Rar20Emitter::Rar20Emitter() : m_oldLengths(4 * kAudio, 0) {}

std::vector<uint8_t> Rar20Emitter::DefaultLengths() {
    std::vector<uint8_t> lengths(kTable);
    // Each length leaves room for its whole alphabet: 9 bits give 512 codes for 298 symbols, 6
    // bits 64 for 48, and 5 bits 32 for 28.
    for (int i = 0; i < kTable; i++) lengths[i] = i < kMain ? 9 : i < kMain + kDist ? 6 : 5;
    return lengths;
}

// Writes the highest of the count bits first and keeps an unfinished byte in m_acc for the next
// call. A count of 0 writes nothing, which the slots without extra bits need.
void Rar20Emitter::Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
        m_acc = m_acc << 1 | (value >> i & 1);
        if (++m_accBits == 8) {
            m_out += static_cast<char>(m_acc);
            m_acc = 0;
            m_accBits = 0;
        }
    }
}

void Rar20Emitter::Code(const std::vector<uint8_t>& lengths, size_t first, size_t count, uint32_t symbol) {
    // The symbol counts from the start of its own table, which begins at first within the common
    // list of lengths.
    if (!lengths[first + symbol]) throw std::invalid_argument("symbol without a code");
    Bits(CanonicalCode(lengths.data() + first, count, symbol), lengths[first + symbol]);
}

// Code lengths go out as symbols of a bit-length table in which each of the
// 19 symbols has 5 bits: 0 to 15 (as a difference to the old length), and
// runs of zeros with 17 and 18.
void Rar20Emitter::TableHeader(bool audio, int channels, const std::vector<uint8_t>& lengths) {
    Bits(audio ? 1 : 0, 1);
    Bits(1, 1);  // keep the old lengths: the symbols below are differences
    if (audio) Bits(channels - 1, 2);
    std::vector<uint8_t> bitLengths(19, 5);
    for (int i = 0; i < 19; i++) Bits(bitLengths[i], 4);
    size_t size = lengths.size();
    for (size_t i = 0; i < size;) {
        size_t run = 0;
        while (i + run < size && lengths[i + run] == 0) run++;
        // Only symbol 18 is used for runs: its 7 bits hold 0 to 127 and so stand for 11 to 138
        // zeros. Shorter runs go out one by one as differences.
        if (run >= 11) {
            // A run of zeros sets the lengths to 0 whatever the old ones were.
            run = std::min<size_t>(run, 138);
            Code(bitLengths, 0, 19, 18);
            Bits(static_cast<uint32_t>(run - 11), 7);
            i += run;
            continue;
        }
        // The difference is taken modulo 16: from old length 9 to new length 5 it is -4, sent as
        // 12, and 9 + 12 = 21 gives 5 again.
        Code(bitLengths, 0, 19, (lengths[i] - m_oldLengths[i]) & 15);
        i++;
    }
    // The next header is written as differences to this one. Entries behind the end of a shorter
    // table are set to 0.
    m_oldLengths.assign(4 * kAudio, 0);
    std::copy(lengths.begin(), lengths.end(), m_oldLengths.begin());
    m_lengths = lengths;
    m_audio = audio;
    m_channels = channels;
}

void Rar20Emitter::Tables(const std::vector<uint8_t>& lengths) {
    TableHeader(false, 1, lengths.empty() ? DefaultLengths() : lengths);
}

// Takes over the lengths without writing any bits, for data that goes on with tables the decoder
// already has.
void Rar20Emitter::Assume(const std::vector<uint8_t>& lengths) {
    m_lengths = lengths;
    m_oldLengths.assign(4 * kAudio, 0);
    std::copy(lengths.begin(), lengths.end(), m_oldLengths.begin());
    m_audio = false;
}

void Rar20Emitter::AudioTables(int channels) {
    TableHeader(true, channels, std::vector<uint8_t>(kAudio * channels, 9));
}

// The symbol that announces new tables is still coded with the old ones, so it must go out before
// Tables replaces the lengths.
void Rar20Emitter::SwitchTables(const std::vector<uint8_t>& lengths) {
    if (m_audio)
        Code(m_lengths, 0, kAudio, 256);
    else
        Code(m_lengths, 0, kMain, 269);
    Tables(lengths);
}

void Rar20Emitter::Literal(uint8_t byte) { Code(m_lengths, 0, kMain, byte); }

void Rar20Emitter::Literals(const std::string& bytes) {
    for (char c : bytes) Literal(static_cast<uint8_t>(c));
}

// Uses the lengths of the first channel for each symbol. That fits all channels, since AudioTables
// gives every one the same lengths.
void Rar20Emitter::AudioSymbol(uint8_t delta) { Code(m_lengths, 0, kAudio, delta); }

void Rar20Emitter::Match(uint32_t length, uint32_t distance) {
    // Far matches are coded shorter than they are: length 10 at distance 0x2000 has a bonus of 1,
    // so 10 - 3 - 1 = 6 is sent, in slot 6 as symbol 276. The distance goes out as 8191, which is
    // slot 25 with 2047 in its 11 extra bits.
    uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
    int n = FindSlot(kBases.lengthBase, kBases.lengthBits, 28, length - 3 - bonus);
    Code(m_lengths, 0, kMain, 270 + n);
    Bits(length - 3 - bonus - kBases.lengthBase[n], kBases.lengthBits[n]);
    int d = FindSlot(kBases.distBase, kBases.distBits, 48, distance - 1);
    Code(m_lengths, kMain, kDist, d);
    Bits(distance - 1 - kBases.distBase[d], kBases.distBits[d]);
    // A ring of the last four distances, which OldDistance and RepeatLast refer back to.
    m_oldDist[m_oldCount++ & 3] = distance;
}

// Covers distances 1 to 256 and sends no length. Distance 20 gives 19, which is slot 3 from 16 on:
// symbol 264, then 3 in 4 bits.
void Rar20Emitter::ShortMatch(uint32_t distance) {
    int n = FindSlot(kBases.shortBase, kBases.shortBits, 8, distance - 1);
    Code(m_lengths, 0, kMain, 261 + n);
    Bits(distance - 1 - kBases.shortBase[n], kBases.shortBits[n]);
    m_oldDist[m_oldCount++ & 3] = distance;
}

void Rar20Emitter::OldDistance(int back, uint32_t length) {
    // back counts from 1 for the latest distance to 4 for the oldest, which gives the symbols 257
    // to 260. The lengths start at 2 here and there is one more bonus step, at 0x101, than in
    // Match.
    uint32_t distance = m_oldDist[(m_oldCount - back) & 3];
    uint32_t bonus = (distance >= 0x101) + (distance >= 0x2000) + (distance >= 0x40000);
    Code(m_lengths, 0, kMain, 256 + back);
    int r = FindSlot(kBases.lengthBase, kBases.lengthBits, 28, length - 2 - bonus);
    Code(m_lengths, kMain + kDist, kRep, r);
    Bits(length - 2 - bonus - kBases.lengthBase[r], kBases.lengthBits[r]);
    // A distance that is used again enters the ring as a new one, so the older ones move back by a
    // place.
    m_oldDist[m_oldCount++ & 3] = distance;
}

void Rar20Emitter::RepeatLast() {
    Code(m_lengths, 0, kMain, 256);
    // The symbol carries neither length nor distance, but the distance still enters the ring once
    // more.
    uint32_t last = m_oldDist[(m_oldCount - 1) & 3];
    m_oldDist[m_oldCount++ & 3] = last;
}

std::string Rar20Emitter::Finish() {
    std::string out = m_out;
    // Fills the last byte with zeros at its low end, so the bits 101 become 0xA0. This works on a
    // copy, and the emitter can go on afterwards.
    if (m_accBits) out += static_cast<char>(m_acc << (8 - m_accBits));
    return out;
}

// ---------------------------------------------------------------------------
// Audio prediction

uint8_t AudioPredictor::Decode(uint8_t delta) {
    m_count++;
    // Oldest first: each value moves on before it is overwritten, and the new m_d[1] still needs
    // the old m_d[0].
    m_d[3] = m_d[2];
    m_d[2] = m_d[1];
    m_d[1] = m_lastDelta - m_d[0];
    m_d[0] = m_lastDelta;
    // The fifth input is the same as the first but has its own weight and its own sums.
    const int against[5] = {m_d[0], m_d[1], m_d[2], m_d[3], m_d[0]};
    // Counted in eighths, which the shift by 3 below takes out again. The symbol is then
    // subtracted from the prediction, not added.
    int predicted = 8 * m_lastByte;
    for (int i = 0; i < 5; i++) predicted += weight[i] * against[i];
    const int ch = ((predicted >> 3) & 0xFF) - delta;
    const int d = static_cast<int8_t>(delta) * 8;
    m_dif[0] += abs(d);
    for (int i = 0; i < 5; i++) {
        // Two sums for each input: what the error would have been with the weight one step lower,
        // and one step higher.
        m_dif[1 + 2 * i] += abs(d - against[i]);
        m_dif[2 + 2 * i] += abs(d + against[i]);
    }
    m_lastDelta = static_cast<int8_t>(ch - m_lastByte);
    m_lastByte = ch;
    m_winner = -1;
    if (m_count % 32 == 0) {
        // The smallest sum, the first of equal ones; odd winners lower a
        // weight (not below -17), even ones raise it (not above 16).
        m_winner = static_cast<int>(std::min_element(m_dif, m_dif + 11) - m_dif);
        std::fill(m_dif, m_dif + 11, 0);
        // Winner 0 means that no change would have done better, so the weights stay. Otherwise two
        // winners share a weight: 3 and 4 both lead to weight[1].
        if (m_winner) {
            int& k = weight[(m_winner - 1) / 2];
            if (m_winner & 1) {
                if (k >= -16) k--;
            } else if (k < 16) {
                k++;
            }
        }
    }
    return static_cast<uint8_t>(ch);
}

AudioFloorStream AudioToTheWeightFloor(int windows) {
    // An odd winner lowers its weight, and (3 - 1) / 2 = 1 makes that weight[1], the one returned
    // as finalK2.
    const int kLowerK2 = 3;
    Rar20Emitter emitter;
    emitter.AudioTables(1);
    AudioPredictor model;
    AudioFloorStream stream;
    for (int window = 0; window < windows; window++) {
        int a = 1;
        AudioPredictor trial;
        std::string data;
        for (;; a++) {
            // The amplitude has to fit in a byte, so the search ends after 255.
            if (a == 256) throw std::logic_error("no window lowers K2");
            // Each attempt runs on a copy, so one that fails leaves the model as it was after the
            // last window. A window has 32 symbols because the predictor decides on every 32nd
            // call.
            trial = model;
            data.clear();
            for (int i = 0; i < 32; i++) data += static_cast<char>(trial.Decode(static_cast<uint8_t>(i & 1 ? -a : a)));
            if (trial.Winner() == kLowerK2) break;
        }
        // Only the pattern that worked is written, the same +a, -a sequence the trial has just
        // decoded.
        for (int i = 0; i < 32; i++) emitter.AudioSymbol(static_cast<uint8_t>(i & 1 ? -a : a));
        model = trial;
        stream.data += data;
    }
    stream.packed = emitter.Finish();
    stream.finalK2 = model.weight[1];
    return stream;
}

// ---------------------------------------------------------------------------
// RarFixture

RarFixture& RarFixture::Stored(const std::string& name, const std::string& data) {
    // No packed data is given, and Build takes that as the sign for a stored member.
    return Add(FixtureMember(name, data));
}

RarFixture& RarFixture::Packed(const std::string& name, const std::string& data, const std::string& packed,
                               uint16_t flags) {
    FixtureMember member(name, data, packed);
    member.flags = flags;
    return Add(member);
}

RarFixture& RarFixture::Add(const FixtureMember& member) {
    m_members.push_back(member);
    return *this;
}

RarFixture& RarFixture::Solid(bool solid) {
    m_solid = solid;
    return *this;
}

RarFixture& RarFixture::Password(const std::string& password) {
    m_password = password;
    return *this;
}

std::string RarFixture::Build() const {
    // Must come before the first checksum below.
    RAR_InitCRC();
    // The length is given because the mark ends in a zero byte, which would otherwise be cut off.
    std::string out("Rar!\x1a\x07\x00", 7);
    std::string main;
    main += '\x73';
    Put16(main, m_solid ? 0x0008 : 0);
    Put16(main, 13);
    Put16(main, 0);
    Put32(main, 0);
    // The checksum covers everything behind itself, so the header is complete before it is taken.
    // Its own 2 bytes and the 11 in main make the 13 of the size field.
    Put16(out, RAR_CRC32(main.data(), main.size()) & 0xFFFF);
    out += main;

    for (const FixtureMember& member : m_members) {
        bool stored = member.packed.empty();
        std::string data = stored ? member.data : member.packed;
        uint16_t flags = static_cast<uint16_t>(0x8000 | member.flags);
        if (member.encrypt) {
            flags |= 0x0004;
            // The cipher works on whole blocks of 16 bytes: 6 bytes grow to 16, while 0 and 16
            // stay as they are. The header gives this padded size as the packed size and keeps the
            // real one as the unpacked size.
            data.resize((data.size() + 15) / 16 * 16, '\0');
            RAR_CIPHER cipher;
            RAR_SetCryptKeys(&cipher, m_password.c_str());
            for (size_t at = 0; at < data.size(); at += 16)
                RAR_EncryptBlock(&cipher, reinterpret_cast<uint8_t*>(&data[at]));
        }
        // Size and checksum come from the data if there is some, or if no size is set, as for an
        // empty file. Otherwise the member states both itself, so that it can declare content
        // which the fixture does not hold.
        const bool held = !member.data.empty() || !member.size;
        uint32_t crc = held ? RAR_CRC32(member.data.data(), member.data.size()) : member.crc;
        // One flipped bit is enough to make the checksum in the header differ from that of the
        // content.
        if (member.corruptCRC) crc ^= 1;
        std::string head;
        head += '\x74';
        Put16(head, flags);
        // The fixed fields take 32 bytes, with the 2 bytes of the header checksum that is put in
        // front later.
        Put16(head, static_cast<uint32_t>(32 + member.name.size()));
        Put32(head, static_cast<uint32_t>(data.size()));
        Put32(head, held ? static_cast<uint32_t>(member.data.size()) : member.size);
        head += static_cast<char>(member.host);
        Put32(head, crc);
        Put32(head, member.time);
        head += static_cast<char>(member.unpVer);
        head += static_cast<char>(stored ? 0x30 : 0x33);
        Put16(head, static_cast<uint32_t>(member.name.size()));
        Put32(head, member.attr);
        head += member.name;
        Put16(out, RAR_CRC32(head.data(), head.size()) & 0xFFFF);
        out += head;
        out += data;
    }
    return out;
}

std::string Scramble(const std::string& archive, const std::string& prefix) {
    std::string out = prefix;
    out += static_cast<char>(VELV_SCRAMBLE_MARKER);
    // The subtraction wraps around within a byte, so adding the same number restores every value.
    for (char c : archive) out += static_cast<char>(static_cast<uint8_t>(c) - VELV_SCRAMBLE_ADDEND);
    return out;
}

std::string RandomBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    // The same seed gives the same bytes in each run. The 1 keeps seed 0 from starting the
    // generator at 0, where shifts and XORs would never leave it.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<char>(state >> 24);
    }
    return out;
}
