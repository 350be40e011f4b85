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
// The name of a meta-type ("label type", "version", ...); null for none.
const char* mtype_name(int mtype);
std::string normalize_tag(const std::string& tag);  // drops a leading '/' or '\'; checks the form (throws)
std::string current_user();
std::string current_group();  // the primary group of the process
std::string current_host();

// ---- tag registry ------------------------------------------------------

struct VobTag {
    std::string tag, region, comment;
    Uuid family, replica;
    std::filesystem::path storage;  // directory holding vob.db
    std::string host;               // host the VOB was made on
    std::string access = "public";  // "public" or "private"
    std::string mount_options;
    bool mounted = false;           // vd mount / umount
};

struct ViewTag {
    std::string tag, region, comment;
    Uuid uuid;
    std::filesystem::path root;
    std::string host;
    bool snapshot = false;          // snapshot view, else dynamic
};

// Registry entries by kind, their fields by number.
enum RegistryKind { kRgyViewObject = 0, kRgyViewTag = 1, kRgyVobObject = 2, kRgyVobTag = 3 };
enum RegistryField {
    kRgyGlobalPath = 2, kRgyHost = 3, kRgyStoragePath = 5, kRgyAccess = 6, kRgyMountOptions = 7, kRgyRegion = 9,
    kRgyTagName = 10, kRgyComment = 11, kRgyViewUuid = 14, kRgyReplicaUuid = 15, kRgyFamilyUuid = 16, kRgyStrings = 18
};
// One entry: an object entry (kinds 0, 2) per view or VOB, a tag entry
// (kinds 1, 3) per tag. uuid is the view uuid or the VOB family uuid.
// Field texts: uuids in text form; field 18 is the string list (the mount
// options of a VOB tag, one per entry), absent from fields.
struct RegistryEntry {
    int kind = 0;
    Uuid uuid;
    std::map<int, std::string> fields;
    std::vector<std::string> strings;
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
    static std::vector<std::string> hosts();  // hosts that made VOBs or views, by name
    // A number that stays the same on this thread while the tag registry
    // shows no commit by any process; 0 when that cannot be told. What was
    // read from the registry under one nonzero stamp holds while it is
    // answered again.
    static uint64_t stamp();
    // Entries of a kind (RegistryKind), in tag order; all regions when empty.
    static std::vector<RegistryEntry> entries(int kind, const std::string& region = {});
    // Mounts or unmounts a VOB tag. Mounting a mounted tag is refused
    // (TBS_ST_EXISTS), unmounting an unmounted one too (TBS_ST_INVALID).
    static void set_mounted(const std::string& tag, bool mounted);
};

// ---- records ------------------------------------------------------------

struct Event {
    int64_t id = 0, object = 0, time = 0;   // time: seconds since 1970 (UTC)
    std::string kind, user, host, comment;
    std::string group;                      // "" in events of older VOB files
};

// Occurrence of a label type: which versions may carry labels of it.
enum LabelOccurs { kLabelPerElement = 0, kLabelPerBranch = 1, kLabelPerVersion = 2 };

struct TypeRec {
    int64_t dbid = 0;
    Oid oid;
    int mtype = 0;
    std::string name, comment;
    bool shared = false;
    // Label types: LabelOccurs. Hyperlink types: at most this many hyperlinks
    // of the type from one object (occurs) and to one object (to_occurs); 0
    // is no limit.
    int occurs = 0, to_occurs = 0;
    std::vector<std::string> attypes;  // hyperlink types: attribute types, in order
};

// Value kinds of attribute types.
enum ValueKind { kValueNone = 0, kValueInteger = 1, kValueReal = 2, kValueTime = 3, kValueString = 4, kValueOpaque = 5 };
const char* value_kind_name(int kind);  // "integer" ...; null outside 1..5

// An attribute type. Values are texts in their kind's form: integer and real
// in decimal, time as seconds since 1970 (a date text is taken on input),
// string and opaque as given. Bounds apply to integer, real and time.
struct AttributeType {
    TypeRec type;
    int kind = kValueString;
    std::optional<std::string> default_value, lower, upper;
    bool lower_exclusive = false, upper_exclusive = false;
    std::vector<std::string> allowed;  // in order; empty: any value
};

struct Attribute {
    std::string name;  // the attribute type
    int kind = 0;
    std::string value;
};

// A lock on an object (type, element, branch, the VOB). Users listed in
// exempt may still change it.
struct Lock {
    int64_t object = 0, time = 0;
    bool obsolete = false;
    std::string user, comment;
    std::vector<std::string> exempt;
};

// Owner, group, mode and master replica of an object. Objects of older VOB
// files take the VOB's creator as owner.
struct ObjectInfo {
    int64_t dbid = 0;
    Oid oid;
    int mtype = 0;
    std::string owner, group;
    int mode = 0;
    Uuid master;  // the replica that masters it
};

