// The tree view and the list view: models of the window layer, shown as ui
// list fields in script and tty modes and as Qt item views in window mode;
// image lists and bitmap resources.
#include "commctrl.h"

#include "ui/gui.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace mfc::detail {
namespace {

QString q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Case-insensitive order used for sorted insertion in both controls and for text searches in the
// list.
int ci_compare(const std::u16string& a, const std::u16string& b) { return CString(a).CompareNoCase(b.c_str()); }

// Sends a notification to the control's dialog; answers the handler's result.
LRESULT send_notify(Window* w, NMHDR* header) {
    // Fills in the sender fields, so callers set only the code and any data specific to the
    // notification. A control without a parent, or whose parent has no CWnd object, gets 0, which
    // expand reads as permission to go on.
    header->hwndFrom = handle(w);
    header->idFrom = w->id;
    if (!w->parent) return 0;
    CWnd* dlg = object(w->parent);
    return dlg ? dlg->SendMessage(WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(header)) : 0;
}

}  // namespace

// ---- Image lists ------------------------------------------------------------------

struct ImageData {
    // A complete BMP file, header included, holding the images side by side in one strip.
    // HIMAGELIST is a pointer to this struct in disguise.
    std::vector<unsigned char> bits;
    // cx is the width of one image in pixels, and count is how many whole images fit across the
    // strip.
    int cx = 0, count = 0;
    COLORREF mask = 0;
};

// The icons of an image list (window mode).
std::vector<QIcon> icons_of(HIMAGELIST list) {
    std::vector<QIcon> icons;
    auto* d = reinterpret_cast<ImageData*>(list);
    // An empty result is normal without a GUI or a list; add_items then finds every image index
    // out of range and sets no icon.
    if (!d || !gui_available()) return icons;
    QImage all = QImage::fromData(d->bits.data(), static_cast<int>(d->bits.size()), "BMP");
    if (all.isNull()) return icons;
    // A COLORREF keeps red in the low byte, then green, then blue, so 0x0000FF is pure red.
    QColor mask(static_cast<int>(d->mask & 0xff), static_cast<int>((d->mask >> 8) & 0xff),
                static_cast<int>((d->mask >> 16) & 0xff));
    for (int i = 0; i < d->count; ++i) {
        // Image i starts at i * cx: with cx 16, image 2 covers pixel columns 32 to 47 over the
        // full height of the strip.
        QPixmap p = QPixmap::fromImage(all.copy(i * d->cx, 0, d->cx, all.height()));
        // Pixels of the mask colour become transparent.
        p.setMask(p.createMaskFromColor(mask));
        icons.emplace_back(p);
    }
    return icons;
}

// ---- The tree -----------------------------------------------------------------------

struct Node {
    std::u16string text;
    // children is the application's own claim that an item has children. Non-zero gives the item
    // an expand button while kids is still empty, so a handler can add the children when
    // TVN_ITEMEXPANDING arrives.
    int image = 0, selected_image = 0, children = 0;
    UINT state = 0;
    LPARAM param = 0;
    // Null for a top-level item, never the address of the hidden root. Walks up the tree therefore
    // end before the root, and callers asking for the parent of a top-level item get null.
    Node* parent = nullptr;
    // Held by pointer so that a node keeps its address while the vector grows or shifts. Item
    // handles are these addresses, and stay valid until the node is erased.
    std::vector<std::unique_ptr<Node>> kids;
};

// The nodes are the truth and the Qt widget is a picture of them. Each change to the nodes ends in
// changed(), which rebuilds the widget if there is one; user actions come back through Qt signals
// and are applied with the same expand and select calls that the program uses. syncing_ mutes
// signals caused by a rebuild, and in_signal_ holds back rebuilds while a signal is being handled.
class TreeControl : public Control {
public:
    explicit TreeControl(Window* w) : win_(w) {}

    Node root;
    // Not owned; erase resets it when the node or one of its ancestors goes away.
    Node* selected = nullptr;
    // A borrowed handle that is read again on each rebuild, so the image list has to outlive its
    // use here.
    HIMAGELIST images = nullptr;

    static HTREEITEM h(Node* n) { return reinterpret_cast<HTREEITEM>(n); }
    // Null and TVI_ROOT both map to null; it is up to each caller whether that means the root or
    // no item.
    Node* node(HTREEITEM item) {
        if (!item || item == TVI_ROOT) return nullptr;
        return reinterpret_cast<Node*>(item);
    }
    Node* parent_of(HTREEITEM parent) {
        Node* n = node(parent);
        return n ? n : &root;
    }

