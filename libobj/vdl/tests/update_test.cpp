// Update objects: kinds, change flags, copies through the base class, and
// the trigger-type update that marks each field it sets.
#include "vdl_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row for each concrete update class. The factory hides the class behind VDL_Update, so one
// loop can check classes that share only that base.
struct Maker {
    const char* name;
    int32_t kind;
    // Runs from the class's own kind up to the root: a branch type update is kind 5 and answers
    // for 3, 2 and 1 as well.
    std::vector<int32_t> kinds;  // is_kind true for these only
    std::function<std::unique_ptr<VDL_Update>()> make;
};

// The lambda makes a unique_ptr<U>, which converts to a base pointer on return, so the object is
// later destroyed through VDL_Update.
template <class U>
std::function<std::unique_ptr<VDL_Update>()> maker() {
    return [] { return std::make_unique<U>(); };
}

const std::vector<Maker>& makers() {
    // Built on the first call and kept for the whole run, so the reference handed out stays valid.
    static const std::vector<Maker> m = {
        {"object", 1, {1}, maker<VDL_VobObjectUpdate>()},
        {"named", 2, {2, 1}, maker<VDL_NamedObjUpdate>()},
        {"type", 3, {3, 2, 1}, maker<VDL_TypeObjUpdate>()},
        {"branch type", 5, {5, 3, 2, 1}, maker<VDL_BranchTypeUpdate>()},
        {"label type", 6, {6, 3, 2, 1}, maker<VDL_LabelTypeUpdate>()},
        {"element type", 7, {7, 3, 2, 1}, maker<VDL_ElementTypeUpdate>()},
        {"attribute type", 8, {8, 3, 2, 1}, maker<VDL_AttributeTypeUpdate>()},
        {"hyperlink type", 9, {9, 3, 2, 1}, maker<VDL_HyperlinkTypeUpdate>()},
        {"trigger type", 10, {10, 3, 2, 1}, maker<VDL_TriggerTypeUpdate>()},
    };
    return m;
}

TEST(UpdateTest, KindsAndIsKindFollowTheClassTree) {
    for (const Maker& m : makers()) {
        SCOPED_TRACE(m.name);
        auto u = m.make();
        EXPECT_EQ(m.kind, u->kind());
        EXPECT_FALSE(u->has_changes());
        // The range reaches one past the table's lowest and highest kinds on each side and covers
        // the gap at 4, so stray matches show up too.
        for (int32_t k = -1; k <= 11; ++k) {
            const bool expected = std::find(m.kinds.begin(), m.kinds.end(), k) != m.kinds.end();
            EXPECT_EQ(expected, u->is_kind(k)) << k;
        }
        // Stated apart from the table: a row that listed 4 by mistake would satisfy the loop but
        // still fail here.
        EXPECT_FALSE(u->is_kind(4));
    }
}

