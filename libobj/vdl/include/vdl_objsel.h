// Object selectors: a parsed selector text with its kind, name and VOB
// context, and the selector kind.
#pragma once

#include "vdl_frame.h"

class VDL_ObjSelKind {
public:
    enum { PATHNAME = 1, VOB = 4 };

    VDL_ObjSelKind() : kind_(0) {}
    VDL_ObjSelKind(int kind) : kind_(kind) {}
    explicit VDL_ObjSelKind(const GCL_String& name);
    // The kind that selects objects of the meta-type.
    static VDL_ObjSelKind of_meta_type(int meta_type);
    VDL_ObjSelKind(const VDL_ObjSelKind& other) = default;
    VDL_ObjSelKind& operator=(const VDL_ObjSelKind& other) = default;

    bool operator==(const VDL_ObjSelKind& other) const { return kind_ == other.kind_; }
    bool operator!=(const VDL_ObjSelKind& other) const { return kind_ != other.kind_; }
    bool operator==(int kind) const { return kind_ == kind; }
    bool operator!=(int kind) const { return kind_ != kind; }

    int value() const { return kind_; }
    int to_meta_type(int& meta_type) const;
    GCL_String to_string() const;

private:
    int kind_;
};

// A pathname as a value of its own, apart from tag and selector texts.
class VDL_Pathname {
public:
    VDL_Pathname() = default;
    explicit VDL_Pathname(const GCL_String& text) : text_(text) {}
    const GCL_String& text() const { return text_; }

private:
    GCL_String text_;
};

class VDL_ObjectSelector {
public:
    VDL_ObjectSelector();
    // Parses with the default kind 1 (a pathname).
    VDL_ObjectSelector(GCL_Status& status, const GCL_String& text);
    VDL_ObjectSelector(GCL_Status& status, const GCL_String& text, VDL_ObjSelKind kind, const VDL_Vob& vob);
    VDL_ObjectSelector(GCL_Status& status, const GCL_String& text, VDL_ObjSelKind kind);
    // A pathname taken as it is: text, name and context, kind 1.
    VDL_ObjectSelector(GCL_Status& status, const VDL_Pathname& pathname);
    // Builds the selector text of the parts.
    VDL_ObjectSelector(GCL_Status& status, const GCL_String& name, const GCL_String& kind_name,
                       const GCL_String& vob_context);
    VDL_ObjectSelector(const VDL_ObjectSelector& other) = default;
    VDL_ObjectSelector& operator=(const VDL_ObjectSelector& other);

    GCL_String text() const { return text_; }
    GCL_String name() const { return name_; }
    GCL_String vob_context() const { return vob_context_; }
    void kind(VDL_ObjSelKind& out) const { out = kind_; }
    bool has_implicit_context() const { return implicit_context_ != 0; }
    bool is_null() const { return text_.length() == 0; }
    void set_vob_context(const GCL_String& context);
    void clear();

private:
    void parse(GCL_Status& status, const GCL_String& text, VDL_ObjSelKind kind, bool plain, const VDL_Vob* vob);

    GCL_String text_;
    GCL_String name_;
    GCL_String vob_context_;
    VDL_ObjSelKind kind_;
    unsigned char implicit_context_;
};
