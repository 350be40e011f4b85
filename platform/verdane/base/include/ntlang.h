/* The platform library's user-interface language. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The user-interface language as a Windows language id: the primary
 * language in the low 10 bits, the sublanguage above (1, the default, here).
 * Taken from the messages locale the environment names (LC_ALL,
 * LC_MESSAGES, LANG, in that order; "ja_JP.UTF-8" gives 0x0411); English
 * (0x0409) for "C", "POSIX", none, or a language without an id here. A planned
 * fault answers 0. */
unsigned short nt_get_ui_language(void);

#ifdef __cplusplus
}
#endif
