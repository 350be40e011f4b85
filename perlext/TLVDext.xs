/* Interpreter glue of TLVDext. Every call does its work in tlvdext_core,
 * which has released all it took when it returns; only then may a call
 * croak, so no unwinding ever skips a cleanup. */
#define PERL_NO_GET_CONTEXT
#include "EXTERN.h"
#include "perl.h"
#include "XSUB.h"

#include "tlvdext_core.h"

/* The bootstrap is the module's only export (also under its decorated name). */
__attribute__((visibility("default"))) XS_EXTERNAL(boot_TLVDext);
__attribute__((visibility("default"))) XS_EXTERNAL(_boot_TLVDext);
XS_EXTERNAL(_boot_TLVDext) { boot_TLVDext(aTHX_ cv); }

typedef int (*tlvdext_text_fn)(const char*, size_t, char**, size_t*, char*);

static int to_local(const char* in, size_t len, char** out, size_t* out_len, char* err) {
    return tlvdext_convert(TLVDEXT_UTF8_TO_LOCAL, in, len, out, out_len, err);
}

static int to_utf8(const char* in, size_t len, char** out, size_t* out_len, char* err) {
    return tlvdext_convert(TLVDEXT_LOCAL_TO_UTF8, in, len, out, out_len, err);
}

/* Runs one text call; answers the result as a new string or croaks. */
static SV* text_call(pTHX_ SV* arg, tlvdext_text_fn fn) {
    STRLEN len = 0;
    const char* in = SvPV(arg, len);
    char* out = NULL;
    size_t out_len = 0;
    char err[TLVDEXT_ERR_SIZE];
    if (fn(in, len, &out, &out_len, err)) croak("%s", err);
    SV* result = newSVpvn(out, out_len);
    tlvdext_free(out, out_len);
    return result;
}

MODULE = TLVDext    PACKAGE = TLVDext

PROTOTYPES: DISABLE

SV*
convert_utf8_to_local(s)
    SV* s
  CODE:
    RETVAL = text_call(aTHX_ s, to_local);
  OUTPUT:
    RETVAL

SV*
convert_local_to_utf8(s)
    SV* s
  CODE:
    RETVAL = text_call(aTHX_ s, to_utf8);
  OUTPUT:
    RETVAL

SV*
encrypt_password(s)
    SV* s
  CODE:
    RETVAL = text_call(aTHX_ s, tlvdext_encrypt_password);
  OUTPUT:
    RETVAL

SV*
decrypt_password(s)
    SV* s
  CODE:
    RETVAL = text_call(aTHX_ s, tlvdext_decrypt_password);
  OUTPUT:
    RETVAL

int
make_vd_dir(dir)
    SV* dir
  PREINIT:
    STRLEN len = 0;
    const char* path = NULL;
    char err[TLVDEXT_ERR_SIZE];
  CODE:
    path = SvPV(dir, len);
    if (tlvdext_make_vd_dir(path, len, err)) croak("%s", err);
    RETVAL = 0;
  OUTPUT:
    RETVAL
