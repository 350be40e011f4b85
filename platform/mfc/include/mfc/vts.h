// Argument types of late-bound calls (InvokeHelper, SetProperty), one byte
// each, and the packing of such an argument list into variants, shared by
// the hosted controls (afxwin.h) and the dispatch driver (afxdisp.h).
#pragma once

#include "win/oleauto.h"

#include <cstdarg>
#include <vector>

#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"      // LPCOLESTR
#define VTS_DISPATCH "\x09"  // LPDISPATCH
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"      // BOOL
#define VTS_VARIANT "\x0C"   // const VARIANT* (passed as it stands; the caller keeps what it owns)
#define VTS_UNKNOWN "\x0D"   // LPUNKNOWN
#define VTS_UI1 "\x11"

namespace mfc {

// The arguments of one call, last argument first as DISPPARAMS holds them;
// frees the texts it made.
class VariantArgs {
public:
    VariantArgs() = default;
    VariantArgs(const VariantArgs&) = delete;
    VariantArgs& operator=(const VariantArgs&) = delete;
    ~VariantArgs();

    // Reads one argument of type vt from the list. E_INVALIDARG for a type
    // without a VTS_ code, E_OUTOFMEMORY when a text cannot be made.
    HRESULT add(VARTYPE vt, va_list& ap);
    // Every argument that info (null: none) names.
    HRESULT add_all(const BYTE* info, va_list& ap);

    VARIANT* data() { return args_.empty() ? nullptr : args_.data(); }
    UINT count() const { return static_cast<UINT>(args_.size()); }
    // The argument at position i of the call (0: the first).
    const VARIANT& at(UINT i) const { return args_[args_.size() - 1 - i]; }

private:
    std::vector<VARIANT> args_;
    std::vector<BSTR> texts_;
};

}  // namespace mfc
