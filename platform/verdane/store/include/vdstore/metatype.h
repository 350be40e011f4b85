/* Meta-types of VOB objects: the kind number every object of a VOB carries.
 * These are the numbers of the VOB services; they are stored in the VOB
 * files and must never change. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum vdstore_mtype {
    VDSTORE_MT_VOB = 1,             /* the VOB object itself */
    VDSTORE_MT_DIR_ELEMENT = 2,     /* element of the element type "directory" */
    VDSTORE_MT_VERSION = 3,         /* checked-in version of a file element */
    VDSTORE_MT_HYPERLINK = 4,
    VDSTORE_MT_FILE_ELEMENT = 5,    /* element of any other element type */
    VDSTORE_MT_DIR_VERSION = 6,     /* checked-in version of a directory element */
    VDSTORE_MT_LABEL = 7,           /* a label of a label type attached to a version */
    VDSTORE_MT_CHECKEDOUT = 8,      /* a version while it is checked out */
    VDSTORE_MT_EVENT = 9,           /* event records (creation, checkout, ...) */
    VDSTORE_MT_BRANCH = 11,
    VDSTORE_MT_REPLICA = 12,
    VDSTORE_MT_ELEMENT_TYPE = 13,
    VDSTORE_MT_BRANCH_TYPE = 14,
    VDSTORE_MT_ATTRIBUTE_TYPE = 15,
    VDSTORE_MT_HYPERLINK_TYPE = 16,
    VDSTORE_MT_TRIGGER_TYPE = 17,
    VDSTORE_MT_LABEL_TYPE = 20
};

/* Kinds of trigger-type actions. */
enum vdstore_action_kind {
    VDSTORE_ACTION_EXECUNIX = 5,    /* command line for UNIX clients (-execunix) */
    VDSTORE_ACTION_EXECWIN = 6      /* command line for Windows clients (-execwin) */
};

/* Kinds of trigger-type restrictions: the meta-type of the type restricted to. */
enum vdstore_restriction_kind {
    VDSTORE_RESTRICT_ELTYPE = VDSTORE_MT_ELEMENT_TYPE,
    VDSTORE_RESTRICT_BRTYPE = VDSTORE_MT_BRANCH_TYPE
};

/* Numbers of the VOB operations a trigger type fires on. */
enum vdstore_op {
    VDSTORE_OP_CHECKOUT = 5,
    VDSTORE_OP_CHECKIN = 6,
    VDSTORE_OP_UNCHECKOUT = 7
};

#ifdef __cplusplus
}
#endif
