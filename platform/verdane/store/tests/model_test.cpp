// What the client libraries read, made through `vd` and read back through the
// store: branches, config specs, label occurrences, attributes, locks,
// protection, hyperlink types and cross-VOB hyperlinks, trigger-type records
// and attached triggers, registry entries and mounting, schema migration.
#include "vd_fixture.h"

#include "tbs.h"

#include <sqlite3.h>

#include <fstream>

using namespace vdtest;
using vdstore::Error;

namespace {

class ModelTest : public VdTest {
protected:
    // Runs vd in the view's VOB directory; fails the test on a non-zero exit.
    std::string ok(const std::vector<std::string>& args) {
        VdRun r = vd(args);
        EXPECT_EQ(r.rc, 0) << args[0] << ": " << r.out;
        return r.out;
    }
    int rc(const std::vector<std::string>& args) { return vd(args).rc; }
    std::shared_ptr<vdstore::Vob> fresh() { return vdstore::Vob::open_tag("vob1"); }
    std::string version_of(const std::string& rel, const std::string& view = "v1") {
        auto vob = fresh();
        auto e = vob->element_by_path(rel);
        auto v = vob->selected_version(e->dbid, view);
        return v ? v->version_path() : "(none)";
    }
    void write(const std::string& rel, const std::string& text) {
        fs::permissions(path(rel), fs::perms::owner_write, fs::perm_options::add);
        std::ofstream(path(rel)) << text;
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path spec_file(const std::string& text) {
        fs::path p = site() / ("spec" + std::to_string(++specs_));
        std::ofstream(p) << text;
        return p;
    }
    int specs_ = 0;
};

// Branch numbering, branch paths and predecessors: version 0 of a branch has
// its sprout version as predecessor; only the root version has none.
TEST_F(ModelTest, BranchesSproutFromAnyVersionAndNumberTheirOwnVersions) {
    make_files({"a.c"});
    ok({"co", "-nc", path("a.c")});
    write("a.c", "main one\n");
    ok({"ci", "-nc", path("a.c")});
    ok({"mkbrtype", "-nc", "dev@vob1"});
    ok({"mkbrtype", "-nc", "fix@vob1"});
    ok({"mkbranch", "-nc", "dev", path("a.c") + "@@/main/1"});
    EXPECT_NE(rc({"mkbranch", "-nc", "dev", path("a.c")}), 0);  // one dev branch per element
    ok({"co", "-nc", "-branch", "dev", path("a.c")});
    write("a.c", "dev one\n");
    ok({"ci", "-nc", path("a.c")});
    EXPECT_EQ(version_of("a.c"), "/main/1");  // the default configuration still selects main
    ok({"co", "-nc", "-branch", "fix", path("a.c") + "@@/main/dev/1"});  // fix sprouts from /main/dev/1
    EXPECT_EQ(version_of("a.c"), "/main/dev/fix/CHECKEDOUT");
    ok({"ci", "-nc", path("a.c")});

    auto vob = fresh();
    auto e = vob->element_by_path("a.c");
    auto v0 = vob->version_by_path(e->dbid, "/main/0");
    auto m1 = vob->version_by_path(e->dbid, "/main/1");
    auto d0 = vob->version_by_path(e->dbid, "/main/dev/0");
    auto d1 = vob->version_by_path(e->dbid, "/main/dev/1");
    auto f1 = vob->version_by_path(e->dbid, "/main/dev/fix/1");
    ASSERT_TRUE(v0 && m1 && d0 && d1 && f1);
    EXPECT_EQ(v0->predecessor, 0);
    EXPECT_EQ(m1->predecessor, v0->dbid);
    EXPECT_EQ(d0->predecessor, m1->dbid);
    EXPECT_EQ(d1->predecessor, d0->dbid);
    EXPECT_EQ(f1->version_path(), "/main/dev/fix/1");
    EXPECT_EQ(vob->content(d0->dbid), "main one\n");
    EXPECT_EQ(vob->content(d1->dbid), "dev one\n");
    EXPECT_FALSE(vob->version_by_path(e->dbid, "/fix/1"));  // a branch is named by its whole path
    auto brs = vob->branches(e->dbid);
    ASSERT_EQ(brs.size(), 3u);
    EXPECT_EQ(brs[0].path, "/main");
    EXPECT_EQ(brs[1].path, "/main/dev");
    EXPECT_EQ(brs[1].sprout, m1->dbid);
    EXPECT_EQ(brs[2].parent, brs[1].dbid);
    EXPECT_NE(ok({"describe", path("a.c") + "@@/main/dev/1"}).find("predecessor version: /main/dev/0"), std::string::npos);
}

// Two config specs select different versions of the same elements; a rule's
// -mkbranch makes the checkout go to that branch.
TEST_F(ModelTest, ConfigSpecsSelectInOrderAndFirstMatchWins) {
    make_files({"a.c", "b.c"});
    ok({"mkbrtype", "-nc", "dev@vob1"});
    ok({"mklbtype", "-nc", "REL1@vob1"});
    ok({"mklabel", "-nc", "REL1", path("a.c"), path("b.c")});
    for (const char* f : {"a.c", "b.c"}) {
        ok({"co", "-nc", path(f)});
        write(f, "main one\n");
        ok({"ci", "-nc", path(f)});
    }
    ok({"mkview", "-tag", "v2"});
    const fs::path v2a = vdstore::verdane_dir() / "views" / "v2" / "vob1" / "a.c";
    ok({"setcs", "-tag", "v2", spec_file("element * CHECKEDOUT\nelement * /main/dev/LATEST\nelement * REL1 -mkbranch dev\n").string()});
    EXPECT_EQ(ok({"catcs", "-tag", "v2"}), "element * CHECKEDOUT\nelement * /main/dev/LATEST\nelement * REL1 -mkbranch dev\n");
    EXPECT_EQ(ok({"catcs", "-tag", "v1"}), vdstore::ConfigSpec::default_text());
    EXPECT_EQ(version_of("a.c"), "/main/1");
    EXPECT_EQ(version_of("a.c", "v2"), "/main/0");
    EXPECT_EQ(read(v2a), "content of a.c\n");

    // Checkout through the REL1 rule goes to a new dev branch from /main/0.
    ok({"co", "-nc", v2a.string()});
    EXPECT_EQ(version_of("a.c", "v2"), "/main/dev/CHECKEDOUT");
    EXPECT_EQ(version_of("a.c"), "/main/1");
    ok({"ci", "-nc", v2a.string()});
    EXPECT_EQ(version_of("a.c", "v2"), "/main/dev/1");
    EXPECT_EQ(version_of("b.c", "v2"), "/main/0");

    struct Case {
        const char* spec;
        const char* a;
        const char* b;
    } cases[] = {
        {"element * /main/LATEST\n", "/main/1", "/main/1"},
        {"element a.c /main/0\nelement * /main/LATEST\n", "/main/0", "/main/1"},
        {"# comment\nelement * REL1\nelement * /main/LATEST\n", "/main/0", "/main/0"},
        {"load \\vob1\\a.c\nelement * /main/0\n", "/main/0", "/main/0"},
        {"element * /main/dev/LATEST\n", "/main/dev/1", "(none)"},
    };
    for (const Case& c : cases) {
        ok({"setcs", "-tag", "v2", spec_file(c.spec).string()});
        EXPECT_EQ(version_of("a.c", "v2"), c.a) << c.spec;
        EXPECT_EQ(version_of("b.c", "v2"), c.b) << c.spec;
    }
    EXPECT_FALSE(fs::exists(vdstore::verdane_dir() / "views" / "v2" / "vob1" / "b.c"));  // nothing selected: not in the view
    for (const char* bad : {"elem * /main/LATEST\n", "element *\n", "element * /main/x\n", "element * /main//LATEST\n"})
        EXPECT_NE(rc({"setcs", "-tag", "v2", spec_file(bad).string()}), 0) << bad;
    EXPECT_EQ(version_of("a.c", "v2"), "/main/dev/1");  // a refused configuration changes nothing
    ok({"setcs", "-tag", "v2", "-default"});
    EXPECT_EQ(version_of("b.c", "v2"), "/main/1");
    EXPECT_EQ(read(vdstore::verdane_dir() / "views" / "v2" / "vob1" / "b.c"), "main one\n");
}

TEST_F(ModelTest, LabelOccurrenceAndReplace) {
    make_files({"a.c"});
    ok({"mkbrtype", "-nc", "dev@vob1"});
    ok({"co", "-nc", path("a.c")});
    ok({"ci", "-nc", path("a.c")});
    ok({"mkbranch", "-nc", "dev", path("a.c") + "@@/main/1"});
    ok({"mklbtype", "-nc", "PE@vob1"});
    ok({"mklbtype", "-nc", "-pbranch", "PB@vob1"});
    ok({"mklbtype", "-nc", "-pversion", "PV@vob1"});
    const std::string m0 = path("a.c") + "@@/main/0", m1 = path("a.c") + "@@/main/1", d0 = path("a.c") + "@@/main/dev/0";
    struct Case {
        const char* type;
        bool second_on_main, on_dev;
    } cases[] = {{"PE", false, false}, {"PB", false, true}, {"PV", true, true}};
    for (const Case& c : cases) {
        ok({"mklabel", "-nc", c.type, m0});
        EXPECT_EQ(rc({"mklabel", "-nc", c.type, m1}) == 0, c.second_on_main) << c.type;
        EXPECT_EQ(rc({"mklabel", "-nc", c.type, d0}) == 0, c.on_dev) << c.type;
    }
    auto vob = fresh();
    auto e = vob->element_by_path("a.c");
    auto on = [&](const char* vp) { return vob->labels(vob->version_by_path(e->dbid, vp)->dbid); };
    EXPECT_EQ(on("/main/0"), (std::vector<std::string>{"PB", "PE", "PV"}));
    EXPECT_EQ(on("/main/dev/0"), (std::vector<std::string>{"PB", "PV"}));
    // -replace moves the label.
    ok({"mklabel", "-replace", "-nc", "PE", m1});
    vob = fresh();
    EXPECT_EQ(on("/main/0"), (std::vector<std::string>{"PB", "PV"}));
    EXPECT_EQ(on("/main/1"), (std::vector<std::string>{"PE", "PV"}));
    EXPECT_NE(ok({"describe", "lbtype:PB@vob1"}).find("instances: one per branch"), std::string::npos);
}

TEST_F(ModelTest, AttributeValuesMustFitTheirType) {
    make_files({"a.c"});
    ok({"mkattype", "-nc", "-vtype", "integer", "-default", "3", "-ge", "1", "-lt", "10", "Prio@vob1"});
    ok({"mkattype", "-nc", "-vtype", "real", "-gt", "0", "-le", "1.5", "Ratio@vob1"});
    ok({"mkattype", "-nc", "-enum", "open,closed", "State@vob1"});
    ok({"mkattype", "-nc", "-vtype", "time", "-ge", "1000", "When@vob1"});
    EXPECT_NE(rc({"mkattype", "-nc", "-vtype", "string", "-ge", "a", "Bad@vob1"}), 0);
    EXPECT_NE(rc({"mkattype", "-nc", "-vtype", "integer", "-ge", "5", "-le", "4", "Bad@vob1"}), 0);
    EXPECT_NE(rc({"mkattype", "-nc", "-vtype", "integer", "-ge", "5", "-default", "4", "Bad@vob1"}), 0);
    struct Case {
        const char* type;
        const char* value;
        bool accepted;
    } cases[] = {
        {"Prio", "1", true},     {"Prio", "0", false},  {"Prio", "9", true},   {"Prio", "10", false},
        {"Prio", "x", false},    {"Ratio", "0", false}, {"Ratio", "1.5", true}, {"Ratio", "1.6", false},
        {"State", "open", true}, {"State", "shut", false}, {"When", "999", false}, {"When", "1000", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rc({"mkattr", "-replace", "-nc", c.type, c.value, path("a.c")}) == 0, c.accepted) << c.type << "=" << c.value;
    EXPECT_NE(rc({"mkattr", "-nc", "Prio", "2", path("a.c")}), 0);  // there already, without -replace
    // Attributes on an element, a branch, a type and the VOB.
    for (const std::string& obj : {path("a.c") + "@@", path("a.c") + "@@/main", std::string("vob:vob1")})
        ok({"mkattr", "-nc", "State", "closed", obj});
    ok({"mkattr", "-nc", "State", "open", "hltype:Merge@vob1"});

    auto vob = fresh();
    auto at = vob->attribute_type("Prio");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->kind, vdstore::kValueInteger);
    EXPECT_EQ(*at->default_value, "3");
    EXPECT_FALSE(at->lower_exclusive);
    EXPECT_TRUE(at->upper_exclusive);
    EXPECT_EQ(vob->attribute_type("State")->allowed, (std::vector<std::string>{"open", "closed"}));
    auto e = vob->element_by_path("a.c");
    auto v = vob->selected_version(e->dbid, "v1");
    auto attrs = vob->attributes(v->dbid);
    ASSERT_EQ(attrs.size(), 4u);
    EXPECT_EQ(attrs[0].name, "Prio");
    EXPECT_EQ(attrs[0].value, "9");
    EXPECT_EQ(attrs[2].value, "open");
    EXPECT_EQ(vob->attributes(e->dbid).at(0).value, "closed");
    EXPECT_EQ(vob->attributes(vob->main_branch(e->dbid)->dbid).at(0).value, "closed");
    EXPECT_EQ(vob->attributes(vob->dbid()).at(0).value, "closed");
    EXPECT_EQ(vob->attributes(vob->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Merge")->dbid).at(0).value, "open");
    const std::string d = ok({"describe", path("a.c")});
    EXPECT_NE(d.find("    Prio = 9\n"), std::string::npos) << d;
    EXPECT_NE(d.find("    State = \"open\"\n"), std::string::npos) << d;
    const std::string t = ok({"describe", "attype:Prio@vob1"});
    EXPECT_NE(t.find("value type: integer"), std::string::npos) << t;
    EXPECT_NE(t.find("upper bound: < 10"), std::string::npos) << t;
}

// Locks refuse changes except for the exempt users, and are events.
TEST_F(ModelTest, LocksRefuseChangesExceptForExemptUsers) {
    make_files({"a.c", "b.c"});
    ok({"mklbtype", "-nc", "REL1@vob1"});
    ok({"lock", "-nc", path("a.c") + "@@"});
    EXPECT_NE(rc({"co", "-nc", path("a.c")}), 0);
    EXPECT_NE(rc({"mklabel", "-nc", "REL1", path("a.c")}), 0);
    ok({"co", "-nc", path("b.c")});
    ok({"unco", "-rm", path("b.c")});
    ok({"unlock", "-nc", path("a.c") + "@@"});
    ok({"co", "-nc", path("a.c")});
    ok({"unco", "-rm", path("a.c")});

    ok({"lock", "-obsolete", "-nc", "lbtype:REL1@vob1"});
    EXPECT_NE(rc({"mklabel", "-nc", "REL1", path("b.c")}), 0);
    auto vob = fresh();
    auto l = vob->lock_of(vob->find_type(VDSTORE_MT_LABEL_TYPE, "REL1")->dbid);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->obsolete);
    EXPECT_EQ(l->user, vdstore::current_user());
    ok({"unlock", "-nc", "lbtype:REL1@vob1"});

    // The VOB locked for everyone but another user, then for everyone but us.
    ok({"lock", "-nusers", "somebody", "-nc", "vob:vob1"});
    EXPECT_NE(rc({"co", "-nc", path("b.c")}), 0);
    EXPECT_NE(rc({"mkbrtype", "-nc", "dev@vob1"}), 0);
    EXPECT_NE(ok({"describe", "vob:vob1"}).find("except for somebody"), std::string::npos);
    ok({"lock", "-nusers", "somebody," + vdstore::current_user(), "-nc", "vob:vob1"});
    ok({"mkbrtype", "-nc", "dev@vob1"});
    ok({"unlock", "-nc", "vob:vob1"});
    EXPECT_NE(rc({"unlock", "-nc", "vob:vob1"}), 0);
    const std::string h = ok({"lshistory", path("a.c") + "@@"});
    EXPECT_NE(h.find("  lock  object"), std::string::npos) << h;
    EXPECT_NE(h.find("  unlock  object"), std::string::npos) << h;
}

TEST_F(ModelTest, ProtectionEventsAndMaster) {
    make_files({"a.c"});
    ok({"protect", "-chown", "alice", "-chmod", "640", "-c", "hand over", path("a.c") + "@@"});
    ok({"protect", "-chgrp", "staff", "-nc", "vob:vob1"});
    EXPECT_NE(rc({"protect", "-chmod", "9", path("a.c")}), 0);
    auto vob = fresh();
    auto e = vob->element_by_path("a.c");
    auto o = vob->object(e->dbid);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->owner, "alice");
    EXPECT_EQ(o->group, vdstore::current_group());
    EXPECT_EQ(o->mode, 0640);
    EXPECT_EQ(o->master, vob->replica());
    EXPECT_EQ(vob->object(vob->dbid())->group, "staff");
    EXPECT_EQ(vob->object(vob->dbid())->owner, vdstore::current_user());
    auto ev = vob->events(e->dbid);
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev.back().kind, "change protection");
    EXPECT_EQ(ev.back().comment, "hand over");
    EXPECT_EQ(ev.back().group, vdstore::current_group());
    EXPECT_EQ(ev.back().host, vdstore::current_host());
    EXPECT_NE(ok({"lshistory", "-invob", "vob1"}).find("\"hand over\""), std::string::npos);
}

// Hyperlink types with occurrences and many attribute types; single-ended
// and cross-VOB hyperlinks with the arrow kept in the to-end's VOB.
TEST_F(ModelTest, HyperlinkTypesAndCrossVobHyperlinks) {
    make_files({"a.c", "b.c"});
    std::string attypes;
    for (int i = 0; i < 10; ++i) {
        ok({"mkattype", "-nc", "A" + std::to_string(i) + "@vob1"});
        attypes += (i ? "," : "") + std::string("A") + std::to_string(9 - i);
    }
    ok({"mkhltype", "-nc", "-foccurs", "1", "-toccurs", "2", "-attype", attypes, "One@vob1"});
    auto t = fresh()->find_type(VDSTORE_MT_HYPERLINK_TYPE, "One");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->occurs, 1);
    EXPECT_EQ(t->to_occurs, 2);
    ASSERT_EQ(t->attypes.size(), 10u);
    EXPECT_EQ(t->attypes.front(), "A9");
    EXPECT_EQ(t->attypes.back(), "A0");
    ok({"mkhlink", "-ttext", "only text", "One", path("a.c")});
    EXPECT_NE(rc({"mkhlink", "One", path("a.c"), path("b.c")}), 0);  // one from a.c at most
    ok({"mkhlink", "Merge", path("a.c"), path("b.c")});