    Node* insert(const TVINSERTSTRUCT& ins) {
        Node* p = parent_of(ins.hParent);
        auto n = std::make_unique<Node>();
        const TVITEM& it = ins.item;
        // Only fields named in the mask are read; the others keep the defaults of Node and may be
        // unset in the caller's struct.
        if (it.mask & TVIF_TEXT) n->text = it.pszText ? it.pszText : u"";
        if (it.mask & TVIF_IMAGE) n->image = it.iImage;
        if (it.mask & TVIF_SELECTEDIMAGE) n->selected_image = it.iSelectedImage;
        if (it.mask & TVIF_CHILDREN) n->children = it.cChildren;
        if (it.mask & TVIF_PARAM) n->param = it.lParam;
        if (it.mask & TVIF_STATE) n->state = (it.state & it.stateMask);
        n->parent = p == &root ? nullptr : p;
        // The default place is the end. TVI_LAST, a null hInsertAfter, and a handle that is not
        // among this parent's children all leave it there.
        size_t at = p->kids.size();
        if (ins.hInsertAfter == TVI_FIRST) at = 0;
        else if (ins.hInsertAfter == TVI_SORT) {
            // Stops at the first sibling that sorts after the new text, so equal texts keep their
            // order of insertion: adding "B" to "a", "b", "c" puts it at index 2. This relies on
            // the siblings being in order already.
            at = 0;
            while (at < p->kids.size() && ci_compare(p->kids[at]->text, n->text) <= 0) ++at;
        } else if (ins.hInsertAfter != TVI_LAST && ins.hInsertAfter) {
            for (size_t i = 0; i < p->kids.size(); ++i)
                if (p->kids[i].get() == node(ins.hInsertAfter)) at = i + 1;
        }
        // Taken before the move, since n is empty once the vector owns the node.
        Node* raw = n.get();
        p->kids.insert(p->kids.begin() + static_cast<long>(at), std::move(n));
        changed();
        return raw;
    }

    // A node counts as being under itself, so erase also catches the case where the erased node is
    // the selected one.
    bool contains(const Node* under, const Node* n) const {
        for (const Node* p = n; p; p = p->parent)
            if (p == under) return true;
        return false;
    }

    bool erase(Node* n) {
        // Null stands for the root and empties the whole tree.
        if (!n) {
            root.kids.clear();
            selected = nullptr;
            changed();
            return true;
        }
        Node* p = n->parent ? n->parent : &root;
        for (size_t i = 0; i < p->kids.size(); ++i)
            if (p->kids[i].get() == n) {
                // Must run before the erase, because contains follows parent pointers through
                // nodes that the erase frees. The selection is dropped without a TVN_SELCHANGED
                // notification.
                if (selected && contains(n, selected)) selected = nullptr;
                p->kids.erase(p->kids.begin() + static_cast<long>(i));
                changed();
                return true;
            }
        return false;
    }

    std::vector<std::unique_ptr<Node>>& siblings(Node* n) { return n->parent ? n->parent->kids : root.kids; }

