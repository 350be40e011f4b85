// Types of a VOB and their descriptions.
#include "cmd.h"

#include "cmd_answer.h"
#include "frame.h"

#include <cstring>

using namespace vdclient;

namespace {

// Both entry points below use this to turn down other object kinds, such as elements or versions,
// before any types are read.
bool is_type(int mtype) {
    switch (mtype) {
    case VDSTORE_MT_ELEMENT_TYPE:
    case VDSTORE_MT_BRANCH_TYPE:
    case VDSTORE_MT_ATTRIBUTE_TYPE:
    case VDSTORE_MT_HYPERLINK_TYPE:
    case VDSTORE_MT_TRIGGER_TYPE:
    case VDSTORE_MT_LABEL_TYPE:
        return true;
    default:
        return false;
    }
}

// Offsets of the parts of one allocation, each aligned for its type.
struct Layout {
    size_t size = 0;
    template <class T> size_t take(size_t n) {
        // Rounds the end up to the next multiple of T's alignment. With size 13 and alignment 8,
        // (13 + 7) / 8 * 8 gives 16, so the part starts at 16 and three bytes stay as padding.
        size = (size + alignof(T) - 1) / alignof(T) * alignof(T);
        const size_t at = size;
        size += n * sizeof(T);
        return at;
    }
};

// The description in one allocation of the area: the record, its arrays,
// then its texts.
cmd_type_info_t* pack(stg_area_t area, const vdstore::TypeRec& t, const vdstore::TriggerType* tr) {
    // Without a trigger all four counts are 0, and the block holds just the record, the name and
    // the comment.
    const size_t nops = tr ? tr->op_numbers.size() : 0, nact = tr ? tr->actions.size() : 0;
    const size_t nusers = tr ? tr->users.size() : 0, nres = tr ? tr->restrictions.size() : 0;
    // This list sets the room for texts, so it must name each string that text() copies below; one
    // copied but not listed would run past the end of the block.
    std::vector<const std::string*> texts{&t.name, &t.comment};
    for (size_t i = 0; i < nact; ++i) texts.push_back(&tr->actions[i].text);
    for (size_t i = 0; i < nusers; ++i) texts.push_back(&tr->users[i]);
    Layout l;
    // Taken first so that the record lies at offset 0: the block's address is then the record's
    // address, and freeing the record frees its arrays and texts too.
    l.take<cmd_type_info_t>(1);
    const size_t ops = l.take<int32_t>(nops), actions = l.take<cmd_type_action_t>(nact);
    const size_t users = l.take<char*>(nusers), res = l.take<cmd_type_restriction_t>(nres);
    // Taking zero chars adds neither size nor padding; it marks where the arrays end and the texts
    // begin.
    const size_t chars = l.take<char>(0);
    for (const auto* s : texts) l.size += s->size() + 1;
    char* block = static_cast<char*>(area_alloc(area, l.size));
    if (!block) return nullptr;
    // Fields that are filled for triggers alone, such as pre and kind, thus read as 0 for the
    // other types.
    std::memset(block, 0, l.size);
    char* next = block + chars;
    auto text = [&](const std::string& s) {
        char* at = next;
        std::memcpy(at, s.c_str(), s.size() + 1);
        next += s.size() + 1;
        return at;
    };
    auto* info = reinterpret_cast<cmd_type_info_t*>(block);
    info->dbid = t.dbid;
    info->mtype = t.mtype;
    info->name = text(t.name);
    info->comment = text(t.comment);
    // The array pointers are set even for empty arrays, where they point at whatever part comes
    // next. Readers have to go by the counts and not test for null.
    info->ops = reinterpret_cast<int32_t*>(block + ops);
    info->actions = reinterpret_cast<cmd_type_action_t*>(block + actions);
    info->users = reinterpret_cast<char**>(block + users);
    info->restrictions = reinterpret_cast<cmd_type_restriction_t*>(block + res);
    info->op_count = static_cast<int32_t>(nops);
    info->action_count = static_cast<int32_t>(nact);
    info->user_count = static_cast<int32_t>(nusers);
    info->restriction_count = static_cast<int32_t>(nres);
    if (tr) {
        info->pre = tr->pre;
        info->element_all = tr->element_all;
        info->kind = tr->kind;
        info->reserved = tr->reserved;
        for (size_t i = 0; i < nops; ++i) info->ops[i] = tr->op_numbers[i];
        for (size_t i = 0; i < nact; ++i) info->actions[i] = {tr->actions[i].kind, text(tr->actions[i].text)};
        for (size_t i = 0; i < nusers; ++i) info->users[i] = text(tr->users[i]);
        for (size_t i = 0; i < nres; ++i) info->restrictions[i] = {tr->restrictions[i].kind, tr->restrictions[i].type};
    }
    return info;
}

}  // namespace

