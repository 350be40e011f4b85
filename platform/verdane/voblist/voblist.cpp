// Verdane's VOB-list control, hosted by dialog templates under the class
// name "VDVobList.VobListCtrl": the registered VOB tags of this host.
//   property 3  index of the selected tag (negative: none), read and written
//   property 4  number of tags
//   property 6  the tag at an index
//   method 5    fills the list
//   event 1     the selection changed (by the user)
#include "cmd.h"
#include "mfc/control.h"
#include "stg.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <string>
#include <vector>

namespace {

// Holds the VOB tags and the selected index as plain state and mirrors them into a Qt list when a
// widget exists, so it also works without one. A user's choice comes from the widget or from
// answer() and passes through choose(), which fires event 1; setting property 3 or refilling the
// list changes the selection silently. sync() copies the state to the widget and must not be taken
// for a user's choice.
constexpr unsigned short kMethod = 0x1, kGet = 0x2, kPut = 0x4;

class VobList : public mfc::Control {
public:
    bool invoke(long dispid, unsigned short flags, const std::vector<mfc::Value>& args, mfc::Value* result) override {
        switch (dispid) {
        case 3:
            if (flags & kPut) {
                long i = args.empty() || !std::holds_alternative<long>(args.back()) ? -1 : std::get<long>(args.back());
                // An index outside the list clears the selection: with three tags, 2 is kept while
                // 3 and -5 give -1.
                selected_ = i >= 0 && i < static_cast<long>(tags_.size()) ? i : -1;
                sync();
            } else {
                *result = selected_;
            }
            return true;
        case 4: *result = static_cast<long>(tags_.size()); return true;
        case 6: {
            // The index is the first argument here; a bad one answers an empty string, not a
            // failure.
            long i = args.empty() || !std::holds_alternative<long>(args.front()) ? -1 : std::get<long>(args.front());
            *result = i >= 0 && i < static_cast<long>(tags_.size()) ? tags_[static_cast<size_t>(i)] : std::string();
            return true;
        }
        case 5:
            if (!(flags & kMethod)) return false;
            fill();
            return true;
        default: return false;
        }
    }

    ui::Field describe(const std::string& id, bool enabled) const override {
        std::vector<ui::Row> rows;
        for (const std::string& t : tags_) rows.push_back({t, {t}});
        std::vector<size_t> sel;
        if (selected_ >= 0) sel.push_back(static_cast<size_t>(selected_));
        ui::Field f = ui::Field::make_list(id, "VOB tags", {}, rows, false, sel);
        f.enabled = enabled;
        return f;
    }

    void answer(const ui::Field& f) override { choose(f.selected.empty() ? -1 : static_cast<long>(f.selected.front())); }

    QWidget* create_widget(QWidget* parent) override {
        list_ = new QListWidget(parent);
        QObject::connect(list_, &QListWidget::currentRowChanged, list_, [this](int row) {
            if (!syncing_) choose(row);
        });
        // The Qt parent may delete the widget first; without this, sync() would use a dangling
        // pointer.
        QObject::connect(list_, &QObject::destroyed, list_, [this] { list_ = nullptr; });
        sync();
        return list_;
    }

private:
    // The new index is stored before the event fires, so a handler that reads property 3 gets it.
    // Choosing the same index again fires nothing.
    void choose(long index) {
        if (index == selected_) return;
        selected_ = index;
        sync();
        fire(1);
    }

    void fill() {
        tags_.clear();
        char** tags = nullptr;
        int count = 0;
        // On failure the list stays empty.
        if (cmd_utl_get_avobs(VDCL_HEAP_AREA, 0, &tags, &count) == 0) {
            for (int i = 0; i < count; ++i) tags_.emplace_back(tags[i]);
            stg_free(tags);
        }
        selected_ = -1;
        sync();
    }

    void sync() {
        if (!list_) return;
        // Both guards keep setCurrentRow from coming back as a choice of the user.
        syncing_ = true;
        QSignalBlocker block(list_);
        if (list_->count() != static_cast<int>(tags_.size())) {
            list_->clear();
            for (const std::string& t : tags_) list_->addItem(QString::fromStdString(t));
        }
        // Row -1 leaves no row current.
        list_->setCurrentRow(static_cast<int>(selected_));
        syncing_ = false;
    }

    std::vector<std::string> tags_;
    long selected_ = -1;
    QListWidget* list_ = nullptr;
    bool syncing_ = false;
};

const bool registered =
    mfc::register_control_class("VDVobList.VobListCtrl", [] { return std::make_unique<VobList>(); });

}  // namespace
