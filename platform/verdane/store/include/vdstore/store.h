// The VOB store: the tag registry of the site, VOBs (one SQLite file each)
// with their types, elements, branches, versions, labels, events and
// hyperlinks, and views in which element paths resolve.
//
// Site layout (<site> is core::site_dir()):
//   <site>/verdane/registry.db          tag registry: regions, VOB tags, view tags
//   <site>/verdane/vobs/<tag>.vbs/      default VOB storage; vob.db is the VOB
//   <site>/verdane/views/<tag>          default view root
// A VOB appears under a view root by its tag: <root>/<vob tag>/<element path>.
// A VOB tag is a name of letters, digits, '_', '-' and '.', not beginning
// with '.'; a leading '/' or '\' in a given tag is ignored ("\vob1" names
// "vob1").
//
// Every failure is a vdstore::Error with a status code of the base services
// (tbs.h: TBS_ST_NOT_FOUND, TBS_ST_EXISTS, TBS_ST_INVALID, TBS_ST_BAD_DATA for
// a damaged VOB file, ...) or the code of a planned fault (win/faultplan.h),
// and a message fit for a user. Writes that belong together are one transaction;
// a failed call leaves the VOB as it was.
#pragma once

#include "vdstore/metatype.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdstore {

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// 16-byte object ids and UUIDs. Text form: 32 lower-case hex digits as
// 8-4-4-4-12 ("0f3a...-..."); parse() also takes braces and upper case.
struct Oid {
    std::array<uint8_t, 16> bytes{};
    static Oid make();  // a new random id
    static std::optional<Oid> parse(const std::string& text);
    std::string text() const;
    bool null() const;
    bool operator==(const Oid&) const = default;
};
using Uuid = Oid;

std::filesystem::path verdane_dir();  // <site>/verdane, created when missing
std::string normalize_tag(const std::string& tag);  // drops a leading '/' or '\'; checks the form (throws)
std::string current_user();
std::string current_host();

// ---- tag registry ------------------------------------------------------

struct VobTag {
    std::string tag, region, comment;
    Uuid family, replica;
    std::filesystem::path storage;  // directory holding vob.db
};

struct ViewTag {
    std::string tag, region, comment;
    Uuid uuid;
    std::filesystem::path root;
};

class Registry {
public:
    static std::vector<std::string> regions();
    static std::string default_region();  // the region of tags made without one
    static std::vector<VobTag> vob_tags(const std::string& region = {});  // all regions when empty
    static std::vector<ViewTag> view_tags(const std::string& region = {});
    static std::optional<VobTag> vob_tag(const std::string& tag);
    static std::optional<VobTag> vob_by_family(const Uuid& family);
    static std::optional<ViewTag> view_tag(const std::string& tag);
};

// ---- records ------------------------------------------------------------

struct Event {
    int64_t id = 0, object = 0, time = 0;
    std::string kind, user, host, comment;
};

struct TypeRec {
    int64_t dbid = 0;
    Oid oid;
    int mtype = 0;
    std::string name, comment;
    bool shared = false;
};

struct Restriction {
    int kind = 0;        // VDSTORE_RESTRICT_BRTYPE or VDSTORE_RESTRICT_ELTYPE
    int64_t type = 0;    // dbid of the branch or element type
    std::string name;    // its name (filled when read)
};

struct Action {
    int kind = 0;        // VDSTORE_ACTION_EXECWIN or VDSTORE_ACTION_EXECUNIX
    std::string text;    // without the option and without the quotes
};

struct TriggerType {
    TypeRec type;
    bool pre = true;                  // before the operation (-preop), else after (-postop)
    bool element_all = true;          // -element -all
    std::vector<std::string> ops;     // "checkout", "checkin", "uncheckout"
    std::vector<Action> actions;      // in order
    std::vector<Restriction> restrictions;
};

struct ElementRec {
    int64_t dbid = 0;
    Oid oid;
    int mtype = 0;                    // VDSTORE_MT_FILE_ELEMENT or VDSTORE_MT_DIR_ELEMENT
    std::string path;                 // inside the VOB, '/'-separated, no leading '/'
    int64_t eltype = 0;
    std::string eltype_name;
};

struct BranchRec {
    int64_t dbid = 0;
    Oid oid;
    int64_t element = 0, brtype = 0;
    std::string brtype_name;          // "main"
};

