/*
 * Turns a caught outside error into the error info and HRESULT that a method returns.
 */
#include "frame.h"

HRESULT OutsideFailure(const _com_error& error, UINT genericId) {
    HRESULT hr = error.Error();
    if (hr == E_OUTOFMEMORY || hr == DISP_E_EXCEPTION) {
        IErrorInfo* info = error.ErrorInfo();
        SetErrorInfo(0, info);
        if (info) info->Release();
        return hr;
    }
    try {
        // Thrown only for its constructor, which sets the error info; the object itself is
        // dropped.
        throw CExceptionMsg(genericId);
    } catch (const CExceptionMsg&) {
        return E_UNEXPECTED;
    } catch (const _com_error& e) {
        return e.Error();
    }
}

std::u16string Describe(const _com_error& error) {
    _bstr_t d = error.Description();
    return d.wstr();
}
