// The three file classes over the same 100 bytes: reading, seeking (all
// three methods and their limits), closed files and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "RarTestSupport.h"
#include "TestSupport.h"
#include "files/Sys_File.h"
#include "system/System.h"

namespace {

// Puts the same 100 bytes into a host file, a memory image and a stored archive member, then runs
// one table of operations on all three and compares what each file object shows. A row holds a
// lambda and one expected text per class; every row and class gets a freshly opened object, so no
// row sees what another left behind. Observe runs the lambda and turns a fatal exit into text, and
// Fill completes the expected text to match. The later tests cover reopening, failed opens, and
// the writing, appending and logging of disk files. The enum values index both the class names and
// the expected texts.
enum { DISK, MEM, PACK };
// Indexed by the enum above, so the order of the two must stay the same. Fill puts these names
// into the expected messages.
const char* const kClassNames[] = {"SYS_FILEDISK", "SYS_FILEMEM", "SYS_FILEPACK"};

// 0x34 0x12 0x78 0x56 0x34 0x12, then the byte values 6 to 99.
std::string Content() {
    // Read as little-endian numbers these six bytes are the word 0x1234 and the long 0x12345678.
    // The loop goes on at 6, so from there each byte equals its own position, and a char read at
    // position 6 must give 6.
    std::string bytes = "\x34\x12\x78\x56\x34\x12";
    for (int i = 6; i < 100; i++) bytes += static_cast<char>(i);
    return bytes;
}

class FileClasses : public testing::Test {
protected:
    // Runs once per suite. DiskFile derives from this class and is a suite of its own, so the
    // files and the memory image are set up again for it after the first suite has taken them
    // down.
    static void SetUpTestSuite() {
        EnsureEngine();
        s_content = Content();
        s_diskPath = WriteTemp("data.bin", s_content);
        // The member is stored as dir\data.bin but NameOf asks for DIR/DATA.BIN, so each pack row
        // also depends on a lookup that ignores case and takes both slashes as equal. The memory
        // image is likewise added in capitals and opened in small letters.
        s_packPath = WriteTemp("data.rar", RarFixture().Stored("dir\\data.bin", s_content).Build());
        // The bytes stay in the static s_content, which is not touched again until the image has
        // been removed in TearDownTestSuite.
        SYSFILE_AddMemImage("DATA.BIN", s_content.data(), static_cast<uint32_t>(s_content.size()));
    }
    // Undoes the two registrations that outlive a single test: the image name and the list of open
    // archives.
    static void TearDownTestSuite() {
        SYSFILE_RemoveMemImage("DATA.BIN");
        SYSFILE_ClosePackFiles();
    }
    // The current disk is shared by all tests. CreateWriteAppend and others call SYSFILE_Create
    // without choosing a disk first and need the host disk here, whatever the test before them
    // selected.
    void TearDown() override { SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr); }

    // The name each class opens the content by (it appears in the messages).
    static std::string NameOf(int cls) { return cls == DISK ? s_diskPath : cls == MEM ? "data.bin" : "DIR/DATA.BIN"; }

    // A file object of the class, opened on the content.
    static std::unique_ptr<SYS_FILE> OpenOf(int cls) {
        // The switch has to come before SYSFILE_Create, which picks the class of the new object
        // from the current disk. Only the pack disk gets a path, because for the host disk a path
        // would change the working directory.
        if (cls == DISK) SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
        if (cls == MEM) SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
        if (cls == PACK) SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, s_packPath.c_str());
        std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
        file->Open(NameOf(cls).c_str());
        return file;
    }

    static std::string s_content, s_diskPath, s_packPath;
};

std::string FileClasses::s_content, FileClasses::s_diskPath, FileClasses::s_packPath;

// Gives for example "pos 25" or "pos 100 eof". It calls GetPos, which is fatal on a closed memory
// or pack file, so the rows for closed files do not use it.
std::string Where(SYS_FILE* f) { return "pos " + std::to_string(f->GetPos()) + (f->Eof() ? " eof" : ""); }

