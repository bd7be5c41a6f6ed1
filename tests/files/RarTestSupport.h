// Helpers of the archive tests: coded members with their expected bytes,
// archives in temporary files, and extraction through the engine's reader.
#pragma once

#include <string>

#include "RarFixture.h"

// Emits symbols and builds, beside them, the bytes they must decode to.
class CodedMember {
public:
    explicit CodedMember(bool tables = true) {
        if (tables) emitter.Tables();
    }
    CodedMember& Lit(const std::string& bytes);
    CodedMember& Match(uint32_t length, uint32_t distance);
    CodedMember& Short(uint32_t distance);
    CodedMember& Old(int back, uint32_t length);
    CodedMember& Repeat();
    // Decoding continues from the bytes of earlier members (solid archives).
    CodedMember& After(const std::string& history);

    std::string Packed() { return emitter.Finish(); }
    std::string Data() const { return data.substr(history); }

    Rar20Emitter emitter;
    std::string data;  // history first, then this member's bytes
    size_t history = 0;

private:
    void Copy(uint32_t length, uint32_t distance);
    uint32_t oldDist[4] = {};
    uint32_t oldCount = 0;
    uint32_t lastLength = 0;
};

// The members of a solid archive: the first ends with the tables the other
// two decode with (they have no table header of their own), and each copies
// from the members before it. The second and third continue the solid state.
struct SolidMembers {
    CodedMember first, second{false}, third{false};
};
SolidMembers MakeSolidMembers();

// An archive of one compressed member, name, of about size bytes of 'v'
// (a copy, then the same copy again and again: some 4.5 KB of packed
// data a megabyte); *total receives its exact size.
std::string OneByteArchive(const std::string& name, size_t size, size_t* total);

// A new file under the test program's temporary directory.
std::string WriteTemp(const std::string& name, const std::string& bytes);

struct Extraction {
    bool ok;
    std::string data;
};

Extraction Extract(const std::string& archive, const std::string& member, const char* password = "");
// The same through unar, the oracle of another implementation.
Extraction UnarExtract(const std::string& archive, const std::string& member);