TEST(UpdateTest, EachLevelsFlagsCountForChangesAndOwnChanges) {
    struct Case {
        const char* what;
        std::function<void(VDL_ElementTypeUpdate&)> set;
        // Expected has_own_changes(). Comment, owner, group and name count as changes but not as
        // own ones; occurs and the rows after it count as both.
        bool own;
    } cases[] = {
        {"comment", [](VDL_ElementTypeUpdate& u) { u.set_comment(GCL_String("c")); }, false},
        {"owner", [](VDL_ElementTypeUpdate& u) { u.set_owner(GCL_OSUser(GCL_String("ann"))); }, false},
        {"group", [](VDL_ElementTypeUpdate& u) { u.set_group(GCL_OSGroup(GCL_String("staff"))); }, false},
        {"name", [](VDL_ElementTypeUpdate& u) { u.set_name(GCL_String("n")); }, false},
        {"occurs", [](VDL_ElementTypeUpdate& u) { u.set_occurs(2); }, true},
        {"globalness", [](VDL_ElementTypeUpdate& u) { u.set_globalness(1); }, true},
        {"master kind", [](VDL_ElementTypeUpdate& u) { u.set_master_kind(1); }, true},
        {"supertype", [](VDL_ElementTypeUpdate& u) { u.set_supertype(vob_dbid_t(12)); }, true},
        {"type manager", [](VDL_ElementTypeUpdate& u) { u.set_type_manager(GCL_String("text_file")); }, true},
        {"ptime", [](VDL_ElementTypeUpdate& u) { u.set_ptime(true); }, true},
        {"merge type", [](VDL_ElementTypeUpdate& u) { u.set_merge_type(3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each row, so the one setter called is the only possible source of a
        // flag.
        VDL_ElementTypeUpdate u;
        c.set(u);
        EXPECT_TRUE(u.has_changes());
        EXPECT_EQ(c.own, u.has_own_changes());
    }

    // The type level without a more derived class on top splits the same way: a new name is a
    // change, but not an own change.
    VDL_TypeObjUpdate t;
    EXPECT_FALSE(t.has_changes());
    EXPECT_FALSE(t.has_own_changes());
    t.set_name(GCL_String("renamed"));
    EXPECT_TRUE(t.has_changes());
    EXPECT_FALSE(t.has_own_changes());
    VDL_VobObjectUpdate o;
    o.set_owner(GCL_OSUser(GCL_String("ann")));
    // Flags are kept per field, not per level: setting the owner must leave its neighbours group
    // and comment unmarked.
    EXPECT_TRUE(o.has_owner());
    EXPECT_FALSE(o.has_group());
    EXPECT_FALSE(o.has_comment());
}

TEST(UpdateTest, ACopyThroughTheBaseClassTakesOnlyTheLevelsTheSourceHas) {
    VDL_NamedObjUpdate named;
    named.set_name(GCL_String("new_name"));
    named.set_comment(GCL_String("why"));
    // The base reference hides the static type, so the element constructor has to find out at run
    // time that the source ends at the named level.
    const VDL_Update& any = named;
    VDL_ElementTypeUpdate element(any);
    EXPECT_STREQ("new_name", element.name().chars());
    EXPECT_TRUE(element.has_name());
    EXPECT_STREQ("why", element.comment().chars());
    // The source has no type level to give, so nothing own is marked; the copied name and comment
    // are what make has_changes() true.
    EXPECT_FALSE(element.has_own_changes());
    EXPECT_EQ(0u, element.own_flags());
    EXPECT_TRUE(element.has_changes());

    // A type-kind update seen as another type kind keeps its type level only.
    VDL_ElementTypeUpdate source;
    source.set_ptime(true);
    source.set_occurs(2);
    // Without the cast the source would be passed as its own class. Kinds 7 and 5 meet at kind 3,
    // so occurs crosses over and ptime has nowhere to go.
    VDL_BranchTypeUpdate branch(static_cast<const VDL_Update&>(source));
    EXPECT_TRUE(branch.has_occurs());
    EXPECT_EQ(2, branch.occurs());
    // Going back to an element type does not revive ptime, which was lost on the way through the
    // branch type. own_flags() is 0 although branch carried occurs, so it leaves the type level
    // out, whereas has_own_changes() counts it.
    VDL_ElementTypeUpdate back(static_cast<const VDL_Update&>(branch));
    EXPECT_FALSE(back.ptime());
    EXPECT_EQ(0u, back.own_flags());
    // The contrast: between two objects of the same class the element level is copied too, values
    // and flags alike.
    VDL_ElementTypeUpdate copy(source);
    EXPECT_TRUE(copy.ptime());
    EXPECT_EQ(source.own_flags(), copy.own_flags());
}

TEST(UpdateTest, ATriggerTypeUpdateKeepsItsDescriptionAndFlagsThroughACopy) {
    VDL_TriggerTypeUpdate u;
    EXPECT_EQ(10, u.kind());
    GCL_Status s;
    // The 4 adds no elements: after a single Append the copied list below has a Length() of 1.
    VDL_TriggerTypeActionList actions(4);
    actions.Append(VDL_TriggerTypeAction(s, 2, "run me"));
    u.set_actions(actions);
    // Sets a second bit beside the one for actions, so the comparison of own_flags() covers more
    // than one flag.
    u.set_first_number(5);
    // Source and target are both kind 10 here, so even through the base reference the trigger
    // level has to come along.
    const VDL_Update& any = u;
    VDL_TriggerTypeUpdate copy(any);
    EXPECT_EQ(u.own_flags(), copy.own_flags());
    EXPECT_TRUE(copy.info() == u.info());
    EXPECT_EQ(1u, copy.info().actions().Length());
    EXPECT_TRUE(copy.has_own_changes());

    VDL_TriggerTypeUpdate assigned;
    // The source has no name set. After the assignment the target has the source's own flags but
    // still its own name, so an unset name does not overwrite a set one.
    assigned.set_name(GCL_String("kept"));
    assigned = u;
    EXPECT_EQ(u.own_flags(), assigned.own_flags());
    EXPECT_STREQ("kept", assigned.name().chars());
}

// Each setter marks its own field; merging leaves every other field of the
// type's current description as it stands, and an emptied list is a change.
TEST(UpdateTest, ATriggerTypeUpdateChangesOnlyTheFieldsItSets) {
    GCL_Status s;
    VDL_VobOperationList ops(4);
    ops.Append(7);
    ops.Append(9);
    VDL_TriggerTypeActionList actions(4);
    actions.Append(VDL_TriggerTypeAction(s, 1, "old action"));
    VDL_TriggerTypeRestrictionList restrictions(4);
    restrictions.Append(VDL_TriggerTypeRestriction(s, 14, 3));
    GCL_OSUserList users(4);
    users.Append(GCL_OSUser(GCL_String("ann")));
    // Each case below must differ from this starting point to prove anything: the first flag is
    // true and gets false, the second number gets 0, and the filled lists get an empty or a
    // different one.
    const VDL_TriggerTypeInfo current(true, false, 11, 12, ops, actions, users, restrictions);

    // The lambdas in the table capture this list and no_ops by reference, so both have to outlive
    // the loop.
    VDL_TriggerTypeActionList new_actions(4);
    new_actions.Append(VDL_TriggerTypeAction(s, 2, "new action"));
    const VDL_VobOperationList no_ops(4);
    // Each row makes the same change twice, once through the update and once directly on a
    // description; merging must give what the direct change gives.
    struct Case {
        const char* what;
        std::function<void(VDL_TriggerTypeUpdate&)> set;
        std::function<void(VDL_TriggerTypeInfo&)> expect;  // applied to the current description
        uint32_t flag;
    } cases[] = {
        {"actions", [&](VDL_TriggerTypeUpdate& u) { u.set_actions(new_actions); },
         [&](VDL_TriggerTypeInfo& i) { i.set_actions(new_actions); }, VDL_TriggerTypeUpdate::ACTIONS},
        {"empty operations", [&](VDL_TriggerTypeUpdate& u) { u.set_operations(no_ops); },
         [&](VDL_TriggerTypeInfo& i) { i.set_operations(no_ops); }, VDL_TriggerTypeUpdate::OPERATIONS},
        {"first flag", [](VDL_TriggerTypeUpdate& u) { u.set_first_flag(false); },
         [](VDL_TriggerTypeInfo& i) { i.set_first_flag(false); }, VDL_TriggerTypeUpdate::FIRST_FLAG},
        {"second number", [](VDL_TriggerTypeUpdate& u) { u.set_second_number(0); },
         [](VDL_TriggerTypeInfo& i) { i.set_second_number(0); }, VDL_TriggerTypeUpdate::SECOND_NUMBER},
        {"users", [](VDL_TriggerTypeUpdate& u) { u.set_users(GCL_OSUserList(1)); },
         [](VDL_TriggerTypeInfo& i) { i.set_users(GCL_OSUserList(1)); }, VDL_TriggerTypeUpdate::USERS},
        {"restrictions", [](VDL_TriggerTypeUpdate& u) { u.set_restrictions(VDL_TriggerTypeRestrictionList(1)); },
         [](VDL_TriggerTypeInfo& i) { i.set_restrictions(VDL_TriggerTypeRestrictionList(1)); },
         VDL_TriggerTypeUpdate::RESTRICTIONS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VDL_TriggerTypeUpdate u;
        c.set(u);
        // Equality rather than a bit test, so a setter that also marked another field would fail.
        EXPECT_EQ(c.flag, u.own_flags());
        EXPECT_TRUE(u.has_own_changes());
        // Both descriptions start from the same current one, so if they end up equal, the merge
        // left the other fields alone.
        VDL_TriggerTypeInfo merged = current;
        u.merge_into(merged);
        VDL_TriggerTypeInfo expected = current;
        c.expect(expected);
        EXPECT_TRUE(merged == expected);
        // Guards the table itself: a row that set the value already present would pass the check
        // above even if merge_into() did nothing.
        EXPECT_FALSE(merged == current);
    }

    // A whole description replaces every field.
    VDL_TriggerTypeUpdate whole;
    // A default description is still a full set of values: all fields are marked, and merging
    // wipes what the current description held.
    whole.set_info(VDL_TriggerTypeInfo());
    EXPECT_EQ(uint32_t(VDL_TriggerTypeUpdate::ALL_FIELDS), whole.own_flags());
    VDL_TriggerTypeInfo replaced = current;
    whole.merge_into(replaced);
    EXPECT_TRUE(replaced == VDL_TriggerTypeInfo());

    // Nothing set: nothing to redefine.
    VDL_TriggerTypeUpdate none;
    // The comment belongs to a level below the trigger fields, so there is a change to record but
    // nothing for merge_into() to apply.
    none.set_comment(GCL_String("only a comment"));
    EXPECT_FALSE(none.has_own_changes());
    VDL_TriggerTypeInfo untouched = current;
    none.merge_into(untouched);
    EXPECT_TRUE(untouched == current);
}

TEST(UpdateTest, AHyperlinkTypeUpdateOwnsItsAttributeTypeList) {
    VDL_HyperlinkTypeUpdate a;
    // Readable before anything is set: a new update answers with an empty list, not with a missing
    // one.
    EXPECT_EQ(0u, a.attribute_types().Length());
    EXPECT_EQ(32u, a.attribute_types().ChunkSize());
    ADT_TDynamicCollection<GCL_HandleBase, ADT_CUnmanaged> types(4);
    types.Append(GCL_HandleBase());
    a.set_attribute_types(types);
    // The argument is the list the update already holds. A setter that emptied its list before
    // copying would lose the entry; the length of 1 in b below shows that it survives.
    a.set_attribute_types(a.attribute_types());
    a.set_to_occurs(3);
    // Setting the list twice marks one bit, and to_occurs adds the second.
    EXPECT_EQ(uint32_t(VDL_HyperlinkTypeUpdate::ATTRIBUTE_TYPES | VDL_HyperlinkTypeUpdate::TO_OCCURS), a.own_flags());
    VDL_HyperlinkTypeUpdate b(a);
    // Different addresses show that the copy has a list of its own; the lengths below show that it
    // stays independent.
    EXPECT_NE(&a.attribute_types(), &b.attribute_types());
    EXPECT_EQ(1u, b.attribute_types().Length());
    // types grows to 2 and is set on a again, so a reports 2 while b keeps the single entry it was
    // copied with.
    types.Append(GCL_HandleBase());
    a.set_attribute_types(types);
    EXPECT_EQ(2u, a.attribute_types().Length());
    EXPECT_EQ(1u, b.attribute_types().Length());
    EXPECT_EQ(3, b.to_occurs());
    // Assignment has to replace the list b already owns: its length goes from 1 to 2.
    b = a;
    EXPECT_EQ(2u, b.attribute_types().Length());
}

TEST(UpdateTest, AnAttributeTypeUpdateCarriesItsDescription) {
    VDL_StringList values(4);
    values.Append(GCL_String("a"));
    values.Append(GCL_String("b"));
    // The bounds are null on purpose: a copy must keep "no bound" apart from an empty text.
    const VDL_AttributeTypeInfo info(4, "a", nullptr, false, nullptr, false, values);
    VDL_AttributeTypeUpdate u;
    // Before a description is set the kind is 0, which has no kind name.
    EXPECT_EQ(0, u.info().kind());
    u.set_info(info);
    EXPECT_TRUE(u.has_info());
    VDL_AttributeTypeUpdate copy(static_cast<const VDL_Update&>(u));
    EXPECT_TRUE(copy.info() == info);
    EXPECT_TRUE(copy.has_own_changes());
    EXPECT_STREQ("a", copy.info().default_value());
    EXPECT_EQ(nullptr, copy.info().lower_bound());
}

// The descriptions the updates carry.
TEST(UpdateTest, AttributeTypeDescriptionsAreDeepValues) {
    VDL_StringList values(4);
    values.Append(GCL_String("x"));
    values.Append(GCL_String("y"));
    // Kind, default, bounds and allowed values are all filled in, so copying, comparing and
    // clearing each have something to work on.
    VDL_AttributeTypeInfo a(1, "5", "1", true, "9", false, values);
    EXPECT_STREQ("integer", a.kind_name());
    struct KindName {
        int32_t kind;
        const char* name;
    } names[] = {{0, nullptr}, {1, "integer"}, {2, "real"}, {3, "time"}, {4, "string"}, {5, "opaque"}, {6, nullptr},
                 {-1, nullptr}};
    // EXPECT_STREQ tells a null from an empty string, so kinds outside 1 to 5 must give a null
    // name, not "".
    for (const KindName& k : names) EXPECT_STREQ(k.name, VDL_AttributeTypeInfo::kind_name(k.kind)) << k.kind;

    VDL_AttributeTypeInfo b(a);
    EXPECT_TRUE(a == b);
    // Passes the description its own text. The setter has to copy it before letting go of the old
    // string.
    a.set_default_value(a.default_value());
    EXPECT_STREQ("5", a.default_value());
    b.set_kind(-3);
    EXPECT_EQ(1, b.kind()) << "a kind outside 0 to 5 is ignored";
    // Holds the same two values as before, so only their order can make a and b differ.
    VDL_StringList reversed(4);
    reversed.Append(GCL_String("y"));
    reversed.Append(GCL_String("x"));
    b.set_enum_values(reversed);
    EXPECT_FALSE(a == b) << "the order of allowed values counts";
    // The caller owns the list enum_values() returns and must delete it, hence the unique_ptr;
    // enum_list() below is read in place.
    std::unique_ptr<VDL_StringList> mine(a.enum_values());
    EXPECT_EQ(2u, mine->Length());
    // Clearing brings the texts back to null and the inclusive flag to false, not just the list to
    // empty.
    b.clear();
    EXPECT_EQ(nullptr, b.default_value());
    EXPECT_EQ(0u, b.enum_list().Length());
    EXPECT_FALSE(b.lower_inclusive());
}

TEST(UpdateTest, TriggerTypeActionsCheckTheirKind) {
    struct Case {
        uint32_t kind;
        const char* text;
        uint32_t stored;
        int code;
    } cases[] = {{6, "t", 6, 0}, {7, "t", 0, 1}, {0, nullptr, 0, 0}};
    for (const Case& c : cases) {
        GCL_Status s;
        // A leftover code shows that the constructor resets the status when the kind is accepted,
        // not only when it is refused.
        s.set_code(1001);
        VDL_TriggerTypeAction a(s, c.kind, c.text);
        EXPECT_EQ(c.stored, a.kind());
        EXPECT_EQ(c.code, s.code());
        EXPECT_STREQ(c.text ? c.text : "", a.text().chars());
    }
    GCL_Status s;
    EXPECT_TRUE(VDL_TriggerTypeAction(s, 5, "same") == VDL_TriggerTypeAction(s, 5, "same"));
    EXPECT_FALSE(VDL_TriggerTypeAction(s, 5, "same") == VDL_TriggerTypeAction(s, 6, "same"));
    EXPECT_EQ(32u, vdl_empty_action_list().ChunkSize());
    EXPECT_EQ(0u, VDL_TriggerTypeInfo().operations().Length());
}

}  // namespace