// The expected text with {C} the class and {N} the file name filled in.
std::string Fill(std::string text, int cls, const std::string& name) {
    // Each pass searches again from the start of the text, so a replacement must not contain its
    // own placeholder or the loop would not end. A text without placeholders, such as "pos 10",
    // comes back unchanged.
    for (size_t at; (at = text.find("{C}")) != std::string::npos;) text.replace(at, 3, kClassNames[cls]);
    for (size_t at; (at = text.find("{N}")) != std::string::npos;) text.replace(at, 3, name);
    return text;
}

// One operation and what it must show on each class. The text that act returns counts only when
// the operation comes back; after a fatal exit the message takes its place.
struct Row {
    const char* what;
    std::function<std::string(SYS_FILE*)> act;
    // Per class: the observation, or "fatal: " and the message; null skips the class.
    const char* expect[3];
};

// The disk class gives this one text for every seek it refuses, whether the target lies before the
// start or the method is unknown. {N} is left in for Fill.
const char kCantMove[] = "fatal: SYS_FILEDISK::Seek( {N} ) -> Can't move to new position";

// Each operation starts at position 0 of a newly opened file. The seek rows show where the classes
// part: memory and pack files act as if methods 0 and 2 had no sign, so Seek(-10, 0) lands on 10,
// both Seek(10, 2) and Seek(-10, 2) on 90, and Seek(-768, 2) stops at 0. A disk file goes by the
// sign, so Seek(10, 2) reaches 110, and it may stand behind the end where the others are fatal.
std::vector<Row> OpenRows() {
    // Static, because the lambda that compares against it captures nothing and is called after
    // this function has returned.
    static std::string all = Content();
    std::vector<Row> rows = {
        {"read all",
         [](SYS_FILE* f) {
             // Exactly as many bytes as the file holds: the read must succeed and still leave the
             // file at its end.
             std::string buffer(100, '\0');
             f->Read(&buffer[0], 100);
             return std::string(buffer == all ? "same " : "differs ") + Where(f) + " size " + std::to_string(f->Size);
         },
         {"same pos 100 eof size 100", "same pos 100 eof size 100", "same pos 100 eof size 100"}},
        {"read one byte more than is left",
         [](SYS_FILE* f) {
             char buffer[64];
             // Position 50 leaves 50 bytes, so a read of 51 misses one. The message counts the
             // missing bytes, not those that were there.
             f->Seek(50, 0);
             f->Read(buffer, 51);
             return Where(f);
         },
         {"fatal: {C}::Read() -> Can't read 51 Bytes from {N}, 1 Bytes Left Unread",
          "fatal: {C}::Read() -> Can't read 51 Bytes from {N}, 1 Bytes Left Unread",
          "fatal: {C}::Read() -> Can't read 51 Bytes from {N}, 1 Bytes Left Unread"}},
        {"read nothing at the end",
         [](SYS_FILE* f) {
             char buffer[1];
             f->Seek(0, 2);
             // No bytes are left, but none are asked for, so this must not count as a short read.
             // The buffer is real because a null one is a different error, tested in the last row.
             f->Read(buffer, 0);
             return Where(f);
         },
         {"pos 100 eof", "pos 100 eof", "pos 100 eof"}},
        {"word and long are little-endian",
         [](SYS_FILE* f) {
             char text[64];
             // The word takes bytes 0 and 1, the long bytes 2 to 5 and the char byte 6, which
             // leaves position 7. Word and long are read in statements of their own because the
             // order in which function arguments are evaluated is not fixed.
             unsigned word = f->ReadWord();
             unsigned value = f->ReadLong();
             snprintf(text, sizeof(text), "%04x %08x %u", word, value, f->ReadChar());
             // The parentheses make a std::string first; a char array and a literal could not be
             // added to each other.
             return text + (" " + Where(f));
         },
         {"1234 12345678 6 pos 7", "1234 12345678 6 pos 7", "1234 12345678 6 pos 7"}},
        {"char at the end",
         [](SYS_FILE* f) {
             // Position 100 is the first one without a byte behind it.
             f->Seek(0, 2);
             return std::to_string(f->ReadChar());
         },
         {"fatal: SYS_FILEDISK::ReadChar( {N} ) -> End of file!",
          "fatal: {C}::ReadChar({N}) -> Can't read, end of file.",
          "fatal: {C}::ReadChar({N}) -> Can't read, end of file."}},
        {"word with 1 byte left",
         [](SYS_FILE* f) {
             // Position 99: the word needs two bytes and finds one. The texts are compared letter
             // by letter, so the expected ones must follow the engine's exact spelling.
             f->Seek(-1, 2);
             return std::to_string(f->ReadWord());
         },
         {"fatal: SYS_FILEDISK::ReadWord( {N} ) -> Can't read word",
          "fatal: {C}::ReadWord({N}) -> Can't read, enf of file",
          "fatal: {C}::ReadWord({N}) -> Can't read, enf of file"}},
        {"long with 3 bytes left",
         [](SYS_FILE* f) {
             // Position 97: three bytes are left and a long needs four.
             f->Seek(-3, 2);
             return std::to_string(f->ReadLong());
         },
         {"fatal: SYS_FILEDISK::ReadLong( {N} ) -> Can't read word",
          "fatal: {C}::ReadLong({N}) -> Can't read, enf of file",
          "fatal: {C}::ReadLong({N}) -> Can't read, enf of file"}},
        // Seeking: method 0 from the start, 1 from here, 2 from the end.
        {"Seek(-10, 0)", [](SYS_FILE* f) { return f->Seek(-10, 0), Where(f); }, {kCantMove, "pos 10", "pos 10"}},
        {"Seek(10, 2)", [](SYS_FILE* f) { return f->Seek(10, 2), Where(f); }, {"pos 110 eof", "pos 90", "pos 90"}},
        {"Seek(-10, 2)", [](SYS_FILE* f) { return f->Seek(-10, 2), Where(f); }, {"pos 90", "pos 90", "pos 90"}},
        {"Seek(-768, 2) past the start",
         [](SYS_FILE* f) { return f->Seek(-768, 2), Where(f); },
         {kCantMove, "pos 0", "pos 0"}},
        {"Seek(Size, 0)",
         [](SYS_FILE* f) { return f->Seek(100, 0), Where(f); },
         {"pos 100 eof", "pos 100 eof", "pos 100 eof"}},
        {"Seek(Size + 1, 0)",
         [](SYS_FILE* f) { return f->Seek(101, 0), Where(f); },
         {"pos 101 eof", "fatal: {C}::Seek({N}) -> Can't seek to 101 pos, filesize is 100",
          "fatal: {C}::Seek({N}) -> Can't seek to 101 pos, filesize is 100"}},
        {"Seek(-5, 1) from 30",
         [](SYS_FILE* f) { return f->Seek(30, 0), f->Seek(-5, 1), Where(f); },
         {"pos 25", "pos 25", "pos 25"}},
        {"Seek(0, 1) at the end",
         [](SYS_FILE* f) { return f->Seek(0, 2), f->Seek(0, 1), Where(f); },
         {"pos 100 eof", "pos 100 eof", "pos 100 eof"}},
        {"Seek(1, 1) at the end",
         [](SYS_FILE* f) { return f->Seek(0, 2), f->Seek(1, 1), Where(f); },
         {"pos 101 eof", "fatal: {C}::Seek({N}) -> Wrong seek position",
          "fatal: {C}::Seek({N}) -> Wrong seek position"}},
        {"Seek(-1, 1) at the start",
         [](SYS_FILE* f) { return f->Seek(-1, 1), Where(f); },
         {kCantMove, "fatal: {C}::Seek({N}) -> Wrong seek position", "fatal: {C}::Seek({N}) -> Wrong seek position"}},
        {"Seek with method 3",
         [](SYS_FILE* f) { return f->Seek(0, 3), Where(f); },
         {kCantMove, "fatal: {C}::Seek({N}) -> Unknown seek method.", "fatal: {C}::Seek({N}) -> Unknown seek method."}},
        // Writing to a file that was opened for reading.
        {"Write",
         [](SYS_FILE* f) {
             // Disk and memory files ignore all four writes, so size and position stay as they
             // were. A pack file is fatal at the first call and never gets to the other three,
             // which is why those have rows of their own below.
             f->Write("abcd", 4);
             f->WriteChar(1);
             f->WriteWord(2);
             f->WriteLong(3);
             return "size " + std::to_string(f->Size) + " " + Where(f);
         },
         {"size 100 pos 0", "size 100 pos 0", "fatal: {C}::Write(...) -> This method not supported in PackFile"}},
        {"WriteChar",
         [](SYS_FILE* f) { return f->WriteChar(1), Where(f); },
         {"pos 0", "pos 0", "fatal: {C}::WriteChar(...) -> This method not supported in PackFile"}},
        {"WriteWord",
         [](SYS_FILE* f) { return f->WriteWord(1), Where(f); },
         {"pos 0", "pos 0", "fatal: {C}::WriteWord(...) -> This method not supported in PackFile"}},
        {"WriteLong",
         [](SYS_FILE* f) { return f->WriteLong(1), Where(f); },
         {"pos 0", "pos 0", "fatal: {C}::WriteLong(...) -> This method not supported in PackFile"}},
        {"Create",
         [](SYS_FILE* f) { return f->Create("other.bin"), Where(f); },
         {nullptr, "pos 0", "fatal: {C}::Create(other.bin) -> This method not supported in PackFile"}},
        {"Append",
         [](SYS_FILE* f) { return f->Append("other.bin"), Where(f); },
         {nullptr, "pos 0", "fatal: {C}::Append(other.bin) -> This method not supported in PackFile"}},
        {"Read into no buffer",
         [](SYS_FILE* f) { return f->Read(nullptr, 1), Where(f); },
         {"fatal: Assertion failed! -> File src\\Sys_FileDisk, Line 126",
          "fatal: Assertion failed! -> File src\\Sys_FileMem, Line 115",
          "fatal: Assertion failed! -> File src\\Sys_FilePack, Line 222"}},
    };
    return rows;
}

