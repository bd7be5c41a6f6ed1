// velvpack create: not written yet.
#include <cstdio>

#include "Velvpack.h"

int Velvpack_Create(int, char**) {
    fprintf(stderr, "velvpack: create is not available yet\n");
    return 2;
}
