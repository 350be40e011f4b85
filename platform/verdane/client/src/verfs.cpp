// The view root of the version file system.
#include "verfs.h"

#include "frame.h"
#include "imsg.h"

using namespace vdclient;

extern "C" {

int verfs_view_root_open_sil(verfs_view_root_t* root, int silent) {
    int c = enter("verdane.verfs.view_root_open_sil", "silent=" + std::to_string(silent));
    if (!c && !root) c = VDCL_ST_BAD_ARGUMENT;
    if (!c) c = guarded([&] {
        vdstore::Registry::default_region();  // the site's tag registry answers
        *root = to_handle<verfs_view_root_t>(add_object(Kind::verfs_root, std::make_unique<Object>()));
        return 0;
    });
    if (c && !silent) imsg_print(IMSG_K_ERROR, "Unable to open the view root: %s\n", -1, vdcl_strerror(c));
    return c;
}

int verfs_view_root_close(verfs_view_root_t root) {
    if (int c = enter("verdane.verfs.view_root_close")) return c;
    return remove_object(from_handle(root), Kind::verfs_root) ? 0 : VDCL_ST_BAD_HANDLE;
}

}  // extern "C"
