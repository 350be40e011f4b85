// The options of a mount entry and the mount-argument record.
#include "mntrpc_internal.h"

#include "adm.h"
#include "fileutl.h"
#include "lbrk.h"
#include "ntpfxmap.h"
#include "poolmap.h"
#include "rgy.h"
#include "stg.h"
#include "vob.h"
#include "win/winsock2.h"

#include <cstdlib>
#include <cstring>

namespace mntrpc {
namespace {

constexpr size_t kPathSize = 1024;
constexpr size_t kHostSize = 64;

// The texts a record points to; they live until the next mount_verfs.
struct RecordTexts {
    char host[kHostSize + 1];
    char xnsuffix[kPathSize];
    char storage[kPathSize];
    char storage_object[kPathSize];
    char registry_storage[kPathSize];
    stg_area_t pools = nullptr;  // the pool mappings
};
RecordTexts g_texts;

// hasmntopt's copy of the option text.
char g_options[kPathSize];

view_mfs_text_t text_of(const char* s) {
    const uint32_t n = s ? static_cast<uint32_t>(std::strlen(s)) : 0;
    return {s, n, n + 1};
}

const msg_table* verfs_msgs() { return _mount_verfs_mntrpc_msg_table_adr(); }

void call_failed(const char* call, const char* reason) {
    imsg_print(IMSG_K_ERROR, tbs_msg_table(), TBS_MSG_CALL_FAILED, call, reason);
}

void call_failed_for(const char* call, const tbs_uuid_t& uuid, int code) {
    char text[TBS_ID_STR_SIZE];
    tbs_uuid_to_str(&uuid, text, sizeof text);
    imsg_print(IMSG_K_ERROR, tbs_msg_table(), TBS_MSG_CALL_FAILED_FOR, call, text, vdcl_strerror(code));
}

// Copies s into buf (kPathSize bytes); false when it does not fit.
bool copy_path(const char* s, char* buf) {
    const size_t n = std::strlen(s);
    if (n >= kPathSize) return false;
    std::memcpy(buf, s, n + 1);
    return true;
}

// The pool mappings of the map text into the record, in the library's pool
// area. Answers 0, or 1 after a message.
int crack_poolmaps(const char* map, view_mfs_mount_args_t* args) {
    g_texts.pools = stg_create_area(kPathSize);
    if (!g_texts.pools) {
        call_failed("crack_poolmaps", "Cannot allocate poolmap storage area");
        return 1;
    }
    poolmap_pool_t* pools = nullptr;
    int count = 0;
    if (int rc = poolmap_crack_mapstring(g_texts.pools, map, &pools, &count)) {
        call_failed("poolmap_crack_mapstring", vdcl_strerror(rc));
        return 1;
    }
    if (count == 0) return 0;
    auto* out = static_cast<view_mfs_pool_t*>(stg_alloc(g_texts.pools, count * sizeof(view_mfs_pool_t)));
    if (!out) {
        call_failed("crack_poolmaps", "Cannot allocate poolmap pointer space");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        char local[kPathSize], abs[kPathSize], obj[kPathSize];
        if (!copy_path(pools[i].path, local)) {
            call_failed("ntpfxmap_convert", vdcl_strerror(TBS_ST_NAME_TOO_LONG));
            return 1;
        }
        if (int rc = ntpfxmap_convert(local, sizeof local)) {
            call_failed("ntpfxmap_convert", vdcl_strerror(rc));
            return 1;
        }
        if (int rc = fileutl_abspn(local, sizeof abs, abs)) {
            call_failed("fileutl_abspn", vdcl_strerror(rc));
            return 1;
        }
        if (int rc = fileutl_absobjpn(local, sizeof obj, obj)) {
            call_failed("fileutl_absobjpn", vdcl_strerror(rc));
            return 1;
        }
        out[i].name = text_of(pools[i].name);
        out[i].path = text_of(stg_area_strdup(g_texts.pools, abs));
        out[i].object_path = text_of(stg_area_strdup(g_texts.pools, obj));
        if (!out[i].path.text || !out[i].object_path.text) {
            call_failed("crack_poolmaps", "Cannot allocate poolmap pointer space");
            return 1;
        }
    }
    args->pool_count = static_cast<uint32_t>(count);
    args->pools = out;
    return 0;
}

// Host name and broker port of a view-root mount on this host.
int fill_local_host(view_mfs_mount_args_t* args) {
    std::memset(g_texts.host, 0, sizeof g_texts.host);
    gethostname(g_texts.host, static_cast<int>(kHostSize));
    uint16_t port = 0;
    if (lbrk_get_port(g_texts.host, &port) != 0) {
        imsg_print(IMSG_K_ERROR, verfs_msgs(), kVerfsNoBrokerPort);
        return 1;
    }
    args->host = text_of(g_texts.host);
    args->broker_port = port;
    return 0;
}

int view_root_mount(const mntrpc_mntent_t* entry, view_mfs_mount_args_t* args) {
    for (const char* o : {"soft", "intr", "timeo", "retrans"})
        if (has_option(entry, o)) {
            imsg_print(IMSG_K_WARNING, verfs_msgs(), kVerfsObsoleteOptions);
            break;
        }
    if (has_option(entry, "viewroot")) {
        args->flags |= VIEW_MFS_MOUNT_VIEWROOT;
        if (fill_local_host(args)) return 1;
    } else {
        args->flags |= VIEW_MFS_MOUNT_RVIEWROOT;
    }
    char* suffix = mntopt_str_value(entry, "xnsuffix");
    const bool fits = !suffix || std::strlen(suffix) < sizeof g_texts.xnsuffix;
    std::strcpy(g_texts.xnsuffix, suffix && fits ? suffix : "@@");
    stg_free(suffix);
    args->xnsuffix = text_of(g_texts.xnsuffix);
    adm_verfs_tunables_t tunables{};
    if (int rc = adm_verfs_get_tunables(&tunables)) {
        call_failed("adm_verfs_get_tunables", vdcl_strerror(rc));
        return 1;
    }
    static_assert(sizeof tunables == sizeof args->tunables);
    std::memcpy(args->tunables, &tunables, sizeof tunables);
    return 0;
}

// The family uuid: the "uuid" option, else the VOB at the storage path.
int family_of(const mntrpc_mntent_t* entry, const char* storage, tbs_uuid_t* family) {
    if (char* text = mntopt_str_value(entry, "uuid")) {
        const int rc = tbs_str_to_uuid(text, family);
        stg_free(text);
        if (rc) imsg_print(IMSG_K_ERROR, verfs_msgs(), kVerfsBadUuid);
        return rc ? 1 : 0;
    }
    if (vob_ob_stg_pname_to_vob_uuid(storage, family) != 0) {
        imsg_print(IMSG_K_ERROR, verfs_msgs(), kVerfsNotResponding, storage);
        return 1;
    }
    return 0;
}

// The registry's storage path, host and replica of the VOB.
int registry_facts(const tbs_uuid_t& family, view_mfs_mount_args_t* args) {
    if (int rc = rgy_getinfo_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &family, RGY_FIELD_STORAGE_PATH,
                                     sizeof g_texts.registry_storage, g_texts.registry_storage)) {
        call_failed_for("rgy_getinfo_by_uuid", family, rc);
        return 1;
    }
    args->registry_storage_path = text_of(g_texts.registry_storage);
    char region[kPathSize];
    if (int rc = rgy_get_default_region(sizeof region, region)) {
        call_failed("rgy_get_default_region", vdcl_strerror(rc));
        return 1;
    }
    if (int rc = rgy_getinfo_by_uuid(RGY_KIND_VOB_TAG, region, &family, RGY_FIELD_HOST, kHostSize, g_texts.host)) {
        call_failed_for("rgy_getinfo_by_uuid", family, rc);
        return 1;
    }
    args->host = text_of(g_texts.host);
    if (rgy_getuuid_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &family, RGY_FIELD_REPLICA_UUID, &args->replica) != 0) {
        imsg_print(IMSG_K_ERROR, verfs_msgs(), kVerfsNoVobId);
        return 1;
    }
    return 0;
}

