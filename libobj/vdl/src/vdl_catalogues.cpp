// The object library's message catalogues: "libobj/vdl", "vdl/view" and
// the registry's. Texts are addressed by their 0-based index.
#include "vdl_frame.h"

namespace {

const char* const kVdlTexts[] = {
    "Error transmutating foo object \"%s\".\n",
    "Failed to obtain creation comments.\n",
    "Meta-type of object found (\"%s\") is inappropriate for an element.\n",
    "Failed to obtain meta-type of object found, can't verify that it is an element.\n",
    "Failed to obtain default region information for this host.\n",
    "Failed to obtain default region information for this host.\n",
    "No entry found in view tag registry for view object with the object id \"%s\".\n",
    "Unable to obtain registry information for view tag \"%s\".\n",
    "Unable to obtain registry information for VOB tag \"%s\".\n",
    "Unable to obtain view tag information from the registry.\n",
    "Unable to obtain VOB tag information from the registry.\n",
    "Failed to delete entry returned from registry.\n",
    "Failed to delete entry returned from registry.\n",
    "No entry was found in the view object registry for the view with the view tag \"%s\".\n",
    "Failed to close the cursor used for a view registry lookup.\nStatus value: %d\nError message from registry call:\n%s\n",
    "Failed to delete a view registry entry.\nStatus value: %d\nError message from registry call:\n%s\n",
    "No entry found in view tag registry for view object with the tag \"%s\".\n",
    "No entry found in VOB object registry for VOB with family id of \"%s\".\n",
    "Failed to close the cursor used for a VOB registry lookup.\nStatus value: %d\nError message from registry call:\n%s\n",
    "Failed to delete a VOB registry entry.\nStatus value: %d\nError message from registry call:\n%s\n",
    "No entry found in VOB object registry for VOB with replica id of \"%s\".\n",
    "No entry found in VOB tag registry for VOB with the tag \"%s\".\n",
    "The context \"%s\" specified by the object selector is not a valid VOB selector.\n",
    "Could not find \"%s\" object using object selector \"%s\".\n",
    "Object found using object selector \"%s\" has a meta-type of \"%s\" but a meta-type of \"%s\" was expected.\n",
    "Unable to parse context portion of object selector \"%s\" to determine view context.\n",
    "Unable to determine view context for object selector \"%s\".\n",
    "Unable to obtain view tag for current view.\n",
    "Unable to determine VOB using selector \"%s\".\n",
    "Unable to determine default region.\n",
    "The region name \"%s\" does not exist.\n",
    "Unrecognized mount option: \"%s\"\n",
    "A registry entry already exists for \"%s:%s\".\n",
    "Unable to add a registry entry for \"%s:%s\": %s.\n",
    "Unable to replace the registry entry for \"%s:%s\": %s.\n",
    "Could not find well-known object #%d in VOB \"%s\".\n",
    "Object selector has invalid type: \"%s\".\n",
    "Equality operation failed.\nStatus value: %d\nError message:\n%s\n",
    "Failed to close a VOB cursor.\nStatus value: %d\nError message:\n%s\n",
    "No \"%s\" selected by \"%s\".\n",
    "Failed to determine checkout state of a version object.\nStatus value: %d\nError message:\n%s\n",
    "Failed to obtain meta-type of object found, can't verify that it is a branch.\n",
    "Meta-type of object found (\"%s\") is inappropriate for a branch.\n",
    "Failed to obtain meta-type of object found, can't verify that it is a version.\n",
    "Meta-type of object found (\"%s\") is inappropriate for a version.\n",
    "Failed to obtain meta-type of object found, can't verify that it is a file system object.\n",
    "Meta-type of object found (\"%s\") is inappropriate for a file system object.\n",
    "Pathname provided did not resolve to a version object.\n",
    "Failed to obtain meta-type of object found, can't verify that it is a VOB symbolic link.\n",
    "Meta-type of object found (\"%s\") is inappropriate for a VOB symbolic link.\n",
    "Meta-type of object found (\"%s\") is inappropriate for a derived object.\n",
    "Pathname provided did not resolve to a derived object.\n",
    "Unable to resolve name \"%s\" to a Verdane entity.\n",
};
const uint16_t kVdlIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74};

const char* const kViewTexts[] = {
    "Cannot open config spec file for view \"%s\".\n%s: %s\n",
    "Cannot read config spec file for view \"%s\".\n%s: %s\n",
    "Cannot get view info for current view: %s.\n",
    "Cannot get view info for working directory view: %s.\n",
    "Cannot get view info for set view: %s.\n",
    "No view is set, and current working directory is not in a view.\n",
    "Current working directory is not in a view.\n",
    "No view is set.\n",
    "Can not unregister view \"%s\".\n",
    "Can not get view handle for view \"%s\".\n",
    "Can not stop view server for view \"%s\".\n",
    "Found multiple tags for this view. To list them, run:\n\tvdtool lsview -uuid %s\n",
    "There are multiple view objects in the registry for for the view with this uuid:\n\n\t%s\n",
    "There are duplicate entries in the registry for view tag \"%s\".\n",
    "Call to view_mfs_inval_view() for view \"%s\" failed with status: %d",
    "Unable to retrieve config spec for view \"%s\": %s.\n",
};
const uint16_t kViewIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const char* const kRegistryTexts[] = {
    "Error transmutating foo object \"%s\".\n",
    "Failed to delete registry entry info structure.\nStatus value: %d\nError message from registry call:\n%s",
    "Can't modify the name of a region.\nRegion name: %s\nAttempted change: %s\n",
    "Can't modify the replica ID of a VOB registry object entry.\nReplica ID: %s\nAttempted change: %s\n",
    "Can't modify the name of a tag.\nTag name: %s\nAttempted change: %s\n",
    "Unexpected output message caught in call to vob_utl_is_mounted_vob_pname.\nError message:\n%s",
    "Bad data in registry entry for VOB registry tag \"%s\".\n",
};
const uint16_t kRegistryIds[] = {1, 2, 3, 4, 5, 6, 7};

const msg_table kVdlTable = {"vdl_libobj", "libobj/vdl", 2, 53, kVdlTexts, kVdlIds};
const msg_table kViewTable = {"vdl_libobj", "vdl/view", 4, 16, kViewTexts, kViewIds};
const msg_table kRegistryTable = {"vdl_libobj", "libobj/vdl", 6, 7, kRegistryTexts, kRegistryIds};

}  // namespace

extern "C" const msg_table* _vdl_vdl_msg_table_adr(void) { return &kVdlTable; }
extern "C" const msg_table* _vdl_view_vdl_msg_table_adr(void) { return &kViewTable; }
extern "C" const msg_table* _vdl_registry_vdl_msg_table_adr(void) { return &kRegistryTable; }