    ok({"mkvob", "-tag", "vob2"});
    const fs::path other = vdstore::verdane_dir() / "views" / "v1" / "vob2" / "x.c";
    std::ofstream(other) << "x\n";
    ok({"mkelem", "-nc", other.string()});
    ok({"mkhlink", "-ftext", "f", "Merge", path("b.c"), other.string()});
    auto vob1 = fresh();
    auto vob2 = vdstore::Vob::open_tag("vob2");
    auto b = vob1->selected_version(vob1->element_by_path("b.c")->dbid, "v1");
    auto x = vob2->selected_version(vob2->element_by_path("x.c")->dbid, "v1");
    auto from = vob1->hyperlinks_from(b->dbid, "Merge");
    ASSERT_EQ(from.size(), 1u);
    EXPECT_EQ(from[0].to, 0);
    EXPECT_EQ(from[0].to_vob, vob2->family());
    EXPECT_EQ(from[0].to_oid, x->oid);
    auto to = vob2->hyperlinks_to(x->dbid);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_TRUE(to[0].arrow);
    EXPECT_EQ(to[0].name, from[0].name);
    EXPECT_EQ(to[0].from_vob, vob1->family());
    EXPECT_EQ(to[0].from_oid, b->oid);
    EXPECT_EQ(to[0].from_text, "f");
    EXPECT_NE(ok({"describe", other.string()}).find(from[0].name + " <- object " + b->oid.text()), std::string::npos);
    ok({"rmhlink", "-nc", from[0].name});
    EXPECT_TRUE(vdstore::Vob::open_tag("vob2")->hyperlinks_to(x->dbid).empty());
}

