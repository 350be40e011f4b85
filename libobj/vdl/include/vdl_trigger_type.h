// Trigger types, read and redefined through the VOB service's trigger-type
// record.
#pragma once

#include "vdl_trtype_info.h"
#include "vdl_vob_object.h"

// Fills the description from a record: the scalars set, the actions of a
// known kind, the users and the restrictions appended, then the operations
// whose bits are set, in increasing order. The lists are appended to.
void from_vob_info(VDL_TriggerTypeInfo& info, const vob_trtype_info_t& record);
// Fills a record from the description, its arrays allocated in the area
// (the client's heap area included); operations outside 1 to 134 are left
// out. The caller frees it (the heap area: `vob_trtype_free_info`).
void to_vob_info(const VDL_TriggerTypeInfo& info, vob_trtype_info_t& record, stg_area_t area);

class VDL_TriggerTypeRep : public VDL_TypeObjRep {
public:
    VDL_TriggerTypeRep() = default;
    using VDL_TypeObjRep::VDL_TypeObjRep;
    ~VDL_TriggerTypeRep() override;

    void print(std::ostream& out) const override;
    void apply_update(GCL_Status& status, const VDL_Update& update, const GCL_String& comment) override;

    static VDL_TriggerTypeRep* null_body();

    // The whole description, into an output that is cleared first.
    void info(GCL_Status& status, VDL_TriggerTypeInfo& out) const;
};

class VDL_TriggerType : public VDL_TypeObj {
public:
    VDL_TriggerType();
    explicit VDL_TriggerType(const VDL_VobObject& other);
    explicit VDL_TriggerType(VDL_TriggerTypeRep* body) : VDL_TypeObj(body) {}
    VDL_TriggerType(GCL_Status& status, const VDL_ObjectSelector& selector);
    VDL_TriggerType(GCL_Status& status, const VDL_ObjectSelector& selector, const VDL_Vob& vob);
    VDL_TriggerType(GCL_Status& status, const VDL_Vob& vob, vob_dbid_t dbid);
    VDL_TriggerType(const VDL_TriggerType& other) = default;
    VDL_TriggerType& operator=(const VDL_TriggerType& other) {
        VDL_TypeObj::operator=(other);
        return *this;
    }

    VDL_TriggerTypeRep* rep() const { return static_cast<VDL_TriggerTypeRep*>(body_); }

    void info(GCL_Status& status, VDL_TriggerTypeInfo& out) const { rep()->info(status, out); }
    // One field of a fresh description; untouched on failure.
    void first_flag(GCL_Status& status, bool& out) const;
    void second_flag(GCL_Status& status, bool& out) const;
    void first_number(GCL_Status& status, int& out) const;
    void second_number(GCL_Status& status, int& out) const;
    void operations(GCL_Status& status, VDL_VobOperationList& out) const;
    void restrictions(GCL_Status& status, VDL_TriggerTypeRestrictionList& out) const;
    void actions(GCL_Status& status, VDL_TriggerTypeActionList& out) const;
    void users(GCL_Status& status, GCL_OSUserList& out) const;
};
