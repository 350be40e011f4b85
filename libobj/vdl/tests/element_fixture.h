// A VOB made with `vd` for the file-system objects, elements, versions and
// branches: the directory element "d" with the file element "d/a.c" whose
// versions are /main/0 to /main/2 and, on the branch dev sprouted from
// /main/1, /main/dev/0 and /main/dev/1; the label REL1 on /main/1 and
// /main/dev/1, REL2 on /main/2. The current view is put back afterwards.
#pragma once

#include "libobj_fixture.h"

#include "vdl_view_tag.h"
#include "vdl_vob.h"
#include "vdl_objsel.h"
#include "view.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace libobj_test {

class ElementTest : public LibobjTest {
protected:
    void SetUp() override {
        LibobjTest::SetUp();
        if (const char* set = std::getenv(VIEW_SET_VIEW_VARIABLE)) set_view_ = set;
        ::unsetenv(VIEW_SET_VIEW_VARIABLE);
        std::filesystem::create_directories(path("d"));
        vd({"mkelem", "-nc", "-eltype", "directory", path("d")});
        std::ofstream(path("d/a.c")) << "one\n";
        vd({"mkelem", "-nc", path("d/a.c")});
        for (int i = 0; i < 2; ++i) {
            vd({"co", "-nc", path("d/a.c")});
            vd({"ci", "-nc", path("d/a.c")});
        }
        vd({"mkbrtype", "-nc", "dev@vob1"});
        vd({"mkbranch", "-nc", "dev", path("d/a.c") + "@@/main/1"});
        vd({"co", "-nc", "-branch", "dev", path("d/a.c")});
        vd({"ci", "-nc", path("d/a.c")});
        vd({"mklbtype", "-nc", "-pbranch", "REL1@vob1"});
        vd({"mklbtype", "-nc", "REL2@vob1"});
        vd({"mklabel", "-nc", "REL1", path("d/a.c") + "@@/main/1"});
        vd({"mklabel", "-nc", "REL1", path("d/a.c") + "@@/main/dev/1"});
        vd({"mklabel", "-nc", "REL2", path("d/a.c") + "@@/main/2"});
        elem_ = vob_->element_by_path("d/a.c")->dbid;
        dir_ = vob_->element_by_path("d")->dbid;
        GCL_Status status;
        vob1_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
    }
    void TearDown() override {
        if (set_view_)
            ::setenv(VIEW_SET_VIEW_VARIABLE, set_view_->c_str(), 1);
        else
            ::unsetenv(VIEW_SET_VIEW_VARIABLE);
        LibobjTest::TearDown();
    }

    int64_t ver(const std::string& p) const { return vob_->version_by_path(elem_, p)->dbid; }
    int64_t type(int mtype, const std::string& name) const { return vob_->find_type(mtype, name)->dbid; }
    static VDL_ObjectSelector sel(const std::string& text) {
        GCL_Status status;
        VDL_ObjectSelector s(status, GCL_String(text.c_str()), VDL_ObjSelKind(0));
        EXPECT_EQ(0, status.code()) << text;
        return s;
    }
    static VDL_ViewTag tag(const std::string& name) {
        GCL_Status status;
        VDL_ViewTag t(status, GCL_String(name.c_str()));
        EXPECT_EQ(0, status.code()) << name;
        return t;
    }
    // Output of `vd`, standard output and error together.
    static std::string vd_out(const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        options.merge_error = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r.output;
    }

    int64_t elem_ = 0;
    int64_t dir_ = 0;
    VDL_Vob vob1_;
    std::optional<std::string> set_view_;
};

}  // namespace libobj_test