    Node* next_sibling(Node* n) {
        auto& s = siblings(n);
        // The bound i + 1 leaves out the last sibling, which has no successor and falls through to
        // null. Writing it as a sum also avoids an unsigned wrap when the vector is empty.
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i].get() == n) return s[i + 1].get();
        return nullptr;
    }

    // TVN_ITEMEXPANDING, then the change unless the handler refused it.
    bool expand(Node* n, UINT code) {
        if (!n) return false;
        bool open = (n->state & TVIS_EXPANDED) != 0;
        // Toggle is turned into a definite action first, so the handler sees only what is about to
        // happen.
        if (code == TVE_TOGGLE) code = open ? TVE_COLLAPSE : TVE_EXPAND;
        // Nothing to do when the item is already in the wanted state: expanding an open item or
        // collapsing a closed one succeeds without a notification.
        if ((code == TVE_EXPAND) == open) return true;
        NMTREEVIEW nm;
        nm.hdr.code = TVN_ITEMEXPANDING;
        nm.action = code;
        nm.itemNew.hItem = h(n);
        nm.itemNew.state = n->state;
        nm.itemNew.lParam = n->param;
        // A non-zero answer is a veto. The state is changed only afterwards, so a handler still
        // sees the item as it was.
        if (send_notify(win_, &nm.hdr)) return false;
        // TVIS_EXPANDEDONCE stays set after a collapse, since only TVIS_EXPANDED is cleared below.
        if (code == TVE_EXPAND) n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        else n->state &= ~static_cast<UINT>(TVIS_EXPANDED);
        changed();
        return true;
    }

    void select(Node* n) {
        // Selecting the current item again sends nothing, which also stops a handler that
        // reselects the same item from recursing.
        if (selected == n) return;
        // Stored before the notification, so a handler that asks for the caret item gets the new
        // one. Null is allowed and clears the selection.
        selected = n;
        changed();
        NMTREEVIEW nm;
        nm.hdr.code = TVN_SELCHANGED;
        nm.itemNew.hItem = h(n);
        send_notify(win_, &nm.hdr);
    }

    bool shows_button(const Node* n) const { return n->children != 0 || !n->kids.empty(); }

    // The visible items, in order, with their depth.
    void visible(Node* under, int depth, std::vector<std::pair<Node*, int>>& out) {
        for (auto& k : under->kids) {
            out.push_back({k.get(), depth});
            if (k->state & TVIS_EXPANDED) visible(k.get(), depth + 1, out);
        }
    }

    std::string path_of(const Node* n) const {
        std::u16string p;
        // Built from the leaf upwards: for c under b under a, p goes from "c" to "b\c" to "a\b\c".
        for (const Node* a = n; a; a = a->parent) p = a->text + (p.empty() ? u"" : u"\\" + p);
        return utf8(p);
    }

    // The model changed; the widget follows.
    void touch() { changed(); }

    bool invoke(long, unsigned short, const std::vector<Value>&, Value*) override { return false; }

    ui::Field describe(const std::string& id, bool) const override {
        std::vector<std::pair<Node*, int>> v;
        // The casts are needed because visible hands out non-const nodes; describe itself changes
        // nothing.
        const_cast<TreeControl*>(this)->visible(const_cast<Node*>(&root), 0, v);
        std::vector<ui::Row> rows;
        std::vector<size_t> sel;
        for (size_t i = 0; i < v.size(); ++i) {
            const Node* n = v[i].first;
            std::string mark = !shows_button(n) ? "  " : (n->state & TVIS_EXPANDED) ? "- " : "+ ";
            // The path is the row's key, while the cell shows two spaces per level, then the mark,
            // then the text. An open item at depth 1 reads "  - Name".
            rows.push_back({path_of(n), {std::string(static_cast<size_t>(v[i].second) * 2, ' ') + mark + utf8(n->text)}});
            if (n == selected) sel.push_back(i);
        }
        return ui::Field::make_list(id, "Tree " + id, {}, rows, false, sel);
    }

    void answer(const ui::Field& field) override {
        std::vector<std::pair<Node*, int>> v;
        visible(&root, 0, v);
        // No selection, or a row beyond the visible items, leaves the tree as it is.
        if (field.selected.empty() || field.selected.front() >= v.size()) return;
        Node* n = v[field.selected.front()].first;
        select(n);
        // Choosing a closed item also opens it, since these modes have no separate expand action.
        // An item that is already open is not collapsed.
        if (shows_button(n) && !(n->state & TVIS_EXPANDED)) expand(n, TVE_EXPAND);
    }

    // ---- window mode ----
    QWidget* create_widget(QWidget* parent) override {
        tree_ = new QTreeWidget(parent);
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated((win_->style & TVS_LINESATROOT) != 0);
        // Qt reports the expansion after the widget has opened the item. If the handler vetoes it,
        // the node stays closed and dirty_ forces a rebuild that closes the widget item again.
        QObject::connect(tree_, &QTreeWidget::itemExpanded, tree_, [this](QTreeWidgetItem* item) {
            if (syncing_) return;
            Node* n = from_item(item);
            ++in_signal_;
            if (n && !expand(n, TVE_EXPAND)) dirty_ = true;
            --in_signal_;
            if (dirty_) schedule();
        });
        QObject::connect(tree_, &QTreeWidget::itemCollapsed, tree_, [this](QTreeWidgetItem* item) {
            if (syncing_) return;
            ++in_signal_;
            if (Node* n = from_item(item)) expand(n, TVE_COLLAPSE);
            --in_signal_;
            if (dirty_) schedule();
        });
        QObject::connect(tree_, &QTreeWidget::currentItemChanged, tree_, [this](QTreeWidgetItem* item) {
            if (syncing_) return;
            ++in_signal_;
            select(from_item(item));
            --in_signal_;
            if (dirty_) schedule();
        });
        // The parent widget may delete the tree widget first; with tree_ null, changed and rebuild
        // do nothing and the nodes live on.
        QObject::connect(tree_, &QObject::destroyed, [this] { tree_ = nullptr; });
        rebuild();
        return tree_;
    }