struct VersionRec {
    int64_t dbid = 0;
    Oid oid;
    int mtype = 0;                    // 3 or 6 checked in, 8 checked out
    int64_t element = 0, branch = 0, predecessor = 0;
    int64_t number = -1;              // -1 while checked out
    bool checked_out = false;
    std::string view_tag;             // view holding the checkout
    std::string branch_path;          // "/main"
    // "/main/3", or "/main/CHECKEDOUT" while checked out
    std::string version_path() const;
};

struct Hyperlink {
    int64_t dbid = 0;
    Oid oid;
    int64_t hltype = 0;
    std::string type_name;
    int64_t from = 0, to = 0;         // object dbids; to 0: single-ended
    std::string from_text, to_text;
    std::string name;                 // "<type>@<dbid>@<vob tag>", unique in the site
};

struct TriggerTypeDef {
    std::string name, comment;
    bool pre = true;
    std::vector<std::string> ops;
    std::vector<Action> actions;
    std::vector<std::string> brtypes, eltypes;  // restriction names; each must exist
};

// ---- VOB ----------------------------------------------------------------

class Vob {
public:
    // Makes a VOB: storage directory (default <site>/verdane/vobs/<tag>.vbs),
    // its file with the types "file", "directory", "main", the root directory
    // element and its version 0, and the VOB tag. Refused when the tag exists
    // or the storage directory holds a VOB.
    static std::shared_ptr<Vob> create(const std::string& tag, const std::filesystem::path& storage = {},
                                       const std::string& comment = {}, const std::string& region = {});
    static std::shared_ptr<Vob> open_tag(const std::string& tag);   // unknown tag: TBS_ST_NOT_FOUND
    static std::shared_ptr<Vob> open_family(const Uuid& family);    // unknown family: TBS_ST_NOT_FOUND
    static std::shared_ptr<Vob> open(const VobTag& tag);            // the VOB a registry entry names
    ~Vob();
    Vob(const Vob&) = delete;
    Vob& operator=(const Vob&) = delete;

    const std::string& tag() const;
    const Uuid& family() const;
    const Uuid& replica() const;
    const std::filesystem::path& storage() const;
    Oid oid() const;          // the VOB object's own id
    std::string name() const; // the tag

    // Types of one meta-type (13, 14, 16, 17, 20, 15).
    std::optional<TypeRec> find_type(int mtype, const std::string& name);
    std::vector<TypeRec> types(int mtype);
    // A new type; with replace an existing one keeps its identity and its
    // objects and takes the new comment and flags. Without replace an
    // existing name is refused (TBS_ST_EXISTS).
    TypeRec make_type(int mtype, const std::string& name, const std::string& comment, bool shared, bool replace);
    // Removes a type. A hyperlink type with hyperlinks, an element or branch
    // type in use, a label type with labels is refused (TBS_ST_NOT_EMPTY)
    // unless rmall, which removes its hyperlinks or labels with it.
    void remove_type(int mtype, const std::string& name, bool rmall);

    TriggerType make_trigger_type(const TriggerTypeDef& def, bool replace);
    std::optional<TriggerType> trigger_type(const std::string& name);
    std::vector<TriggerType> trigger_types();  // in creation order

    // Elements. path is inside the VOB ('/'-separated, normalized here).
    std::optional<ElementRec> element_by_path(const std::string& path);
    std::optional<ElementRec> element(int64_t dbid);
    std::vector<ElementRec> elements();
    // A new element of the type with branch main and version 0 holding the
    // content (none for a directory).
    ElementRec make_element(const std::string& path, const std::string& eltype, const std::string& content,
                            const std::string& comment);

    std::optional<BranchRec> branch(int64_t dbid);
    std::optional<BranchRec> main_branch(int64_t element);

    std::optional<VersionRec> version(int64_t dbid);
    std::optional<VersionRec> version_by_oid(const Oid& oid);
    std::optional<VersionRec> latest_version(int64_t branch);          // checked in, highest number
    std::optional<VersionRec> checked_out_version(int64_t branch);
    std::optional<VersionRec> version_by_path(int64_t element, const std::string& version_path);  // "/main/3"
    // The version a view selects: its checkout of the element's main branch
    // when it holds one, else the latest checked-in version.
    std::optional<VersionRec> selected_version(int64_t element, const std::string& view_tag);
    std::vector<VersionRec> versions(int64_t element);
    std::string content(int64_t version);  // content of a checked-in version

