// The VOB fixture with `vd` and `tlvdreg` run as processes of their own, so
// that what the tests read was written by another process.
#pragma once

#include "verdane/vob_testing.h"

#include "core/faultplan.h"
#include "core/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdclient_test {

class ClientTest : public verdane::testing::VobTest {
protected:
    static int run(const std::string& program, const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / program, args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_TRUE(r.started) << program;
        EXPECT_EQ(r.exit_code, 0) << program << ": " << r.output;
        return r.exit_code;
    }
    static void vd(const std::vector<std::string>& args) { run("vd", args); }
};

}  // namespace vdclient_test
