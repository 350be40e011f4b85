/* String utilities of the base services. Narrow text is UTF-8. */
#pragma once

#include <stddef.h>

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Looks for the first character of `ch` (one UTF-8 character, possibly
 * several bytes) in `text` at or after byte position `start`, stepping by
 * whole characters so a match never starts inside another character.
 * Answers 1 and sets *pos (when pos is not null) to the byte position of the
 * match; 0 when not found, for a null or empty text or ch, or when start is
 * not below the text's length. */
int strutl_find_char_from(const char* text, size_t start, const char* ch, size_t* pos);

/* strutl_find_char_from from position 0; `flags` is reserved (pass 0). */
int strutl_find_char(const char* text, int flags, const char* ch, size_t* pos);

/* Encodes `text` into a printable token bound to the current user: the text
 * is sealed (authenticated encryption) with the user's own key, kept in the
 * site (TLVD_SITE, default $HOME/.tlvd/site) under vdbase/<uid>/keys/<uid>.key,
 * mode 0600, made on first use. The token is NUL-terminated; it needs at
 * most 4 * (strlen(text) + 40) / 3 + 8 bytes. Answers TBS_ST_OK,
 * TBS_ST_INVALID (null argument), TBS_ST_TOO_BIG (buffer too small) or the
 * status of the key's failure. */
tbs_status_t strutl_extract_head(const char* text, char* out, size_t out_size);

/* Decodes a token of strutl_extract_head back into the text (NUL-terminated;
 * the text is never longer than the token). Never makes a key. Answers
 * TBS_ST_OK, TBS_ST_INVALID (null argument), TBS_ST_TOO_BIG (buffer too
 * small), TBS_ST_BAD_DATA (not a token, or sealed with another key),
 * TBS_ST_NOT_FOUND (the user has no key), or the status of the key's
 * failure. On failure out holds an empty text when out_size > 0. */
tbs_status_t strutl_extract_tail(const char* token, char* out, size_t out_size);

#ifdef __cplusplus
}
#endif