    // Checkout of the element's main branch in the view: a new checked-out
    // version whose predecessor is the latest. Refused when the branch is
    // checked out already (TBS_ST_BUSY).
    VersionRec checkout(int64_t element, const std::string& view_tag, const std::string& comment);
    // The checked-out version becomes the next checked-in version with the
    // content; its dbid, object id and hyperlinks stay.
    VersionRec checkin(int64_t version, const std::string& content, const std::string& comment);
    // Removes the checked-out version with its hyperlinks and labels.
    void uncheckout(int64_t version, const std::string& comment);

    // Labels.
    void make_label(int64_t version, const std::string& lbtype, bool replace, const std::string& comment);
    std::vector<std::string> labels(int64_t version);

    // Hyperlinks from an object (any type when type is empty).
    std::vector<Hyperlink> hyperlinks_from(int64_t object, const std::string& type = {});
    std::vector<Hyperlink> hyperlinks_to(int64_t object, const std::string& type = {});
    std::optional<Hyperlink> hyperlink(int64_t dbid);
    std::optional<Hyperlink> hyperlink_by_name(const std::string& name);
    // A new hyperlink of the type from the object, to the object (0: none).
    Hyperlink apply_hyperlink(const std::string& type, int64_t from, const std::string& from_text, int64_t to,
                              const std::string& to_text, const std::string& comment);
    void remove_hyperlink(int64_t dbid, const std::string& comment);

    std::vector<Event> events(int64_t object);
    // Object lookup by id: its dbid and meta-type.
    std::optional<std::pair<int64_t, int>> object_by_oid(const Oid& oid);

    struct Impl;

private:
    explicit Vob(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// ---- views --------------------------------------------------------------

// What a path names through a view.
struct Target {
    std::shared_ptr<Vob> vob;
    std::string view_tag;
    std::filesystem::path pathname;   // absolute path in the view
    std::string element_path;         // inside the VOB ("" for the VOB root)
    std::optional<ElementRec> element;
    std::optional<VersionRec> version;  // the version named (extended path) or selected
};

class View {
public:
    // Makes a view: its root directory (default <site>/verdane/views/<tag>)
    // with one directory per VOB holding the files of the latest versions,
    // and the view tag.
    static View create(const std::string& tag, const std::filesystem::path& root = {},
                       const std::string& comment = {}, const std::string& region = {});
    static View open(const std::string& tag);  // unknown tag: TBS_ST_NOT_FOUND
    // The view whose root holds the path (absolute or relative to the current
    // directory, taken lexically). None when no view root holds it.
    static std::optional<View> containing(const std::filesystem::path& path);

    const ViewTag& tag() const { return tag_; }
    const std::filesystem::path& root() const { return tag_.root; }

    // Resolves a path, or an extended path "path@@/main/N" (also
    // "@@/main/CHECKEDOUT"), to its VOB, element and version. A path outside
    // the view or naming no VOB gives TBS_ST_INVALID ("not within a VOB");
    // an element that does not exist leaves element empty unless must_exist.
    // A path outside every view is refused by resolve_any.
    Target resolve(const std::string& path, bool must_exist = true) const;
    static Target resolve_any(const std::string& path, bool must_exist = true);
    // The version with the object id in the VOB of the family, seen through
    // the view: TBS_ST_NOT_FOUND when the VOB, the version or the view is gone.
    static Target find_version(const Uuid& family, const Oid& oid, const std::string& view_tag);

    // The same, with the VOBs opened through open_vob (null: no such tag).
    Target resolve(const std::string& path, bool must_exist,
                   const std::function<std::shared_ptr<Vob>(const std::string& tag)>& open_vob) const;

    std::filesystem::path pathname(const Vob& vob, const ElementRec& element) const;
    std::string extended_name(const Vob& vob, const ElementRec& element, const VersionRec& version) const;

    // Writes the content of the version the view selects into the view file
    // (read-only for a checked-in version, writable while checked out here).
    void refresh_file(Vob& vob, const ElementRec& element) const;

private:
    friend class Resolver;
    explicit View(ViewTag t) : tag_(std::move(t)) {}
    ViewTag tag_;
};

// Resolves the paths of one command with one reading of the tag registry
// and one opening of each VOB and view.
class Resolver {
public:
    Target resolve(const std::string& path, bool must_exist = true);
    const View& view(const std::string& tag);

private:
    std::optional<std::vector<ViewTag>> views_;
    std::map<std::string, std::shared_ptr<Vob>> vobs_;
    std::map<std::string, View> open_views_;
};

}  // namespace vdstore