extern "C" {

// Ids and names are two separate blocks with matching indexes, so a caller using the heap area
// frees each of them. The outputs are set once both exist.
int cmd_utl_get_types(stg_area_t area, vob_handle_t vob, int mtype, int flags, vob_dbid_t** types, char*** names,
                      int* count) {
    if (int c = enter("verdane.cmd_utl.get_types", "mtype=" + std::to_string(mtype) + ",flags=" + std::to_string(flags)))
        return cmd_answer(c);
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return cmd_answer(VDCL_ST_BAD_HANDLE);
    if (!area || !types || !names || !count || !is_type(mtype)) return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    return cmd_answer(guarded([&] {
        const auto all = v->types(mtype);
        std::vector<std::string> texts;
        // The extra slot keeps the request above zero bytes when the VOB has no types of this
        // kind, so a null answer means failure and not an empty list.
        auto* ids = static_cast<vob_dbid_t*>(area_alloc(area, (all.size() + 1) * sizeof(vob_dbid_t)));
        if (!ids) return static_cast<int>(VDCL_ST_NO_MEMORY);
        for (size_t i = 0; i < all.size(); ++i) {
            ids[i] = all[i].dbid;
            texts.push_back(all[i].name);
        }
        char** block = area_texts(area, texts);
        if (!block) {
            // A heap block has to be given back here, as the caller won't learn of it. In another
            // area the ids stay part of that area.
            if (area == VDCL_HEAP_AREA) stg_free(ids);
            return static_cast<int>(VDCL_ST_NO_MEMORY);
        }
        *types = ids;
        *names = block;
        *count = static_cast<int>(all.size());
        return 0;
    }));
}

// A nonzero type id takes precedence and name is then ignored; name is looked up when type is 0.
int cmd_utl_get_type_info(const char* name, vob_handle_t vob, vob_dbid_t type, int mtype, int flags, stg_area_t area,
                          cmd_type_info_t** info) {
    if (int c = enter("verdane.cmd_utl.get_type_info", "mtype=" + std::to_string(mtype) + ",flags=" + std::to_string(flags)))
        return cmd_answer(c);
    vdstore::Vob* v = vob_of(from_handle(vob));
    if (!v) return cmd_answer(VDCL_ST_BAD_HANDLE);
    if (!area || !info || (!name && !type) || !is_type(mtype)) return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    return cmd_answer(guarded([&] {
        std::optional<vdstore::TypeRec> t;
        if (type) {
            // The search stays within mtype, so the id of a label type asked for as a branch type
            // counts as not found.
            for (auto& each : v->types(mtype))
                if (each.dbid == type) t = std::move(each);
        } else {
            t = v->find_type(mtype, name);
        }
        if (!t) return 1002;
        std::optional<vdstore::TriggerType> tr;
        // The assignment inside the condition loads the trigger's definition. For other kinds tr
        // stays empty and pack receives null. A trigger type without a definition gets the same
        // answer as a missing type.
        if (mtype == VDSTORE_MT_TRIGGER_TYPE && !(tr = v->trigger_type(t->name))) return 1002;
        cmd_type_info_t* out = pack(area, *t, tr ? &*tr : nullptr);
        if (!out) return static_cast<int>(VDCL_ST_NO_MEMORY);
        *info = out;
        return 0;
    }));
}

}  // extern "C"
