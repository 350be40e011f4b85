// The message catalogue of the listing tool, facility "linkdump_bin".
#include "linkdump_msg.h"

namespace {

// Pairs the printf-style texts of one message facility with their ids and hands both out as one
// read-only table. Texts and ids are parallel arrays, so entry i of one belongs to entry i of the
// other. Everything here has static storage, so the returned pointer stays valid while the program
// runs.
const char* const kTexts[] = {
    "usage: %s -v <vob_storage> -o <branch_type_oid>\n",
    "Can't convert %s to uuid\n",
    "Unable to find vob %s in registry\n",
    "Unable to get uuid from registry for vob %s\n",
    "Unable to obtain vob handle for vob %s: %s\n",
    "Error getting current fstat for object: %s\n",
    "Current object size in database = %u\n",
    "Error setting new fstat for object: %s\n",
    "Error generating cleartext for object: %s\n",
    "Error stat'ing cleartext container: %s\n",
    "  specified dbid: %d\n  current size in database: %u\n  current cleartext size: %u\n  specified change: %u\n\n",
    "current_db size and cleartext size match already!\n  you probably don't need to run this utility\n\n",
    "This is going to make a change internal to the database to\n"
    "modify the database fstat information to the value specified\n"
    "on the command line.  If the cleartext associated with the specified\n"
    "object is not correct, please contact support and do not continue.\n\n"
    "If you're absolutely certain the cleartext is correct, you may\n"
    "continue and update the fstat information in the database.\n"
    "It is recommended you first make a backup of the VOB database.\n\n"
    "Do you want to continue?",
    "Exiting without updating size\n",
    "Size succesfully updated in database\n",
    "specified size doesn't match cleartext size!\n\n",
    "Error parsing specified oid\n",
    "Error converting oid to dbid\n",
    "specified size already stored in database!\n  you probably don't need to run this utility\n\n",
    "Error obtaining next set of branch types\n",
    "Found %d instances of specified branch type.\n",
};

// Each id is its index plus one: the confirmation question at index 12 has id 13.
const uint16_t kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// A missing comma between two texts joins them into one literal and shifts the later texts against
// their ids; this count check then stops the build.
static_assert(sizeof kTexts / sizeof kTexts[0] == sizeof kIds / sizeof kIds[0]);

// The count comes from the ids and holds for the texts too, through the assertion above.
const msg_table kCatalogue = {"linkdump_bin", "linkdump", 1, sizeof kIds / sizeof kIds[0], kTexts, kIds};

}  // namespace

extern "C" const msg_table* _linkdump_linkdump_msg_table_adr(void) { return &kCatalogue; }
