// Base types of the Windows subset: integer widths, characters, HRESULT and
// the status codes the system uses, with their standard values.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(t) t STDMETHODCALLTYPE
// Takes the name alone, with the parameter list following the closing bracket. STDMETHOD(Foo)(INT
// a) PURE becomes virtual HRESULT Foo(INT a) = 0. Each new virtual declared this way takes the
// next vtable slot, so reordering declarations in an interface changes its binary layout.
#define STDMETHOD(m) virtual HRESULT STDMETHODCALLTYPE m
#define STDMETHOD_(t, m) virtual t STDMETHODCALLTYPE m
#define PURE = 0
// C linkage keeps the function's exported name unmangled, so it can be looked up by its plain
// name; such functions cannot be overloaded.
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define STDAPI_(t) extern "C" t STDAPICALLTYPE

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef int BOOL;
typedef unsigned char BYTE;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int32_t INT;
typedef uint32_t UINT;
// Built on int32_t because the language's own long is 64 bits on LP64 systems, which would change
// structure layouts and the sign test on HRESULT.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// The _PTR types follow the width of a pointer, so a handle or address survives a cast through
// them; a cast through LONG or DWORD would drop the upper half on a 64-bit build.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef float FLOAT;
typedef double DOUBLE;
typedef char CHAR;
// A UTF-16 code unit of two bytes, a type distinct from wchar_t, so L"..." literals and the wcs
// functions do not fit; literals need the u prefix.
typedef char16_t WCHAR;
typedef char16_t OLECHAR;
typedef WCHAR TCHAR;  // the deliverables are Unicode builds
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef DWORD LCID;
typedef LONG HRESULT;
typedef LONG SCODE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef double DATE;
typedef LONG_PTR LPARAM;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The prefix is pasted onto the argument as written, so s must be a string or character literal; a
// macro name passed here is not expanded first.
#define OLESTR(s) u##s
#define TEXT(s) u##s
#define _T(s) u##s
#define _TEXT(s) u##s

// True is -1, all sixteen bits set, not 1; a BOOL TRUE stored unchanged in a VARIANT_BOOL compares
// unequal to VARIANT_TRUE.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Opaque handles.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HWND__;
typedef HWND__* HWND;
typedef void* HANDLE;

// A time in 100-nanosecond units since 1601-01-01 UTC, as two words.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

#define MAX_PATH 260

// HRESULT helpers.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
constexpr HRESULT HRESULT_FROM_WIN32(LONG x) {
    return x <= 0 ? (HRESULT)x : (HRESULT)(((uint32_t)x & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define _HR(v) ((HRESULT)(v##u))
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL _HR(0x80004001)
#define E_NOINTERFACE _HR(0x80004002)
#define E_POINTER _HR(0x80004003)
#define E_ABORT _HR(0x80004004)
#define E_FAIL _HR(0x80004005)
#define E_UNEXPECTED _HR(0x8000FFFF)
#define E_ACCESSDENIED _HR(0x80070005)
#define E_HANDLE _HR(0x80070006)
#define E_OUTOFMEMORY _HR(0x8007000E)
#define E_INVALIDARG _HR(0x80070057)

#define DISP_E_UNKNOWNINTERFACE _HR(0x80020001)
#define DISP_E_MEMBERNOTFOUND _HR(0x80020003)
#define DISP_E_PARAMNOTFOUND _HR(0x80020004)
#define DISP_E_TYPEMISMATCH _HR(0x80020005)
#define DISP_E_UNKNOWNNAME _HR(0x80020006)
#define DISP_E_NONAMEDARGS _HR(0x80020007)
#define DISP_E_BADVARTYPE _HR(0x80020008)
#define DISP_E_EXCEPTION _HR(0x80020009)
#define DISP_E_OVERFLOW _HR(0x8002000A)
#define DISP_E_BADINDEX _HR(0x8002000B)
#define DISP_E_UNKNOWNLCID _HR(0x8002000C)
#define DISP_E_ARRAYISLOCKED _HR(0x8002000D)
#define DISP_E_BADPARAMCOUNT _HR(0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL _HR(0x8002000F)

#define TYPE_E_INVDATAREAD _HR(0x80028018)
#define TYPE_E_UNSUPFORMAT _HR(0x80028019)
#define TYPE_E_REGISTRYACCESS _HR(0x8002801C)
#define TYPE_E_LIBNOTREGISTERED _HR(0x8002801D)
#define TYPE_E_ELEMENTNOTFOUND _HR(0x8002802B)
#define TYPE_E_CANTLOADLIBRARY _HR(0x80029C4A)

#define CLASS_E_NOAGGREGATION _HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE _HR(0x80040111)
#define REGDB_E_READREGDB _HR(0x80040150)
#define REGDB_E_WRITEREGDB _HR(0x80040151)
#define REGDB_E_KEYMISSING _HR(0x80040152)
#define REGDB_E_INVALIDVALUE _HR(0x80040153)
#define REGDB_E_CLASSNOTREG _HR(0x80040154)
#define MK_E_UNAVAILABLE _HR(0x800401E3)
#define CO_E_NOTINITIALIZED _HR(0x800401F0)
#define CO_E_CLASSSTRING _HR(0x800401F3)
#define CO_E_DLLNOTFOUND _HR(0x800401F8)
#define CO_E_ERRORINDLL _HR(0x800401F9)

// Win32 error codes (registry, modules, files, processes, text conversion).
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_MORE_DATA 234L
#define ERROR_DIRECTORY 267L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// The last Win32 error of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD code);
