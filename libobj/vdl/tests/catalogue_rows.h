// The catalogues' texts as the library's users rely on them: index, id, text.
#pragma once

#include <cstdint>

// Three constant tables pair each message text with its index and id, so that tests can compare
// what the library hands out with fixed wording. The position in the array equals the index field,
// while the id is a separate number that restarts at 1 in each table. An id therefore means
// something only together with its table: id 2 is about creation comments in the first table and
// about reading a config spec in the second. There is no code here beyond the data, and the texts
// are string literals that live as long as the program.
struct CatalogueRow {
    // Counts from 0 without gaps and matches the row's own place in its array. A row put in the
    // middle shifts the index of all rows after it.
    int index;
    // Starts at 1, so it is the index plus one for as long as the ids run without a gap. It can't
    // be worked out from the index everywhere: see the jump in the first table.
    uint16_t id;
    // A printf-style format whose placeholders fix the number, order and type of the arguments.
    // Newlines and tabs are part of the text and count in an exact comparison.
    const char* text;
};

// Indexes 0 to 28 carry ids 1 to 29, then the ids jump to 51: index 29 has id 51 and index 52 has
// id 74, an offset of 22 instead of 1. Ids 5 and 6 share one text, and so do ids 12 and 13, so a
// text alone does not identify its row. Most rows end in a newline that belongs to the text.
inline const CatalogueRow kVdlRows[] = {
    {0, 1, "Error transmutating foo object \"%s\".\n"},
    {1, 2, "Failed to obtain creation comments.\n"},
    {2, 3, "Meta-type of object found (\"%s\") is inappropriate for an element.\n"},
    {3, 4, "Failed to obtain meta-type of object found, can't verify that it is an element.\n"},
    {4, 5, "Failed to obtain default region information for this host.\n"},
    {5, 6, "Failed to obtain default region information for this host.\n"},
    {6, 7, "No entry found in view tag registry for view object with the object id \"%s\".\n"},
    {7, 8, "Unable to obtain registry information for view tag \"%s\".\n"},
    {8, 9, "Unable to obtain registry information for VOB tag \"%s\".\n"},
    {9, 10, "Unable to obtain view tag information from the registry.\n"},
    {10, 11, "Unable to obtain VOB tag information from the registry.\n"},
    {11, 12, "Failed to delete entry returned from registry.\n"},
    {12, 13, "Failed to delete entry returned from registry.\n"},
    {13, 14, "No entry was found in the view object registry for the view with the view tag \"%s\".\n"},
    {14, 15, "Failed to close the cursor used for a view registry lookup.\nStatus value: %d\nError message from registry call:\n%s\n"},
    {15, 16, "Failed to delete a view registry entry.\nStatus value: %d\nError message from registry call:\n%s\n"},
    {16, 17, "No entry found in view tag registry for view object with the tag \"%s\".\n"},
    {17, 18, "No entry found in VOB object registry for VOB with family id of \"%s\".\n"},
    {18, 19, "Failed to close the cursor used for a VOB registry lookup.\nStatus value: %d\nError message from registry call:\n%s\n"},
    {19, 20, "Failed to delete a VOB registry entry.\nStatus value: %d\nError message from registry call:\n%s\n"},
    {20, 21, "No entry found in VOB object registry for VOB with replica id of \"%s\".\n"},
    {21, 22, "No entry found in VOB tag registry for VOB with the tag \"%s\".\n"},
    {22, 23, "The context \"%s\" specified by the object selector is not a valid VOB selector.\n"},
    {23, 24, "Could not find \"%s\" object using object selector \"%s\".\n"},
    {24, 25, "Object found using object selector \"%s\" has a meta-type of \"%s\" but a meta-type of \"%s\" was expected.\n"},
    {25, 26, "Unable to parse context portion of object selector \"%s\" to determine view context.\n"},
    {26, 27, "Unable to determine view context for object selector \"%s\".\n"},
    {27, 28, "Unable to obtain view tag for current view.\n"},
    {28, 29, "Unable to determine VOB using selector \"%s\".\n"},
    {29, 51, "Unable to determine default region.\n"},
    {30, 52, "The region name \"%s\" does not exist.\n"},
    {31, 53, "Unrecognized mount option: \"%s\"\n"},
    {32, 54, "A registry entry already exists for \"%s:%s\".\n"},
    {33, 55, "Unable to add a registry entry for \"%s:%s\": %s.\n"},
    {34, 56, "Unable to replace the registry entry for \"%s:%s\": %s.\n"},
    {35, 57, "Could not find well-known object #%d in VOB \"%s\".\n"},
    {36, 58, "Object selector has invalid type: \"%s\".\n"},
    {37, 59, "Equality operation failed.\nStatus value: %d\nError message:\n%s\n"},
    {38, 60, "Failed to close a VOB cursor.\nStatus value: %d\nError message:\n%s\n"},
    {39, 61, "No \"%s\" selected by \"%s\".\n"},
    {40, 62, "Failed to determine checkout state of a version object.\nStatus value: %d\nError message:\n%s\n"},
    {41, 63, "Failed to obtain meta-type of object found, can't verify that it is a branch.\n"},
    {42, 64, "Meta-type of object found (\"%s\") is inappropriate for a branch.\n"},
    {43, 65, "Failed to obtain meta-type of object found, can't verify that it is a version.\n"},
    {44, 66, "Meta-type of object found (\"%s\") is inappropriate for a version.\n"},
    {45, 67, "Failed to obtain meta-type of object found, can't verify that it is a file system object.\n"},
    {46, 68, "Meta-type of object found (\"%s\") is inappropriate for a file system object.\n"},
    {47, 69, "Pathname provided did not resolve to a version object.\n"},
    {48, 70, "Failed to obtain meta-type of object found, can't verify that it is a VOB symbolic link.\n"},
    {49, 71, "Meta-type of object found (\"%s\") is inappropriate for a VOB symbolic link.\n"},
    {50, 72, "Meta-type of object found (\"%s\") is inappropriate for a derived object.\n"},
    {51, 73, "Pathname provided did not resolve to a derived object.\n"},
    {52, 74, "Unable to resolve name \"%s\" to a Verdane entity.\n"},
};

