// The Verdane automation server (module vdauto, type library vdauto.tlb
// beside it; interfaces in vdauto.idl). Its ProgIDs, the HRESULTs of its
// failures and the names of its fault plan.
//
// Every failure is an HRESULT with error info: the description says what
// failed, the source is the ProgID of the object's class ("Verdane.Application"
// for the application and every object it hands out, "Verdane.TriggerContext"
// for the trigger context), the GUID the interface called. Missing or wrong
// arguments give E_POINTER or E_INVALIDARG, a planned fault its code, an
// exhausted memory E_OUTOFMEMORY, a failure of the store (a damaged VOB file,
// a busy VOB) E_FAIL; the other failures are the codes below.
//
// Fault plan: every member of every object counts its calls and meets the
// faults planned for it under the name "verdane.<Object>.<Member>", the object
// being Application, Version, Versions, VOB, HyperlinkType, Hyperlink,
// Hyperlinks or TriggerContext and the member its name in vdauto.idl
// ("verdane.Application.Version", "verdane.Hyperlink.Remove",
// "verdane.Hyperlinks._NewEnum"). The plan is the site's (win/faultplan.h):
// tlvd_fault_set(name, hresult, times), read by every process of the
// site; a fired fault fails the member with the code before it does
// anything, its description naming the fault.
#pragma once

#include "win/types.h"

#define VDAUTO_PROGID_APPLICATION u"Verdane.Application"
#define VDAUTO_PROGID_TRIGGER_CONTEXT u"Verdane.TriggerContext"
#define VDAUTO_FAULT_PREFIX "verdane."

#define VDAUTO_E(n) ((HRESULT)(0x80040000u | 0x1000u | (n)))
// A path outside every view, or naming nothing in a VOB.
#define VDAUTO_E_NOT_IN_VOB VDAUTO_E(1)
// No VOB has the family UUID or tag (the VOB is gone).
#define VDAUTO_E_NO_VOB VDAUTO_E(2)
// The version does not exist (any more): removed with a cancelled
// checkout, or never in the VOB.
#define VDAUTO_E_NO_VERSION VDAUTO_E(3)
// No view has the tag.
#define VDAUTO_E_NO_VIEW VDAUTO_E(4)
// The VOB has no hyperlink type of the name.
#define VDAUTO_E_NO_HLTYPE VDAUTO_E(5)
// The hyperlink was removed.
#define VDAUTO_E_NO_HYPERLINK VDAUTO_E(6)
// The trigger context is read outside a trigger.
#define VDAUTO_E_NOT_IN_TRIGGER VDAUTO_E(7)
// The objects belong to different VOBs.
#define VDAUTO_E_OTHER_VOB VDAUTO_E(8)
