// Processes that add associations at the same time, and processes killed
// inside AddRequest.
#include "support.h"
#include "core/process.h"

#include <signal.h>
#include <unistd.h>

#include <random>
#include <sstream>

using tlvdint_test::IntegrationTest;
using tlvdint_test::u8;

namespace {

// Runs the adder program as separate processes against the same stores and compares what they
// print with what the stores hold afterwards. Round r pairs file r with request r, so two clients
// with different prefixes compete for the same request in each round. start launches a client,
// read_all drains its output, and parse turns that into one result per round. The kill test skips
// the output of its victims and judges them by the stores alone.
const int kRounds = 12;

// The preset hr marks a round that printed nothing, so it cannot be taken for success, which is 0.
struct RoundResult {
    unsigned hr = 0xFFFFFFFFu;
    std::string why;
};

class ConcurrencyTest : public IntegrationTest {
protected:
    tracklow::testing::DatabaseSetup database_setup() const override {
        tracklow::testing::DatabaseSetup s;
        s.requests = kRounds;
        return s;
    }
    void make_files(const std::string& prefix) {
        for (int r = 1; r <= kRounds; ++r) make_file(prefix + std::to_string(r));
    }
    pid_t start(const std::string& prefix, int* fd) {
        core::ProcessOptions spec(TLVDINT_ADDER, {std::to_string(kRounds), path(prefix)});
        int error = 0;
        pid_t pid = core::start_process(spec, &error, fd);
        EXPECT_GT(pid, 0) << error;
        return pid;
    }
    static std::string read_all(int fd) {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        close(fd);
        return out;
    }
    static std::vector<RoundResult> parse(const std::string& out) {
        std::vector<RoundResult> results(kRounds + 1);
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            int r = 0;
            std::string hr;
            l >> r >> hr;
            if (r < 1 || r > kRounds) continue;
            results[r].hr = static_cast<unsigned>(std::stoul(hr, nullptr, 16));
            std::getline(l, results[r].why);
            if (!results[r].why.empty() && results[r].why[0] == ' ') results[r].why.erase(0, 1);
        }
        return results;
    }
    // How many change-set records the tracker holds.
    long change_set_records() try {
        IOAdQueryDefPtr q = session->BuildQuery_(_bstr_t(u"vd_change_set"));
        IOAdResultSetPtr rows = session->BuildResultSet_(q);
        rows->Execute_();
        long n = 0;
        while (rows->MoveNext_() == 1) ++n;
        return n;
    } catch (const _com_error& e) {
        ADD_FAILURE() << "query: " << e.Description().str();
        return -1;
    }
};

}  // namespace

TEST_F(ConcurrencyTest, TwoProcessesAddingToOneRequestLoseNothing) {
    make_files("a");
    make_files("b");
    int fa = -1, fb = -1;
    pid_t a = start("a", &fa);
    pid_t b = start("b", &fb);
    std::string outA = read_all(fa), outB = read_all(fb);
    core::wait_process(a);
    core::wait_process(b);
    std::vector<RoundResult> ra = parse(outA), rb = parse(outB);

    int linked = 0, refused = 0;
    for (int r = 1; r <= kRounds; ++r) {
        SCOPED_TRACE(r);
        std::vector<std::string> listedVersions = change_set(r);
        bool any = false;
        for (auto [prefix, result] : {std::pair{std::string("a"), ra[r]}, std::pair{std::string("b"), rb[r]}}) {
            std::string p = path(prefix + std::to_string(r));
            IVDVersionPtr v = version_of(p);
            if (result.hr == 0) {
                any = true;
                EXPECT_NE(listedVersions.end(), std::find(listedVersions.begin(), listedVersions.end(), identity(v, p)))
                    << prefix;
                EXPECT_EQ(std::vector<std::string>{"defect|" + tracklow::testing::request_id(r)}, hyperlinks(v));
            } else {
                ++refused;
                EXPECT_EQ(0u, result.why.rfind("Error trying to edit the entity ", 0)) << prefix << ": " << result.why;
            }
        }
        if (any) ++linked;
        EXPECT_EQ(any, !listedVersions.empty());
    }
    // One change set per request that has one: none was replaced by a second.
    EXPECT_EQ(linked, change_set_records());
    EXPECT_GT(linked, 0);
    RecordProperty("refused", refused);
}

TEST_F(ConcurrencyTest, AProcessKilledInsideAddRequestLeavesConsistentStores) {
    make_files("k");
    std::mt19937 random(12345);
    for (int attempt = 0; attempt < 6; ++attempt) {
        int fd = -1;
        pid_t pid = start("k", &fd);
        // Let it reach its rounds, then kill it at some point of one.
        char c;
        ASSERT_EQ(1, read(fd, &c, 1));
        usleep(std::uniform_int_distribution<int>(0, 40000)(random));
        kill(pid, SIGKILL);
        close(fd);
        core::wait_process(pid);

        // Both stores open; what is committed is what may be left.
        for (int r = 1; r <= kRounds; ++r) {
            SCOPED_TRACE(r);
            std::string p = path("k" + std::to_string(r));
            IVDVersionPtr v = version_of(p);
            EXPECT_LE(hyperlinks(v).size(), 1u);
            std::vector<std::string> listedVersions = change_set(r);
            EXPECT_LE(listedVersions.size(), 1u);
            for (const std::string& entry : listedVersions)
                EXPECT_EQ(0u, entry.rfind(std::string(_bstr_t(v->GetFamilyUUID())) + "|" + std::string(_bstr_t(v->GetOID())) + "|", 0));
        }
    }
    // A clean run afterwards: no edit is left locked, every version ends listed once.
    int fd = -1;
    pid_t pid = start("k", &fd);
    std::vector<RoundResult> results = parse(read_all(fd));
    core::wait_process(pid);
    for (int r = 1; r <= kRounds; ++r) {
        std::string p = path("k" + std::to_string(r));
        IVDVersionPtr v = version_of(p);
        EXPECT_EQ(0u, results[r].hr) << r << ": " << results[r].why;
        EXPECT_EQ(std::vector<std::string>{identity(v, p)}, change_set(r)) << r;
        EXPECT_EQ(1u, hyperlinks(v).size()) << r;
    }
}
