// A checkin through the trigger programs, timed as a whole process against
// peers that do the same job: the same checkin without a trigger, a
// whole-process floor (vd_bench_floor: start /bin/true, then commit one row
// to a SQLite file) and a git commit whose commit-msg hook parses the request
// id from the message and writes one row into a SQLite file with the stores'
// journal settings. Each comparison is one paired run, A B A B ..., every
// command started and reaped by the same code here; the ratio is the median
// of the pairs' ratios. Then what a process of this build pays before it
// does anything, the change-set scaling (a checkin adding to a change set of
// 10,000 entries against one of 10) and a series of 100 elements answered
// once. With --instructions it counts instead, under callgrind, the
// instructions of every process of one checkin of each kind (steadier than
// times on a loaded machine).
#include "imsg.h"
#include "module_entry.h"
#include "site_fixture.h"
#include "tracklow_testing.h"
#include "verdane/automation_testing.h"
#include "vdstore/store.h"
#include "win/objbase.h"
#include "cmdsyn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 30;
constexpr int kWarmup = 2;

// Goes up two levels from the running program: /b/x/prog gives /b. The programs started below are
// looked up in bin under that directory.
fs::path build_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// Drops the message. Site installs it for every message kind, which covers this process only; the
// output of vd child processes is captured in Site::vd instead.
int quiet(void*, const char*) { return 0; }

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_triggers: %s\n", what.c_str());
    std::exit(1);
}

// The program named by argv[0]: an absolute path, or found on PATH.
std::string program_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        fs::path p = fs::path(dirs.substr(at, end - at)) / name;
        if (!p.empty() && access(p.c_str(), X_OK) == 0) return p;
        at = end + 1;
    }
    return {};
}

struct Cost {
    double wall_ms = 0, cpu_ms = 0;
};

