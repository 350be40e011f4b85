// Mounting and unmounting VOB tags, registry facts of a tag, and whether the
// version file system is available.
#include "mntrpc_internal.h"

#include "cmd.h"
#include "credutl.h"
#include "fileutl.h"
#include "ntpfxmap.h"
#include "poolmap.h"
#include "rgy.h"
#include "stg.h"
#include "verfs.h"
#include "vob.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace mntrpc {
namespace {

// Finds the registry entries of VOB tags and turns them into mount and unmount requests to the
// version file system. The public calls settle the region, look the tag up and hand its entry to
// mount1_tag or umount1_tag; with " -a " in the flags they go through the region's entries or the
// mounted tags instead. A mount first registers prefix mappings, since paths are converted and
// checked through them, and takes back its new ones unless the control call succeeds. The loops
// over many tags answer the first failure's code.
constexpr size_t kPathSize = 1024;
constexpr int kBatch = 50;
constexpr size_t kUuidTextSize = 51;

const msg_table* msgs() { return _mntrpc_mntrpc_msg_table_adr(); }

// A trace line, printed when the program asks for verbose output and the
// library's tracing is on at level 2.
void trace(const char* format, ...) {
    // Both conditions must hold: a verbosity above 1 and tracing of "mntrpc" at level 2.
    if (imsg_get_desired_verbosity() <= 1 || !imsg_tracing_on("mntrpc", 2)) return;
    va_list args;
    va_start(args, format);
    imsg_vprint(IMSG_K_INFO, format, -1, args);
    va_end(args);
}

// The answer of a per-entry call, traced with the control call's status.
int traced(const char* format, int status) {
    trace(format, status, cmd_status());
    return status;
}

const char* text_or_empty(const char* s) { return s ? s : ""; }

// The blanks on both sides are part of the match: " -a " counts, "-a" alone does not. Null flags
// count as not set.
bool all_flag(const char* flags) { return flags && std::strstr(flags, " -a "); }

// The entries of one registry call and its cursor: the entries are deleted
// and a cursor still open is closed when it goes.
struct Lookup {
    rgy_cursor_t cursor = nullptr;
    // Starts as null pointers, so release() can pass over slots that were not filled.
    rgy_entry_t entries[kBatch] = {};
    int count = 0;

