// Every class of the object library, declared up front so that headers can
// name each other without cycles. Handles first, then bodies, then the
// other families.
#pragma once

template <class T> class GCL_Handle;
class GCL_HandleBase;
class GCL_Body;
class GCL_Status;
class GCL_String;

// ---- values without virtual operations
class VDL_Oid;
class VDL_Uuid;
class VDL_ObjSelKind;
class VDL_ObjectSelector;
class VDL_Pathname;
class VDL_RegistryKeyValue;
class VDL_RgyEntryInfo;
class VDL_RgyCursor;

// ---- handles
class VDL_ViewTag;
class VDL_VobTag;
class VDL_View;
class VDL_Vob;
class VDL_Host;
class VDL_RegistryEntry;
class VDL_RegistryEntryTag;
class VDL_VobObjectCache;
class VDL_HyperlinkComposite;
class VDL_HyperlinkArrow;
class VDL_VobObject;
class VDL_NamedObj;
class VDL_TypeObj;
class VDL_AttributeType;
class VDL_BranchType;
class VDL_ElementType;
class VDL_HyperlinkType;
class VDL_LabelType;
class VDL_TriggerType;
class VDL_Hyperlink;
class VDL_FileSysObj;
class VDL_Element;
class VDL_Version;
class VDL_Branch;

// ---- bodies
class VDL_ViewTagRep;
class VDL_VobTagRep;
class VDL_ViewRep;
class VDL_VobRep;
class VDL_HostRep;
class VDL_RegistryEntryRep;
class VDL_RegistryEntryTagRep;
class VDL_VobObjectCacheRep;
class VDL_HyperlinkCompositeRep;
class VDL_HyperlinkArrowRep;
class VDL_VobObjectRep;
class VDL_NamedObjRep;
class VDL_TypeObjRep;
class VDL_AttributeTypeRep;
class VDL_BranchTypeRep;
class VDL_ElementTypeRep;
class VDL_HyperlinkTypeRep;
class VDL_LabelTypeRep;
class VDL_TriggerTypeRep;
class VDL_HyperlinkRep;
class VDL_FileSysObjRep;
class VDL_ElementRep;
class VDL_VersionRep;
class VDL_BranchRep;

// ---- per-VOB type managers
class VDL_AttributeManager;
class VDL_BranchManager;
class VDL_ElementManager;
class VDL_HyperlinkManager;
class VDL_LabelManager;

// ---- updates
class VDL_Update;
class VDL_VobObjectUpdate;
class VDL_NamedObjUpdate;
class VDL_TypeObjUpdate;
class VDL_AttributeTypeUpdate;
class VDL_BranchTypeUpdate;
class VDL_ElementTypeUpdate;
class VDL_HyperlinkTypeUpdate;
class VDL_LabelTypeUpdate;
class VDL_TriggerTypeUpdate;

// ---- cursors
class ViewTagCursor;
class VDL_VobCursor;

// ---- lists and their elements
class VDL_VobObserver;
class VDL_VobObserverList;
class VDL_VobOperationList;
class VDL_TriggerTypeAction;
class VDL_TriggerTypeActionList;
class VDL_TriggerTypeRestriction;
class VDL_TriggerTypeRestrictionList;

// ---- information records, events, values
class VDL_InfoStg;
class VDL_AttributeTypeInfo;
class VDL_TriggerTypeInfo;
class VDL_Event;
class VDL_EventInfo;
class VDL_LockInfo;
class VDL_Attribute;
class VDL_Value;
