// Parameters set with tlvdreg, the VOB list of the command library, pool
// maps, the prefix map, host information, workspaces and the status texts.
#include "client_fixture.h"

#include "adm.h"
#include "cmd.h"
#include "lbrk.h"
#include "ntpfxmap.h"
#include "ntregy.h"
#include "poolmap.h"
#include "verfs.h"
#include "ws.h"

#include "sysutl.h"
#include "tbs.h"
#include "fileutl.h"

#include <cstring>
#include <set>

namespace vdclient_test {
namespace {

class ServicesTest : public ClientTest {};

TEST_F(ServicesTest, TheDefaultViewListIsWhatTlvdregSet) {
    ASSERT_EQ(0, tlvd_fault_reset());
    char buf[8192];
    EXPECT_EQ(VDCL_ST_NO_PARAM, ntregy_get_param(NTREGY_PARAM_DEFAULT_VIEWS, sizeof buf, buf, 0));
    run("tlvdreg", {"set", "HKLM\\Software\\Norva\\Verdane\\CurrentVersion", NTREGY_DEFAULT_VIEWS_VALUE, "sz", "v1,v2"});
    ASSERT_EQ(0, ntregy_get_param(NTREGY_PARAM_DEFAULT_VIEWS, sizeof buf, buf, 0));
    EXPECT_STREQ(buf, "v1,v2");
    EXPECT_EQ(VDCL_ST_TOO_SMALL, ntregy_get_param(NTREGY_PARAM_DEFAULT_VIEWS, 5, buf, 0));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, ntregy_get_param(21, sizeof buf, buf, 0));
    EXPECT_EQ(3, tlvd_fault_calls("verdane.ntregy.get_param(param=20)"));
}

TEST_F(ServicesTest, TheViewRootOpensAndClosesOnce) {
    ASSERT_EQ(0, tlvd_fault_reset());
    verfs_view_root_t root = nullptr;
    ASSERT_EQ(0, verfs_view_root_open_sil(&root, 1));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(0, verfs_view_root_close(root));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, verfs_view_root_close(root));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, verfs_view_root_open_sil(nullptr, 1));
    ASSERT_EQ(0, tlvd_fault_set("verdane.verfs.view_root_open_sil", TBS_ST_NOT_FOUND, 1));
    EXPECT_EQ(TBS_ST_NOT_FOUND, verfs_view_root_open_sil(&root, 0));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.verfs.view_root_open_sil"));
    EXPECT_EQ(2, tlvd_fault_calls("verdane.verfs.view_root_open_sil(silent=1)"));
}

TEST_F(ServicesTest, MountedVobsAreTheTagsVdMadeWithABackslash) {
    vd({"mkvob", "-tag", "vob2"});
    vd({"mkvob", "-tag", "elsewhere", "-region", "east"});
    stg_area_t area = stg_create_area(0);
    char** tags = nullptr;
    int count = -1;
    ASSERT_EQ(0, cmd_utl_get_avobs(area, 0, &tags, &count));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(tags[0], "\\vob1");
    EXPECT_STREQ(tags[1], "\\vob2");
    stg_delete_area(&area);

    ASSERT_EQ(0, cmd_utl_get_avobs(VDCL_HEAP_AREA, 0, &tags, &count));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(tags[1], "\\vob2");
    stg_free(tags);
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, cmd_utl_get_avobs(nullptr, 0, &tags, &count));
}

TEST_F(ServicesTest, PoolMapsCrackIntoNamedPaths) {
    struct Case {
        const char* options;  // mount options, or a map text when map is set
        bool map;
        int status;
        std::vector<std::pair<std::string, std::string>> pools;
    };
    const Case cases[] = {
        {"src=\\\\h\\pools\\src;obj=/pools/obj", true, 0, {{"src", "\\\\h\\pools\\src"}, {"obj", "/pools/obj"}}},
        {"", true, 0, {}},
        {"src=", true, VDCL_ST_BAD_MAP, {}},
        {"=x;a=b", true, VDCL_ST_BAD_MAP, {}},
        {"a=b;;c=d", true, VDCL_ST_BAD_MAP, {}},
        {"rw,poolmap=src=/p/src;ddft=/p/d,suid", false, 0, {{"src", "/p/src"}, {"ddft", "/p/d"}}},
        {"rw,nosuid", false, 0, {}},
        {"rw,poolmap=bad", false, VDCL_ST_BAD_MAP, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        stg_area_t area = stg_create_area(1024);
        poolmap_pool_t* pools = nullptr;
        int count = -1;
        const int rc = c.map ? poolmap_crack_mapstring(area, c.options, &pools, &count)
                             : poolmap_crack_mntopts(area, c.options, &pools, &count);
        ASSERT_EQ(rc, c.status);
        if (rc == 0) {
            ASSERT_EQ(count, static_cast<int>(c.pools.size()));
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(pools[i].name, c.pools[i].first);
                EXPECT_EQ(pools[i].path, c.pools[i].second);
            }
        }
        stg_delete_area(&area);
    }
}