    Lookup() = default;
    // A copy would delete the same entries and close the same cursor a second time.
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    ~Lookup() {
        release();
        if (cursor) rgy_close_cursor(cursor);
    }
    void release() {
        for (int i = 0; i < count; ++i)
            if (entries[i]) rgy_delete_entry(&entries[i]);
        count = 0;
    }
    // The VOB tag entries of the tag in the region.
    int find(const char* region, const char* tag, int flags = 0, int max = kBatch) {
        // Meant for one call per object, as it does not release entries of an earlier call. The
        // default maximum leaves room for more than one entry, which is how callers notice a
        // duplicate tag.
        return rgy_findbystring_entry(RGY_KIND_VOB_TAG, flags, region, RGY_FIELD_TAG, tag, &cursor, max, entries,
                                      &count);
    }
};

int default_region(std::string& region) {
    char buf[kPathSize];
    // On failure the region is left as it was.
    if (int rc = rgy_get_default_region(sizeof buf, buf)) return rc;
    region = buf;
    return 0;
}

// On failure out is emptied and the code passed on, so a caller can tell RGY_ST_NO_FIELD, a field
// that is not there, from other errors.
int read_field(rgy_entry_t e, int field, std::string& out, size_t size = kPathSize) {
    std::vector<char> buf(size);
    const int rc = rgy_getstring_from_entry(e, field, size, buf.data());
    out = rc ? std::string() : std::string(buf.data());
    return rc;
}

// A path with a trailing "\" or "/" cut.
std::string cut_separator(std::string path) {
    // At most one separator goes: "/pools/a/" becomes "/pools/a", and "/" becomes an empty path.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// The local form of a path through the prefix map.
int convert(const std::string& path, std::string& local) {
    char buf[kPathSize];
    // The conversion works in place, so the path is copied to a buffer first. With its closing
    // null a path of 1023 bytes just fits; one of 1024 is refused.
    if (path.size() >= sizeof buf) return VDCL_ST_TOO_SMALL;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    const int rc = ntpfxmap_convert(buf, sizeof buf);
    local = rc ? std::string() : std::string(buf);
    return rc;
}

// The storage pools of a mount-option text, cut of a trailing separator.
int pool_paths(const std::string& options, std::vector<std::string>& paths) {
    stg_area_t area = stg_create_area(kPathSize);
    if (!area) return MNTRPC_ST_FAILED;
    poolmap_pool_t* pools = nullptr;
    int count = 0;
    const int rc = poolmap_crack_mntopts(area, options.c_str(), &pools, &count);
    // The paths are copied into strings here, before the area given to the cracking call is
    // deleted. After an error nothing is added.
    for (int i = 0; !rc && i < count; ++i) paths.push_back(cut_separator(pools[i].path));
    stg_delete_area(&area);
    return rc;
}

// The prefix mappings one mount registers; undone unless the mount keeps
// them. A path that converted before its registration was mapped already and
// is not undone.
class Mappings {
public:
    Mappings() = default;
    Mappings(const Mappings&) = delete;
    Mappings& operator=(const Mappings&) = delete;
    ~Mappings() {
        // Taken back in the reverse order of registration.
        for (auto it = added_.rbegin(); it != added_.rend(); ++it) ntpfxmap_unregister(it->c_str());
    }
    int add(const std::string& path) {
        std::string local;
        // This has to be asked before registering, because afterwards the path could convert
        // through the new mapping and one that was there before could not be told apart.
        const bool mapped = convert(path, local) == 0;
        if (int rc = ntpfxmap_register(path.c_str())) return rc;
        if (!mapped) added_.push_back(path);
        return 0;
    }
    // Forgetting the paths leaves the destructor nothing to undo, so the mappings outlive the
    // mount call.
    void keep() { added_.clear(); }

private:
    std::vector<std::string> added_;
};

int missing_key() {
    imsg_print(IMSG_K_ERROR, msgs(), kMsgNoKey);
    return MNTRPC_ST_NOT_FOUND;
}

int storage_not_found(const std::string& path) {
    imsg_print(IMSG_K_ERROR, msgs(), kMsgStorageNotFound, path.c_str());
    return MNTRPC_ST_NOT_FOUND;
}

// Maps the storage pools of the entry's mount options.
int map_pools(const std::string& entry_options, Mappings& mappings) {
    std::vector<std::string> pools;
    if (int rc = pool_paths(entry_options, pools)) return rc;
    for (const std::string& pool : pools) {
        // Registration comes first because the conversion and the stat below depend on the
        // mapping. On any failure the pools mapped so far are undone by the caller's Mappings
        // object.
        if (mappings.add(pool)) return storage_not_found(pool);
        std::string local;
        if (convert(pool, local)) return MNTRPC_ST_NOT_MAPPED;
        struct stat st;
        if (fileutl_stat(local.c_str(), &st)) return storage_not_found(pool);
    }
    return 0;
}


int control(int op, void* arg, uint32_t size, int* answer = nullptr) {
    view_mfs_request_t r{};
    r.op = op;
    r.arg_size = size;
    r.arg = arg;
    const int rc = view_mfs_ioctl(&r);
    // The answer word is stored even when the call fails, so callers look at the returned code
    // first. It starts as 0 through the initialisation of r.
    if (answer) *answer = r.answer;
    return rc;
}

// The result points into s, which must outlive the request and stay unchanged. The two lengths are
// without and with the closing null: "ab" gives 2 and 3.
view_mfs_text_t text_of(const std::string& s) {
    const uint32_t n = static_cast<uint32_t>(s.size());
    return {s.c_str(), n, n + 1};
}

int unmount_request(const std::string& tag, const tbs_uuid_t& family) {
    view_mfs_umount_args_t a{};
    a.tag = text_of(tag);
    a.family = family;
    const int rc = control(VIEW_MFS_UMOUNT, &a, sizeof a);
    if (rc) imsg_print(IMSG_K_ERROR, msgs(), kMsgUnableToUnmount, vdcl_strerror(rc));
    return rc;
}

// Mounts the VOB tag of one registry entry.
int mount1_tag(const char* caller_options, rgy_entry_t e, const std::string& region) {
    std::string tag, gpath, local, entry_options, family;
    if (read_field(e, RGY_FIELD_TAG, tag)) return missing_key();
    // Asked before anything is mapped, so an already mounted VOB keeps its mappings untouched. The
    // separate status lets the callers turn this case into MNTRPC_ST_FAILED.
    if (vob_utl_is_mounted_vob_pname(tag.c_str())) {
        imsg_print(IMSG_K_INFO, msgs(), kMsgMounted, tag.c_str());
        return MNTRPC_ST_MOUNTED;
    }
    if (read_field(e, RGY_FIELD_GLOBAL_PATH, gpath)) return missing_key();
    // Declared before the first registration, so that each return below takes back the new
    // mappings until keep() is reached.
    Mappings mappings;
    // The test for "<no-gpath>", the text that stands for a missing path, comes first, so that
    // text is never registered as a path.
    if (gpath == "<no-gpath>" || mappings.add(gpath)) return storage_not_found(gpath);
    if (convert(gpath, local)) return missing_key();

    int rc = read_field(e, RGY_FIELD_MOUNT_OPTIONS, entry_options);
    // Mount options may be missing, which leaves entry_options empty; another error ends the
    // mount.
    if (rc && rc != RGY_ST_NO_FIELD) return missing_key();
    if ((rc = map_pools(entry_options, mappings))) return rc;
    if (read_field(e, RGY_FIELD_FAMILY_UUID, family, kUuidTextSize)) return missing_key();

    std::string access;
    // A tag whose access field cannot be read is treated as private, which is the stricter case
    // below.
    const bool is_public = read_field(e, RGY_FIELD_ACCESS, access) == 0 && access == "public";
    struct stat st;
    const bool found = fileutl_stat(local.c_str(), &st) == 0;
    // A public tag's storage only has to exist, while a private tag's storage must also be a
    // directory. The two cases give different messages and codes.
    if (is_public && !found) return storage_not_found(gpath);
    if (!is_public && !(found && S_ISDIR(st.st_mode))) {
        imsg_print(IMSG_K_ERROR, msgs(), kMsgMountDenied, tag.c_str());
        imsg_print(IMSG_K_ERROR_CONT, msgs(), kMsgNotADir, gpath.c_str());
        return MNTRPC_ST_NOT_DIR;
    }

    std::string options;
    if ((rc = mount_options(caller_options, e, is_public, options))) return rc;
    imsg_print(IMSG_K_INFO, msgs(), kMsgMounting, tag.c_str());
    // The family uuid goes first and the comma only appears when options follow: options "ro" give
    // "uuid=<family>,ro", empty options give "uuid=<family>".
    std::string fs_options = "uuid=" + family + (options.empty() ? "" : ",") + options;

    std::string fs_type = "-t verfs";
    // The entry borrows the buffers of these local strings, so they must not change or go away
    // before the control call has returned.
    mntrpc_mntent_t entry{gpath.data(), tag.data(), fs_type.data(), fs_options.data()};
    view_mfs_mount_args_t args;
    // The record's texts live in the library until the next mount_verfs call, so the control call
    // below has to follow before another record is built.
    if (mount_verfs(&entry, &args, 1, imsg_app_name())) {
        imsg_print(IMSG_K_ERROR, msgs(), kMsgUnableToMount, vdcl_strerror(MNTRPC_ST_FAILED));
        return MNTRPC_ST_FAILED;
    }
    rc = control(VIEW_MFS_MOUNT, &args, sizeof args);
    if (rc) {
        imsg_print(IMSG_K_ERROR, msgs(), kMsgUnableToMount, vdcl_strerror(rc));
        return rc;
    }
    // Reached only after the file system took the mount; from here on the mappings belong to the
    // mounted VOB.
    mappings.keep();
    return 0;
}

int bad_entry(const std::string& tag, const std::string& region, int code) {
    imsg_print(IMSG_K_ERROR, msgs(), kMsgNoKey, tag.c_str(), region.c_str(), code);
    return MNTRPC_ST_NOT_FOUND;
}

// Unmounts the VOB tag of one registry entry.
int umount1_tag(rgy_entry_t e, const std::string& region) {
    std::string tag, gpath, local, family_text, entry_options;
    int rc = read_field(e, RGY_FIELD_TAG, tag);
    if (!rc) rc = read_field(e, RGY_FIELD_GLOBAL_PATH, gpath);
    if (!rc) rc = convert(gpath, local);
    // The cause's own code goes into the message, and the caller gets MNTRPC_ST_NOT_FOUND.
    if (rc) return bad_entry(tag, region, rc);
    if (!vob_utl_is_mounted_vob_pname(tag.c_str())) {
        imsg_print(IMSG_K_INFO, msgs(), kMsgNotMounted, tag.c_str());
        return MNTRPC_ST_FAILED;
    }
    imsg_print(IMSG_K_INFO, msgs(), kMsgUnmounting, tag.c_str());
    tbs_uuid_t family{};
    if ((rc = read_field(e, RGY_FIELD_FAMILY_UUID, family_text, kUuidTextSize)) ||
        (rc = tbs_str_to_uuid(family_text.c_str(), &family)))
        return bad_entry(tag, region, rc);
    // The mappings are removed only after the unmount succeeded, so a VOB that stays mounted keeps
    // the paths it needs.
    if ((rc = unmount_request(tag, family))) return rc;
    ntpfxmap_unregister(gpath.c_str());
    std::vector<std::string> pools;
    // Pool options that cannot be read or cracked are passed over: the VOB is unmounted by now,
    // and the answer stays 0.
    if (read_field(e, RGY_FIELD_MOUNT_OPTIONS, entry_options) == 0 && pool_paths(entry_options, pools) == 0)
        for (const std::string& pool : pools) ntpfxmap_unregister(pool.c_str());
    return 0;
}

// Unmounts a mounted tag that has no registry entry.
int umount1_tag_noent(const std::string& tag) {
    if (!vob_utl_is_mounted_vob_pname(tag.c_str())) {
        imsg_print(IMSG_K_INFO, msgs(), kMsgNotMounted, tag.c_str());
        return MNTRPC_ST_FAILED;
    }
    imsg_print(IMSG_K_INFO, msgs(), kMsgUnmounting, tag.c_str());
    // Without a registry entry there is no family uuid to send, so the null uuid goes in its
    // place. No prefix mappings are removed, as their paths are unknown here.
    return unmount_request(tag, TBS_UUID_NULL);
}

int mntrpc_mount1_tag(const char* caller_options, rgy_entry_t e, const std::string& region) {
    return traced("mntrpc_mount_tag final status:%d cmd_status:%d\n", mount1_tag(caller_options, e, region));
}

int mntrpc_umount1_tag(rgy_entry_t e, const std::string& region) {
    return traced("mntrpc_umount1_tag final status:%d cmd_status:%d\n", umount1_tag(e, region));
}

int mntrpc_umount1_tag_noent(const std::string& tag) {
    return traced("mntrpc_umount1_tag_noent final status:%d cmd_status:%d\n", umount1_tag_noent(tag));
}

void duplicates(const char* tag, const std::string& region) {
    imsg_print(IMSG_K_ERROR, msgs(), kMsgDuplicateTag);
    imsg_print(IMSG_K_ERROR_CONT, msgs(), kMsgDuplicateTagIn, tag, region.c_str());
}

void first_failure(int& answer, int rc) {
    // Later codes do not replace an earlier one: 0, 1001, 1002 in turn leave 1001.
    if (!answer) answer = rc;
}

int mount_all(const char* options, const std::string& region) {
    int answer = 0;
    rgy_cursor_t cursor = nullptr;
    for (;;) {
        // A new object each round deletes the entries of the round before. The walk's own cursor
        // is kept outside it, since it must last from one batch to the next.
        Lookup batch;
        int rc = rgy_get_entry(RGY_KIND_VOB_TAG, 0, region.c_str(), &cursor, kBatch, batch.entries, &batch.count);
        if (rc) {
            first_failure(answer, rc);
            break;
        }
        // An empty batch marks the end of the walk.
        if (batch.count == 0) break;
        for (int i = 0; i < batch.count; ++i) {
            std::string access, entry_options;
            if ((rc = read_field(batch.entries[i], RGY_FIELD_ACCESS, access)) ||
                (rc = read_field(batch.entries[i], RGY_FIELD_MOUNT_OPTIONS, entry_options))) {
                // A field that cannot be read, including a missing one, is recorded as a failure
                // and the tag is skipped, while the walk goes on.
                first_failure(answer, rc);
                continue;
            }
            // "noauto" is looked for as plain text anywhere in the options.
            if (access != "public" || entry_options.find("noauto") != std::string::npos) continue;
            rc = mntrpc_mount1_tag(options, batch.entries[i], region);
            // An already mounted VOB counts as a failure in the answer, but the remaining tags are
            // still tried.
            first_failure(answer, rc == MNTRPC_ST_MOUNTED ? MNTRPC_ST_FAILED : rc);
        }
    }
    if (cursor) rgy_close_cursor(cursor);
    return answer;
}

int umount_all(const std::string& region) {
    stg_area_t area = stg_create_area(4096);
    if (!area) {
        imsg_print(IMSG_K_ERROR, tbs_msg_table(), TBS_MSG_CALL_FAILED, "stg_create_area",
                   vdcl_strerror(MNTRPC_ST_FAILED));
        return MNTRPC_ST_FAILED;
    }
    int answer = 0;
    char** names = nullptr;
    int count = 0;
    if (!mntrpc_is_verfs_avail_sil()) {
        // Nothing is mounted without the file system.
    } else if (vob_utl_get_mounted_vob_pnames(area, 0, &names, &count)) {
        answer = MNTRPC_ST_FAILED;
    } else {
        for (int i = 0; i < count; ++i) {
            Lookup found;
            if (int rc = found.find(region.c_str(), names[i])) {
                first_failure(answer, rc);
                // A failing lookup ends the loop, unlike the failures of a single tag below, after
                // which the next name is tried.
                break;
            }
            if (found.count == 0) {
                imsg_print(IMSG_K_ERROR, msgs(), kMsgNotRegistered, names[i]);
                // A mounted tag that is no longer registered is still unmounted, by its name
                // alone.
                first_failure(answer, mntrpc_umount1_tag_noent(names[i]));
                continue;
            }
            if (found.count > 1) {
                duplicates(names[i], region);
                // The duplicate makes the answer a failure, yet the VOB is still unmounted through
                // the first entry.
                first_failure(answer, MNTRPC_ST_FAILED);
            }
            first_failure(answer, mntrpc_umount1_tag(found.entries[0], region));
        }
    }
    // Deleted only after the loop, because the names were obtained through this area.
    stg_delete_area(&area);
    return answer;
}

}  // namespace

int mount_options(const char* caller, rgy_entry_t e, bool is_public, std::string& options) {
    // A privileged caller's options replace the registry's altogether and skip the "nosuid" step.
    // Options from other callers are ignored without a message.
    if (caller && *caller && credutl_is_privileged()) {
        options = caller;
        return 0;
    }
    const int rc = read_field(e, RGY_FIELD_MOUNT_OPTIONS, options);
    if (rc == RGY_ST_NO_FIELD) options.clear();
    else if (rc) return missing_key();
    // The search for "suid" also matches "nosuid", so neither is added to. For a private tag empty
    // options become "nosuid", "ro" becomes "ro,nosuid", and "ro,nosuid" stays as it is.
    if (!is_public && options.find("suid") == std::string::npos) options += options.empty() ? "nosuid" : ",nosuid";
    return 0;
}

}  // namespace mntrpc

