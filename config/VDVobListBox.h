// Wrapper of Verdane's VOB-list control: its members by dispatch identifier.
#pragma once

#include <afxwin.h>

class CVDVobListBox : public CWnd {
public:
    long GetListIndex() const {
        long index = -1;
        GetProperty(0x3, VT_I4, &index);
        return index;
    }
    void SetListIndex(long index) { SetProperty(0x3, VT_I4, index); }
    long GetListCount() const {
        long count = 0;
        GetProperty(0x4, VT_I4, &count);
        return count;
    }
    CString GetList(long index) {
        CString text;
        static const BYTE params[] = VTS_I4;
        InvokeHelper(0x6, DISPATCH_PROPERTYGET, VT_BSTR, &text, params, index);
        return text;
    }
    void FillList() { InvokeHelper(0x5, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_NONE)); }
};