TEST_F(ModelTest, TriggerTypeRecordAndAttachedTriggers) {
    make_files({"a.c", "b.c"});
    ok({"mkbrtype", "-nc", "dev@vob1"});
    ok({"mktrtype", "-element", "-nc", "-preop", "checkout,checkin", "-execunix", "trigger_probe one", "-execwin",
        "trigger_probe.exe one", "-execunix", "trigger_probe two", "-nusers", "u1,u2", "-eltype", "file", "-brtype",
        "dev,main", "att@vob1"});
    auto tt = fresh()->trigger_type("att");
    ASSERT_TRUE(tt);
    EXPECT_FALSE(tt->element_all);
    EXPECT_EQ(tt->kind, vdstore::kTriggerElement);
    EXPECT_EQ(tt->op_numbers, (std::vector<int>{VDSTORE_OP_CHECKOUT, VDSTORE_OP_CHECKIN}));
    ASSERT_EQ(tt->actions.size(), 3u);
    EXPECT_EQ(tt->actions[1].kind, VDSTORE_ACTION_EXECWIN);
    EXPECT_EQ(tt->actions[2].text, "trigger_probe two");
    EXPECT_EQ(tt->users, (std::vector<std::string>{"u1", "u2"}));
    ASSERT_EQ(tt->restrictions.size(), 3u);
    EXPECT_EQ(tt->restrictions[0].kind, VDSTORE_RESTRICT_BRTYPE);
    EXPECT_EQ(tt->restrictions[0].name, "dev");
    EXPECT_EQ(tt->restrictions[1].name, "main");
    EXPECT_EQ(tt->restrictions[2].kind, VDSTORE_RESTRICT_ELTYPE);
    const std::string d = ok({"describe", "trtype:att@vob1"});
    EXPECT_NE(d.find("excluded users: u1,u2"), std::string::npos) << d;
    EXPECT_NE(d.find("attached to elements"), std::string::npos) << d;

    // Fires only on the element it is attached to.
    set_reg(VDSTORE_REG_PRODUCT_HOME, (tlvd::testing::build_dir()).string());
    set_reg("TriggerPlatform", "unix");
    ok({"mktrigger", "-nc", "att", path("a.c")});
    EXPECT_NE(rc({"mktrigger", "-nc", "att", path("a.c")}), 0);
    EXPECT_EQ(fresh()->triggers(fresh()->element_by_path("a.c")->dbid), (std::vector<std::string>{"att"}));
    clear_log();
    ok({"co", "-nc", path("b.c")});
    EXPECT_TRUE(records().empty());
    ok({"co", "-nc", path("a.c")});
    auto rs = records();
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_NE(rs[0].argv.find("one"), std::string::npos);
    EXPECT_NE(rs[1].argv.find("two"), std::string::npos);
    // An exempt user's operations fire nothing.
    ok({"mktrtype", "-element", "-all", "-nc", "-preop", "checkin", "-execunix", "trigger_probe", "-nusers",
        vdstore::current_user(), "skip@vob1"});
    clear_log();
    ok({"ci", "-nc", path("b.c")});
    EXPECT_TRUE(records().empty());
}