private:
    // Reverses the address stored under Qt::UserRole by add_items. A null item, as when the
    // current item is cleared, gives a null node.
    Node* from_item(QTreeWidgetItem* item) {
        return item ? reinterpret_cast<Node*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
    }
    void changed() {
        if (!tree_) return;
        dirty_ = true;
        // A rebuild clears every widget item, including the one Qt is still reporting on, so
        // inside a signal only dirty_ is set and the handler schedules the work.
        if (!in_signal_) rebuild();
    }
    void schedule() {
        // A zero timeout runs once control is back in the event loop, after the signal has been
        // delivered. With tree_ as context the call is dropped if the widget is destroyed first.
        QTimer::singleShot(0, tree_, [this] { rebuild(); });
    }
    void add_items(Node* under, QTreeWidgetItem* parent, const std::vector<QIcon>& icons) {
        for (auto& k : under->kids) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
            item->setText(0, q(k->text));
            item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(k.get())));
            // The selected node shows its second image. An index outside the icon list simply
            // leaves the item without an icon.
            int image = k.get() == selected ? k->selected_image : k->image;
            if (image >= 0 && image < static_cast<int>(icons.size())) item->setIcon(0, icons[static_cast<size_t>(image)]);
            item->setChildIndicatorPolicy(shows_button(k.get()) ? QTreeWidgetItem::ShowIndicator
                                                                : QTreeWidgetItem::DontShowIndicator);
            add_items(k.get(), item, icons);
            if (k.get() == selected) tree_->setCurrentItem(item);
            // Applied after the children exist and any current item among them has been set, so
            // the node's own flag decides last.
            item->setExpanded((k->state & TVIS_EXPANDED) != 0);
        }
    }
    void rebuild() {
        if (!tree_) return;
        // Clearing and refilling fire the same signals as a user would; without this flag they
        // would be written back into the nodes as selections and expansions.
        syncing_ = true;
        dirty_ = false;
        tree_->clear();
        add_items(&root, nullptr, icons_of(images));
        syncing_ = false;
    }

    Window* win_;
    QTreeWidget* tree_ = nullptr;
    bool syncing_ = false, dirty_ = false;
    int in_signal_ = 0;
};

// ---- The list view --------------------------------------------------------------------

struct Column {
    std::u16string heading;
    int format = LVCFMT_LEFT, width = 100;
};

struct ListItem {
    // Never empty: insert supplies the first text and later edits only grow the vector. Sorting,
    // searching and describe read texts[0] without a check.
    std::vector<std::u16string> texts;  // item text, then sub-items
    DWORD_PTR data = 0;
    UINT state = 0;
};

// Works like the tree: rows and columns are the truth, changed() redraws the widget, and the
// syncing_ and in_signal_ pair keeps redraws and user signals apart. Here the selection lives in
// each row's state bits, so several rows can be selected.
class ListControl : public Control {
public:
    explicit ListControl(Window* w) : win_(w) {}

    std::vector<Column> columns;
    std::vector<ListItem> items;

    bool valid(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }

    int insert(int index, const std::u16string& text) {
        if (index < 0) return -1;
        // An index past the end appends: 10 in a list of 3 rows becomes 3.
        if (index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
        if (win_->style & LVS_SORTASCENDING) {
            // A sorted list ignores the caller's index and puts the new row after equal texts, so
            // callers must use the returned index.
            index = 0;
            while (index < static_cast<int>(items.size()) &&
                   ci_compare(items[static_cast<size_t>(index)].texts[0], text) <= 0)
                ++index;
        }
        ListItem it;
        it.texts.push_back(text);
        items.insert(items.begin() + index, std::move(it));
        changed();
        return index;
    }

    // Replaces the whole selection: rows not listed lose LVIS_SELECTED, and indexes past the end
    // match nothing. One LVN_ITEMCHANGED is sent for the entire change, with no row number, so a
    // handler has to query the list.
    void set_selection(const std::vector<size_t>& rows) {
        for (size_t i = 0; i < items.size(); ++i) {
            bool on = std::find(rows.begin(), rows.end(), i) != rows.end();
            if (on) items[i].state |= LVIS_SELECTED;
            else items[i].state &= ~static_cast<UINT>(LVIS_SELECTED);
        }
        changed();
        NMHDR hdr;
        hdr.code = LVN_ITEMCHANGED;
        send_notify(win_, &hdr);
    }

    int text_width(const std::u16string& text) const {
        if (tree_) {
            QFontMetrics fm(tree_->font());
            return fm.horizontalAdvance(q(text));
        }
        // Without a widget there is no font to measure, so each UTF-16 unit counts as 6 pixels:
        // "Name" is 24.
        return static_cast<int>(text.size()) * 6;
    }

    bool invoke(long, unsigned short, const std::vector<Value>&, Value*) override { return false; }

    ui::Field describe(const std::string& id, bool) const override {
        std::vector<std::string> heads;
        if (!(win_->style & LVS_NOCOLUMNHEADER))
            for (const Column& c : columns) heads.push_back(utf8(c.heading));
        std::vector<ui::Row> rows;
        std::vector<size_t> sel;
        for (size_t i = 0; i < items.size(); ++i) {
            ui::Row r;
            // At least one cell, so that a list without columns still shows its item texts. Rows
            // with fewer texts than columns are padded with empty cells.
            for (size_t c = 0; c < std::max<size_t>(columns.size(), 1); ++c)
                r.cells.push_back(c < items[i].texts.size() ? utf8(items[i].texts[c]) : std::string());
            bool repeated = false;
            for (size_t j = 0; j < i; ++j) repeated = repeated || items[j].texts[0] == items[i].texts[0];
            // Keys must tell rows apart, so a text seen earlier gets its row index: "a", "b", "a"
            // become "a", "b", "a#2". The first occurrence keeps the plain text.
            r.key = repeated ? r.cells[0] + "#" + std::to_string(i) : r.cells[0];
            rows.push_back(std::move(r));
            if (items[i].state & LVIS_SELECTED) sel.push_back(i);
        }
        return ui::Field::make_list(id, "List " + id, heads, rows, !(win_->style & LVS_SINGLESEL), sel);
    }

    void answer(const ui::Field& field) override { set_selection(field.selected); }

    QWidget* create_widget(QWidget* parent) override {
        tree_ = new QTreeWidget(parent);
        tree_->setRootIsDecorated(false);
        tree_->setHeaderHidden((win_->style & LVS_NOCOLUMNHEADER) != 0);
        tree_->setSelectionMode((win_->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                              : QAbstractItemView::ExtendedSelection);
        // Reads the full selection back from the widget, as the signal does not say which rows
        // changed. Widget rows and items share their indexes because rebuild adds them in order.
        QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] {
            if (syncing_) return;
            std::vector<size_t> rows;
            for (int i = 0; i < tree_->topLevelItemCount(); ++i)
                if (tree_->topLevelItem(i)->isSelected()) rows.push_back(static_cast<size_t>(i));
            ++in_signal_;
            set_selection(rows);
            --in_signal_;
            if (dirty_) QTimer::singleShot(0, tree_, [this] { rebuild(); });
        });
        QObject::connect(tree_, &QObject::destroyed, [this] { tree_ = nullptr; });
        rebuild();
        return tree_;
    }

