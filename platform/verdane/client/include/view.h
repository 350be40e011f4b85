/* The view service: view handles, the views of the working directory and of
 * the process, registration, config specs, properties and freeze state.
 *
 * The view of the working directory is the view whose root holds it. The
 * set view of a process is the view named by VERDANE_VIEW_TAG (the variable
 * the trigger mechanism sets for the programs it starts), which
 * view_set_current_view_chdir sets for the process and its children.
 *
 * A view's configuration is the store's (vd setcs / catcs); a view without a
 * configuration of its own has the rules its selection follows
 * (VIEW_DEFAULT_CONFIG_SPEC). Its properties live in the site's registry
 * under HKEY_LOCAL_MACHINE\Software\Norva\Verdane\CurrentVersion\Views\<view
 * uuid> (values Property<N>). */
#pragma once

#include "vdclient.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct view_handle_s* view_handle_t;

/* No view is set, or the working directory is in no view. */
#define VIEW_ST_NO_VIEW 1003

#define VIEW_SET_VIEW_VARIABLE "VERDANE_VIEW_TAG"
#define VIEW_DEFAULT_CONFIG_SPEC "element * CHECKEDOUT\nelement * /main/LATEST\n"

/* A handle of the view with the tag; freed with view_free_handle. An
 * unknown tag answers TBS_ST_NOT_FOUND. */
int view_get_handle_by_tag(const char* tag, int flags, view_handle_t* view);
int view_free_handle(view_handle_t view);

/* The tag of the working directory's view, of the set view. The seven
 * further outputs are reserved and must be null. */
int view_cdview_view_info(char* tag, size_t size, void* r1, void* r2, void* r3, void* r4, void* r5, void* r6,
                          void* r7);
int view_current_view_info(char* tag, size_t size, void* r1, void* r2, void* r3, void* r4, void* r5, void* r6,
                           void* r7);

/* The tag and the uuid of a view handle. */
int view_tag_name(view_handle_t view, size_t size, char* tag);
int view_oid(view_handle_t view, tbs_uuid_t* uuid);
/* 1 when the tag is registered and its root directory exists, else 0. */
int view_root_exists(const char* tag);

/* Makes the tag known to this host (every registered tag is). */
int view_register_view_tag(const char* tag, int flags);
/* Sets the view as the process's set view and changes to its root. */
int view_set_current_view_chdir(const char* tag);
/* Drops the tag's drive mappings and its registration with the view file
 * system of this host; neither keeps anything for a tag, so a registered tag
 * answers 0. */
int view_remove_mappings(const char* tag, int flags);
int view_mfs_unregister_tag(const char* tag, int flags);
/* Forgets what this host cached of the view (nothing is cached): *answer 0. */
int view_inval_view(const char* tag, int flags, int* answer);
int view_mfs_inval_view(const char* tag, int flags);
/* Stops the view's server; views are served in process, so nothing stops. */
int view_server_exit(view_handle_t view);

/* Writes the view's configuration into the file at path; replaces it with the
 * text of the file at path. */
int view_get_config_spec(view_handle_t view, const char* path, int flags);
int view_set_spec(view_handle_t view, const char* path);

/* Freeze state: 0, the view is never frozen. */
int view_frz_get_freeze_state(view_handle_t view, int* state);
/* A view property (0 until set). */
int view_getprop(view_handle_t view, int property, int* value);
int view_setprop(view_handle_t view, int property, int value);

/* *flag 1 for a snapshot view's tag or handle, else 0. */
int view_ws_is_ws_tag(const char* tag, int* flag);
int view_ws_is_ws_view(view_handle_t view, int* flag);
/* The VOB replica uuid, the object id (the version the view selects, else the
 * element) and the VOB tag of a path in a view. */
int view_ws_lookup_pn(const char* path, int f1, int f2, int f3, tbs_uuid_t* replica, tbs_uuid_t* oid,
                      size_t size, char* vob_tag);

/* ---- control requests of the view file system: mounting VOBs ---------- */

/* Operations of view_mfs_ioctl. */
#define VIEW_MFS_MOUNT 36       /* arg: a view_mfs_mount_args_t */
#define VIEW_MFS_UMOUNT 37      /* arg: a view_mfs_umount_args_t */
#define VIEW_MFS_UMOUNT_ALL 39  /* no arg */

/* A text as the file system takes it: the text, its length, length + 1. */
typedef struct view_mfs_text {
    const char* text;
    uint32_t length;
    uint32_t size;
} view_mfs_text_t;

typedef struct view_mfs_pool {
    view_mfs_text_t name, path, object_path;
} view_mfs_pool_t;

/* Flags of a mount. */
#define VIEW_MFS_MOUNT_VOB 0x01
#define VIEW_MFS_MOUNT_VIEWROOT 0x02
#define VIEW_MFS_MOUNT_SOFT 0x04
#define VIEW_MFS_MOUNT_NOINTR 0x08
#define VIEW_MFS_MOUNT_NOAC 0x10
#define VIEW_MFS_MOUNT_NODNLC 0x20
#define VIEW_MFS_MOUNT_RO 0x40
#define VIEW_MFS_MOUNT_RVIEWROOT 0x80

/* The mount-argument record; kind 12, size sizeof the record. */
typedef struct view_mfs_mount_args {
    uint16_t kind;
    uint16_t size;
    uint32_t flags;
    view_mfs_text_t mount_over;      /* VOB mounts: the VOB tag */
    view_mfs_text_t host;
    int32_t broker_port;
    view_mfs_text_t storage_path;
    view_mfs_text_t storage_object_path;
    view_mfs_text_t registry_storage_path;
    tbs_uuid_t replica;
    int32_t timeo, retrans, acregmax, acregmin, acdirmax, acdirmin;
    view_mfs_text_t xnsuffix;
    tbs_uuid_t family;               /* the VOB's family (null: by tag only) */
    uint32_t pool_count;
    view_mfs_pool_t* pools;
    int32_t export_id;
    uint8_t tunables[96];
} view_mfs_mount_args_t;

typedef struct view_mfs_umount_args {
    view_mfs_text_t tag;
    tbs_uuid_t family;               /* the null uuid: by tag only */
} view_mfs_umount_args_t;

/* A control request: the operation, seven zero words, the size and address
 * of its argument block; answer is set by the call. */
typedef struct view_mfs_request {
    int32_t op;
    int32_t reserved[7];
    uint32_t arg_size;
    void* arg;
    int32_t answer;
} view_mfs_request_t;

/* Carries out the request on the tag registry's mount state: mounting a VOB
 * tag (the mount-over directory, "\" ignored) marks it mounted, unmounting
 * marks it unmounted, unmounting all unmounts every mounted VOB tag. A
 * family uuid that is not null must be the tag's. Answers the outcome, also
 * in request->answer (cmd_status answers it too): 0, TBS_ST_NOT_FOUND for an
 * unknown tag or a family not its, TBS_ST_EXISTS for a mounted tag,
 * TBS_ST_INVALID for an unmounted one, VDCL_ST_BAD_ARGUMENT for an unknown
 * operation or an argument block of another size. */
int view_mfs_ioctl(view_mfs_request_t* request);

#ifdef __cplusplus
}
#endif
