// Extension controls: the check list box.
#pragma once

#include "afxwin.h"

// A list box whose items carry a check box. Checking or unchecking an item
// (by mouse, keyboard or script) notifies CLBN_CHKCHANGE; changing the
// selection notifies LBN_SELCHANGE.
class CCheckListBox : public CListBox {
public:
    void SetCheck(int index, int check);
    int GetCheck(int index) const;
};
