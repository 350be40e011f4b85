// The version-identification stamp of a deliverable.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Prints one line with the module name, the release and the build date
// through the message library.
void tlvdint_print_verid(void);

#ifdef __cplusplus
}
#endif
