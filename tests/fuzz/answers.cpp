// The answers file of script mode: the input is the file, answered to a
// sequence of message boxes and dialogs through ui::show; every answer taken
// must be one the box or dialog offers.
#include "fuzz_support.h"
#include "ui/ui.h"

#include <algorithm>
#include <string>

namespace {

using tlvd::fuzz::expect;

// The two lists differ on purpose: "one" has columns, two rows and row 0 selected from the start,
// while "many" has three rows and takes several selections. Together they reach both the
// single-choice and the multiple-choice rule in check_result.
ui::Dialog dialog() {
    ui::Dialog d;
    d.name = "fuzz";
    d.title = "Fuzz";
    d.fields = {ui::Field::make_label("Answer:"), ui::Field::make_text("name", "Name", "x"),
                ui::Field::make_check("sure", "Sure"),
                ui::Field::make_list("one", "One", {"Key", "Text"}, {{"a", {"a", "A"}}, {"b", {"b", "B"}}}, false, {0}),
                ui::Field::make_list("many", "Many", {}, {{"x", {"x"}}, {"y", {"y"}}, {"z", {"z"}}}, true)};
    d.buttons = {{"ok", "OK", true, false}, {"skip", "Skip", false, false}, {"cancel", "Cancel", false, true}};
    return d;
}

// Fields are compared by position, so an answer must keep the dialog's order. Text and check
// fields are held to kind and id alone; lists are checked further.
void check_result(const ui::Dialog& d, const ui::DialogResult& r) {
    expect(std::any_of(d.buttons.begin(), d.buttons.end(), [&](const ui::DialogButton& b) { return b.id == r.button; }),
           "a dialog answered a button it does not have: " + r.button);
    // This has to come before the loop, which uses an index into r.fields to read d.fields.
    expect(r.fields.size() == d.fields.size(), "a dialog answered another set of fields");
    for (size_t i = 0; i < r.fields.size(); ++i) {
        const ui::Field& f = r.fields[i];
        expect(f.kind == d.fields[i].kind && f.id == d.fields[i].id, "a dialog answered another field");
        if (f.kind != ui::Field::Kind::list) continue;
        expect(f.rows.size() == d.fields[i].rows.size(), "a list answered other rows");
        for (size_t s : f.selected) expect(s < f.rows.size(), "a list answered a row it does not have");
        expect(f.multiple || f.selected.size() <= 1, "a single-choice list answered several rows");
        // Selections must be strictly ascending. Sorting puts equal rows side by side, so
        // adjacent_find sees any repeat: {0, 2} passes, {2, 0} and {1, 1} do not.
        expect(std::is_sorted(f.selected.begin(), f.selected.end()) &&
                   std::adjacent_find(f.selected.begin(), f.selected.end()) == f.selected.end(),
               "a list answered a row twice");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto script = tlvd::fuzz::scratch() / "answers.txt";
    static const auto log = tlvd::fuzz::scratch() / "ui.log";
    // A static initializer runs once per process, so the variables are set before the first
    // ui::show and stay the same for later inputs.
    static const bool env = [] {
        ::setenv("TLVD_UI", "script", 1);
        ::setenv("TLVD_UI_SCRIPT", script.c_str(), 1);
        ::setenv("TLVD_UI_LOG", log.c_str(), 1);
        return true;
    }();
    (void)env;
    std::error_code ec;
    // Drops what an earlier input left behind, so that each input starts from the same state.
    std::filesystem::remove(script.string() + ".pos", ec);
    std::filesystem::remove(log, ec);
    tlvd::fuzz::write_file(script, data, size);

    static const ui::Dialog d = dialog();
    ui::Message m;
    m.caption = "Fuzz";
    m.text = "Go on?";
    m.buttons = {ui::Button::yes, ui::Button::no, ui::Button::cancel};
    // Steps 2 and 5 show the message box and the other six show the dialog, so both kinds draw on
    // the same answers file in turn.
    for (int i = 0; i < 8; ++i) {
        if (i % 3 == 2) {
            const ui::Button b = ui::show(m);
            expect(std::find(m.buttons.begin(), m.buttons.end(), b) != m.buttons.end(),
                   "a message box answered a button it does not have");
        } else {
            check_result(d, ui::show(d));
        }
    }
    return 0;
}
