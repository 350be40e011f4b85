/* The trigger mechanism's contract with the programs it starts.
 *
 * Program folder: the first word of an action names a program in
 * <ProductHome>/bin only, where ProductHome is the REG_SZ value of that name
 * under HKEY_LOCAL_MACHINE\Software\Norva\Verdane\CurrentVersion. A final
 * ".exe" (any letter case) is dropped, so "tltrigger_coci.exe" names
 * <ProductHome>/bin/tltrigger_coci. A first word with a directory part is
 * refused; the search path and the current directory are never consulted.
 *
 * Client platform: the REG_SZ value TriggerPlatform under the same key picks
 * the actions run: "unix" runs the -execunix actions (kind 5), anything else
 * or no value the -execwin actions (kind 6).
 *
 * The started program gets its arguments as an argument vector (the action's
 * words split on blanks, no shell) and the trigger context in these
 * environment variables, all set for every run: */
#pragma once

#define VDSTORE_REG_KEY "Software\\Norva\\Verdane\\CurrentVersion"
#define VDSTORE_REG_PRODUCT_HOME "ProductHome"
#define VDSTORE_REG_TRIGGER_PLATFORM "TriggerPlatform"

/* Absolute path of the element in the view (<view root>/<VOB tag>/<path>). */
#define VDSTORE_ENV_PN "VERDANE_PN"
/* Extended path of the version operated on: the path, "@@", the branch path
 * and the version number, or "CHECKEDOUT" for a checked-out version
 * ("/v/vob/a.c@@/main/CHECKEDOUT"). Before a checkout: the version being
 * checked out; after it, the checked-out version; after a checkin, the new
 * version; before a cancelled checkout, the checked-out version; after it,
 * the version the view selects again. */
#define VDSTORE_ENV_XPN "VERDANE_XPN"
/* Tag of the view the operation runs in. */
#define VDSTORE_ENV_VIEW_TAG "VERDANE_VIEW_TAG"
/* Operation kind, lower case: "checkout", "checkin" or "uncheckout". */
#define VDSTORE_ENV_OP_KIND "VERDANE_OP_KIND"
/* "pre" before the operation, "post" after it. */
#define VDSTORE_ENV_WHEN "VERDANE_TRIGGER_WHEN"
/* Name of the trigger type being run. */
#define VDSTORE_ENV_TRTYPE "VERDANE_TRTYPE"
/* VOB tag, the VOB's family UUID, and the object id of the version operated
 * on (the same version as VERDANE_XPN), in the text form of vdstore::Oid. */
#define VDSTORE_ENV_VOB_TAG "VERDANE_VOB_TAG"
#define VDSTORE_ENV_VOB_FAMILY "VERDANE_VOB_FAMILY_UUID"
#define VDSTORE_ENV_VERSION_OID "VERDANE_VERSION_OID"
/* Element type and branch type names of the element. */
#define VDSTORE_ENV_ELTYPE "VERDANE_ELTYPE"
#define VDSTORE_ENV_BRTYPE "VERDANE_BRTYPE"
/* Login name of the user and the operation's comment (may be empty). */
#define VDSTORE_ENV_USER "VERDANE_USER"
#define VDSTORE_ENV_COMMENT "VERDANE_COMMENT"

/* Series of a command over several elements only (absent otherwise): a fresh
 * random id per command, "1" on the first element else "0", "1" on the last
 * element else "0". */
#define VDSTORE_ENV_SERIES_ID "VERDANE_SERIES_ID"
#define VDSTORE_ENV_BEGIN_SERIES "VERDANE_BEGIN_SERIES"
#define VDSTORE_ENV_END_SERIES "VERDANE_END_SERIES"
