/* Character sets: conversion of text between code sets, on the system's
 * converters, with input and output errors told apart. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A character set. Sets are owned by the library and live as long as the
 * process: there is nothing to close. */
typedef struct i18n_charset i18n_charset_t;

/* The special sets of i18n_charset_open_special. */
#define I18N_CHARSET_LOCAL 0 /* the local code set */
#define I18N_CHARSET_UTF8 1  /* UTF-8 */

/* Statuses of i18n_iconv_easy_ex. */
#define I18N_ICONVEX_OK 0
#define I18N_ICONVEX_INPUT_INCOMPLETE (-1)  /* input ends inside a character */
#define I18N_ICONVEX_OUTPUT_FULL (-2)       /* output would pass out_max bytes */
#define I18N_ICONVEX_INPUT_CONV_ERROR (-3)  /* byte sequence invalid in the source set */
#define I18N_ICONVEX_OUTPUT_CONV_ERROR (-4) /* valid character the target set cannot hold */
#define I18N_ICONVEX_ERROR (-5)             /* anything else: arguments, converter, memory */

/* I18N_CHARSET_UTF8 or I18N_CHARSET_LOCAL. The local code set is that of the
 * process's character-type locale; when the process is still in the "C"
 * locale (it never chose one), that of the locale the environment names
 * (LC_ALL, LC_CTYPE, LANG). Null for another value or when the set has no
 * converter. */
const i18n_charset_t* i18n_charset_open_special(int which);

/* A set by its converter name ("ISO-8859-1", "UTF-16LE", ...); null when the
 * system has no converter between it and UTF-8. */
const i18n_charset_t* i18n_charset_open(const char* name);

/* The converter name of a set; "" for null. */
const char* i18n_charset_name(const i18n_charset_t* set);

/* Converts in_len bytes of `in` from set `from` to set `to` (a NUL among the
 * bytes is converted like any character). out_max limits the converted size
 * in bytes (0: no limit).
 *
 * On success answers 0, *out is the converted text (followed by four NUL
 * bytes not counted in *out_len, so it can be used as a C string of any
 * unit size), to be released with i18n_iconv_free, and *location is in_len.
 * On failure answers one of the negative statuses above, *out is null,
 * *out_len 0 and *location the byte offset in the input where conversion
 * stopped: the start of the invalid, incomplete or unconvertible character,
 * or of the character that did not fit. out_len and location may be null. */
int i18n_iconv_easy_ex(const i18n_charset_t* from, const i18n_charset_t* to,
                       const char* in, size_t in_len, size_t out_max,
                       char** out, size_t* out_len, size_t* location);

/* Releases a text of i18n_iconv_easy_ex; null: nothing. */
void i18n_iconv_free(char* text);

/* The name of a status ("I18N_ICONVEX_INPUT_CONV_ERROR", ...); for a status
 * not listed above "I18N_CONVERT_UNKNOWN_ERROR". Never null. */
const char* i18n_iconv_status_name(int status);

#ifdef __cplusplus
}
#endif
