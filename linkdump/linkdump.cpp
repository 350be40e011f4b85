// linkdump: writes every hyperlink of one type in the VOB at a storage path
// to a file, one line each, and prints the header and the count.
#include "fileutl.h"
#include "fsutl.h" /* unix_nt_fopen, unix_nt_fclose; getopt */
#include "imsg.h"
#include "ks.h"
#include "rgy.h"
#include "tbs.h"
#include "view.h"
#include "vob.h"

#include "core/usage.h"
#include "win/winsock2.h"

#include <errno.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define NAME_SIZE 256
#define PNAME_SIZE 1024

namespace {

const char kUsage[] = "Usage: linkdump -v <vob_storage> -n <hltype_name> -f <output_file_name> {-t <view_tag>}\n";

FILE* fp = nullptr;           // the output file, shared by the listing
char view_tag[NAME_SIZE];     // empty unless -t was given
bool write_failed = false;    // a write to the output file failed

[[noreturn]] void usage() {
    fputs(kUsage, stdout);
    exit(1);
}

// The time in the ctime form without its line break, into buf (at least 26
// bytes); each caller's own buffer, so two times of one line stay apart.
const char* time_text(int32_t seconds, char* buf) {
    const time_t t = seconds;
    if (!ctime_r(&t, buf)) return strcpy(buf, "unset");
    buf[strcspn(buf, "\n")] = '\0';
    return buf;
}

// Writes the formatted text to the output file; a failure is noted once.
void put(const char* format, ...) __attribute__((format(printf, 1, 2)));
void put(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (vfprintf(fp, format, args) < 0 && !write_failed) {
        write_failed = true;
        printf("File write error = %d\n", errno);
    }
    va_end(args);
}

int list_hyperlinks(const char* stg_path, const char* hltype_name) {
    if (!stg_path || !hltype_name) {
        printf("Error: Argument is null\n");
        return 1;
    }

    tbs_uuid_t replica, vob_uuid, family;
    if (vob_ob_stg_pname_to_replica_uuid(stg_path, &replica) != 0) {
        printf("Error: vob_ob_stg_pname_to_replica_uuid !\n");
        return 1;
    }
    if (vob_ob_stg_pname_to_vob_uuid(stg_path, &vob_uuid) != 0) {
        printf("Error: vob_ob_stg_pname_to_vob_uuid !\n");
        return 1;
    }

    char rgy_stg_path[PNAME_SIZE];
    if (rgy_getinfo_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &replica, RGY_FIELD_STORAGE_PATH, sizeof rgy_stg_path,
                            rgy_stg_path) != 0) {
        printf("Error: rgy_getinfo_by_uuid !\n");
        return 1;
    }
    if (rgy_getuuid_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &replica, RGY_FIELD_FAMILY_UUID, &family) != 0) {
        printf("Error: rgy_getuuid_by_uuid !\n");
        return 1;
    }

    vob_handle_t vob = nullptr;
    if (vob_ob_register_replica(&replica, &TBS_OID_NULL, rgy_stg_path, &family, 0, &vob) != 0) {
        printf("Error: vob_ob_register_replica !\n");
        return 1;
    }

    vob_dbid_t hltype = 0;
    if (vob_obj_resolve(vob, VDSTORE_MT_HYPERLINK_TYPE, hltype_name, &hltype) != 0) {
        printf("Error: vob_obj_resolve : %s\n", hltype_name);
        return 1;
    }
    char vob_tag[NAME_SIZE];
    if (vob_ob_get_tag(vob, sizeof vob_tag, vob_tag) != 0) {
        printf("Error: vob_obj_get_tag : %s\n", hltype_name);
        return 1;
    }

    if (!view_tag[0] &&
        view_current_view_info(view_tag, sizeof view_tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr) != 0) {
        printf("Error: view_current_view_info!\n");
        return 1;
    }

    char vob_id[TBS_ID_STR_SIZE] = "";
    tbs_uuid_to_str(&vob_uuid, vob_id, sizeof vob_id);
    put("\n<VOB_TAG: %s,  VOB_ID: %s>\n\n", vob_tag, vob_id);
    printf("\n<VOB_TAG: %s,  VOB_ID: %s>\n", vob_tag, vob_id);
    if (write_failed) return 1;

    int found = 0;
    vob_cursor_t cursor = nullptr;
    do {
        vob_hlink_handle_t batch[VOB_MAX_BATCH];
        int count = 0;
        if (vob_hltype_next_hlinks(vob, hltype, &cursor, VOB_MAX_BATCH, batch, &count) != 0) {
            printf("Error: vob_hltype_next_hlinks !\n");
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            vob_hlinkh_info_t info;
            if (vob_hlink_hlinkh_get_info(vob, batch[i], &info) != 0) {
                printf("Error: vob_hlink_hlinkh_get_info!\n");
                return 1;
            }
            char pname[PNAME_SIZE];
            if (vob_obj_to_pname(vob, info.from, view_tag, sizeof pname, pname) != 0) {
                printf("Error: vob_obj_to_pname1!\n");
                return 1;
            }
            char idstr[PNAME_SIZE];
            if (vob_hlink_get_idstr(vob, info.hlink, sizeof idstr, idstr) != 0) {
                printf("Error: vob_hlink_get_idstr!\n");
                return 1;
            }
            tbs_oid_t oid;
            if (vob_obj_get_oid(vob, info.from, &oid) != 0) {
                printf("Error: vob_obj_get_oid (new)!\n");
                return 1;
            }
            char oid_text[TBS_ID_STR_SIZE] = "";
            tbs_oid_to_str(&oid, oid_text, sizeof oid_text);
            vob_fstat_t fstat;
            if (vob_obj_get_stored_fstat_db(vob, info.from, 0, &fstat) != 0) {
                printf("Error: vob_obj_get_stored_fstat1!\n");
                return 1;
            }
            char stat_time[32], made_time[32];
            vob_event_info_t event;
            const char* made = vob_obj_find_event(vob, info.hlink, VOB_EVENT_CREATE, VDCL_HEAP_AREA, &event) == 0
                                   ? time_text(event.time, made_time)
                                   : "unset";
            vob_dbid_t master = 0;
            if (vob_obj_get_master(vob, info.hlink, &master) != 0) {
                printf("Error: vob_obj_get_master!\n");
                return 1;
            }
            char replica_name[NAME_SIZE];
            if (vob_obj_get_name(vob, master, sizeof replica_name, replica_name) != 0) {
                printf("Error: vob_obj_get_name!\n");
                return 1;
            }
            put("%s, %s, %s, %s, %s, %s, %s, %s\n", pname, oid_text, replica_name, info.text1, info.text2,
                time_text(fstat.time, stat_time), made, idstr);
            if (write_failed) return 1;
        }
        found += count;
    } while (cursor);

    // The listing is in the file before the count reports it done.
    if (fflush(fp) != 0) {
        printf("File write error = %d\n", errno);
        write_failed = true;
        return 1;
    }
    printf("\t--->Found: %d hyperlinks!\n", found);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage, false)) return 0;

    ks_system_init();
    setlocale(LC_ALL, "");
    char dir[PNAME_SIZE], program[NAME_SIZE + 1];
    if (fileutl_strip_leaf(argv[0], sizeof dir, dir, sizeof program, program) != 0) program[0] = '\0';
    imsg_set_app_name(program);

    if (argc < 3) usage();

    WSADATA wsa;
    if (int rc = WSAStartup(MAKEWORD(2, 0), &wsa)) {
        fprintf(stderr, "Can't initialize window socket - %d\n", rc);
        exit(2);
    }

    const char* stg_path = nullptr;
    const char* hltype_name = nullptr;
    const char* file_name = nullptr;
    bool v_given = false, n_given = false, f_given = false;
    int c;
    while ((c = getopt(argc, argv, "v:n:f:t:")) != -1) {
        switch (c) {
        case 'v':
            stg_path = optarg;
            v_given = true;
            break;
        case 'n':
            hltype_name = optarg;
            n_given = true;
            break;
        case 'f':
            file_name = optarg;
            f_given = true;
            break;
        case 't':
            // The buffer holds 255 characters; a longer tag is refused.
            if (strlen(optarg) >= sizeof view_tag) usage();
            strcpy(view_tag, optarg);
            break;
        default:
            usage();
        }
    }
    if (optind < argc || !v_given || !n_given || !f_given) usage();

    fp = unix_nt_fopen(file_name, "w");
    if (!fp) {
        printf("File open error = %d", errno);
        return -1;
    }
    int result = list_hyperlinks(stg_path, hltype_name);
    if (int rc = unix_nt_fclose(fp)) {
        if (!write_failed) printf("File close error = %d\n", rc);
        result = 1;
    }
    return result;
}