// Operations on an object after Close.
std::vector<Row> ClosedRows() {
    // After Close the classes agree less than before: a disk file still accepts Seek and reports
    // position 0, where memory and pack files are fatal, and a closed memory file ignores Write.
    // Each row needs all three texts, since ClosedFile does not skip a null one.
    return {
        {"Read",
         [](SYS_FILE* f) {
             char b[4];
             // The comma operator makes the call first and then yields the text, which is seen
             // only if the call returned.
             return f->Read(b, 4), std::string("read");
         },
         {"fatal: SYS_FILEDISK::Read() -> Attempt to read closed file",
          "fatal: {C}::Read() -> Attempt to read closed file", "fatal: {C}::Read() -> Attempt to read closed file"}},
        {"ReadChar",
         [](SYS_FILE* f) { return std::to_string(f->ReadChar()); },
         {"fatal: SYS_FILEDISK::ReadChar() -> Attempt to read closed file!", "fatal: {C}::ReadChar() -> File is closed",
          "fatal: {C}::ReadChar() -> File is closed"}},
        {"ReadWord",
         [](SYS_FILE* f) { return std::to_string(f->ReadWord()); },
         {"fatal: SYS_FILEDISK::ReadWord() -> Attempt to read closed file", "fatal: {C}::ReadWord() -> File is closed",
          "fatal: {C}::ReadWord() -> File is closed"}},
        {"ReadLong",
         [](SYS_FILE* f) { return std::to_string(f->ReadLong()); },
         {"fatal: SYS_FILEDISK::ReadLong() -> Attempt to read closed file", "fatal: {C}::ReadWord() -> File is closed",
          "fatal: {C}::ReadWord() -> File is closed"}},
        {"Seek",
         [](SYS_FILE* f) { return f->Seek(0, 0), std::string("moved"); },
         {"moved", "fatal: {C}::Seek() -> Attempt to seek closed file",
          "fatal: {C}::Seek() -> Attempt to seek closed file"}},
        {"GetPos",
         [](SYS_FILE* f) { return std::to_string(f->GetPos()); },
         {"0", "fatal: {C}::GetPos() -> File is closed", "fatal: {C}::GetPos() -> File is closed"}},
        {"Eof, fields, Close again",
         [](SYS_FILE* f) {
             // Eof is asked before the second Close, so it shows the state that the first one
             // left. The second Close must pass without an error. Expected texts have no "named"
             // at the end, so FileName has to be null.
             bool eof = f->Eof();
             f->Close();
             return std::string(eof ? "eof" : "not eof") + " size " + std::to_string(f->Size) + " flags " +
                    std::to_string(f->Flags) + (f->FileName ? " named" : "");
         },
         {"eof size 0 flags 0", "eof size 0 flags 0", "eof size 0 flags 0"}},
        {"Write",
         [](SYS_FILE* f) { return f->Write("ab", 2), std::string("written"); },
         {"fatal: SYS_FILEDISK::Write() -> Attempt to write to closed file", "written",
          "fatal: {C}::Write(...) -> This method not supported in PackFile"}},
    };
}

