// Registry entries: an entry's uuid and string list, entries that are tags,
// the owner of a platform entry while it is filled, and the key record.
#pragma once

#include <iosfwd>

#include "adt_collection.h"
#include "rgy.h"
#include "vdl_frame.h"
#include "vdl_host.h"
#include "vdl_ids.h"

class VDL_RegistryKeyValue {
public:
    static constexpr int32_t kNoField = 41;

    VDL_RegistryKeyValue() : code_1_(kNoField), code_2_(kNoField) {}
    VDL_RegistryKeyValue(int32_t code, const GCL_String& text) : code_1_(code), text_1_(text), code_2_(kNoField) {}
    VDL_RegistryKeyValue(int32_t code_1, int32_t code_2, const GCL_String& text_1, const GCL_String& text_2)
        : code_1_(code_1), text_1_(text_1), code_2_(code_2), text_2_(text_2) {}

    int32_t code_1() const { return code_1_; }
    const GCL_String& text_1() const { return text_1_; }
    int32_t code_2() const { return code_2_; }
    const GCL_String& text_2() const { return text_2_; }

private:
    int32_t code_1_;
    GCL_String text_1_;
    int32_t code_2_;
    GCL_String text_2_;
};

// Owns a platform registry entry from its creation to its removal.
class VDL_RgyEntryInfo {
public:
    VDL_RgyEntryInfo() : entry_(nullptr) {}
    VDL_RgyEntryInfo(GCL_Status& status, int kind);
    ~VDL_RgyEntryInfo() { remove(); }
    VDL_RgyEntryInfo(const VDL_RgyEntryInfo&) = delete;
    VDL_RgyEntryInfo& operator=(const VDL_RgyEntryInfo&) = delete;

    // 1067 without creating when an entry is held already.
    int create(GCL_Status& status, int kind);
    bool is_empty() const { return entry_ == nullptr; }
    rgy_entry_t entry() const { return entry_; }
    // Deletes the entry held; a failure is an internal error only.
    void remove();

private:
    rgy_entry_t entry_;
};

class VDL_RegistryEntryRep : public GCL_Body {
public:
    using StringList = ADT_TDynamicCollection<GCL_String, ADT_CUnmanaged>;

    VDL_RegistryEntryRep();
    VDL_RegistryEntryRep(GCL_Status& status, rgy_entry_t entry);
    VDL_RegistryEntryRep(const VDL_RegistryEntryRep& other);
    VDL_RegistryEntryRep& operator=(const VDL_RegistryEntryRep& other);
    ~VDL_RegistryEntryRep() override;

    // Only the class's shared empty body.
    bool is_null() const override;
    bool equals(const GCL_Body* other) const override;
    void print(std::ostream& out) const override;

    virtual VDL_Uuid& uuid();
    virtual void get_uuid(GCL_Status& status, VDL_Uuid& out) const;
    virtual StringList*& strings();
    // Replaces the holder's list with a copy of this one.
    virtual void get_strings(GCL_Status& status, StringList*& holder) const;
    virtual uint32_t hash() const;
    virtual int32_t kind() const;
    virtual VDL_RegistryKeyValue key_value() const;
    // Writes the body into the platform entry the record holds.
    virtual void store_fields(GCL_Status& status, VDL_RgyEntryInfo& info);
    virtual void reset();

    static VDL_RegistryEntryRep* null_body();

    void set_uuid(const VDL_Uuid& uuid) { uuid_ = uuid; }
    void set_strings(const StringList& list);
    // Reads the string list (field 18); an absent field is an empty list.
    void load_strings(GCL_Status& status, rgy_entry_t entry);

    // The separator of the string list's items.
    static const GCL_String& separator();

protected:
    VDL_Uuid uuid_;
    StringList* strings_;
};

class VDL_RegistryEntryTagRep : public VDL_RegistryEntryRep {
public:
    VDL_RegistryEntryTagRep();
    VDL_RegistryEntryTagRep(GCL_Status& status, rgy_entry_t entry);
    VDL_RegistryEntryTagRep(const VDL_RegistryEntryTagRep& other);
    VDL_RegistryEntryTagRep& operator=(const VDL_RegistryEntryTagRep& other);
    ~VDL_RegistryEntryTagRep() override;