// The ids have no gap here: indexes 0 to 15 carry ids 1 to 16. Argument order differs from row to
// row: id 1 takes three strings, the first of them the view, while id 15 takes a string and then
// an integer. Id 15 also ends without a newline, unlike its neighbours, so a comparison must not
// assume one.
inline const CatalogueRow kViewRows[] = {
    {0, 1, "Cannot open config spec file for view \"%s\".\n%s: %s\n"},
    {1, 2, "Cannot read config spec file for view \"%s\".\n%s: %s\n"},
    {2, 3, "Cannot get view info for current view: %s.\n"},
    {3, 4, "Cannot get view info for working directory view: %s.\n"},
    {4, 5, "Cannot get view info for set view: %s.\n"},
    {5, 6, "No view is set, and current working directory is not in a view.\n"},
    {6, 7, "Current working directory is not in a view.\n"},
    {7, 8, "No view is set.\n"},
    {8, 9, "Can not unregister view \"%s\".\n"},
    {9, 10, "Can not get view handle for view \"%s\".\n"},
    {10, 11, "Can not stop view server for view \"%s\".\n"},
    {11, 12, "Found multiple tags for this view. To list them, run:\n\tvdtool lsview -uuid %s\n"},
    {12, 13, "There are multiple view objects in the registry for for the view with this uuid:\n\n\t%s\n"},
    {13, 14, "There are duplicate entries in the registry for view tag \"%s\".\n"},
    {14, 15, "Call to view_mfs_inval_view() for view \"%s\" failed with status: %d"},
    {15, 16, "Unable to retrieve config spec for view \"%s\": %s.\n"},
};

// Indexes 0 to 6 carry ids 1 to 7. The first text is the same as the first one of kVdlRows, so
// finding it in a message does not tell which catalogue it came from. Ids 2 and 6 end with the
// "%s" of the inner error message and add no newline of their own.
inline const CatalogueRow kRegistryRows[] = {
    {0, 1, "Error transmutating foo object \"%s\".\n"},
    {1, 2, "Failed to delete registry entry info structure.\nStatus value: %d\nError message from registry call:\n%s"},
    {2, 3, "Can't modify the name of a region.\nRegion name: %s\nAttempted change: %s\n"},
    {3, 4, "Can't modify the replica ID of a VOB registry object entry.\nReplica ID: %s\nAttempted change: %s\n"},
    {4, 5, "Can't modify the name of a tag.\nTag name: %s\nAttempted change: %s\n"},
    {5, 6, "Unexpected output message caught in call to vob_utl_is_mounted_vob_pname.\nError message:\n%s"},
    {6, 7, "Bad data in registry entry for VOB registry tag \"%s\".\n"},
};