// The lambda writes to seen only when act returns. After a fatal exit it is still empty, and the
// error text is reported instead.
std::string Observe(SYS_FILE* file, const Row& row) {
    std::string seen;
    Outcome outcome = RunEngine([&] { seen = row.act(file); });
    return outcome.exited ? "fatal: " + outcome.ErrorText() : seen;
}

TEST_F(FileClasses, OpenFile) {
    for (const Row& row : OpenRows()) {
        for (int cls : {DISK, MEM, PACK}) {
            // Null stands for Create and Append on the disk class, which would make a real
            // other.bin in the working directory.
            if (!row.expect[cls]) continue;
            // A new object for each pair, because a row may move the position or end in a fatal
            // error.
            std::unique_ptr<SYS_FILE> file = OpenOf(cls);
            EXPECT_EQ(Observe(file.get(), row), Fill(row.expect[cls], cls, NameOf(cls)))
                << kClassNames[cls] << ": " << row.what;
        }
    }
}

TEST_F(FileClasses, ClosedFile) {
    for (const Row& row : ClosedRows()) {
        for (int cls : {DISK, MEM, PACK}) {
            std::unique_ptr<SYS_FILE> file = OpenOf(cls);
            // Closed outside Observe: this first Close is preparation and must not fail itself.
            file->Close();
            EXPECT_EQ(Observe(file.get(), row), Fill(row.expect[cls], cls, NameOf(cls)))
                << kClassNames[cls] << ": " << row.what;
        }
    }
}