    bool is_null() const override;
    // Tag names, regions and uuids equal.
    bool equals(const GCL_Body* other) const override;
    void print(std::ostream& out) const override;
    void store_fields(GCL_Status& status, VDL_RgyEntryInfo& info) override;
    void reset() override;

    virtual GCL_String& tag_name();
    virtual void tag_name(GCL_Status& status, GCL_String& out) const;
    virtual VDL_Host& host();
    virtual void host(GCL_Status& status, VDL_Host& out) const;
    virtual GCL_String& global_path();
    virtual void global_path(GCL_Status& status, GCL_String& out) const;
    virtual GCL_String& comment();
    virtual void comment(GCL_Status& status, GCL_String& out) const;
    virtual GCL_String& region();
    virtual void region(GCL_Status& status, GCL_String& out) const;

    static VDL_RegistryEntryTagRep* null_body();

    void set_tag_name(const GCL_String& text) { tag_name_ = text; }
    void set_global_path(const GCL_String& text) { global_path_ = text; }
    void set_comment(const GCL_String& text) { comment_ = text; }
    void set_region(const GCL_String& text) { region_ = text; }
    void load_fields(GCL_Status& status, rgy_entry_t entry);

private:
    GCL_String tag_name_;
    VDL_Host host_;
    GCL_String global_path_;
    GCL_String comment_;
    GCL_String region_;
};

class VDL_RegistryEntry : public GCL_Handle<VDL_RegistryEntryRep> {
public:
    using StringList = VDL_RegistryEntryRep::StringList;

    VDL_RegistryEntry();
    explicit VDL_RegistryEntry(VDL_RegistryEntryRep* body);
    VDL_RegistryEntry(const VDL_RegistryEntry& other) = default;
    VDL_RegistryEntry& operator=(const VDL_RegistryEntry& other) {
        GCL_Handle<VDL_RegistryEntryRep>::operator=(other);
        return *this;
    }

    VDL_RegistryEntryRep* rep() { return static_cast<VDL_RegistryEntryRep*>(body_); }
    const VDL_RegistryEntryRep* rep() const { return static_cast<const VDL_RegistryEntryRep*>(body_); }

    VDL_Uuid& uuid() { return rep()->uuid(); }
    void get_uuid(GCL_Status& status, VDL_Uuid& out) const { rep()->get_uuid(status, out); }
    StringList*& strings() { return rep()->strings(); }
    void get_strings(GCL_Status& status, StringList*& holder) const { rep()->get_strings(status, holder); }
    int32_t kind() const { return rep() ? rep()->kind() : 7; }
    VDL_RegistryKeyValue key_value() const { return rep()->key_value(); }
    void store_fields(GCL_Status& status, VDL_RgyEntryInfo& info) { rep()->store_fields(status, info); }
};

class VDL_RegistryEntryTag : public VDL_RegistryEntry {
public:
    VDL_RegistryEntryTag();
    explicit VDL_RegistryEntryTag(VDL_RegistryEntryTagRep* body);
    VDL_RegistryEntryTag(const VDL_RegistryEntryTag& other) = default;
    VDL_RegistryEntryTag& operator=(const VDL_RegistryEntryTag& other) {
        VDL_RegistryEntry::operator=(other);
        return *this;
    }

    VDL_RegistryEntryTagRep* rep() { return static_cast<VDL_RegistryEntryTagRep*>(body_); }
    const VDL_RegistryEntryTagRep* rep() const { return static_cast<const VDL_RegistryEntryTagRep*>(body_); }

    GCL_String& tag_name() { return rep()->tag_name(); }
    void tag_name(GCL_Status& status, GCL_String& out) const { rep()->tag_name(status, out); }
    VDL_Host& host() { return rep()->host(); }
    void host(GCL_Status& status, VDL_Host& out) const { rep()->host(status, out); }
    GCL_String& global_path() { return rep()->global_path(); }
    void global_path(GCL_Status& status, GCL_String& out) const { rep()->global_path(status, out); }
    GCL_String& comment() { return rep()->comment(); }
    void comment(GCL_Status& status, GCL_String& out) const { rep()->comment(status, out); }
    GCL_String& region() { return rep()->region(); }
    void region(GCL_Status& status, GCL_String& out) const { rep()->region(status, out); }
};
