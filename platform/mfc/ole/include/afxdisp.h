// The OLE dispatch part of the MFC subset: the dispatch driver that calls an
// automation object late, by dispatch id, the exceptions it throws, and OLE's
// start-up for the application.
//
// Texts: a VTS_BSTR argument is an LPCOLESTR (null passes a null BSTR); a
// VT_BSTR result is a BSTR that the caller frees with SysFreeString.
// Results are written through pvRet: VT_I2 SHORT*, VT_I4 LONG*, VT_R4 FLOAT*,
// VT_R8 DOUBLE*, VT_BOOL BOOL*, VT_ERROR SCODE*, VT_UI1 BYTE*, VT_DISPATCH
// LPDISPATCH* and VT_UNKNOWN LPUNKNOWN* (the caller releases them), VT_VARIANT
// VARIANT* (overwritten without being cleared first), VT_EMPTY none. A result
// of another type than vtRet is converted with VariantChangeType.
//
// Failures are thrown as heap objects that the catcher deletes with Delete():
// a call that the object answers with DISP_E_EXCEPTION throws
// COleDispatchException* with the object's exception information, any other
// failure (creation excepted) COleException* with its SCODE.
#pragma once

#include "win/objbase.h"
#include "win/oleauto.h"
#include "afxwin.h"

#include <string>


// An OLE failure: the SCODE.
class COleException : public CException {
public:
    explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}

    SCODE m_sc;
};

// A failure reported by the called object: its exception information.
class COleDispatchException : public CException {
public:
    COleDispatchException(const EXCEPINFO& info);

    WORD m_wCode = 0;
    SCODE m_scError = S_OK;  // the object's SCODE (DISP_E_EXCEPTION when it named none)
    DWORD m_dwHelpContext = 0;
    std::u16string m_strSource;
    std::u16string m_strDescription;
    std::u16string m_strHelpFile;
};

[[noreturn]] void AfxThrowOleException(SCODE sc);

// Starts OLE for the thread; FALSE when it cannot be started (the thread
// uses another threading model). AfxOleTerm ends what AfxOleInit started.
BOOL AfxOleInit();
void AfxOleTerm(BOOL bJustRevoke = FALSE);

class COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    explicit COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE)
        : m_lpDispatch(lpDispatch), m_bAutoRelease(bAutoRelease) {}
    // Shares the other driver's object, with a reference of its own.
    COleDispatchDriver(const COleDispatchDriver& other);
    const COleDispatchDriver& operator=(const COleDispatchDriver& other);
    ~COleDispatchDriver() { ReleaseDispatch(); }

    // Creates the object and holds its IDispatch (released with the driver).
    // FALSE on failure, with the SCODE in *pError when given.
    BOOL CreateDispatch(REFCLSID clsid, COleException* pError = nullptr);
    BOOL CreateDispatch(LPCTSTR lpszProgID, COleException* pError = nullptr);

    // Holds lpDispatch in place of the current object, which is released
    // first; with bAutoRelease the driver releases it in its turn.
    void AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    // Gives up the object without releasing it.
    LPDISPATCH DetachDispatch();
    // Releases the object when the driver owns it, and holds none.
    void ReleaseDispatch();

    // Calls member dwDispID with wFlags (DISPATCH_METHOD, DISPATCH_PROPERTYGET
    // or DISPATCH_PROPERTYPUT); pbParamInfo (such as a BYTE array initialised
    // with VTS_BSTR VTS_I4, or null for none) gives the type of each argument
    // that follows, left to right. Throws as above.
    void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo, ...);
    void GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const;
    // The value that follows is of type vtProp (as a VTS_ argument).
    void SetProperty(DISPID dwDispID, VARTYPE vtProp, ...);

    operator LPDISPATCH() const { return m_lpDispatch; }

    LPDISPATCH m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};