TEST_F(FileClasses, OpenFieldsAndReopening) {
    for (int cls : {DISK, MEM, PACK}) {
        std::unique_ptr<SYS_FILE> file = OpenOf(cls);
        EXPECT_EQ(file->Size, 100u) << kClassNames[cls];
        EXPECT_EQ(file->Flags, SYSFILE_READONLY | SYSFILE_OPENED) << kClassNames[cls];
        EXPECT_STREQ(file->FileName, NameOf(cls).c_str()) << kClassNames[cls];
        // Only the disk class sets TypeName. A null pointer is turned into a word first, since a
        // std::string cannot be made from it.
        EXPECT_EQ(file->TypeName ? std::string(file->TypeName) : "null", cls == DISK ? "SYS_FILEDISK" : "null");
        // Moves away from the start, so that position 0 after the reopening shows a real reset.
        file->Seek(40, 0);
        // A closed object opens again like a new one, and so does an open one.
        file->Close();
        file->Open(NameOf(cls).c_str());
        EXPECT_EQ(file->GetPos(), 0u) << kClassNames[cls];
        file->Seek(40, 0);
        // This time without a Close in between: Open has to drop the old state by itself.
        file->Open(NameOf(cls).c_str());
        EXPECT_EQ(file->GetPos(), 0u) << kClassNames[cls];
        // Position 0 alone could be just a field; the first word shows that the content is read
        // from the start too.
        EXPECT_EQ(file->ReadWord(), 0x1234) << kClassNames[cls];
    }
}