TEST_F(ServicesTest, ThePrefixMapConvertsRegisteredPathsAndWhatLiesBelow) {
    char buf[256];
    std::strcpy(buf, "\\srv\\vobs\\a.vbs");
    EXPECT_EQ(VDCL_ST_NOT_MAPPED, ntpfxmap_convert(buf, sizeof buf));
    ASSERT_EQ(0, ntpfxmap_register("\\srv\\vobs\\"));
    ASSERT_EQ(0, ntpfxmap_register("/srv/vobs"));
    ASSERT_EQ(0, ntpfxmap_convert(buf, sizeof buf));
    EXPECT_STREQ(buf, "/srv/vobs/a.vbs");
    std::strcpy(buf, "/srv/vobsx/a");
    EXPECT_EQ(VDCL_ST_NOT_MAPPED, ntpfxmap_convert(buf, sizeof buf));
    std::strcpy(buf, "\\srv\\vobs\\a.vbs");
    EXPECT_EQ(VDCL_ST_TOO_SMALL, ntpfxmap_convert(buf, 8));

    EXPECT_EQ(0, ntpfxmap_unregister("/srv/vobs"));
    EXPECT_EQ(VDCL_ST_NOT_MAPPED, ntpfxmap_unregister("/srv/vobs"));
    std::strcpy(buf, "/srv/vobs/a.vbs");
    EXPECT_EQ(VDCL_ST_NOT_MAPPED, ntpfxmap_convert(buf, sizeof buf));
    for (const char* bad : {"", "relative\\dir"}) EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, ntpfxmap_register(bad)) << bad;
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, ntpfxmap_register(nullptr));
}

TEST_F(ServicesTest, HostInformationOfTheLocalHost) {
    const std::string host = sysutl_myhostname();
    std::string upper = host;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    lbrk_hostinfo_t info{};
    ASSERT_EQ(0, lbrk_hostinfo(upper.c_str(), &info));
    EXPECT_EQ(std::string(info.host), host);
    EXPECT_STREQ(info.text[2], "Windows NT");
    lbrk_hostopts_t* opts = nullptr;
    ASSERT_EQ(0, lbrk_hostinfo_parse_opts(&info, &opts));
    EXPECT_EQ(opts->flag, 0);
    lbrk_hostinfo_free_opts(opts);

    char options[] = "1,0";
    char* saved = info.text[8];
    info.text[8] = options;
    ASSERT_EQ(0, lbrk_hostinfo_parse_opts(&info, &opts));
    EXPECT_EQ(opts->flag, 1);
    lbrk_hostinfo_free_opts(opts);
    info.text[8] = saved;
    lbrk_hostinfo_free(info);

    lbrk_hostinfo_t other{};
    EXPECT_EQ(VDCL_ST_UNKNOWN_HOST, lbrk_hostinfo((host + "-other").c_str(), &other));

    uint16_t port = 0;
    ASSERT_EQ(0, lbrk_get_port(upper.c_str(), &port));
    EXPECT_EQ(LBRK_PORT, port);
    EXPECT_EQ(VDCL_ST_UNKNOWN_HOST, lbrk_get_port((host + "-other").c_str(), &port));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, lbrk_get_port(nullptr, &port));
}

TEST_F(ServicesTest, TheVersionFileSystemsTunablesAreTheDefaults) {
    ASSERT_EQ(0, tlvd_fault_reset());
    adm_verfs_tunables_t t;
    std::memset(&t, 0xff, sizeof t);
    ASSERT_EQ(0, adm_verfs_get_tunables(&t));
    EXPECT_EQ(sizeof t, 96u);
    for (uint32_t w : t.word) EXPECT_EQ(w, 0u);
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, adm_verfs_get_tunables(nullptr));
    ASSERT_EQ(0, tlvd_fault_set("verdane.adm.verfs_get_tunables", 46, 1));
    EXPECT_EQ(46, adm_verfs_get_tunables(&t));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.adm.verfs_get_tunables"));
}

TEST_F(ServicesTest, TheSitesViewsAreNoWorkspaces) {
    ws_registered_list_t list{7, nullptr};
    ASSERT_EQ(0, ws_get_registered_list(&list));
    EXPECT_EQ(list.count, 0);
    ws_free_registered_list(&list);

    ws_handle_t ws = nullptr;
    EXPECT_EQ(VDCL_ST_NOT_SNAPSHOT, ws_get_handle(view_root_.c_str(), 0, &ws));
    EXPECT_EQ(TBS_ST_NOT_FOUND, ws_get_handle(site().c_str(), 0, &ws));
    view_handle_t v = nullptr;
    ASSERT_EQ(0, view_get_handle_by_tag("v1", 1, &v));
    EXPECT_EQ(VDCL_ST_NOT_SNAPSHOT, ws_get_handle_by_viewh(v, &ws));
    view_free_handle(v);
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, ws_get_handle_by_viewh(v, &ws));
    EXPECT_EQ(ws, nullptr);
    char** scopes = nullptr;
    int count = 0;
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, ws_get_scopes(ws, &scopes, &count));
}