// An object's record with what its stored file status shows beside it.
struct ObjectStatus {
    ObjectInfo object;
    int64_t content_size = 0;             // bytes of a version's content (0: none)
    std::optional<int64_t> last_event;    // the time of its last event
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

// Kinds of trigger types (the record's first number).
enum TriggerKind { kTriggerElementAll = 1, kTriggerElement = 2 };

// The whole trigger-type record: two flags, two numbers, the operations,
// the actions, the exempt users and the restrictions, each list in order.
struct TriggerType {
    TypeRec type;
    bool pre = true;                  // first flag: before the operation (-preop), else after (-postop)
    bool element_all = true;          // second flag: every element (-element -all), else attached ones (mktrigger)
    int kind = kTriggerElementAll;    // first number
    int reserved = 0;                 // second number
    std::vector<std::string> ops;     // "checkout", "checkin", "uncheckout"
    std::vector<int> op_numbers;      // the same as VDSTORE_OP_... numbers
    std::vector<Action> actions;      // in order
    std::vector<std::string> users;   // -nusers: users the trigger does not fire for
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
    int64_t sprout = 0;               // the version it sprouts from; 0 for main
    int64_t parent = 0;               // the branch of that version
    std::string path;                 // "/main/dev"
};

struct VersionRec {
    int64_t dbid = 0;
    Oid oid;
    int mtype = 0;                    // 3 or 6 checked in, 8 checked out
    int64_t element = 0, branch = 0, predecessor = 0;
    int64_t number = -1;              // -1 while checked out
    bool checked_out = false;
    std::string view_tag;             // view holding the checkout
    std::string branch_path;          // "/main", "/main/dev"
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
    // Cross-VOB ends: the family and object id of an end in another VOB (to
    // in the VOB holding the hyperlink; from in an arrow, where from is 0).
    Uuid to_vob, from_vob;
    Oid to_oid, from_oid;
    bool arrow = false;               // read from the arrow the to-end's VOB keeps
};

// A rule of a configuration: "element <pattern> <selector> [-mkbranch brtype]".
// Selectors: CHECKEDOUT, a label name, <branch path>/LATEST, <branch path>/N.
struct ConfigRule {
    enum Kind { checked_out, label, latest, numbered };
    std::string pattern;              // "*" or a glob on the element path
    Kind kind = latest;
    std::string name;                 // label name or branch path ("/main/dev")
    int64_t number = 0;
    std::string mkbranch;             // branch type a checkout makes
};

// The rules of a view, in order; the first whose version exists selects.
struct ConfigSpec {
    std::vector<ConfigRule> rules;
    std::string text;
    // Parses the text; a bad line throws TBS_ST_INVALID naming it. Empty
    // lines and lines from '#' on are skipped.
    static ConfigSpec parse(const std::string& text);
    static const std::string& default_text();  // CHECKEDOUT, then /main/LATEST
};

struct TriggerTypeDef {
    std::string name, comment;
    bool pre = true;
    std::vector<std::string> ops;
    std::vector<Action> actions;
    std::vector<std::string> brtypes, eltypes;  // restriction names; each must exist
    bool element_all = true;                    // false: fires only on elements it is attached to
    std::vector<std::string> users;             // exempt users
};

// A new VOB's flags.
struct VobFlags {
    bool pvob = false, replicated = false;
};

// ---- VOB ----------------------------------------------------------------

class Vob {
public:
    // Makes a VOB: storage directory (default <site>/verdane/vobs/<tag>.vbs),
    // its file with the types "file", "directory", "main", the root directory
    // element and its version 0, and the VOB tag. Refused when the tag exists
    // or the storage directory holds a VOB.
    static std::shared_ptr<Vob> create(const std::string& tag, const std::filesystem::path& storage = {},
                                       const std::string& comment = {}, const std::string& region = {},
                                       VobFlags flags = {});
    static std::shared_ptr<Vob> open_tag(const std::string& tag);   // unknown tag: TBS_ST_NOT_FOUND
    static std::shared_ptr<Vob> open_family(const Uuid& family);    // unknown family: TBS_ST_NOT_FOUND
    static std::shared_ptr<Vob> open(const VobTag& tag);            // the VOB a registry entry names
    ~Vob();
    Vob(const Vob&) = delete;
    Vob& operator=(const Vob&) = delete;

    // While a Reading of the VOB lives, its reads share one read transaction
    // (one snapshot, one taking of the file's locks), begun by its first
    // statement and ended with it; nested ones join it, a write ends it
    // first. For calls that only read and start no program.
    class Reading {
    public:
        explicit Reading(Vob& vob);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        Vob& vob_;
    };

