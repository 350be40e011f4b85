#include "vdl_objsel.h"

#include "vdl_vob.h"
#include "vdl_vob_tag.h"
#include "vob.h"

namespace {
constexpr size_t kBuffer = 1024;
}

// ---- VDL_ObjSelKind

VDL_ObjSelKind::VDL_ObjSelKind(const GCL_String& name) : kind_(vob_utl_str_to_objsel_kind(name.chars())) {}

VDL_ObjSelKind VDL_ObjSelKind::of_meta_type(int meta_type) {
    return VDL_ObjSelKind(vob_utl_mtype_to_objsel_kind(meta_type));
}

int VDL_ObjSelKind::to_meta_type(int& meta_type) const {
    meta_type = vob_utl_objsel_kind_to_mtype(kind_);
    return meta_type;
}

GCL_String VDL_ObjSelKind::to_string() const { return GCL_String(vob_utl_objsel_kind_to_str(kind_)); }

// ---- VDL_ObjectSelector

VDL_ObjectSelector::VDL_ObjectSelector() : implicit_context_(0) {}

VDL_ObjectSelector::VDL_ObjectSelector(GCL_Status& status, const GCL_String& text) : implicit_context_(0) {
    parse(status, text, VDL_ObjSelKind(VDL_ObjSelKind::PATHNAME), true, nullptr);
}

VDL_ObjectSelector::VDL_ObjectSelector(GCL_Status& status, const GCL_String& text, VDL_ObjSelKind kind,
                                       const VDL_Vob& vob)
    : implicit_context_(0) {
    parse(status, text, kind, false, &vob);
}

VDL_ObjectSelector::VDL_ObjectSelector(GCL_Status& status, const GCL_String& text, VDL_ObjSelKind kind)
    : implicit_context_(0) {
    parse(status, text, kind, false, nullptr);
}

VDL_ObjectSelector::VDL_ObjectSelector(GCL_Status& status, const VDL_Pathname& pathname)
    : text_(pathname.text()),
      name_(pathname.text()),
      vob_context_(pathname.text()),
      kind_(VDL_ObjSelKind::PATHNAME),
      implicit_context_(0) {
    status.set_code(0);
}

VDL_ObjectSelector::VDL_ObjectSelector(GCL_Status& status, const GCL_String& name, const GCL_String& kind_name,
                                       const GCL_String& vob_context)
    : name_(name), kind_(VDL_ObjSelKind(kind_name)), implicit_context_(0) {
    {
        GCL_StatusCapture capture(status);
        char buf[kBuffer] = "";
        const int rc = vob_utl_create_objsel(kind_.value(), name.chars(), vob_context.chars(), sizeof buf, buf);
        if (rc != 0) {
            status.set_code(rc);
            clear();
            return;
        }
        text_ = GCL_String(buf);
    }
    if (kind_ == 0) kind_ = VDL_ObjSelKind(VDL_ObjSelKind::PATHNAME);
    set_vob_context(vob_context);
    status.set_code(0);
}

VDL_ObjectSelector& VDL_ObjectSelector::operator=(const VDL_ObjectSelector& other) {
    if (this == &other) return *this;
    text_ = other.text_;
    name_ = other.name_;
    vob_context_ = other.vob_context_;
    kind_ = other.kind_;
    implicit_context_ = other.implicit_context_;
    return *this;
}

void VDL_ObjectSelector::set_vob_context(const GCL_String& context) {
    if (context.length() != 0) {
        vob_context_ = context;
    } else if (kind_ == VDL_ObjSelKind::PATHNAME) {
        vob_context_ = name_;
    } else if (kind_ == VDL_ObjSelKind::VOB) {
        vob_context_ = text_;
    } else {
        implicit_context_ = 1;
    }
}

void VDL_ObjectSelector::clear() {
    text_ = GCL_String();
    name_ = GCL_String();
    vob_context_ = GCL_String();
    kind_ = VDL_ObjSelKind();
    implicit_context_ = 0;
}

// A failed parse keeps the parser's code in the status; only a parse that
// succeeded clears it.
void VDL_ObjectSelector::parse(GCL_Status& status, const GCL_String& text, VDL_ObjSelKind kind, bool plain,
                               const VDL_Vob* vob) {
    text_ = text;
    name_ = GCL_String();
    vob_context_ = GCL_String();
    kind_ = kind;
    implicit_context_ = 0;
    GCL_StatusCapture capture(status);
    int parsed = 0;
    char name[kBuffer] = "";
    char context[kBuffer] = "";
    const int rc = vob_utl_parse_objsel(text.chars(), kind.value(), &parsed, sizeof name, name, sizeof context, context);
    if (rc != 0) {
        status.set_code(rc);
        clear();
        return;
    }
    name_ = GCL_String(name);
    if (!plain || parsed != 0) kind_ = VDL_ObjSelKind(parsed);
    if (context[0] == '\0' && vob && !vob->is_null()) {
        // The context is the tag of the VOB the caller gave.
        VDL_VobTag tag;
        vob->vob_tag(status, tag);
        GCL_String tag_name;
        if (status.is_ok()) tag.tag_name(status, tag_name);
        if (!status.is_ok()) {
            status.end_operation();
            return;
        }
        vob_context_ = tag_name;
        implicit_context_ = 1;
        status.set_code(0);
        return;
    }
    set_vob_context(GCL_String(context));
    status.set_code(0);
}