    void changed() {
        if (!tree_) return;
        dirty_ = true;
        if (!in_signal_) rebuild();
    }

private:
    void rebuild() {
        if (!tree_) return;
        syncing_ = true;
        dirty_ = false;
        tree_->clear();
        // The widget needs one column for the item texts even when none has been inserted.
        int n = std::max(1, static_cast<int>(columns.size()));
        tree_->setColumnCount(n);
        QStringList heads;
        for (const Column& c : columns) heads << q(c.heading);
        if (!heads.isEmpty()) tree_->setHeaderLabels(heads);
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            tree_->setColumnWidth(c, columns[static_cast<size_t>(c)].width);
        for (const ListItem& it : items) {
            auto* row = new QTreeWidgetItem(tree_);
            // Texts set beyond the last column stay in the item and are not drawn; they appear
            // once enough columns exist.
            for (int c = 0; c < n && c < static_cast<int>(it.texts.size()); ++c) {
                row->setText(c, q(it.texts[static_cast<size_t>(c)]));
                if (c < static_cast<int>(columns.size())) {
                    int f = columns[static_cast<size_t>(c)].format;
                    row->setTextAlignment(c, f == LVCFMT_CENTER ? Qt::AlignHCenter
                                             : f == LVCFMT_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
                }
            }
            // Restores the selection that clear() removed; syncing_ is still set, so this is not
            // taken for a user action.
            row->setSelected((it.state & LVIS_SELECTED) != 0);
        }
        syncing_ = false;
    }

    Window* win_;
    QTreeWidget* tree_ = nullptr;
    bool syncing_ = false, dirty_ = false;
    int in_signal_ = 0;
};

// ---- Pictures -------------------------------------------------------------------------

// A static control with SS_BITMAP: the bitmap resource its text names
// ("#142" or "142"), scaled to the control.
class PictureControl : public Control {
public:
    explicit PictureControl(Window* w) {
        std::u16string name = w->text;
        // "#142" becomes "142" and loads bitmap 142. Text that is not a number gives 0, and no
        // bitmap is loaded. The text is read once, here, so later changes to it have no effect on
        // the picture.
        if (!name.empty() && name[0] == u'#') name.erase(0, 1);
        const int id = std::atoi(utf8(name).c_str());
        if (id > 0) bitmap_.LoadBitmap(static_cast<UINT>(id));
    }
    bool invoke(long, unsigned short, const std::vector<Value>&, Value*) override { return false; }
    ui::Field describe(const std::string& id, bool) const override { return ui::Field::make_label("(picture)"); }
    void answer(const ui::Field&) override {}
    QWidget* create_widget(QWidget* parent) override {
        auto* label = new QLabel(parent);
        const auto& bits = bitmap_.Bits();
        QImage image = QImage::fromData(bits.data(), static_cast<int>(bits.size()), "BMP");
        label->setPixmap(QPixmap::fromImage(image));
        label->setScaledContents(true);
        return label;
    }

private:
    CBitmap bitmap_;
};

// The type sits in the low five bits and is a number, not a set of flags. It has to be masked and
// compared as a whole, since 0x0F also contains every bit of 0x0E.
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t kStaticBitmap = 0x0E;

// Class names are matched in lower case. Null means that the window is none of these controls.
std::unique_ptr<Control> make_common_control(const std::string& class_name, Window* w) {
    if (class_name == "systreeview32") return std::make_unique<TreeControl>(w);
    if (class_name == "syslistview32") return std::make_unique<ListControl>(w);
    if (class_name == "static" && (w->style & kStaticTypeMask) == kStaticBitmap) return std::make_unique<PictureControl>(w);
    return nullptr;
}

}  // namespace mfc::detail