TEST_F(ServicesTest, ASnapshotViewIsAWorkspaceWithItsLoadScopes) {
    vd({"mkview", "-tag", "snap", "-snapshot"});
    const std::filesystem::path root = vdstore::Registry::view_tag("snap")->root;
    int flag = -1;
    ASSERT_EQ(0, view_ws_is_ws_tag("snap", &flag));
    EXPECT_EQ(1, flag);
    ASSERT_EQ(0, view_ws_is_ws_tag("v1", &flag));
    EXPECT_EQ(0, flag);

    ws_registered_list_t list{};
    ASSERT_EQ(0, ws_get_registered_list(&list));
    ASSERT_EQ(1, list.count);
    EXPECT_STREQ("snap", list.views[0].tag);
    EXPECT_EQ(root.string(), list.views[0].root);
    ws_free_registered_list(&list);
    EXPECT_EQ(nullptr, list.views);

    ws_handle_t ws = nullptr;
    ASSERT_EQ(0, ws_get_handle(root.c_str(), 0, &ws));
    char** scopes = nullptr;
    int count = -1;
    ASSERT_EQ(0, ws_get_scopes(ws, &scopes, &count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(0, ws_free_scopes(ws, scopes, count));
    const std::string doc = (root / "vob1" / "doc").string();
    const char* load[] = {"vob1\\src", doc.c_str(), "vob1/src/"};
    ASSERT_EQ(0, ws_load_scopes(ws, load, 3));
    const char* outside[] = {"/elsewhere/x"};
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, ws_load_scopes(ws, outside, 1));
    ASSERT_EQ(0, ws_free_handle(&ws));
    EXPECT_EQ(nullptr, ws);
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, ws_free_handle(&ws));

    // Another handle, of the view's handle, reads what the first loaded.
    view_handle_t v = nullptr;
    ASSERT_EQ(0, view_get_handle_by_tag("snap", 1, &v));
    ASSERT_EQ(0, view_ws_is_ws_view(v, &flag));
    EXPECT_EQ(1, flag);
    ASSERT_EQ(0, ws_get_handle_by_viewh(v, &ws));
    ASSERT_EQ(0, ws_get_scopes(ws, &scopes, &count));
    ASSERT_EQ(2, count);
    EXPECT_STREQ("vob1/src", scopes[0]);
    EXPECT_STREQ("vob1/doc", scopes[1]);
    EXPECT_EQ(2, fileutl_pname_scoped_by_list(scopes, count, "vob1/doc/a.txt") + 1);
    ws_free_scopes(ws, scopes, count);
    ws_free_handle(&ws);
    view_free_handle(v);
}

TEST_F(ServicesTest, ViewRootComesFromTheTagRegistry) {
    ASSERT_EQ(0, tlvd_fault_reset());
    char buf[1024];
    ASSERT_EQ(tbs_view_root(buf, sizeof buf, "v1"), TBS_ST_OK);
    EXPECT_EQ(std::string(buf), view_root_.string());
    ASSERT_EQ(tbs_view_root(buf, sizeof buf, "\\v1"), TBS_ST_OK);
    EXPECT_EQ(std::string(buf), view_root_.string());
    EXPECT_EQ(tbs_view_root(buf, sizeof buf, "v2"), TBS_ST_NOT_FOUND);
    EXPECT_EQ(tbs_view_root(buf, sizeof buf, "v1' OR '1'='1"), TBS_ST_INVALID);  // no tag's form
    char small[4];
    EXPECT_EQ(tbs_view_root(small, sizeof small, "v1"), TBS_ST_TOO_BIG);
    EXPECT_EQ(tbs_view_root(buf, sizeof buf, ""), TBS_ST_INVALID);
    EXPECT_EQ(tbs_view_root(nullptr, 0, "v1"), TBS_ST_INVALID);

    ASSERT_EQ(tlvd_fault_set("verdane.tbs.view_root", 1003, 1), 0);
    EXPECT_EQ(tbs_view_root(buf, sizeof buf, "v1"), 1003);
    EXPECT_EQ(tlvd_fault_fired("verdane.tbs.view_root"), 1);
}

TEST_F(ServicesTest, EveryOwnStatusHasATextOfItsOwn) {
    std::set<std::string> texts;
    for (int s = VDCL_ST_BASE + 1; s <= VDCL_ST_LAST; ++s) {
        const std::string t = vdcl_strerror(s);
        EXPECT_NE(t, tbs_strerror(s)) << s;
        texts.insert(t);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(VDCL_ST_LAST - VDCL_ST_BASE));
    EXPECT_STREQ(vdcl_strerror(TBS_ST_NOT_FOUND), tbs_strerror(TBS_ST_NOT_FOUND));
}

}  // namespace
}  // namespace vdclient_test