using namespace mntrpc;

extern "C" {

int mntrpc_mount_tag(const char* tag, const char* options, const char* flags) {
    trace("mntrpc_mount_tag:tag:%s, options:%s\n flags:%s\n", text_or_empty(tag), text_or_empty(options),
          text_or_empty(flags));
    std::string region;
    if (int rc = default_region(region)) return rc;
    if (all_flag(flags)) return mount_all(options, region);
    // A null tag is accepted only together with " -a ", so this check follows that branch.
    if (!tag) return MNTRPC_ST_FAILED;
    Lookup found;
    const int found_rc = found.find(region.c_str(), tag);
    trace("mntrpc_mount_tag: findbystr stat:%d count:%d\n", found_rc, found.count);
    if (found_rc) return found_rc;
    if (found.count == 0) {
        imsg_print(IMSG_K_ERROR, msgs(), kMsgNotRegistered, tag);
        return MNTRPC_ST_FAILED;
    }
    // A mount refuses a duplicate tag, whereas mntrpc_umount_tag reports it and goes on with the
    // first entry.
    if (found.count > 1) {
        duplicates(tag, region);
        return MNTRPC_ST_FAILED;
    }
    const int rc = mntrpc_mount1_tag(options, found.entries[0], region);
    return rc == MNTRPC_ST_MOUNTED ? MNTRPC_ST_FAILED : rc;
}

int mntrpc_umount_tag(const char* tag, const char* flags) {
    trace("mntrpc_umount_tag:tag:%s flags:%s\n", text_or_empty(tag), text_or_empty(flags));
    std::string region;
    if (int rc = default_region(region)) return rc;
    if (all_flag(flags)) return umount_all(region);
    if (!tag) return MNTRPC_ST_FAILED;
    Lookup found;
    const int found_rc = found.find(region.c_str(), tag);
    trace("mntrpc_umount_tag: findbystr stat:%d count:%d\n", found_rc, found.count);
    if (found_rc) return found_rc;
    if (found.count == 0) {
        imsg_print(IMSG_K_ERROR, msgs(), kMsgNotRegistered, tag);
        return mntrpc_umount1_tag_noent(tag);
    }
    if (found.count > 1) duplicates(tag, region);
    return mntrpc_umount1_tag(found.entries[0], region);
}

int mntrpc_umount_alltags(void) {
    int answer = 0;
    const int rc = control(VIEW_MFS_UMOUNT_ALL, nullptr, 0, &answer);
    // The answer word counts only when the control call itself succeeded.
    return rc ? rc : answer;
}

int mntrpc_get_tag_info(const char* tag, const char* region_in, int rgy_flags, int* is_public, char* gpath,
                        size_t gpath_size, tbs_uuid_t* family) {
    std::string region = region_in ? region_in : "";
    if (region.empty())
        if (int rc = default_region(region)) return rc;
    Lookup found;
    // At most one entry is asked for, so a duplicate tag is not noticed here.
    if (int rc = found.find(region.c_str(), tag ? tag : "", rgy_flags, 1)) {
        imsg_print(IMSG_K_ERROR, msgs(), kMsgNoTagInfo, tag ? tag : "", vdcl_strerror(rc));
        return rc;
    }
    if (found.count == 0) return MNTRPC_ST_NOT_FOUND;
    rgy_entry_t e = found.entries[0];
    int answer = 0;
    if (is_public) {
        std::string access;
        const int rc = read_field(e, RGY_FIELD_ACCESS, access);
        // Left unchanged when the field cannot be read, unlike the path and the uuid below, which
        // are then set to an empty text and the null uuid. Each requested output is tried even
        // after an earlier one failed.
        if (!rc) *is_public = access == "public";
        first_failure(answer, rc);
    }
    if (gpath) {
        const int rc = rgy_getstring_from_entry(e, RGY_FIELD_GLOBAL_PATH, gpath_size, gpath);
        if (rc && gpath_size) gpath[0] = '\0';
        if (rc == RGY_ST_NO_FIELD) imsg_print(IMSG_K_ERROR, msgs(), kMsgNoGlobalPath, tag);
        first_failure(answer, rc);
    }
    if (family) {
        std::string text;
        int rc = read_field(e, RGY_FIELD_FAMILY_UUID, text, kUuidTextSize);
        if (rc == RGY_ST_NO_FIELD) imsg_print(IMSG_K_ERROR, msgs(), kMsgNoKey);
        if (!rc) rc = tbs_str_to_uuid(text.c_str(), family);
        if (rc) *family = TBS_UUID_NULL;
        first_failure(answer, rc);
    }
    return answer;
}

int mntrpc_check_tag_collision(const char*, const char*, const char*, const char*, int* collides) {
    if (collides) *collides = 0;
    return 0;
}

static int is_verfs_avail(int silent) {
    verfs_view_root_t root = nullptr;
    // Being able to open the root is the whole test, so it is closed again at once; any error code
    // means not available.
    if (verfs_view_root_open_sil(&root, silent) != 0) return 0;
    verfs_view_root_close(root);
    return 1;
}

int mntrpc_is_verfs_avail(void) { return is_verfs_avail(0); }
int mntrpc_is_verfs_avail_sil(void) { return is_verfs_avail(1); }

}  // extern "C"