    // While a ReadHold lives, the records one Reading read are kept for the
    // next while nothing was committed to the file in between, so the next
    // answers what it would read anew; no transaction is held between
    // Readings. For a walk over a VOB that its caller goes through call by
    // call; the hold keeps the VOB open.
    class ReadHold {
    public:
        explicit ReadHold(std::shared_ptr<Vob> vob);
        ~ReadHold();
        ReadHold(const ReadHold&) = delete;
        ReadHold& operator=(const ReadHold&) = delete;

    private:
        std::shared_ptr<Vob> vob_;
    };

    // While an Expecting lives, the first has_object() of one of the
    // objects, or read of the hyperlinks from it, in a shared read
    // transaction answers those of all of them, in one statement each, and
    // keeps them for that transaction. For a caller about to ask for each
    // in turn.
    class Expecting {
    public:
        Expecting(Vob& vob, const std::vector<int64_t>& objects);
        ~Expecting();
        Expecting(const Expecting&) = delete;
        Expecting& operator=(const Expecting&) = delete;

    private:
        Vob& vob_;
        std::shared_ptr<const void> before_;
    };

    const std::string& tag() const;
    const Uuid& family() const;
    const Uuid& replica() const;
    const std::filesystem::path& storage() const;
    Oid oid() const;          // the VOB object's own id
    std::string name() const; // the tag
    VobFlags flags() const;
    int64_t dbid() const;     // the VOB object's dbid

    // Owner, group, mode and master of any object; protect changes the
    // given ones (the VOB object included).
    std::optional<ObjectInfo> object(int64_t dbid);
    // Whether the VOB holds an object with the dbid.
    bool has_object(int64_t dbid);
    // The record with its content size and last event's time, in one read.
    std::optional<ObjectStatus> object_status(int64_t dbid);
    void protect(int64_t object, const std::optional<std::string>& owner, const std::optional<std::string>& group,
                 const std::optional<int>& mode, const std::string& comment);

    // Types of one meta-type (13, 14, 16, 17, 20, 15).
    std::optional<TypeRec> find_type(int mtype, const std::string& name);
    std::vector<TypeRec> types(int mtype);
    std::optional<TypeRec> type(int64_t dbid);  // a type of any meta-type by its dbid
    // A new type; with replace an existing one keeps its identity and its
    // objects and takes the new comment and flags. Without replace an
    // existing name is refused (TBS_ST_EXISTS).
    TypeRec make_type(int mtype, const std::string& name, const std::string& comment, bool shared, bool replace);
    // The same with the occurrences and (hyperlink types) attribute types
    // of def; each attribute type must exist.
    TypeRec make_type(const TypeRec& def, bool replace);

    AttributeType make_attribute_type(const AttributeType& def, bool replace);
    std::optional<AttributeType> attribute_type(const std::string& name);
    // Sets the attribute on any object; the value must fit the type (kind,
    // bounds, allowed values: TBS_ST_INVALID). An existing one is refused
    // (TBS_ST_EXISTS) unless replace.
    void set_attribute(int64_t object, const std::string& attype, const std::string& value, bool replace,
                       const std::string& comment);
    void remove_attribute(int64_t object, const std::string& attype, const std::string& comment);
    std::vector<Attribute> attributes(int64_t object);  // by type name

    // Locks. A locked object, its type or the locked VOB refuses changes
    // (TBS_ST_ACCESS) to everyone but the exempt users.
    void lock(int64_t object, bool obsolete, const std::vector<std::string>& exempt, const std::string& comment);
    void unlock(int64_t object, const std::string& comment);
    std::optional<Lock> lock_of(int64_t object);

    // Triggers of an attached trigger type on an element.
    void attach_trigger(int64_t element, const std::string& trtype, const std::string& comment);
    std::vector<std::string> triggers(int64_t element);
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
    std::optional<BranchRec> find_branch(int64_t element, const std::string& brtype);
    std::vector<BranchRec> branches(int64_t element);  // main first, then in creation order
    // A branch of the type sprouting from the checked-in version, with its
    // version 0 (the sprout's content, the sprout as predecessor). One
    // branch of a type per element (TBS_ST_EXISTS).
    BranchRec make_branch(int64_t version, const std::string& brtype, const std::string& comment);