int vob_mount(const mntrpc_mntent_t* entry, view_mfs_mount_args_t* args) {
    args->flags |= VIEW_MFS_MOUNT_VOB;
    args->export_id = mntopt_int_value(entry, "exportid");
    char storage[kPathSize] = "";
    if (entry->mnt_fsname) {
        const size_t n = std::strcspn(entry->mnt_fsname, ";");
        if (n >= sizeof storage) return 1;
        std::memcpy(storage, entry->mnt_fsname, n);
        storage[n] = '\0';
    }
    if (family_of(entry, storage, &args->family)) return 1;

    if (!has_option(entry, "no_rgy_pools")) {
        char* map = mntopt_str_value(entry, "poolmap");
        const int rc = map ? crack_poolmaps(map, args) : 0;
        stg_free(map);
        if (rc) return 1;
    }
    if (registry_facts(args->family, args)) return 1;

    if (int rc = fileutl_abspn(storage, sizeof g_texts.storage, g_texts.storage)) {
        call_failed("fileutl_abspn", vdcl_strerror(rc));
        return 1;
    }
    if (int rc = fileutl_absobjpn(storage, sizeof g_texts.storage_object, g_texts.storage_object)) {
        call_failed("fileutl_absobjpn", vdcl_strerror(rc));
        return 1;
    }
    args->storage_path = text_of(g_texts.storage);
    args->storage_object_path = text_of(g_texts.storage_object);

    if (has_option(entry, "actimeo")) {
        const int t = mntopt_int_value(entry, "actimeo");
        args->acregmax = args->acregmin = args->acdirmax = args->acdirmin = t;
    }
    const struct {
        const char* name;
        int32_t* value;
    } times[] = {{"acregmax", &args->acregmax}, {"acregmin", &args->acregmin},
                 {"acdirmax", &args->acdirmax}, {"acdirmin", &args->acdirmin}};
    for (const auto& t : times)
        if (has_option(entry, t.name)) *t.value = mntopt_int_value(entry, t.name);
    if (has_option(entry, "noac")) args->flags |= VIEW_MFS_MOUNT_NOAC;
    if (has_option(entry, "nodnlc")) args->flags |= VIEW_MFS_MOUNT_NODNLC;
    if (has_option(entry, "ro")) args->flags |= VIEW_MFS_MOUNT_RO;
    return 0;
}

}  // namespace

