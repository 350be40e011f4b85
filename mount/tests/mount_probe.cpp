// Mounts, unmounts or asks about a VOB tag in a process of its own:
//   mount_probe mount|umount|mounted TAG
// prints what the mount library printed and exits with its answer.
#include "mntrpc.h"
#include "vob.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (!std::strcmp(argv[1], "mount")) return mntrpc_mount_tag(argv[2], "", "");
    if (!std::strcmp(argv[1], "umount")) return mntrpc_umount_tag(argv[2], "");
    if (!std::strcmp(argv[1], "mounted")) return vob_utl_is_mounted_vob_pname(argv[2]) ? 1 : 0;
    return 2;
}