    std::optional<VersionRec> version(int64_t dbid);
    std::optional<VersionRec> version_by_oid(const Oid& oid);
    std::optional<VersionRec> latest_version(int64_t branch);          // checked in, highest number
    std::optional<VersionRec> checked_out_version(int64_t branch);
    std::optional<VersionRec> version_by_path(int64_t element, const std::string& version_path);  // "/main/dev/3"
    // The version a view selects through its configuration (ConfigSpec::
    // default_text() for a view without one).
    std::optional<VersionRec> selected_version(int64_t element, const std::string& view_tag);
    // The version the configuration selects for the element; checkouts are those of
    // the view. rule: the index of the selecting rule.
    std::optional<VersionRec> select_version(int64_t element, const ConfigSpec& spec, const std::string& view_tag,
                                             size_t* rule = nullptr);
    std::vector<VersionRec> versions(int64_t element);
    // Many elements at once, one query each (elements: their dbids; empty:
    // every element of the VOB). choose_versions: element -> the version the
    // choice selects, for the elements where it selects one. version_links:
    // every version of the elements with its predecessor.
    struct VersionChoice {
        enum Kind { label, branch_type, branch_path };
        Kind kind = label;
        std::string name;             // label type, branch type, or branch path ("/main/dev")
        int64_t number = -1;          // -1: the latest checked-in version
    };
    struct VersionLink {
        int64_t dbid = 0, predecessor = 0, element = 0;
    };
    std::map<int64_t, int64_t> choose_versions(const VersionChoice& choice, const std::vector<int64_t>& elements);
    std::vector<VersionLink> version_links(const std::vector<int64_t>& elements);
    std::string content(int64_t version);  // content of a checked-in version

    // Checkout of a branch of the element (0: main) in the view: a new
    // checked-out version whose predecessor is the branch's latest. Refused
    // when the branch is checked out already (TBS_ST_BUSY).
    VersionRec checkout(int64_t element, const std::string& view_tag, const std::string& comment, int64_t branch = 0);
    // The checked-out version becomes the next checked-in version with the
    // content; its dbid, object id and hyperlinks stay.
    VersionRec checkin(int64_t version, const std::string& content, const std::string& comment);
    // Removes the checked-out version with its hyperlinks and labels.
    void uncheckout(int64_t version, const std::string& comment);

    // Labels. The type's occurrence limits where else the label may be (per
    // element, per branch); one there already is refused (TBS_ST_EXISTS)
    // unless replace, which moves it.
    void make_label(int64_t version, const std::string& lbtype, bool replace, const std::string& comment);
    std::vector<std::string> labels(int64_t version);
    // The label of the type on the version (its dbid), if any.
    std::optional<int64_t> label_id(int64_t version, const std::string& lbtype);
    // Removes the label of the type from the version; none there is
    // TBS_ST_NOT_FOUND.
    void remove_label(int64_t version, const std::string& lbtype, const std::string& comment);

    // Hyperlinks from an object (any type when type is empty).
    std::vector<Hyperlink> hyperlinks_from(int64_t object, const std::string& type = {});
    std::vector<Hyperlink> hyperlinks_to(int64_t object, const std::string& type = {});
    std::optional<Hyperlink> hyperlink(int64_t dbid);
    // Every hyperlink of the type kept in this VOB, by dbid.
    std::vector<Hyperlink> hyperlinks_of_type(int64_t hltype);
    std::optional<Hyperlink> hyperlink_by_name(const std::string& name);
    // A new hyperlink of the type from the object, to the object (0: none).
    Hyperlink apply_hyperlink(const std::string& type, int64_t from, const std::string& from_text, int64_t to,
                              const std::string& to_text, const std::string& comment);
    // A hyperlink to an object of another VOB: kept here, with an arrow in
    // the other VOB that its hyperlinks_to() reads.
    Hyperlink apply_hyperlink(const std::string& type, int64_t from, const std::string& from_text, Vob& to_vob,
                              int64_t to, const std::string& to_text, const std::string& comment);
    void remove_hyperlink(int64_t dbid, const std::string& comment);

    std::vector<Event> events(int64_t object);
    // The same in one read with the object's existence: none when there is
    // no such object.
    std::optional<std::vector<Event>> object_events(int64_t object);
    std::vector<Event> history();  // every event of the VOB, oldest first
    // Object lookup by id: its dbid and meta-type.
    std::optional<std::pair<int64_t, int>> object_by_oid(const Oid& oid);

    // Gives the type a new name; a type of its meta-type with that name
    // already is refused (TBS_ST_EXISTS).
    void rename_type(int64_t dbid, const std::string& name, const std::string& comment);
    // Detaches an attached trigger type from the element; one that is not
    // attached is refused (TBS_ST_NOT_FOUND).
    void detach_trigger(int64_t element, const std::string& trtype, const std::string& comment);
    // One event by its id; the comment of an event replaced.
    std::optional<Event> event(int64_t id);
    void set_event_comment(int64_t id, const std::string& comment);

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
    // The view of the current directory; none outside every view.
    static std::optional<View> current();
    // Makes a snapshot view when snapshot is set (a flag on the tag).
    static View create(const std::string& tag, const std::filesystem::path& root, const std::string& comment,
                       const std::string& region, bool snapshot);

    // The view's configuration; setting one checks it, stores it and
    // refreshes the view's files.
    ConfigSpec config_spec() const;
    void set_config_spec(const std::string& text) const;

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