TEST_F(ModelTest, RegistryEntriesMountingAndVobFlags) {
    ok({"mkvob", "-tag", "pv", "-pvob", "-replicated", "-region", "r2"});
    ok({"mkview", "-tag", "snap", "-snapshot"});
    EXPECT_TRUE(vdstore::Vob::open_tag("pv")->flags().pvob);
    EXPECT_TRUE(vdstore::Vob::open_tag("pv")->flags().replicated);
    EXPECT_FALSE(fresh()->flags().pvob);
    EXPECT_TRUE(vdstore::Registry::view_tag("snap")->snapshot);
    EXPECT_FALSE(vdstore::Registry::view_tag("v1")->snapshot);
    EXPECT_EQ(vdstore::Registry::default_region(), "default");
    EXPECT_EQ(vdstore::Registry::hosts(), (std::vector<std::string>{vdstore::current_host()}));

    ok({"mount", "pv"});
    EXPECT_NE(rc({"mount", "pv"}), 0);
    EXPECT_TRUE(vdstore::Registry::vob_tag("pv")->mounted);
    EXPECT_NE(ok({"lsvob", "pv"}).find("mounted"), std::string::npos);
    ok({"umount", "pv"});
    EXPECT_NE(rc({"umount", "pv"}), 0);
    EXPECT_FALSE(vdstore::Registry::vob_tag("pv")->mounted);

    auto tags = vdstore::Registry::entries(vdstore::kRgyVobTag, "r2");
    ASSERT_EQ(tags.size(), 1u);
    auto pv = vdstore::Registry::vob_tag("pv");
    EXPECT_EQ(tags[0].uuid, pv->family);
    EXPECT_EQ(tags[0].fields.at(vdstore::kRgyTagName), "pv");
    EXPECT_EQ(tags[0].fields.at(vdstore::kRgyRegion), "r2");
    EXPECT_EQ(tags[0].fields.at(vdstore::kRgyReplicaUuid), pv->replica.text());
    EXPECT_EQ(tags[0].fields.at(vdstore::kRgyStoragePath), pv->storage.string());
    EXPECT_EQ(tags[0].fields.at(vdstore::kRgyAccess), "public");
    EXPECT_EQ(vdstore::Registry::entries(vdstore::kRgyVobObject).size(), 2u);
    EXPECT_EQ(vdstore::Registry::entries(vdstore::kRgyVobObject).at(0).fields.count(vdstore::kRgyTagName), 0u);
    auto views = vdstore::Registry::entries(vdstore::kRgyViewTag);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].fields.at(vdstore::kRgyTagName), "snap");
    EXPECT_EQ(views[1].fields.at(vdstore::kRgyViewUuid), vdstore::Registry::view_tag("v1")->uuid.text());
    EXPECT_THROW(vdstore::Registry::entries(7), Error);
}