TEST_F(FileClasses, OpenFailures) {
    struct Case {
        int disk;
        const char* name;
        const char* text;
    } cases[] = {
        {SYSFILE_DISK_HOST, "/nonexistent/file.bin", "SYS_FILEDISK::Open( /nonexistent/file.bin ) -> Can't open"},
        {SYSFILE_DISK_MEMORY, "nothing.bin", "SYS_FILEMEM::Open(nothing.bin): File Not Found"},
        {SYSFILE_DISK_PACK, "nothing.bin", "SYS_FILEPACK::Open(nothing.bin) -> Can't unrar data from pak!"},
    };
    for (const Case& c : cases) {
        // The host disk gets null because a path would change the working directory.
        SYSFILE_ChangeDisk(c.disk, c.disk == SYSFILE_DISK_PACK ? s_packPath.c_str() : nullptr);
        std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
        EXPECT_EQ(FatalText([&] { file->Open(c.name); }), c.text);
    }
}

// ---------------------------------------------------------------------------
// What only disk files do

class DiskFile : public FileClasses {};

// Open and Append both refuse an empty file. Append opens a missing file by creating it, so it
// reports a zero file and leaves an empty one on the disk.
TEST_F(DiskFile, ZeroFileAndAppendToMissingFile) {
    std::string empty = WriteTemp("empty.bin", "");
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    EXPECT_EQ(FatalText([&] { file->Open(empty.c_str()); }), "SYS_FILEDISK::Open( " + empty + " ) -> Zero file");
    std::string missing = WriteTemp("appended.bin", "");
    // Writing the file and then removing it gives a path in a directory that exists, so creating
    // the file there can succeed.
    remove(missing.c_str());
    EXPECT_EQ(FatalText([&] { file->Append(missing.c_str()); }),
              "SYS_FILEDISK::Append( " + missing + " ) -> Zero file");
    EXPECT_TRUE(FileExists(missing));
    EXPECT_EQ(ReadFile(missing), "");
}

TEST_F(DiskFile, CreateWriteAppend) {
    // The old content is longer than the nine bytes written later, so a Create that did not empty
    // the file would leave a visible rest.
    std::string path = WriteTemp("written.bin", "old content that goes");
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    file->Create(path.c_str());
    EXPECT_EQ(file->Size, 0u);
    // Without the read-only flag, unlike after Open.
    EXPECT_EQ(file->Flags, SYSFILE_OPENED);
    file->Write("ab", 2);
    file->WriteChar('c');
    // The low byte goes first: 0x6564 is written as 64 65, "de", and 0x69686766 below as "fghi".
    // With "ab" and "c" that makes 2 + 1 + 2 + 4 = 9 bytes.
    file->WriteWord(0x6564);
    file->WriteLong(0x69686766);
    EXPECT_EQ(file->Size, 9u);
    file->Close();
    EXPECT_EQ(ReadFile(path), "abcdefghi");

    // The same object is used again after Close. Size starts at the 9 bytes already in the file
    // and grows with each write.
    file->Append(path.c_str());
    EXPECT_EQ(file->Size, 9u);
    file->Write("jk", 2);
    EXPECT_EQ(file->Size, 11u);
    file->Close();
    EXPECT_EQ(ReadFile(path), "abcdefghijk");

    // Opened with Open, writes are ignored.
    file->Open(path.c_str());
    file->Write("zz", 2);
    file->WriteLong(1);
    file->Close();
    EXPECT_EQ(ReadFile(path), "abcdefghijk");
}