using namespace mfc::detail;

namespace {

// Null when the window does not exist or its control is of another kind. The CTreeCtrl methods
// test for this and answer with a neutral value, so calls before creation do nothing.
TreeControl* tree_of(const CWnd* wnd) {
    Window* w = window(wnd->m_hWnd);
    return w ? dynamic_cast<TreeControl*>(w->control.get()) : nullptr;
}

ListControl* list_of(const CWnd* wnd) {
    Window* w = window(wnd->m_hWnd);
    return w ? dynamic_cast<ListControl*>(w->control.get()) : nullptr;
}

}  // namespace

// ---- CTreeCtrl ------------------------------------------------------------------------

CImageList* CTreeCtrl::SetImageList(CImageList* images, int) {
    TreeControl* t = tree_of(this);
    if (!t) return nullptr;
    // Only the handle is kept and nothing is redrawn here; the icons are picked up at the next
    // rebuild. The return value is null whether or not a list was set before.
    t->images = images ? images->m_hImageList : nullptr;
    return nullptr;
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert) {
    TreeControl* t = tree_of(this);
    return t && insert ? TreeControl::h(t->insert(*insert)) : nullptr;
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selected_image, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    // insert reads nothing outside this mask, so the remaining item fields need no value.
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The cast only satisfies the struct's type; insert copies the text and does not write through
    // the pointer.
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.iImage = image;
    ins.item.iSelectedImage = selected_image;
    return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(text, 0, 0, parent, after);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    TreeControl* t = tree_of(this);
    if (!t) return FALSE;
    // Null and TVI_ROOT both reach erase as null, which empties the tree.
    return t->erase(item == TVI_ROOT ? nullptr : t->node(item));
}

BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }

BOOL CTreeCtrl::SetItem(const TVITEM* item) {
    TreeControl* t = tree_of(this);
    Node* n = t && item ? t->node(item->hItem) : nullptr;
    if (!n) return FALSE;
    if (item->mask & TVIF_TEXT) n->text = item->pszText ? item->pszText : u"";
    if (item->mask & TVIF_IMAGE) n->image = item->iImage;
    if (item->mask & TVIF_SELECTEDIMAGE) n->selected_image = item->iSelectedImage;
    if (item->mask & TVIF_CHILDREN) n->children = item->cChildren;
    if (item->mask & TVIF_PARAM) n->param = item->lParam;
    // Bits outside stateMask keep their value: state 0x21 with mask 0x20 and new state 0 becomes
    // 0x01.
    if (item->mask & TVIF_STATE) n->state = (n->state & ~item->stateMask) | (item->state & item->stateMask);
    t->touch();
    return TRUE;
}

BOOL CTreeCtrl::GetItem(TVITEM* item) const {
    TreeControl* t = tree_of(this);
    Node* n = t && item ? t->node(item->hItem) : nullptr;
    if (!n) return FALSE;
    // A zero stateMask asks for all bits. The fields here are filled in whatever item->mask says.
    item->state = n->state & (item->stateMask ? item->stateMask : ~0u);
    item->iImage = n->image;
    item->iSelectedImage = n->selected_image;
    // Reports whether the item shows a button, not how many children it has, so 1 can mean a
    // claimed child that has not been inserted yet.
    item->cChildren = t->shows_button(n) ? 1 : 0;
    item->lParam = n->param;
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    TreeControl* t = tree_of(this);
    Node* n = t ? t->node(item) : nullptr;
    return n ? CString(n->text) : CString();
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    TreeControl* t = tree_of(this);
    Node* n = t ? t->node(item) : nullptr;
    if (!n) return 0;
    // The selected bit is added from the tree's selected pointer, which select() maintains without
    // touching the node's state.
    UINT s = n->state | (n == t->selected ? TVIS_SELECTED : 0u);
    return s & mask;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TreeControl* t = tree_of(this);
    Node* n = t ? t->node(item) : nullptr;
    if (!n) return FALSE;
    // Writes the bits directly: setting TVIS_EXPANDED this way opens the item without
    // TVN_ITEMEXPANDING, so no handler can refuse it.
    n->state = (n->state & ~mask) | (state & mask);
    t->touch();
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    TreeControl* t = tree_of(this);
    Node* n = t ? t->node(item) : nullptr;
    return n ? static_cast<DWORD_PTR>(n->param) : 0;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    TreeControl* t = tree_of(this);
    Node* n = t ? t->node(item) : nullptr;
    return n && t->shows_button(n);
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    TreeControl* t = tree_of(this);
    if (!t) return nullptr;
    // Null for TVI_ROOT too, so TVGN_CHILD on the root yields the first top-level item, while
    // TVGN_PARENT and TVGN_NEXT yield null.
    Node* n = t->node(item);
    switch (code) {
    case TVGN_ROOT: return t->root.kids.empty() ? nullptr : TreeControl::h(t->root.kids.front().get());
    case TVGN_CARET: return TreeControl::h(t->selected);
    case TVGN_PARENT: return n ? TreeControl::h(n->parent) : nullptr;
    case TVGN_CHILD: {
        Node* p = n ? n : &t->root;
        return p->kids.empty() ? nullptr : TreeControl::h(p->kids.front().get());
    }
    case TVGN_NEXT: return n ? TreeControl::h(t->next_sibling(n)) : nullptr;
    default: return nullptr;
    }
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    TreeControl* t = tree_of(this);
    if (!t) return FALSE;
    t->select(t->node(item));
    return TRUE;
}