// Starts argv as a whole process (output thrown away), waits for it and
// answers its wall time and the CPU time of it and its reaped children.
Cost timed(const std::vector<std::string>& argv) {
    const std::string program = program_path(argv.at(0));
    if (program.empty()) die("not found: " + argv[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) die("cannot start " + program + ": " + std::strerror(rc));
    int status = 0;
    rusage use{};
    while (wait4(pid, &status, 0, &use) < 0)
        if (errno != EINTR) die("wait4 failed");
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed");
    Cost c;
    c.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
    c.cpu_ms = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    return c;
}

// Runs a command the benchmark needs for its set-up.
void must(const std::vector<std::string>& argv) { timed(argv); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One side of a pair: prepare() does the untimed set-up of one run and
// answers the command to time.
struct Side {
    std::string name;
    std::function<std::vector<std::string>()> prepare;
};

struct PairResult {
    double a_wall, b_wall, wall_ratio, cpu_ratio, min_ratio, max_ratio;
};

PairResult paired(const Side& a, const Side& b, int pairs = kPairs) {
    std::vector<double> aw, bw, ratio, cpu;
    for (int i = 0; i < kWarmup + pairs; ++i) {
        const Cost ca = timed(a.prepare());
        const Cost cb = timed(b.prepare());
        if (i < kWarmup) continue;
        aw.push_back(ca.wall_ms);
        bw.push_back(cb.wall_ms);
        ratio.push_back(ca.wall_ms / cb.wall_ms);
        cpu.push_back(ca.cpu_ms / cb.cpu_ms);
    }
    PairResult r{median(aw), median(bw), median(ratio), median(cpu), *std::min_element(ratio.begin(), ratio.end()),
                 *std::max_element(ratio.begin(), ratio.end())};
    std::printf("%-44s vs %-36s  A %6.2f ms  B %6.2f ms  A/B %5.2f (min %.2f max %.2f)  cpu A/B %5.2f\n",
                a.name.c_str(), b.name.c_str(), r.a_wall, r.b_wall, r.wall_ratio, r.min_ratio, r.max_ratio,
                r.cpu_ratio);
    std::fflush(stdout);
    return r;
}

// One site for the whole run: both stand-ins and the integration
// registered, "vob1" configured for the integration (checkin policy on, no
// checkout trigger), "vob2" with no trigger at all; the git peer and the
// floor's file beside them.
struct Site {
    tlvd::testing::ScopedSite site;
    fs::path script, log, vd;
    fs::path root1, root2;
    fs::path repo, floor_db;
    int serial = 0;

    Site() : vd(build_dir() / "bin" / "vd") {
        imsg_redirect_proc_t procs[IMSG_KIND_COUNT];
        for (auto& p : procs) p = quiet;
        imsg_set_redirect_procs(procs, IMSG_KIND_COUNT, nullptr);
        CoInitialize(nullptr);
        setenv("TLVD_BUILD_DIR", build_dir().c_str(), 1);
        if (vdauto::testing::register_module() != S_OK || tracklow::testing::call_module() != S_OK ||
            tlvd::testing::call_module_entry(TLVDINT_MODULE, "DllRegisterServer") != S_OK ||
            tlvd::testing::call_module_entry(COCI_RESOURCES_MODULE, "DllRegisterServer") != S_OK)
            die("registering the modules failed");
        vdauto::testing::install_build_tree();
        tracklow::testing::DatabaseSetup setup;
        setup.requests = 4;
        tracklow::testing::make_database(setup);
        vdstore::Vob::create("vob1");
        vdstore::Vob::create("vob2");
        fs::path view = vdstore::View::create("v1").root();
        root1 = view / "vob1";
        root2 = view / "vob2";
        const char* cmds[] = {
            "mkhltype -shared -c \"Tracklow Integration\" CrmRequest@vob1",
            "mktrtype -c \"Tracklow Integration\" -element -all -preop checkin -execwin \"tltrigger_coci.exe "
            "-entitydef defect\" -execunix \"tlvd_trigger -entitydef defect\" tl_ci_trigger@vob1",
        };
        for (const char* c : cmds)
            if (cmdsyn_exec(c, nullptr) != 0) die(std::string("failed: ") + c);
        script = site.path() / "answers.txt";
        log = site.path() / "ui.log";
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script.c_str(), 1);
        setenv("TLVD_UI_LOG", log.c_str(), 1);
        make_git_peer();
        floor_db = site.path() / "floor.db";
        must({build_dir() / "bin" / "vd_bench_floor", floor_db});
    }
    ~Site() { CoUninitialize(); }

    // A repository with one file and a commit-msg hook that takes the first
    // "DEF<digits>" of the message and records it in a SQLite file with the
    // stores' journal settings, refusing a message without one.
    void make_git_peer() {
        repo = site.path() / "git";
        // Only the repository's own settings count.
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        const std::string db = (site.path() / "git-assoc.db").string();
        must({"git", "init", "-q", repo});
        const char* const config[][2] = {
            {"user.name", "Bench"}, {"user.email", "bench@example.invalid"}, {"commit.gpgsign", "false"}};
        for (const auto& kv : config) must({"git", "-C", repo, "config", kv[0], kv[1]});
        must({"sqlite3", db,
              "PRAGMA journal_mode=WAL; CREATE TABLE assoc(request TEXT NOT NULL, at TEXT NOT NULL)"});
        const fs::path hook = repo / ".git" / "hooks" / "commit-msg";
        fs::create_directories(hook.parent_path());
        std::ofstream(hook) << "#!/bin/sh\n"
                               "# The first request id of the message, recorded; none refuses the commit.\n"
                               "id=\n"
                               "while IFS= read -r line; do\n"
                               "  case $line in\n"
                               "    *DEF[0-9]*) rest=${line#*DEF}; id=DEF${rest%%[!0-9]*}; break ;;\n"
                               "  esac\n"
                               "done < \"$1\"\n"
                               "[ -n \"$id\" ] || { echo 'no request id in the message' >&2; exit 1; }\n"
                               "exec sqlite3 -bail '"
                            << db
                            << "' \"PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN IMMEDIATE; "
                               "INSERT INTO assoc VALUES('$id', datetime('now')); COMMIT\"\n";
        fs::permissions(hook, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        std::ofstream(repo / "file.c") << "content 0\n";
        must({"git", "-C", repo, "add", "file.c"});
        must({"git", "-C", repo, "commit", "-q", "-m", "DEF0001 first"});
    }

    void answer(const std::string& line) {
        fs::remove(fs::path(script.string() + ".pos"));
        std::ofstream(script, std::ios::trunc) << line << "\n";
    }
    // New checked-out elements in the VOB's root.
    std::vector<std::string> checked_out(const fs::path& root, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            std::string p = (root / ("e" + std::to_string(serial++) + ".c")).string();
            std::ofstream(p) << "content\n";
            out.push_back(p);
        }
        std::vector<std::string> mk = {vd, "mkelem", "-nc"}, co = {vd, "checkout", "-nc"};
        mk.insert(mk.end(), out.begin(), out.end());
        co.insert(co.end(), out.begin(), out.end());
        must(mk);
        must(co);
        return out;
    }
    // The checkin of one new checked-out element, the dialog answered with
    // the request given.
    std::vector<std::string> checkin(const fs::path& root, const std::string& request) {
        std::vector<std::string> files = checked_out(root, 1);
        answer(R"({"button": "ok", "values": {"records": [")" + request + R"("]}})");
        return {vd, "checkin", "-nc", files[0]};
    }
    // Gives the request a change set of count entries: one checkin through
    // the trigger, then records of other object ids.
    void fill(const std::string& request, int count) {
        timed(checkin(root1, request));
        tracklow::testing::add_change_set_entries(request, count - 1, "00000000.00000000.00000000.00000000",
                                                  "filler-" + request + "-");
    }
};

// Runs the checkin argv under callgrind (following the trigger's process)
// and prints the instructions each process executed.
void instructions(const std::string& name, const std::vector<std::string>& argv, const fs::path& dir) {
    const fs::path out = dir / name;
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> run = {"valgrind", "--tool=callgrind", "--trace-children=yes",
                                    "--callgrind-out-file=" + (out / "cg.%p").string()};
    run.insert(run.end(), argv.begin(), argv.end());
    must(run);
    long long total = 0;
    std::printf("%s\n", name.c_str());
    for (const auto& f : fs::directory_iterator(out)) {
        std::ifstream in(f.path());
        std::string line, cmd;
        long long ir = 0;
        while (std::getline(in, line)) {
            if (line.rfind("cmd: ", 0) == 0) cmd = line.substr(5, 60);
            if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0) ir = std::atoll(line.c_str() + line.find(' ') + 1);
        }
        total += ir;
        std::printf("  %14lld  %s\n", ir, cmd.c_str());
    }
    std::printf("  %14lld  all processes\n", total);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::puts("usage: bench_triggers [--instructions]\nTimes a checkin through the trigger programs against its peers, in pairs;\n"
                  "--instructions: counts each process's instructions of one checkin of each kind under callgrind\n"
                  "(TLVD_BENCH_CALLGRIND_OUT=DIR keeps the profiles).");
        return 0;
    }
    if (program_path("git").empty() || program_path("sqlite3").empty())
        die("needs git and the sqlite3 tool (scripts/install-deps.sh installs them)");
    Site s;
    if (argc == 2 && !std::strcmp(argv[1], "--instructions")) {
        if (program_path("valgrind").empty()) die("--instructions needs valgrind");
        const fs::path dir = s.site.path() / "callgrind";
        s.fill("DEF0002", 10);
        s.fill("DEF0003", 10000);
        for (int i = 0; i < 2; ++i) {
            // The second round counts a checkin after one of its own kind.
            instructions("checkin with trigger", s.checkin(s.root1, "DEF0001"), dir);
            instructions("checkin without trigger", s.checkin(s.root2, "DEF0001"), dir);
            instructions("checkin adding to 10 entries", s.checkin(s.root1, "DEF0002"), dir);
            instructions("checkin adding to 10,000 entries", s.checkin(s.root1, "DEF0003"), dir);
        }
        if (const char* keep = std::getenv("TLVD_BENCH_CALLGRIND_OUT")) fs::copy(dir, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return 0;
    }
    int commits = 0;
    const Side with{"checkin with trigger", [&] { return s.checkin(s.root1, "DEF0001"); }};
    const Side without{"checkin without trigger", [&] { return s.checkin(s.root2, "DEF0001"); }};
    const Side floor{"whole-process floor", [&] {
                         return std::vector<std::string>{build_dir() / "bin" / "vd_bench_floor", s.floor_db};
                     }};
    const Side git{"git commit with commit-msg hook", [&] {
                       std::ofstream(s.repo / "file.c") << "content " << ++commits << "\n";
                       return std::vector<std::string>{"git", "-C", s.repo, "commit", "-q", "-a", "-m",
                                                       "DEF0001 change " + std::to_string(commits)};
                   }};
    std::printf("%d pairs each after %d warm-up pairs; wall-time medians, A/B the median of the pairs' ratios\n",
                kPairs, kWarmup);
    const PairResult vs_none = paired(with, without);
    const PairResult vs_floor = paired(with, floor);
    const PairResult vs_git = paired(with, git);
    // What a process of this build pays before it does anything, beside the
    // C++ runtime alone and a C program: a checkin with a trigger starts two.
    const Side start{"vd --help", [&] { return std::vector<std::string>{s.vd, "--help"}; }};
    const Side cxx{"a C++ program doing nothing", [&] {
                       return std::vector<std::string>{build_dir() / "bin" / "bench_cxx_noop"};
                   }};
    const Side c{"/bin/true", [] { return std::vector<std::string>{"/bin/true"}; }};
    paired(start, cxx);
    paired(cxx, c);

    s.fill("DEF0002", 10);
    s.fill("DEF0003", 10000);
    const Side big{"checkin adding to 10,000 entries", [&] { return s.checkin(s.root1, "DEF0003"); }};
    const Side small{"checkin adding to 10 entries", [&] { return s.checkin(s.root1, "DEF0002"); }};
    const PairResult scaling = paired(big, small);

    std::vector<double> series;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> files = s.checked_out(s.root1, 100);
        s.answer(R"({"button": "series", "values": {"records": ["DEF0004"]}})");
        std::vector<std::string> args = {s.vd, "checkin", "-nc"};
        args.insert(args.end(), files.begin(), files.end());
        series.push_back(timed(args).wall_ms);
    }
    std::printf("\n| A vs B | A/B | goal |\n|---|---|---|\n");
    std::printf("| checkin with trigger vs checkin without | %.2f | |\n", vs_none.wall_ratio);
    std::printf("| checkin with trigger vs whole-process floor | %.2f | <= 3.0 |\n", vs_floor.wall_ratio);
    std::printf("| checkin with trigger vs git commit with commit-msg hook | %.2f | <= 1.0 |\n", vs_git.wall_ratio);
    std::printf("| checkin at 10,000 change-set entries vs at 10 | %.2f | flat |\n", scaling.wall_ratio);
    std::printf("series of 100 elements answered once: %.1f ms, %.2f ms per element\n", median(series),
                median(series) / 100);
    return 0;
}
