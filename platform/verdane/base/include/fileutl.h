/* Path names and files.
 *
 * Path texts come in two forms. A Windows-form text holds a "\" or begins
 * with a drive ("C:"); it is split at "\" (and at "/", which Windows takes as
 * well). Any other text is a POSIX one, split at "/". The tests and splits
 * below go by the text alone, whatever the host. Calls that reach the file
 * system take "\" as "/". */
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include "tbs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the path is in the UNC form: "\\server\share" with a server
 * and a share name, optionally followed by a separator and more. */
int fileutl_is_unc_pn(const char* path);

/* Non-zero when the path is absolute: a UNC path, a drive followed by a
 * separator ("C:\x", "C:/x") or, for a POSIX path, one beginning with "/".
 * "\x" (rooted on the current drive) and "C:x" are not absolute. */
int fileutl_is_abspn(const char* path);

/* Splits the path into its directory (without the final separator) and its
 * last component; separators at the end are ignored. The directory of a
 * component right below a root keeps the root ("/x" gives "/", "C:\x" gives
 * "C:\", "\\srv\share\x" gives "\\srv\share"); a path without a separator
 * has the directory "" ("C:" for "C:x"). Answers 0; TBS_ST_INVALID for a
 * null or empty path or one that is only a root; TBS_ST_TOO_BIG when a
 * buffer is too small (dir_size and leaf_size are the buffers' sizes in
 * bytes). */
tbs_status_t fileutl_strip_leaf(const char* path, size_t dir_size, char* dir, size_t leaf_size,
                                char* leaf);

/* The index in scopes of the first scope that holds the path (the path is
 * the scope or lies below it, "/" and "\" alike), or -1 when none does or
 * an argument is null. */
int fileutl_pname_scoped_by_list(const char* const* scopes, int count, const char* path);

/* Absolute forms of a path into buf of size bytes. fileutl_abspn: the path
 * taken from the current directory with "." and ".." folded, by the text (the
 * path need not exist; a Windows-form absolute path keeps its form).
 * fileutl_absobjpn: the absolute path of the object itself, symbolic links
 * resolved; the object must exist. Answers 0; TBS_ST_INVALID for a null or
 * empty path, TBS_ST_TOO_BIG for a small buffer, else the status of the
 * system error (TBS_ST_NOT_FOUND for a missing object). */
tbs_status_t fileutl_abspn(const char* path, size_t size, char* buf);
tbs_status_t fileutl_absobjpn(const char* path, size_t size, char* buf);

/* The status of the object at path (symbolic links followed) into *st.
 * Answers 0, TBS_ST_INVALID for null, else the status of the system error. */
tbs_status_t fileutl_stat(const char* path, struct stat* st);

/* Non-zero when the path names something. flags is reserved (pass 0). */
int fileutl_exists(const char* path, int flags);

/* Removes the file at path (a symbolic link itself, never a directory).
 * flags is reserved (pass 0). Answers 0 or the status of the system error. */
tbs_status_t fileutl_rm(const char* path, int flags);

/* Creates a new temporary file, exclusively and never through a symbolic
 * link, mode 0600, and answers it open for reading and writing (close it with
 * unix_nt_fclose), its path name in path (size bytes). dir is the folder
 * (null: the user's private temporary folder), prefix and ext begin and end
 * the name (null: "vd" and ".tmp"). fileutl_tmpfile_ext opens a text
 * stream, fileutl_tmpfile_ext_binary a binary one. Null on failure, with
 * errno set (ERANGE: path too small; the file is then not made; a planned
 * fault sets its code). */
FILE* fileutl_tmpfile_ext(const char* dir, const char* prefix, const char* ext, char* path,
                          size_t size);
FILE* fileutl_tmpfile_ext_binary(const char* dir, const char* prefix, const char* ext, char* path,
                                 size_t size);

#ifdef __cplusplus
}
#endif