int mntopt_int_value(const mntrpc_mntent_t* entry, const char* name) {
    const char* piece = hasmntopt(entry, name);
    if (!piece) return 0;
    const char* eq = std::strchr(piece, '=');
    char* end = nullptr;
    const long v = eq ? std::strtol(eq + 1, &end, 0) : 0;
    if (!eq || end == eq + 1) {
        imsg_print(IMSG_K_ERROR, verfs_msgs(), kVerfsBadNumber, piece);
        return 0;
    }
    return static_cast<int>(v);
}

char* mntopt_str_value(const mntrpc_mntent_t* entry, const char* name) {
    const char* piece = hasmntopt(entry, name);
    const char* eq = piece ? std::strchr(piece, '=') : nullptr;
    if (!eq) return nullptr;
    const char* start = eq + 1 + std::strspn(eq + 1, " \t");
    const size_t n = std::strcspn(start, " ,\t");
    if (n == 0) return nullptr;
    return stg_strdup(std::string(start, n).c_str());
}

}  // namespace mntrpc

using namespace mntrpc;

extern "C" {

char* hasmntopt(const mntrpc_mntent_t* entry, const char* name) {
    if (!entry || !entry->mnt_opts || !name) return nullptr;
    std::strncpy(g_options, entry->mnt_opts, sizeof g_options - 1);
    g_options[sizeof g_options - 1] = '\0';
    const size_t n = std::strlen(name);
    for (char* piece = g_options; piece;) {
        char* comma = std::strchr(piece, ',');
        if (comma) *comma = '\0';
        if (std::strncmp(piece, name, n) == 0 && (piece[n] == '\0' || piece[n] == '=')) return piece;
        piece = comma ? comma + 1 : nullptr;
    }
    return nullptr;
}

int mount_verfs(const mntrpc_mntent_t* entry, view_mfs_mount_args_t* args, int, const char*) {
    if (!entry || !args) return 1;
    stg_delete_area(&g_texts.pools);
    std::memset(args, 0, sizeof *args);
    args->kind = 12;
    args->size = sizeof *args;
    args->mount_over = text_of(entry->mnt_dir);
    if (has_option(entry, "soft")) args->flags |= VIEW_MFS_MOUNT_SOFT;
    if (!has_option(entry, "intr")) args->flags |= VIEW_MFS_MOUNT_NOINTR;
    args->timeo = mntopt_int_value(entry, "timeo");
    args->retrans = mntopt_int_value(entry, "retrans");
    if (has_option(entry, "viewroot") || has_option(entry, "rviewroot")) return view_root_mount(entry, args);
    return vob_mount(entry, args);
}

}  // extern "C"
