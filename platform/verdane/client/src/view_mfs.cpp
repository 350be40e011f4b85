// Control requests of the view file system over the tag registry's mount state.
#include "view.h"

#include "cmd.h"
#include "cmd_answer.h"
#include "frame.h"

#include <cstring>

using namespace vdclient;

namespace {

std::string text_of(const view_mfs_text_t& t) {
    if (!t.text) return {};
    return std::string(t.text, strnlen(t.text, t.length));
}

// Mounts or unmounts the tag; a family that is not null must be its own.
int set_mounted(std::string tag, const tbs_uuid_t& family, bool mounted) {
    if (!tag.empty() && (tag[0] == '\\' || tag[0] == '/')) tag.erase(0, 1);
    if (tag.empty()) return VDCL_ST_BAD_ARGUMENT;
    auto t = vdstore::Registry::vob_tag(tag);
    if (!t) return TBS_ST_NOT_FOUND;
    const vdstore::Uuid f = from_uuid(family);
    if (!f.null() && f != t->family) return TBS_ST_NOT_FOUND;
    vdstore::Registry::set_mounted(t->tag, mounted);
    return 0;
}

int carry_out(view_mfs_request_t* r) {
    switch (r->op) {
    case VIEW_MFS_MOUNT: {
        if (!r->arg || r->arg_size != sizeof(view_mfs_mount_args_t)) return VDCL_ST_BAD_ARGUMENT;
        const auto* a = static_cast<const view_mfs_mount_args_t*>(r->arg);
        if (!(a->flags & VIEW_MFS_MOUNT_VOB)) return VDCL_ST_BAD_ARGUMENT;
        return set_mounted(text_of(a->mount_over), a->family, true);
    }
    case VIEW_MFS_UMOUNT: {
        if (!r->arg || r->arg_size != sizeof(view_mfs_umount_args_t)) return VDCL_ST_BAD_ARGUMENT;
        const auto* a = static_cast<const view_mfs_umount_args_t*>(r->arg);
        return set_mounted(text_of(a->tag), a->family, false);
    }
    case VIEW_MFS_UMOUNT_ALL:
        for (const auto& t : vdstore::Registry::vob_tags())
            if (t.mounted) vdstore::Registry::set_mounted(t.tag, false);
        return 0;
    default:
        return VDCL_ST_BAD_ARGUMENT;
    }
}

}  // namespace

extern "C" int view_mfs_ioctl(view_mfs_request_t* request) {
    if (int c = enter("verdane.view.mfs_ioctl", "op=" + std::to_string(request ? request->op : -1))) return cmd_answer(c);
    if (!request) return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    const int rc = guarded([&] { return carry_out(request); });
    request->answer = rc;
    return cmd_answer(rc);
}
