// velvpack COMMAND [options] ARCHIVE ...: creates, lists, extracts and tests
// RAR 2.x archives; reading goes through the engine's own archive reader.
#include <cstdio>
#include <cstring>

#include "Velvpack.h"
#include "VelvVersion.h"

namespace {

// One command word and the function that runs it. A null usage keeps the entry out of the help
// while the word still works.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

// The first entry with a matching name runs, so the second "extract" serves only to print its
// other form; both must name the same function.
const Command kCommands[] = {
    {"create", Velvpack_Create, "create [options] ARCHIVE FILE...          write a new archive"},
    {"list", Velvpack_List, "list [-v] ARCHIVE                         list the members"},
    {"extract", Velvpack_Extract,
     "extract [-p PASSWORD] [-f] ARCHIVE MEMBER [OUT]\n"
     "                                                  extract one member"},
    {"extract", Velvpack_Extract,
     "extract [-p PASSWORD] [-f] -o DIR ARCHIVE [MEMBER...]\n"
     "                                                  extract below DIR"},
    {"x", Velvpack_Extract, nullptr},
    {"test", Velvpack_Test, "test [-p PASSWORD] ARCHIVE                extract and check every member"},
};

// Returns the status it was given, so that main can print the help and exit in one statement.
int Usage(FILE* out, int status) {
    fprintf(out, "usage: velvpack COMMAND ...\n");
    for (const Command& command : kCommands)
        if (command.usage) fprintf(out, "  velvpack %s\n", command.usage);
    fprintf(out, "  velvpack --version\n'velvpack COMMAND --help' tells more; x is short for extract.\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr, 2);
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) return Usage(stdout, 0);
    if (strcmp(argv[1], "--version") == 0) {
        printf("velvpack %s\n", VELV_VERSION);
        return 0;
    }
    // The command sees only what follows its name: "velvpack list -v a.rar" has argc 4, so
    // Velvpack_List gets argc 2 with "-v" as argv[0].
    for (const Command& command : kCommands)
        if (strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    fprintf(stderr, "velvpack: unknown command '%s'\n", argv[1]);
    return Usage(stderr, 2);
}
