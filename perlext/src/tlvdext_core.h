/* The work of the TLVDext functions, apart from the interpreter: each call
 * frees everything it took before it returns, and on failure leaves the
 * error text for the caller to raise. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room for an error text, its NUL included. */
#define TLVDEXT_ERR_SIZE 160

#define TLVDEXT_UTF8_TO_LOCAL 0
#define TLVDEXT_LOCAL_TO_UTF8 1

/* Each takes the argument's bytes (in, len; in[len] must be a NUL, as for
 * every interpreter string). Answers 0 with a new text in *out / *out_len,
 * to be released with tlvdext_free, or non-zero with the error text in err
 * and *out null. */
int tlvdext_convert(int direction, const char* in, size_t len, char** out, size_t* out_len,
                    char err[TLVDEXT_ERR_SIZE]);
int tlvdext_encrypt_password(const char* in, size_t len, char** out, size_t* out_len,
                             char err[TLVDEXT_ERR_SIZE]);
int tlvdext_decrypt_password(const char* in, size_t len, char** out, size_t* out_len,
                             char err[TLVDEXT_ERR_SIZE]);

/* Answers 0 when the directory was made, else non-zero with err set. */
int tlvdext_make_vd_dir(const char* dir, size_t len, char err[TLVDEXT_ERR_SIZE]);

/* Wipes and releases a text of the calls above; null: nothing. */
void tlvdext_free(char* text, size_t len);

#ifdef __cplusplus
}
#endif
