/* The mount library: mounting and unmounting VOB tags through the version
 * file system, registry facts about a VOB tag, whether the file system is
 * available, and the options of a mount entry.
 *
 * Every call answers a status code (0 success): a code of the services it
 * calls passed through, or one of the library's own (MNTRPC_ST_*). Texts are
 * printed through the message library, so a caller's status capture sees
 * them. mount_verfs and hasmntopt use buffers of the library and are for one
 * thread at a time. */
#pragma once

#include "imsg.h"
#include "tbs.h"
#include "view.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's own status codes. */
#define MNTRPC_ST_FAILED 1001      /* not registered, duplicate, record not built */
#define MNTRPC_ST_NOT_FOUND 1002   /* a missing registry field or directory */
#define MNTRPC_ST_NOT_DIR 1051     /* a private tag's storage is not a directory */
#define MNTRPC_ST_MOUNTED 1067     /* already mounted (one entry's mount) */
#define MNTRPC_ST_NOT_MAPPED 1084  /* a path the prefix map cannot convert */

/* A mount entry: storage name (the VOB storage path, optionally followed by
 * ";" and more), mount-over directory (the VOB tag), file-system type text
 * and option text (comma-separated, each a name or name=value). */
typedef struct mntrpc_mntent {
    char* mnt_fsname;
    char* mnt_dir;
    char* mnt_type;
    char* mnt_opts;
} mntrpc_mntent_t;

/* Mounts the VOB tag with the options; flags holding " -a " mount every
 * public VOB tag of the default region whose options lack "noauto". */
int mntrpc_mount_tag(const char* tag, const char* options, const char* flags);

/* Unmounts the VOB tag; flags holding " -a " unmount every mounted VOB. */
int mntrpc_umount_tag(const char* tag, const char* flags);

/* Unmounts every VOB: the control call's code, or when 0 its answer word. */
int mntrpc_umount_alltags(void);

/* Registry facts of the VOB tag in the region (null or empty: the default
 * region); rgy_flags is passed to the lookup. Each output is filled only
 * when it is not null: *is_public, the global path into gpath (gpath_size
 * bytes) and the family uuid. */
int mntrpc_get_tag_info(const char* tag, const char* region, int rgy_flags, int* is_public, char* gpath,
                        size_t gpath_size, tbs_uuid_t* family);

/* Sets *collides to 0 and answers 0; the first four arguments are not read. */
int mntrpc_check_tag_collision(const char* tag, const char* region, const char* gpath, const char* host,
                               int* collides);

/* 1 when the version file system's view root can be opened, else 0; the
 * _sil form asks silently. */
int mntrpc_is_verfs_avail(void);
int mntrpc_is_verfs_avail_sil(void);

/* Builds the mount-argument record of the entry into *args. mode and
 * program are not read. Answers 0, or 1 after printing the reason. The
 * record's texts live in the library until the next call. */
int mount_verfs(const mntrpc_mntent_t* entry, view_mfs_mount_args_t* args, int mode, const char* program);

/* The first option of the entry's option text that is the name or begins
 * with the name and "="; null when none is. Points into a buffer of the
 * library, valid until the next call. */
char* hasmntopt(const mntrpc_mntent_t* entry, const char* name);

/* The library's two catalogues. */
const msg_table* _mntrpc_mntrpc_msg_table_adr(void);
const msg_table* _mount_verfs_mntrpc_msg_table_adr(void);

#ifdef __cplusplus
}
#endif
