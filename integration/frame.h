// The frame of every automation method that reaches the outside servers.
#pragma once

#include "atl/comdef.h"
#include "errors.h"
#include "trace.h"

#include <new>

// Ends a member after an outside failure: E_OUTOFMEMORY and
// DISP_E_EXCEPTION pass through with the outside description put back as
// the thread's error info; any other code raises the operation's generic
// message and answers E_UNEXPECTED.
HRESULT OutsideFailure(const _com_error& error, UINT genericId);

// Runs work(), which checks nothing more and throws CExceptionMsg,
// _com_error or std::bad_alloc on failure.
template <class Work>
HRESULT RunMethodWork(UINT genericId, Work&& work) {
    try {
        work();
        return S_OK;
    } catch (const CExceptionMsg& e) {
        return e.GetHResult();
    } catch (const _com_error& e) {
        return OutsideFailure(e, genericId);
    } catch (const std::bad_alloc&) {
        SetErrorInfo(0, nullptr);
        return E_OUTOFMEMORY;
    }
}

// Clears the thread's error info, so that an argument error (which sets
// none) never shows an earlier call's description.
inline void BeginMethod() { SetErrorInfo(0, nullptr); }

// The description of an outside failure, for message arguments.
std::u16string Describe(const _com_error& error);

// Throws std::bad_alloc when a variant-array builder could not store.
inline void Stored(bool ok) {
    if (!ok) throw std::bad_alloc();
}