// A VOB file of the first schema opens, migrates and takes the new data.
TEST_F(ModelTest, FirstSchemaVobFileMigratesOnOpen) {
    make_files({"a.c"});
    const fs::path file = vob_->storage() / "vob.db";
    vob_.reset();
    {
        // Back to the first schema: drop what the second one added.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        auto exec = [&](const std::string& sql) { EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
        for (const char* t : {"type_occurs", "hltype_attypes", "attype_values", "attypes", "attributes", "lock_users", "locks",
                              "arrows", "trtype_users", "triggers"})
            exec(std::string("DROP TABLE ") + t);
        for (const char* tc : {"objects.owner", "objects.grp", "objects.mode", "objects.master", "branches.sprout", "events.grp",
                               "hyperlinks.to_vob", "hyperlinks.to_oid", "trtypes.kind", "trtypes.reserved"}) {
            std::string s = tc;
            size_t dot = s.find('.');
            exec("ALTER TABLE " + s.substr(0, dot) + " DROP COLUMN " + s.substr(dot + 1));
        }
        exec("DELETE FROM objects WHERE dbid IN (SELECT dbid FROM types WHERE name = 'Merge')");
        exec("DELETE FROM types WHERE name = 'Merge'");
        exec("UPDATE vob_info SET value = CAST('1' AS BLOB) WHERE key = 'schema'");
        exec("DELETE FROM vob_info WHERE key IN ('pvob', 'replicated')");
        sqlite3_close(db);
    }
    // Another process reads it first and migrates it.
    EXPECT_NE(ok({"describe", path("a.c")}).find("owner: " + vdstore::current_user()), std::string::npos);
    auto vob = fresh();
    EXPECT_TRUE(vob->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Merge"));
    auto e = vob->element_by_path("a.c");
    EXPECT_EQ(vob->object(e->dbid)->mode, 0444);
    EXPECT_EQ(vob->events(e->dbid).front().group, "");
    ok({"mkattype", "-nc", "N@vob1"});
    ok({"mkattr", "-nc", "N", "x", path("a.c")});
    ok({"mkbrtype", "-nc", "dev@vob1"});
    ok({"co", "-nc", "-branch", "dev", path("a.c")});
    EXPECT_EQ(version_of("a.c"), "/main/dev/CHECKEDOUT");
}

}  // namespace
