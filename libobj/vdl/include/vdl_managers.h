// The five per-VOB type managers. A manager belongs to its VOB's body and
// points at it without counting, so that body and managers do not keep each
// other alive; it makes a counting `VDL_Vob` only for the handles it builds.
#pragma once

#include "gcl_status.h"
#include "vdl_fwd.h"

class VDL_TypeManagerBase {
public:
    VDL_TypeManagerBase(const VDL_TypeManagerBase&) = delete;
    VDL_TypeManagerBase& operator=(const VDL_TypeManagerBase&) = delete;

    // A counting handle over the owning body.
    VDL_Vob vob() const;
    // The owning body, not counted.
    VDL_VobRep* vob_body() const { return vob_; }

protected:
    // Over the null VOB.
    VDL_TypeManagerBase();
    // Over the body that owns the manager; the status is cleared.
    VDL_TypeManagerBase(GCL_Status& status, VDL_VobRep* vob);
    ~VDL_TypeManagerBase() = default;

private:
    VDL_VobRep* vob_;
};

#define VDL_TYPE_MANAGER(name)                                                         \
    class name : public VDL_TypeManagerBase {                                          \
    public:                                                                            \
        name() = default;                                                              \
        name(GCL_Status& status, VDL_VobRep* vob) : VDL_TypeManagerBase(status, vob) {} \
    };
VDL_TYPE_MANAGER(VDL_AttributeManager)
VDL_TYPE_MANAGER(VDL_BranchManager)
VDL_TYPE_MANAGER(VDL_ElementManager)
VDL_TYPE_MANAGER(VDL_HyperlinkManager)
VDL_TYPE_MANAGER(VDL_LabelManager)
#undef VDL_TYPE_MANAGER
