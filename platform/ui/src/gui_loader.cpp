// Window mode, host side: loads the window module on first use, from the
// absolute path it was built at, and forwards to it.
#include "host.h"

#include <dlfcn.h>

#include <mutex>

namespace ui {

namespace {

std::mutex hook_mutex;
gui::ShowHook show_hook;

gui::ShowHook current_hook() {
    std::lock_guard<std::mutex> lock(hook_mutex);
    return show_hook;
}

Button fallback_message_button(const Message& m) { return detail::fallback_button(m); }
const DialogButton& default_dialog_button(const Dialog& d) { return detail::default_button(d); }
const DialogButton& fallback_dialog_button(const Dialog& d) { return detail::fallback_button(d); }

const detail::GuiHost host = {fallback_message_button, default_dialog_button, fallback_dialog_button, detail::warn,
                              current_hook};

// The module's table, or null (said once on stderr) when it cannot be loaded.
// Never unloaded: Qt stays for the rest of the process.
const detail::GuiModule* module() {
    static const detail::GuiModule* loaded = [] () -> const detail::GuiModule* {
        void* handle = ::dlopen(TLVD_UI_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            detail::warn(std::string("cannot load the window module: ") + (why ? why : TLVD_UI_GUI_MODULE));
            return nullptr;
        }
        auto entry = reinterpret_cast<detail::GuiModuleEntry>(::dlsym(handle, "tlvd_ui_gui_module"));
        if (!entry) {
            detail::warn(std::string("the window module ") + TLVD_UI_GUI_MODULE + " has no entry point");
            return nullptr;
        }
        return entry(&host);
    }();
    return loaded;
}

}  // namespace

namespace gui {

QApplication* application() {
    const detail::GuiModule* g = module();
    return g ? g->application() : nullptr;
}

void set_show_hook(ShowHook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    show_hook = std::move(hook);
}

}  // namespace gui

namespace detail {

std::optional<Button> gui_show(const Message& m) {
    const GuiModule* g = module();
    if (!g) return std::nullopt;
    return g->show_message(m);
}

std::optional<DialogResult> gui_show(const Dialog& d) {
    const GuiModule* g = module();
    if (!g) return std::nullopt;
    return g->show_dialog(d);
}

}  // namespace detail

}  // namespace ui
