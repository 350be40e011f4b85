/* The whole-process floor of a checkin with a trigger: starts /bin/true and
 * waits for it, then opens the SQLite file given and commits one row with the
 * stores' journal settings (WAL, synchronous=NORMAL). */
#include <sqlite3.h>

#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs("usage: vd_bench_floor FILE\nStarts /bin/true, then commits one row to the SQLite file FILE.\n", stdout);
        return 0;
    }
    if (argc != 2) return 2;
    char* args[] = {"/bin/true", NULL};
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, args[0], NULL, NULL, args, environ) != 0) return 1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 30000);
    int rc = sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE IF NOT EXISTS assoc(request TEXT NOT NULL, at TEXT NOT NULL);"
                          "BEGIN IMMEDIATE; INSERT INTO assoc VALUES('DEF0001', datetime('now')); COMMIT",
                          NULL, NULL, NULL);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
