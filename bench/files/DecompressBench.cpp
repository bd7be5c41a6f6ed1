// Decompression speed in MB/s of output on one large compressed member:
// the engine's reader in the process, velvpack extract as a program, and
// unar extracting the same archive (the reference), all writing nowhere.
// Decryption speed on one large encrypted stored member: velvpack test as a
// program and the engine's reader in the process, against lsar -t.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "RarFixture.h"
#include "TestSupport.h"
#include "files/rar/Rar_Reader.h"

namespace {

// 16 MiB, or 16777216 bytes: the exact unpacked size that the content is cut to and that the
// decompression rates are worked out from.
const size_t kSize = 16 << 20;
const char kMember[] = "large.bin";

// Text from a small vocabulary, with a stretch of random bytes every 64 KB.
std::string Content() {
    // The list must keep 30 entries, because the index below is taken modulo 30.
    static const char* const kWords[] = {
        "the",   "picture", "show",  "follows", "music",    "window", "texture", "archive", "member", "engine",
        "frame", "sprite",  "sound", "stream",  "position", "table",  "decoder", "symbol",  "length", "distance",
        "and",   "of",      "to",    "in",      "a",        "is",     "with",    "from",    "every",  "after"};
    std::string out;
    out.reserve(kSize);
    // 1 MiB of noise gives 256 pieces of 4096 bytes, one for each 64 KB block of the 16 MiB, so no
    // piece has to be used twice.
    std::string noise = RandomBytes(kSize / 16, 7);
    uint32_t state = 12345;
    while (out.size() < kSize) {
        // The words differ in length, so the size seldom lands exactly on a multiple of 65536; a
        // window of 8 bytes catches it instead. The 4096 bytes added then carry the size out of
        // the window, so a block gets at most one stretch. The second condition keeps the very
        // start of the text free of noise.
        if (out.size() % 65536 < 8 && out.size() > 8)
            out += noise.substr((out.size() / 65536 * 4096) % noise.size(), 4096);
        // A linear congruential generator with a fixed start value, so the text is the same on
        // each run. The picks below use bits from 8 and 16 upwards, since the lowest bits of such
        // a generator repeat after a few steps.
        state = state * 1103515245u + 12345u;
        out += kWords[(state >> 16) % 30];
        out += (state >> 8) % 13 == 0 ? ".\n" : " ";
    }
    // The last word or noise stretch may run past kSize, so the surplus is cut off.
    out.resize(kSize);
    return out;
}

// Greedy LZ77 with one candidate per 3-byte hash, coded with the fixed tables.
std::string Compress(const std::string& data) {
    Rar20Emitter emitter;
    emitter.Tables();
    // One slot for each 16-bit hash value, holding the latest position with that hash; -1 means
    // none yet, hence the signed type.
    std::vector<int64_t> last(1 << 16, -1);
    size_t at = 0;
    // Reads the bytes p to p + 2, so the caller must check that three bytes are left. Different
    // triples may share a slot; the byte comparison further down sorts that out.
    auto hash = [&](size_t p) {
        return (static_cast<uint8_t>(data[p]) * 506832829u ^ static_cast<uint8_t>(data[p + 1]) << 8 ^
                static_cast<uint8_t>(data[p + 2])) &
               0xFFFF;
    };
    // Only positions where a literal or a match starts enter the table. The bytes inside a match
    // are stepped over, which is quicker and finds somewhat fewer matches.
    while (at < data.size()) {
        uint32_t length = 0, distance = 0;
        if (at + 3 <= data.size()) {
            uint32_t h = hash(at);
            // The old position is taken before the slot is overwritten; the other way round, the
            // candidate would be the current position itself, at distance 0.
            int64_t candidate = last[h];
            last[h] = static_cast<int64_t>(at);
            if (candidate >= 0 && at - candidate < 1000000) {
                distance = static_cast<uint32_t>(at - candidate);
                // Far matches must be longer: the bonus is 1 from distance 8192 and 2 from 262144,
                // so that the length less the bonus stays within 3 to 258. At distance 300000
                // lengths from 5 to 260 are taken, and a match of 4 bytes is dropped and coded as
                // literals.
                uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
                uint32_t most = 258 + bonus;
                // The source may run into the bytes being matched: at distance 1 a row of equal
                // bytes matches itself.
                while (length < most && at + length < data.size() && data[candidate + length] == data[at + length])
                    length++;
                if (length < 3 + bonus) length = 0;
            }
        }
        if (length) {
            emitter.Match(length, distance);
            at += length;
        } else {
            emitter.Literal(static_cast<uint8_t>(data[at++]));
        }
    }
    return emitter.Finish();
}

struct Archive {
    std::string path;
    size_t unpacked = 0, packed = 0;
};

// Builds the archive at the first call and returns the same one afterwards; a non-empty path marks
// it as built. The benchmarks call it while preparing their arguments, before the timed loop
// starts.
const Archive& TheArchive() {
    static Archive archive;
    if (!archive.path.empty()) return archive;
    std::string data = Content();
    std::string packed = Compress(data);
    archive.path = MakeTempDir() + "/bench.rar";
    WriteFile(archive.path, RarFixture().Packed(kMember, data, packed).Build());
    archive.unpacked = data.size();
    archive.packed = packed.size();
    return archive;
}

// Counts unpacked bytes, so the rate is that of the output, whatever the archive's packed size.
void SetOutput(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The command goes through the shell, so the time includes starting the shell and the program. A
// non-zero exit status or death by a signal ends the benchmark with an error.
void RunProgram(benchmark::State& state, const std::string& command, size_t bytes) {
    for (auto _ : state) {
        int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
    SetOutput(state, bytes);
}

// The member is unpacked whole into a buffer that the caller must free; doing so in the loop keeps
// the memory from growing with the iterations, and counts in the time.
void ExtractInProcess(benchmark::State& state, const std::string& archive, const char* member, const char* password,
                      size_t bytes) {
    for (auto _ : state) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!RAR_ExtractMember(&data, &size, member, archive.c_str(), password))
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(data);
        free(data);
    }
    SetOutput(state, bytes);
}

void BM_Decompress_Ours(benchmark::State& state) {
    ExtractInProcess(state, TheArchive().path, kMember, "", TheArchive().unpacked);
}
BENCHMARK(BM_Decompress_Ours)->Unit(benchmark::kMillisecond);

void BM_Decompress_OursAsProgram(benchmark::State& state) {
    RunProgram(state,
               std::string("'") + VELVPACK_PROGRAM + "' extract '" + TheArchive().path + "' " + kMember + " >/dev/null",
               TheArchive().unpacked);
}
// Wall-clock time is needed here: the work is done in a child process, whose processor time the
// benchmark's own clock does not see.
BENCHMARK(BM_Decompress_OursAsProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decompress_Reference(benchmark::State& state) {
    RunProgram(state, "unar -q -o - '" + TheArchive().path + "' >/dev/null 2>&1", TheArchive().unpacked);
}
BENCHMARK(BM_Decompress_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// 32 MB of random bytes, stored and encrypted: the time is the cipher's and
// the check value's.
const size_t kEncryptedSize = 32 << 20;
const char kEncryptedMember[] = "secret.bin";
// Goes onto the command lines without quotes, so it must hold no character that means something to
// the shell.
const char kPassword[] = "testpw";

// Built once, as TheArchive is, with the same password that the benchmarks pass to the readers.
const std::string& EncryptedArchive() {
    static std::string path;
    if (!path.empty()) return path;
    FixtureMember member{kEncryptedMember, RandomBytes(kEncryptedSize, 29)};
    member.encrypt = true;
    path = MakeTempDir() + "/encrypted.rar";
    WriteFile(path, RarFixture().Password(kPassword).Add(member).Build());
    return path;
}

void BM_TestEncrypted_Ours(benchmark::State& state) {
    RunProgram(
        state,
        std::string("'") + VELVPACK_PROGRAM + "' test -p " + kPassword + " '" + EncryptedArchive() + "' >/dev/null",
        kEncryptedSize);
}
BENCHMARK(BM_TestEncrypted_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TestEncrypted_OursInProcess(benchmark::State& state) {
    ExtractInProcess(state, EncryptedArchive(), kEncryptedMember, kPassword, kEncryptedSize);
}
// On the wall clock, so that the figure can be set beside those of the two programs.
BENCHMARK(BM_TestEncrypted_OursInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TestEncrypted_Reference(benchmark::State& state) {
    RunProgram(state, "lsar -t -p " + std::string(kPassword) + " '" + EncryptedArchive() + "' >/dev/null 2>&1",
               kEncryptedSize);
}
BENCHMARK(BM_TestEncrypted_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] {
        printf("archive: %zu bytes unpacked, %zu packed\n", TheArchive().unpacked, TheArchive().packed);
        return true;
    });
}
