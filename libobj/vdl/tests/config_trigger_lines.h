// The configuration program's `mktrtype` command lines for vob1: a checkout
// policy restricted to two branch types, an uncheckout and a required
// checkin.
#pragma once

namespace libobj_test {

inline const char* const kCheckout =
    "mktrtype -c \"Tracklow Integration\" -element -all -postop checkout -execwin \"tltrigger_coci.exe -entitydef "
    "defect\" -execunix \"tlvd_trigger -entitydef defect\" -brtype main,rel tl_co_trigger@\\vob1";
inline const char* const kUncheckout =
    "mktrtype -c \"Tracklow Integration\" -element -all -preop uncheckout -execwin tltrigger_unco.exe -execunix "
    "tlvd_trigger -brtype main,rel tl_unco_trigger@\\vob1";
inline const char* const kCheckin =
    "mktrtype -c \"Tracklow Integration\" -element -all -preop checkin -execwin \"tltrigger_coci.exe -required "
    "-entitydef defect\" -execunix \"tlvd_trigger -required -entitydef defect\" tl_ci_trigger@\\vob1";

}  // namespace libobj_test
