// Mounting and unmounting VOB tags.
#include "mntrpc.h"

extern "C" {

int mntrpc_mount_tag(const char* tag, const char* options, const char* flags) { return MNTRPC_ST_FAILED; }

int mntrpc_umount_tag(const char* tag, const char* flags) { return MNTRPC_ST_FAILED; }

int mntrpc_umount_alltags(void) { return MNTRPC_ST_FAILED; }

int mntrpc_get_tag_info(const char* tag, const char* region, int rgy_flags, int* is_public, char* gpath,
                        size_t gpath_size, tbs_uuid_t* family) {
    return MNTRPC_ST_FAILED;
}

int mntrpc_check_tag_collision(const char*, const char*, const char*, const char*, int* collides) {
    if (collides) *collides = 0;
    return 0;
}

int mntrpc_is_verfs_avail(void) { return 0; }
int mntrpc_is_verfs_avail_sil(void) { return 0; }

int mount_verfs(const mntrpc_mntent_t* entry, view_mfs_mount_args_t* args, int, const char*) { return 1; }

char* hasmntopt(const mntrpc_mntent_t* entry, const char* name) { return nullptr; }

}  // extern "C"