UINT CTreeCtrl::GetCount() const {
    TreeControl* t = tree_of(this);
    if (!t) return 0;
    UINT n = 0;
    // A std::function because the lambda has to call itself by name. Items below collapsed parents
    // are counted as well; the hidden root is not.
    std::function<void(const Node&)> count = [&](const Node& p) {
        for (auto& k : p.kids) {
            ++n;
            count(*k);
        }
    };
    count(t->root);
    return n;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    TreeControl* t = tree_of(this);
    return t && t->expand(t->node(item), code);
}

// ---- CListCtrl ------------------------------------------------------------------------

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int) {
    ListControl* l = list_of(this);
    if (!l || column < 0) return -1;
    // A position past the end appends, and the returned value is the index really used. A negative
    // width falls back to 100.
    if (column > static_cast<int>(l->columns.size())) column = static_cast<int>(l->columns.size());
    Column c{heading ? heading : u"", format, width < 0 ? 100 : width};
    l->columns.insert(l->columns.begin() + column, c);
    l->changed();
    return column;
}

int CListCtrl::GetColumnWidth(int column) const {
    ListControl* l = list_of(this);
    return l && column >= 0 && column < static_cast<int>(l->columns.size())
               ? l->columns[static_cast<size_t>(column)].width
               : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int cx) {
    ListControl* l = list_of(this);
    if (!l || column < 0 || column >= static_cast<int>(l->columns.size())) return FALSE;
    l->columns[static_cast<size_t>(column)].width = cx;
    l->changed();
    return TRUE;
}

int CListCtrl::GetStringWidth(LPCTSTR text) const {
    ListControl* l = list_of(this);
    return l ? l->text_width(text ? text : u"") : 0;
}

int CListCtrl::InsertItem(int index, LPCTSTR text) {
    ListControl* l = list_of(this);
    return l ? l->insert(index, text ? text : u"") : -1;
}

BOOL CListCtrl::DeleteItem(int index) {
    ListControl* l = list_of(this);
    if (!l || !l->valid(index)) return FALSE;
    l->items.erase(l->items.begin() + index);
    l->changed();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    ListControl* l = list_of(this);
    if (!l) return FALSE;
    l->items.clear();
    l->changed();
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    ListControl* l = list_of(this);
    return l ? static_cast<int>(l->items.size()) : 0;
}

BOOL CListCtrl::SetItemText(int index, int sub_item, LPCTSTR text) {
    ListControl* l = list_of(this);
    if (!l || !l->valid(index) || sub_item < 0) return FALSE;
    auto& texts = l->items[static_cast<size_t>(index)].texts;
    // Grows the row as needed: setting sub-item 3 on a row with one text makes four, with 1 and 2
    // empty.
    if (texts.size() <= static_cast<size_t>(sub_item)) texts.resize(static_cast<size_t>(sub_item) + 1);
    texts[static_cast<size_t>(sub_item)] = text ? text : u"";
    l->changed();
    return TRUE;
}

CString CListCtrl::GetItemText(int index, int sub_item) const {
    ListControl* l = list_of(this);
    if (!l || !l->valid(index) || sub_item < 0) return CString();
    auto& texts = l->items[static_cast<size_t>(index)].texts;
    return static_cast<size_t>(sub_item) < texts.size() ? CString(texts[static_cast<size_t>(sub_item)]) : CString();
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    ListControl* l = list_of(this);
    return l && l->valid(index) ? l->items[static_cast<size_t>(index)].data : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    ListControl* l = list_of(this);
    if (!l || !l->valid(index)) return FALSE;
    l->items[static_cast<size_t>(index)].data = data;
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    ListControl* l = list_of(this);
    return l && l->valid(index) ? (l->items[static_cast<size_t>(index)].state & mask) : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    ListControl* l = list_of(this);
    if (!l || !l->valid(index)) return FALSE;
    UINT& s = l->items[static_cast<size_t>(index)].state;
    // Changes the bits without an LVN_ITEMCHANGED, unlike a selection that arrives through
    // set_selection.
    s = (s & ~mask) | (state & mask);
    l->changed();
    return TRUE;
}

