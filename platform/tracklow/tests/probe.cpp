// A second process for the lock and list tests.
//   hold <db> <type> <name> <action>     starts an edit, prints "editing", waits to be killed
//   try <db> <type> <name> <action> [wait-ms]
//                                        starts an edit, waiting for a held lock as the database does
//                                        unless wait-ms is given: prints "editing" (exit 0) or the
//                                        refusal (exit 3)
//   append <db> <change set> <prefix> <n> creates n versions and adds each to the change set's
//                                        "objects" in an edit of its own, waiting while another
//                                        process edits it; prints "done"
#include "tlstore/store.h"
#include "core/usage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: tlstore_probe hold <db> <type> <name> <action>\n"
    "       tlstore_probe try <db> <type> <name> <action>\n"
    "       tlstore_probe append <db> <change set> <prefix> <n>\n";

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv, kUsage)) return 0;
    try {
        if (argc == 6 && !std::strcmp(argv[1], "hold")) {
            auto s = tlstore::Database::open(argv[2])->admin_session();
            auto e = s->get_entity(argv[3], argv[4]);
            s->edit_entity(*e, argv[5]);
            std::printf("editing\n");
            std::fflush(stdout);
            for (;;) pause();
        }
        if ((argc == 6 || argc == 7) && !std::strcmp(argv[1], "try")) {
            auto db = tlstore::Database::open(argv[2]);
            if (argc == 7) db->set_lock_wait(std::chrono::milliseconds(std::atoi(argv[6])));
            auto s = db->admin_session();
            auto e = s->get_entity(argv[3], argv[4]);
            try {
                s->edit_entity(*e, argv[5]);
            } catch (const tlstore::Error& x) {
                std::printf("%s\n", x.what());
                return x.code() == tlstore::kLocked ? 3 : 1;
            }
            std::printf("editing\n");
            e->revert();
            return 0;
        }
        if (argc == 6 && !std::strcmp(argv[1], "append")) {
            auto s = tlstore::Database::open(argv[2])->admin_session();
            const int n = std::atoi(argv[5]);
            for (int i = 0; i < n; ++i) {
                auto v = s->create_entity("vd_vob_object");
                const std::string oid = std::string(argv[4]) + std::to_string(i);
                if (!v->set_field("object_oid", oid).empty() || !v->set_field("vob_family_uuid", "u").empty() ||
                    !v->commit().empty())
                    return 1;
                auto cs = s->get_entity("vd_change_set", argv[3]);
                for (;;) {
                    try {
                        s->edit_entity(*cs, "Add");
                        break;
                    } catch (const tlstore::Error& x) {
                        if (x.code() != tlstore::kLocked) throw;
                        usleep(1000);
                    }
                }
                if (const auto why = cs->add_to_list("objects", v->display_name()); !why.empty()) {
                    std::printf("%s\n", why.c_str());
                    return 1;
                }
                if (const auto why = cs->commit(); !why.empty()) {
                    std::printf("%s\n", why.c_str());
                    return 1;
                }
            }
            std::printf("done\n");
            return 0;
        }
    } catch (const std::exception& x) {
        std::printf("%s\n", x.what());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
