// Hyperlinks, arrows and composites against VOBs made with `vd`: the
// "CrmRequest" hyperlinks the checkout trigger program made on a checked-out
// version, a hyperlink across two VOBs with the arrow it leaves, each
// answer cross-checked with `vd describe`; the catalogue.
#include "support.h"

#include "vdl_file_sys_obj.h"
#include "vdl_hyperlink.h"
#include "vdl_view_tag.h"
#include "vob.h"

#include <sqlite3.h>
#include <unistd.h>

#include <set>

using namespace triggers_test;

namespace {

class HyperlinkTest : public TriggerTest {
protected:
    void SetUp() override {
        TriggerTest::SetUp();
        if (HasFatalFailure()) return;
        configure({});
        a_ = make_file("a.c");
        answers({choose({"DEF0001", "DEF0002"})});
        Outcome r = vdx({"checkout", "-nc", a_});
        ASSERT_EQ(0, r.rc) << r.out;
        // vob2 with b.c, and a hyperlink from a.c's checked-out version to it.
        ASSERT_EQ(0, vdx({"mkvob", "-tag", "vob2", "-nc"}).rc);
        b_ = (view_root_ / "vob2" / "b.c").string();
        std::ofstream(b_) << "b\n";
        ASSERT_EQ(0, vdx({"mkelem", "-nc", b_}).rc);
        ASSERT_EQ(0, vdx({"mkhltype", "-nc", "Ref@vob1"}).rc);
        r = vdx({"mkhlink", "-nc", "-ftext", "here", "-ttext", "there", "Ref", a_, b_});
        ASSERT_EQ(0, r.rc) << r.out;
        GCL_Status status;
        vob1_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob1"), VDL_ObjSelKind(4)));
        vob2_ = VDL_Vob(status, VDL_ObjectSelector(status, GCL_String("vob:vob2"), VDL_ObjSelKind(4)));
        ASSERT_EQ(0, status.code());
        const int64_t elem = vob_->element_by_path("a.c")->dbid;
        co_ = vob_->checked_out_version(vob_->main_branch(elem)->dbid)->dbid;
        auto vob2 = vdstore::Vob::open_tag("vob2");
        b_ver_ = vob2->version_by_path(vob2->element_by_path("b.c")->dbid, "/main/0")->dbid;
    }