UINT CListCtrl::GetSelectedCount() const {
    ListControl* l = list_of(this);
    if (!l) return 0;
    return static_cast<UINT>(std::count_if(l->items.begin(), l->items.end(),
                                           [](const ListItem& i) { return (i.state & LVIS_SELECTED) != 0; }));
}

int CListCtrl::GetNextItem(int start, int flags) const {
    ListControl* l = list_of(this);
    if (!l) return -1;
    // The search begins after start, so -1 covers the list from row 0 and passing the last result
    // continues it. Without LVNI_SELECTED the next row matches whatever its state.
    for (int i = start + 1; i < static_cast<int>(l->items.size()); ++i)
        if (!(flags & LVNI_SELECTED) || (l->items[static_cast<size_t>(i)].state & LVIS_SELECTED)) return i;
    return -1;
}

int CListCtrl::FindItem(const LVFINDINFO* find, int start) const {
    ListControl* l = list_of(this);
    if (!l || !find) return -1;
    for (int i = start + 1; i < static_cast<int>(l->items.size()); ++i) {
        const ListItem& it = l->items[static_cast<size_t>(i)];
        // With both flags set, a row matches if either its data or its text fits. The text must
        // match in full, apart from case.
        if ((find->flags & LVFI_PARAM) && static_cast<LPARAM>(it.data) == find->lParam) return i;
        if ((find->flags & LVFI_STRING) && find->psz && ci_compare(it.texts[0], find->psz) == 0) return i;
    }
    return -1;
}

// A position is the selected item's index plus one.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    // With no row selected, -1 plus 1 makes a null position, which is how callers see the end. The
    // offset keeps row 0 distinct from null.
    int i = GetNextItem(-1, LVNI_SELECTED);
    return reinterpret_cast<POSITION>(static_cast<INT_PTR>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    int i = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    // Looks ahead before returning. With rows 2 and 5 selected the first position is 3; this call
    // returns 2 and moves pos to 6, and the next returns 5 and leaves pos null.
    int next = GetNextItem(i, LVNI_SELECTED);
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(next + 1));
    return i;
}

CImageList* CListCtrl::SetImageList(CImageList*, int) { return nullptr; }

// ---- Image lists and bitmaps ------------------------------------------------------------

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(UINT bitmap_id, int cx, int, COLORREF mask) {
    // An existing list is not replaced; DeleteImageList has to be called first. The check on cx
    // also guards the division below.
    if (m_hImageList || cx <= 0) return FALSE;
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmap_id) || bitmap.Width() < cx) return FALSE;
    // Takes its own copy of the bytes, since the local bitmap ends with this function. A strip 70
    // pixels wide with cx 16 holds 4 images, and the last 6 pixels are ignored.
    auto* d = new ImageData{bitmap.Bits(), cx, bitmap.Width() / cx, mask};
    m_hImageList = reinterpret_cast<HIMAGELIST>(d);
    return TRUE;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    delete reinterpret_cast<ImageData*>(m_hImageList);
    // Cleared so that the destructor, which also calls this, does not free the data twice.
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::GetImageCount() const {
    auto* d = reinterpret_cast<ImageData*>(m_hImageList);
    return d ? d->count : 0;
}

namespace {
// Reads a little-endian 32-bit value byte by byte, so neither alignment nor host byte order
// matters. Too few bytes give 0, which makes an unloaded bitmap 0 by 0. The bytes 10 01 00 00
// (hex) give 272.
int32_t le32(const std::vector<unsigned char>& b, size_t at) {
    if (b.size() < at + 4) return 0;
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
}
}  // namespace

BOOL CBitmap::LoadBitmap(UINT id) {
    // Follows AfxSetResourceHandle, so bitmaps come from a separate resource module once one is
    // set.
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
    if (!r) return FALSE;
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, r)));
    DWORD n = SizeofResource(module, r);
    // A .bmp file: "BM", then the header whose width and height follow at 18.
    if (!data || n < 26 || data[0] != 'B' || data[1] != 'M') return FALSE;
    // Reached only after every check, so a failed load leaves an earlier bitmap in place. The
    // minimum of 26 bytes covers the height field, which occupies bytes 22 to 25.
    bits_.assign(data, data + n);
    return TRUE;
}

BOOL CBitmap::DeleteObject() {
    if (bits_.empty()) return FALSE;
    bits_.clear();
    return TRUE;
}

int CBitmap::Width() const { return le32(bits_, 18); }
int CBitmap::Height() const {
    int h = le32(bits_, 22);
    // A BMP stored from the top row down has a negative height; -200 is reported as 200.
    return h < 0 ? -h : h;
}