TEST_F(DiskFile, ShortReadCountsFromTheFileLength) {
    std::string path = WriteTemp("rewritten.bin", "");
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    file->Create(path.c_str());
    file->Write("0123456789", 10);
    // Back to the start, so that the second write covers the first one instead of making the file
    // longer.
    file->Seek(0, 0);
    file->Write("0123456789", 10);  // Size counts both writes; the file has 10 bytes
    file->Seek(0, 0);
    char buffer[16];
    // Size is 20 by now, and a check against it would let 11 bytes through. Counted from the real
    // length of 10, one byte is missing.
    EXPECT_EQ(FatalText([&] { file->Read(buffer, 11); }),
              "SYS_FILEDISK::Read() -> Can't read 11 Bytes from " + path + ", 1 Bytes Left Unread");
}

// On a full disk buffered writes fail only when they are flushed: Close
// reports them, never success. A block too large for the buffer fails at
// once, and its Close says the file is not whole either.
TEST_F(DiskFile, WritesToAFullDiskAreErrors) {
    const std::string full = "/dev/full";
    if (!FileExists(full)) GTEST_SKIP() << "no /dev/full here";
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    file->Create(full.c_str());
    // 4000 bytes in small pieces. These calls stand outside FatalText, so they have to stay in the
    // buffer without an error.
    for (int i = 0; i < 1000; i++) file->WriteLong(i);
    EXPECT_EQ(FatalText([&] { file->Close(); }), "SYS_FILEDISK::Close( " + full + " ) -> Can't write file");
    // Close reports the failure but still leaves the object closed, so the next Close has nothing
    // more to report and the object can be used for another Create.
    EXPECT_EQ(file->Flags, 0);
    EXPECT_EQ(file->Size, 0u);
    file->Close();

    // One megabyte, the 1048576 bytes of the message.
    std::string block(1 << 20, 'x');
    file->Create(full.c_str());
    EXPECT_EQ(FatalText([&] { file->Write(block.data(), static_cast<uint32_t>(block.size())); }),
              "SYS_FILEDISK::Write( " + full + " ) -> Writed 0 bytes, request to write 1048576 bytes");
    EXPECT_EQ(FatalText([&] { file->Close(); }), "SYS_FILEDISK::Close( " + full + " ) -> Can't write file");
}

TEST_F(DiskFile, ReopeningLogsTheNewNameThenClosesTheOld) {
    std::string log = WriteTemp("files.log", "");
    std::string a = WriteTemp("a.bin", "a"), b = WriteTemp("b.bin", "b");
    SYS_CreateLog(log.c_str());
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    file->Open(a.c_str());
    file->Open(b.c_str());
    file->Close();
    // The log is closed before it is read, so that its last lines are in the file.
    SYS_CloseLog();
    std::vector<std::string> lines = ReadLines(log);
    std::vector<std::string> tail;
    // Other parts of the engine may log too, so only lines naming the class are kept. The cut
    // after "]: " removes what the log puts before the message; 3 is the length of that mark.
    for (const std::string& line : lines)
        if (line.find("SYS_FILEDISK") != std::string::npos) tail.push_back(line.substr(line.find("]: ") + 3));
    // Opening b logs its name before a is closed, so the Close of a comes third.
    EXPECT_EQ(tail, (std::vector<std::string>{"SYS_FILEDISK::Open( " + a + " )", "SYS_FILEDISK::Open( " + b + " )",
                                              "SYS_FILEDISK::Close( " + a + " )", "SYS_FILEDISK::Close( " + b + " )"}));
}

}  // namespace