    // The hyperlink handles of an object: those from it, or those to it.
    static std::vector<vob_hlink_handle_t> handles(const VDL_Vob& vob, int64_t object, bool to) {
        std::vector<vob_hlink_handle_t> out;
        vob_cursor_t cursor = nullptr;
        for (;;) {
            vob_hlink_handle_t batch[VOB_MAX_BATCH] = {};
            int count = 0;
            EXPECT_EQ(0, vob_obj_next_hlinks(vob.vob_handle(), object, 0, to ? 1 : 0, &cursor, VOB_MAX_BATCH, batch,
                                             &count));
            if (!cursor) break;
            out.insert(out.end(), batch, batch + count);
        }
        return out;
    }
    // The composites of the object's hyperlinks of the type.
    std::vector<VDL_HyperlinkComposite> composites(const VDL_Vob& vob, int64_t object, bool to,
                                                   const std::string& type) {
        std::vector<VDL_HyperlinkComposite> out;
        for (vob_hlink_handle_t h : handles(vob, object, to)) {
            GCL_Status status;
            VDL_HyperlinkComposite c(status, vob, h);
            VDL_HyperlinkType t;
            c.type(status, t);
            GCL_String name;
            t.name(status, name);
            if (status.is_ok() && type == name.chars()) out.push_back(c);
        }
        return out;
    }
    std::string int_error_log() const {
        std::ifstream in(site() / "vdbase" / std::to_string(::geteuid()) / "int_error.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string text(const GCL_String& s) { return s.chars(); }

    std::string a_, b_;
    int64_t co_ = 0, b_ver_ = 0;
    VDL_Vob vob1_, vob2_;
};

TEST_F(HyperlinkTest, TheTriggersRequestLinksAreSingleEndedAndMatchDescribe) {
    const std::vector<VDL_HyperlinkComposite> links = composites(vob1_, co_, false, "CrmRequest");
    ASSERT_EQ(2u, links.size());
    std::set<std::string> requests;
    for (const VDL_HyperlinkComposite& c : links) {
        GCL_Status status;
        VDL_Hyperlink h;
        c.hyperlink(status, h);
        ASSERT_EQ(0, status.code()) << status.message().chars();
        char buf[1024];
        ASSERT_EQ(0, vob_obj_get_name(vob1_.vob_handle(), h.dbid(), sizeof buf, buf));
        SCOPED_TRACE(buf);
        const std::string described = vdx({"describe", std::string("hlink:") + buf}).out;

        // The source end is the checked-out version, a file-system object.
        VDL_VobObject from;
        c.from_object(status, from);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(co_, from.dbid());
        EXPECT_NE(nullptr, VDL_FileSysObj(from).rep());
        EXPECT_NE(std::string::npos, described.find("from object " + std::to_string(co_) + " to (none)\n")) << described;
        // No destination object: an empty handle and a clear status.
        VDL_VobObject to;
        status.set_code(3);
        c.to_object(status, to);
        EXPECT_EQ(0, status.code());
        EXPECT_TRUE(to.is_null());
        GCL_String from_text, to_text;
        c.from_text(status, from_text);
        EXPECT_EQ(0, status.code());
        c.to_text(status, to_text);
        EXPECT_EQ(0, status.code());
        EXPECT_NE(std::string::npos, described.find("from-text \"" + text(from_text) + "\"\n")) << described;
        EXPECT_NE(std::string::npos, described.find("to-text \"" + text(to_text) + "\"\n")) << described;
        requests.insert(text(to_text).empty() ? text(from_text) : text(to_text));

        // CrmRequest@<dbid>@ and the VOB's mount directory.
        GCL_String id, dir;
        c.id_string(status, id);
        EXPECT_EQ(0, status.code());
        vob1_.mount_dir(status, dir);
        EXPECT_EQ("CrmRequest@" + std::to_string(h.dbid()) + "@" + text(dir), text(id));

        // The formatted descriptions name the version at the source end.
        GCL_String line;
        VDL_ViewTag v1(status, GCL_String("v1"));
        h.describe(status, line, v1, VDL_HLINK_DESCRIBE_FROM);
        EXPECT_EQ(0, status.code());
        EXPECT_NE(std::string::npos, text(line).find(a_)) << text(line);
        h.describe(status, line, v1, VDL_HLINK_DESCRIBE_BOTH);
        EXPECT_EQ(0, status.code());
        EXPECT_NE(std::string::npos, text(line).find(a_)) << text(line);
        h.describe(status, line, v1, VDL_HLINK_DESCRIBE_TO);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(std::string::npos, text(line).find(a_)) << text(line);
    }
    // The version's own description lists both.
    const std::string d = describe(a_);
    for (const std::string& r : requests) EXPECT_NE(std::string::npos, d.find(r)) << d;
    EXPECT_EQ((std::set<std::string>{"DEF0001", "DEF0002"}), requests);
}

TEST_F(HyperlinkTest, AHyperlinkAcrossTwoVobsAndItsArrow) {
    // From vob1: the hyperlink itself; its destination is b.c's version in vob2.
    const std::vector<VDL_HyperlinkComposite> from_side = composites(vob1_, co_, false, "Ref");
    ASSERT_EQ(1u, from_side.size());
    GCL_Status status;
    VDL_VobObject to;
    from_side[0].to_object(status, to);
    ASSERT_EQ(0, status.code());
    EXPECT_EQ(b_ver_, to.dbid());
    EXPECT_TRUE(to.vob() == vob2_);
    VDL_Hyperlink h;
    from_side[0].hyperlink(status, h);
    const std::string described = vdx({"describe", a_}).out;
    GCL_String from_text, to_text;
    h.from_text(status, from_text);
    h.to_text(status, to_text);
    EXPECT_EQ("here", text(from_text));
    EXPECT_EQ("there", text(to_text));
    EXPECT_NE(std::string::npos, described.find("from-text \"here\"  to-text \"there\"")) << described;

    // From vob2: the arrow the hyperlink left on b.c's version.
    const std::vector<vob_hlink_handle_t> arrows = handles(vob2_, b_ver_, true);
    ASSERT_EQ(1u, arrows.size());
    const VDL_HyperlinkArrow arrow(status, vob2_, arrows[0]);
    EXPECT_EQ(0, status.code());
    EXPECT_FALSE(arrow.is_null());
    VDL_Oid hlink_vob, hlink_oid, from_vob, to_vob, to_obj;
    arrow.hyperlink_vob_oid(status, hlink_vob);
    arrow.hyperlink_oid(status, hlink_oid);
    arrow.from_vob_oid(status, from_vob);
    arrow.to_vob_oid(status, to_vob);
    arrow.to_object_oid(status, to_obj);
    ASSERT_EQ(0, status.code());
    EXPECT_TRUE(hlink_vob == from_vob);
    EXPECT_FALSE(hlink_vob == to_vob);
    EXPECT_TRUE(hlink_oid == h.oid());
    EXPECT_TRUE(to_obj == to.oid());

    // The hyperlink lives in vob1: only the remote path reaches it.
    VDL_Hyperlink through;
    arrow.hyperlink(status, through, false);
    EXPECT_EQ(VDL_ST_FAILURE, status.code());
    EXPECT_TRUE(through.is_null());
    arrow.hyperlink(status, through, true);
    ASSERT_EQ(0, status.code());
    EXPECT_EQ(h.dbid(), through.dbid());
    EXPECT_TRUE(through.vob() == vob1_);
    VDL_VobObject end;
    arrow.to_object(status, end, false);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(b_ver_, end.dbid());
    arrow.from_object(status, end, false);
    EXPECT_EQ(VDL_ST_FAILURE, status.code());
    EXPECT_TRUE(end.is_null());
    arrow.from_object(status, end, true);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(co_, end.dbid());

    // The composite on the arrow resolves the hyperlink remotely.
    VDL_HyperlinkComposite composite(status, vob2_, arrows[0]);
    composite.from_object(status, end);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(co_, end.dbid());
    composite.from_text(status, from_text);
    EXPECT_EQ("here", text(from_text));
    VDL_HyperlinkType type;
    VDL_HyperlinkComposite(status, vob2_, arrows[0]).type(status, type);
    EXPECT_EQ(0, status.code());

    // With vob1 out of reach the texts are empty and the status failed.
    VDL_HyperlinkComposite cut(status, vob2_, arrows[0]);
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ob_vob_oid_to_vobh", TBS_ST_IO, 10));
    from_text = GCL_String("x");
    cut.from_text(status, from_text);
    EXPECT_NE(0, status.code());
    EXPECT_EQ("", text(from_text));
    cut.id_string(status, from_text);
    EXPECT_NE(0, status.code());
    EXPECT_EQ("", text(from_text));
    ASSERT_EQ(0, tlvd_fault_reset());
}

TEST_F(HyperlinkTest, ACompositeOfAHyperlinkIsNullWithoutAnInternalErrorAndStillAnswers) {
    const std::vector<VDL_HyperlinkComposite> links = composites(vob1_, co_, false, "Ref");
    ASSERT_EQ(1u, links.size());
    GCL_Status status;
    VDL_Hyperlink h;
    links[0].hyperlink(status, h);
    const std::string log_before = int_error_log();
    const VDL_HyperlinkComposite made(status, h);
    EXPECT_EQ(0, status.code());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(made.is_null());
    EXPECT_EQ(log_before, int_error_log());
    GCL_String from_text;
    made.from_text(status, from_text);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ("here", text(from_text));
    VDL_VobObject to;
    made.to_object(status, to);
    EXPECT_EQ(b_ver_, to.dbid());
    EXPECT_TRUE(VDL_HyperlinkComposite().is_null());

    // The empty arrow's own operations fail their check.
    VDL_Vob vob;
    VDL_HyperlinkArrow().vob(status, vob);
    EXPECT_EQ(VDL_ST_FAILURE, status.code());
    EXPECT_NE(log_before, int_error_log());

    // A hyperlink body taken as a file-system object gives no body.
    EXPECT_EQ(nullptr, VDL_FileSysObj(VDL_VobObject(h)).rep());
    EXPECT_EQ(h.rep(), VDL_Hyperlink(VDL_VobObject(h)).rep());
}

TEST_F(HyperlinkTest, EndsAreFileSystemNamedOrPlainObjectsByTheirMetaType) {
    const int64_t hltype = vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Ref")->dbid;
    const int64_t lbtype = vob_->make_type(VDSTORE_MT_LABEL_TYPE, "L", "", false, false).dbid;
    const int64_t elem = vob_->element_by_path("a.c")->dbid;
    struct Case {
        const char* what;
        int64_t from;
        bool file_sys, named;
    } cases[] = {
        {"version", co_, true, false},
        {"element", elem, true, false},
        {"branch", vob_->main_branch(elem)->dbid, true, false},
        {"label type", lbtype, false, true},
        {"the VOB object", vob1_.dbid(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vob_dbid_t made = 0;
        const int rc = vob_hlink_create(vob1_.vob_handle(), hltype, c.from, "f", "t", nullptr, 0, 0, nullptr, 0, 0, 0,
                                        nullptr, nullptr, nullptr, &made);
        ASSERT_EQ(0, rc);
        GCL_Status status;
        const VDL_Hyperlink h(status, vob1_, made);
        VDL_VobObject from;
        h.from_object(status, from);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(c.from, from.dbid());
        EXPECT_EQ(c.file_sys, VDL_FileSysObj(from).rep() != nullptr);
        EXPECT_EQ(c.named, VDL_NamedObj(from).rep() != nullptr);
    }
}

TEST_F(HyperlinkTest, AHyperlinkWithoutASourceObjectSaysSo) {
    const int64_t hltype = vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Ref")->dbid;
    vob_dbid_t made = 0;
    ASSERT_EQ(0, vob_hlink_create(vob1_.vob_handle(), hltype, co_, "f", "t", nullptr, 0, 0, nullptr, 0, 0, 0, nullptr,
                                  nullptr, nullptr, &made));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((fs::path(vob_->storage()) / "vob.db").c_str(), &db));
    const std::string sql = "UPDATE hyperlinks SET from_obj = 0 WHERE dbid = " + std::to_string(made);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
    GCL_Status status;
    const VDL_Hyperlink h(status, vob1_, made);
    VDL_VobObject from(status, vob1_, co_);
    h.from_object(status, from);
    EXPECT_EQ(VDL_ST_NOT_FOUND, status.code());
    EXPECT_TRUE(from.is_null());
    EXPECT_EQ("There is no object at the source end of the hyperlink.\n", std::string(status.message().chars()));
    GCL_String to_text;
    h.to_text(status, to_text);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ("t", text(to_text));
}

TEST_F(HyperlinkTest, TheCatalogueHoldsItsThreeTexts) {
    const msg_table* t = _vdl_hyperlink_vdl_msg_table_adr();
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("vdl_libobj", t->facility);
    EXPECT_STREQ("vdl/hyperlink", t->component);
    EXPECT_EQ(3, t->version);
    ASSERT_EQ(3, t->count);
    const char* texts[] = {"Object at source end of hyperlink is unavailable.\n",
                           "Object at destination end of hyperlink is unavailable.\n",
                           "There is no object at the source end of the hyperlink.\n"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, t->ids[i]);
        EXPECT_STREQ(texts[i], t->texts[i]);
    }
}

}  // namespace
