/* String utilities of the base services. Narrow text is UTF-8. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "stg.h"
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

/* Looks for the text str in text at or after byte position start. Answers 1
 * and sets *pos (when pos is not null) to the byte position of the first
 * match; 0 when not found, for a null text or str, an empty str, or a start
 * past the text's end. */
int strutl_find_str(const char* text, size_t start, const char* str, size_t* pos);

/* Compares two texts ignoring letter case (UTF-8 characters folded to lower
 * case, then collated by the process's collation locale): negative, 0 or
 * positive. A null text sorts before every other. */
int strutl_stricoll(const char* a, const char* b);

/* Copies text into buf of size bytes, always terminated; a text that does not
 * fit is cut at a character boundary. Answers 0, TBS_ST_TOO_BIG when it was
 * cut, TBS_ST_INVALID for a null argument or size 0. */
tbs_status_t strutl_cpy_buf(char* buf, size_t size, const char* text);

/* Reads a whole integer: optional blanks, an optional sign, then digits of
 * the base (0: "0x" hexadecimal, a leading "0" octal, else decimal; or 2 to
 * 36), and nothing after. Answers 0 with *out set; TBS_ST_INVALID for a null
 * argument, another base or a text that is not such a number (*out then
 * unchanged), TBS_ST_TOO_BIG for a value out of the range of long. */
tbs_status_t strutl_strtol(const char* text, int base, long* out);

/* The value in the base (2 to 36, lower-case digits), zero-padded to width
 * digits (width -1 or 0: no padding). The text is kept per thread until the
 * next call on that thread; null for another base. */
const char* strutl_u32tostr(uint32_t value, int base, int width);

/* Reads the whole file at path as one text (mode must be STRUTL_READ_FILE).
 * The text is terminated and allocated in area, or on the heap when area is
 * null (release it with stg_free); *length (when not null) is its length in
 * bytes. reserved must be 0. Null on failure, with errno set (EINVAL for a
 * bad argument, EISDIR for a directory, the code of a planned fault). */
#define STRUTL_READ_FILE 1
char* strutl_read(int mode, const char* path, stg_area_t area, size_t* length, int reserved);

#ifdef __cplusplus
}
#endif
