// Common controls: image lists, the tree view and the list view.
//
// A dialog template names them by class: CONTROL "", id, "SysTreeView32",
// TVS_... and CONTROL "", id, "SysListView32", LVS_...; they need no control
// hosting. A picture is CONTROL "#<bitmap id>", id, "Static", SS_BITMAP
// (script and tty modes show it as the label "(picture)"). Their notifications reach the dialog's message map as WM_NOTIFY
// (ON_NOTIFY).
//
// Script and tty modes: a tree is a list field whose rows are its visible
// items in order (key: the item's path, the texts of it and its ancestors
// joined by "\"; cell: the text indented two blanks per level after "+ "
// for a closed item with an expand button, "- " for an open one, else two
// blanks). Choosing a row selects the item and, when it is closed and has
// an expand button, expands it (TVN_ITEMEXPANDING first, which may refuse).
// A list view is a list field with its column headers and one row per item
// (several rows may be chosen unless LVS_SINGLESEL); choosing rows sets the
// selection. In window mode they are Qt item views whose object names are
// their control ids.
#pragma once

#include "afxwin.h"

// ---- Image lists ----------------------------------------------------------------

#define ILC_COLOR 0x0000
#define ILC_MASK 0x0001

struct IMAGELIST_;
typedef IMAGELIST_* HIMAGELIST;

// Images of one size cut from a bitmap resource left to right; the mask
// colour is drawn transparent.
class CImageList : public CObject {
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // The bitmap resource id of the resource module, images cx pixels wide;
    // grow is how many images the list grows by (kept for callers).
    BOOL Create(UINT bitmap_id, int cx, int grow, COLORREF mask);
    BOOL DeleteImageList();
    int GetImageCount() const;
    HIMAGELIST GetSafeHandle() const { return this ? m_hImageList : nullptr; }

    HIMAGELIST m_hImageList = nullptr;
};

// ---- Notifications ----------------------------------------------------------------

#define NM_FIRST 0u
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGED (TVN_FIRST - 51)
#define TVN_ITEMEXPANDING (TVN_FIRST - 54)
#define LVN_FIRST (0u - 100u)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)

// ---- Tree view --------------------------------------------------------------------

#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_SHOWSELALWAYS 0x0020

struct TREEITEM_;
typedef TREEITEM_* HTREEITEM;
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040

#define TVIS_SELECTED 0x0002
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003

#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009

#define TVSIL_NORMAL 0

struct TVITEMW {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;  // 1: the item shows an expand button
    LPARAM lParam = 0;
};
typedef TVITEMW TVITEM;

struct TVINSERTSTRUCTW {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEMW item;
};
typedef TVINSERTSTRUCTW TVINSERTSTRUCT;

struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = 0;  // TVE_EXPAND or TVE_COLLAPSE
    TVITEMW itemOld;
    TVITEMW itemNew;
};
typedef NMTREEVIEWW NM_TREEVIEW;
typedef NMTREEVIEWW NMTREEVIEW;

class CTreeCtrl : public CWnd {
public:
    CImageList* SetImageList(CImageList* images, int kind);
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
    HTREEITEM InsertItem(LPCTSTR text, int image, int selected_image, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    // mask: TVIF_CHILDREN, TVIF_STATE, TVIF_TEXT, TVIF_IMAGE, TVIF_SELECTEDIMAGE, TVIF_PARAM.
    BOOL SetItem(const TVITEM* item);
    BOOL GetItem(TVITEM* item) const;
    CString GetItemText(HTREEITEM item) const;
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    BOOL SelectItem(HTREEITEM item);
    UINT GetCount() const;
    // Expands or collapses as the user would: TVN_ITEMEXPANDING first.
    BOOL Expand(HTREEITEM item, UINT code);
};

// ---- List view --------------------------------------------------------------------

#define LVS_REPORT 0x0001
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_NOCOLUMNHEADER 0x4000

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002

#define LVNI_ALL 0x0000
#define LVNI_SELECTED 0x0002

#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002

#define LVSCW_AUTOSIZE (-1)

struct LVFINDINFOW {
    UINT flags = 0;
    LPCWSTR psz = nullptr;
    LPARAM lParam = 0;
};
typedef LVFINDINFOW LVFINDINFO;

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int sub_item = -1);
    int GetColumnWidth(int column) const;
    BOOL SetColumnWidth(int column, int cx);
    // The text's width in pixels in the control's font.
    int GetStringWidth(LPCTSTR text) const;
    // With LVS_SORTASCENDING the item goes to its place among the texts
    // (case-insensitive); answers its index, -1 on failure.
    int InsertItem(int index, LPCTSTR text);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int index, int sub_item, LPCTSTR text);
    CString GetItemText(int index, int sub_item) const;
    DWORD_PTR GetItemData(int index) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    UINT GetItemState(int index, UINT mask) const;
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetSelectedCount() const;
    // The next item after start (-1: from the top) with the flags.
    int GetNextItem(int start, int flags) const;
    // LVFI_STRING: the item whose text equals psz (case-insensitive), after
    // start (-1: from the top); -1 when none.
    int FindItem(const LVFINDINFO* find, int start = -1) const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    CImageList* SetImageList(CImageList* images, int kind);
};
