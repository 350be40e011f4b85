/* The platform library's resource-program lookup. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Registry key of the resource programs: one REG_SZ value per program, named
 * after the program, holding the name of the resource program that serves
 * it (its resource object is "<name>.Resources"). */
#define NTRES_REG_KEY "Software\\Norva\\Verdane\\CurrentVersion\\Resource Programs"

/* Writes into buffer (size characters, terminator included) the name of the
 * resource program serving the program app_name (a name without path and
 * extension): the registered value when there is one, else app_name itself
 * (the program serves its own resources). Answers 0, or 1 when app_name is
 * null or empty, buffer is null, the name does not fit, or the registered
 * value is empty or not REG_SZ (the program has no resource program).
 * Counted as "nt_find_vb_resource_app_name"; a planned fault answers its
 * code. */
int nt_find_vb_resource_app_name(const char* app_name, char* buffer, int size);

#ifdef __cplusplus
}
#endif
