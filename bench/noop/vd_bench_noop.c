/* A trigger action that does nothing: the floor of starting a program. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")))
        fputs("usage: vd_bench_noop\nA trigger action that does nothing.\n", stdout);
    return 0;
}
