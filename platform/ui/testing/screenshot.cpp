/*
 * Renders a widget into a PNG below the build directory and answers its path.
 */
#include "ui/testing/screenshot.h"

#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace ui::testing {

std::string save_screenshot(QWidget* widget, const std::string& name) {
    const char* build = std::getenv("TLVD_BUILD_DIR");
    if (!widget || !build || !*build) return {};
    // A name may hold a slash: "ui/dialog" becomes screenshots/ui/dialog.png, so directories are
    // made from the full path.
    std::filesystem::path path = std::filesystem::path(build) / "screenshots" / (name + ".png");
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec || !widget->grab().save(QString::fromStdString(path.string()), "PNG")) return {};
    return path.string();
}

}  // namespace ui::testing
