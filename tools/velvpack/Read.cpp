// velvpack list, extract and test: not written yet.
#include <cstdio>

#include "Velvpack.h"

namespace {

int NotYet(const char* command) {
    fprintf(stderr, "velvpack: %s is not available yet\n", command);
    return 2;
}

}  // namespace

int Velvpack_List(int, char**) { return NotYet("list"); }
int Velvpack_Extract(int, char**) { return NotYet("extract"); }
int Velvpack_Test(int, char**) { return NotYet("test"); }
