// File-system objects and elements against a VOB made with `vd`: the
// meta-type checks, resolution from selectors, path names, protection,
// trigger walks and the print's choice of view.
#include "element_fixture.h"

#include "cmdsyn.h"
#include "vdl_file_sys_obj.h"
#include "vdl_view_tag.h"

#include <sstream>

namespace libobj_test {
namespace {

using FileSysObjTest = ElementTest;

std::string names(const ADT_TCollection<VDL_TriggerType>& list) {
    std::string out;
    for (uint32_t i = 0; i < list.Length(); ++i) {
        GCL_Status status;
        GCL_String name;
        list[i].name(status, name);
        out += (i ? "," : "") + std::string(name.chars());
    }
    return out;
}

TEST_F(FileSysObjTest, TheCheckFlagTakesFileSystemMetaTypesAndKeepsOthersBound) {
    struct Case {
        const char* what;
        int64_t dbid;
        bool check;
        int code;
    } cases[] = {
        {"version", ver("/main/1"), true, 0},
        {"branch", vob_->find_branch(elem_, "dev")->dbid, true, 0},
        {"element", elem_, true, 0},
        {"directory", dir_, true, 0},
        {"label type", type(VDSTORE_MT_LABEL_TYPE, "REL1"), true, VDL_ST_WRONG_KIND},
        {"label type unchecked", type(VDSTORE_MT_LABEL_TYPE, "REL1"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GCL_Status status;
        status.set_code(7);
        VDL_FileSysObj fs(status, vob1_, c.dbid, c.check);
        EXPECT_EQ(c.code, status.code());
        EXPECT_FALSE(fs.is_null());
        EXPECT_EQ(c.dbid, fs.dbid());
    }
}

TEST_F(FileSysObjTest, SelectorsResolveToTheirObjectOrGiveTheKindMessage) {
    struct Case {
        std::string text;
        bool element;       // through the element's constructor
        int code;
        int64_t dbid;       // when resolved
        std::string message;
    } cases[] = {
        // A plain path names the version the view selects, "@@" the element.
        {path("d/a.c"), false, 0, ver("/main/2"), ""},
        {path("d/a.c") + "@@", false, 0, elem_, ""},
        {path("d/a.c") + "@@/main/dev/1", false, 0, ver("/main/dev/1"), ""},
        {"dbid:" + std::to_string(ver("/main/2")) + "@vob1", false, 0, ver("/main/2"), ""},
        {"lbtype:REL1@vob1", false, VDL_ST_BAD_KIND, 0,
         "Meta-type of object found (\"label type\") is inappropriate for a file system object.\n"},
        {path("d/a.c"), true, 0, elem_, ""},
        {path("d/a.c") + "@@/main/1", true, 0, elem_, ""},
        {path("d"), true, 0, dir_, ""},
        {"dbid:" + std::to_string(ver("/main/2")) + "@vob1", true, VDL_ST_BAD_KIND, 0,
         "Meta-type of object found (\"version\") is inappropriate for an element.\n"},
        {"lbtype:REL1@vob1", true, VDL_ST_BAD_KIND, 0,
         "Meta-type of object found (\"label type\") is inappropriate for an element.\n"},
        {path("d/none.c"), false, TBS_ST_NOT_FOUND, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.element ? " as element" : ""));
        GCL_Status status;
        VDL_FileSysObj fs = c.element ? VDL_FileSysObj(VDL_Element(status, sel(c.text)))
                                      : VDL_FileSysObj(status, sel(c.text));
        EXPECT_EQ(c.code, status.code());
        EXPECT_EQ(c.dbid, fs.dbid());
        EXPECT_EQ(c.dbid == 0, fs.is_null());
        if (!c.message.empty()) EXPECT_EQ(c.message, messages(status));
    }
}

TEST_F(FileSysObjTest, TheElementConstructorChecksTheMetaType) {
    GCL_Status status;
    VDL_Element dir(status, vob1_, dir_);
    EXPECT_EQ(0, status.code());
    bool flag = false;
    EXPECT_TRUE(dir.is_directory(status, flag));
    EXPECT_TRUE(flag);
    VDL_Element file(status, vob1_, elem_);
    EXPECT_FALSE(file.is_directory(status, flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(0, status.code());
    VDL_ElementType et;
    file.element_type(status, et);
    ASSERT_EQ(0, status.code());
    GCL_String name;
    et.name(status, name);
    EXPECT_STREQ("file", name.chars());
    dir.element_type(status, et);
    et.name(status, name);
    EXPECT_STREQ("directory", name.chars());

    VDL_Element version(status, vob1_, ver("/main/1"));
    EXPECT_EQ(VDL_ST_BAD_KIND, status.code());
    EXPECT_TRUE(version.is_null());
    EXPECT_EQ("Meta-type of object found (\"version\") is inappropriate for an element.\n", messages(status));

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_get_mtype", TBS_ST_IO, 1));
    VDL_Element unknown(status, vob1_, elem_);
    EXPECT_EQ(TBS_ST_IO, status.code());
    EXPECT_NE(std::string::npos,
              messages(status).find("Failed to obtain meta-type of object found, can't verify that it is an element.\n"));
}

TEST_F(FileSysObjTest, PathNamesWithAndWithoutVersionAndTheLeafName) {
    GCL_Status status;
    const VDL_ViewTag v1 = tag("v1");
    const VDL_FileSysObj version(status, vob1_, ver("/main/dev/1"), true);
    GCL_String out;
    version.pathname(status, v1, out);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(path("d/a.c") + "@@/main/dev/1", out.chars());
    version.pathname_without_version(status, v1, out);
    EXPECT_EQ(path("d/a.c"), out.chars());
    const VDL_Element element(status, vob1_, elem_);
    element.leaf_name(status, v1, out);
    EXPECT_EQ(0, status.code());
    EXPECT_STREQ("a.c", out.chars());

    // The outside code and an empty result.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_to_pname_flags", TBS_ST_IO, 1));
    element.pathname(status, v1, out);
    EXPECT_EQ(TBS_ST_IO, status.code());
    EXPECT_STREQ("", out.chars());
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_to_pname_flags", TBS_ST_IO, 1));
    out = GCL_String("kept?");
    element.leaf_name(status, v1, out);
    EXPECT_EQ(TBS_ST_IO, status.code());
}

TEST_F(FileSysObjTest, ProtectSetsTheModeAndSuccessClearsAnEarlierFailure) {
    const int modes[] = {0444, 0640, 0755};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        GCL_Status status;
        const VDL_Element element(status, vob1_, elem_);
        status.set_code(1234);
        element.protect(status, mode, GCL_String("protect"));
        EXPECT_EQ(0, status.code());
        uint32_t got = 0;
        element.fstat(status, got);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(static_cast<uint32_t>(mode), got & 07777);
    }
    GCL_Status status;
    const VDL_Element element(status, vob1_, elem_);
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_protect", TBS_ST_IO, 1));
    element.protect(status, 0600, GCL_String());
    EXPECT_EQ(TBS_ST_IO, status.code());
}

TEST_F(FileSysObjTest, TriggerWalksListAttachedAndAllElementTypesInBatches) {
    // More than one batch of attached types, and one type for every element.
    std::string attached;
    for (int i = 0; i < 20; ++i) {
        const std::string n = "t" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        ASSERT_EQ(0, cmdsyn_exec(("mktrtype -element -postop checkin -execunix true -nc " + n + "@vob1").c_str(), nullptr));
        ASSERT_EQ(0, cmdsyn_exec(("mktrigger -nc " + n + " " + path("d/a.c")).c_str(), nullptr));
        attached += (i ? "," : "") + n;
    }
    ASSERT_EQ(0, cmdsyn_exec("mktrtype -element -all -postop checkin -execunix true -nc every@vob1", nullptr));
    GCL_Status status;
    const VDL_Element element(status, vob1_, elem_);
    ADT_TDynamicCollection<VDL_TriggerType, ADT_CUnmanaged> list(32);
    status.set_code(9);
    element.triggers_plain(status, list);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(attached, names(list));
    element.triggers(status, list);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(21u, list.Length()) << names(list);
    EXPECT_NE(std::string::npos, names(list).find("every"));

    // A failing call and a failing type leave their code and close the walk.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_next_triggers", TBS_ST_IO, 1));
    element.triggers_plain(status, list);
    EXPECT_EQ(TBS_ST_IO, status.code());
    // The type's meta-type check fails: the walk, open, is closed.
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_get_mtype", TBS_ST_IO, 1));
    element.triggers_plain(status, list);
    EXPECT_EQ(TBS_ST_IO, status.code());
    EXPECT_EQ(1, calls("verdane.vob.ob_cursor_close"));

    // A null element: nothing asked, list and status cleared.
    ASSERT_EQ(0, tlvd_fault_reset());
    list.Append(VDL_TriggerType());
    status.set_code(5);
    VDL_Element().triggers(status, list);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(0u, list.Length());
    EXPECT_EQ(0, calls("verdane.vob.obj_next_triggers"));
}

TEST_F(FileSysObjTest, PrintingLooksThePathUpInMainlineElseTheCurrentViewElseAsksNone) {
    GCL_Status status;
    const VDL_Element element(status, vob1_, elem_);
    auto printed = [&] {
        std::ostringstream out;
        element.rep()->print(out);
        return out.str();
    };
    // No "mainline" tag, no current view: no path is asked for.
    std::string text = printed();
    EXPECT_NE(std::string::npos, text.find("ERROR: Failed to get pathname.\n")) << text;
    EXPECT_EQ(0, calls("verdane.vob.obj_to_pname_flags"));
    EXPECT_NE(std::string::npos, text.find("Is Directory: FALSE\n")) << text;

    // The current view.
    ::setenv(VIEW_SET_VIEW_VARIABLE, "v1", 1);
    text = printed();
    EXPECT_NE(std::string::npos, text.find("Pathname: " + path("d/a.c") + "\n")) << text;

    // The "mainline" view where it is registered, over the current one.
    vd({"mkview", "-tag", "mainline"});
    const std::string mainline = vd_out({"lsview", "mainline"});
    text = printed();
    EXPECT_EQ(std::string::npos, text.find("Pathname: " + path("d/a.c") + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Pathname: ")) << text;
    EXPECT_NE(std::string::npos, text.find("/vob1/d/a.c\n")) << text;
    ::unsetenv(VIEW_SET_VIEW_VARIABLE);
    EXPECT_EQ(text, printed());
}

TEST_F(FileSysObjTest, ConversionsShareABodyOfTheirClassOnly) {
    GCL_Status status;
    const VDL_Element element(status, vob1_, elem_);
    const VDL_VobObject as_object(element);
    EXPECT_EQ(element.rep(), VDL_FileSysObj(as_object).rep());
    EXPECT_EQ(element.rep(), VDL_Element(as_object).rep());
    const VDL_FileSysObj plain(status, vob1_, elem_, true);
    EXPECT_EQ(nullptr, VDL_Element(VDL_VobObject(plain)).rep());
    EXPECT_EQ(nullptr, VDL_FileSysObj(VDL_VobObject(status, vob1_, elem_)).rep());
    EXPECT_TRUE(VDL_Element().is_null());
    EXPECT_EQ(VDL_Element().rep(), VDL_ElementRep::null_body());
}

}  // namespace
}  // namespace libobj_test
