// Hosting of controls that a dialog template names by class (CONTROL "",
// id, "<class>", ...): a product registers a factory under the class name,
// and the dialog layer makes one control per template item. The page talks
// to it by dispatch identifier (CWnd::GetProperty, SetProperty,
// InvokeHelper) and receives its events through its event sink map.
#pragma once

#include "ui/ui.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class QWidget;

namespace mfc {

// A property or argument value: a number or a text (UTF-8).
using Value = std::variant<long, std::string>;

class ControlSite {
public:
    virtual ~ControlSite() = default;
    // Sends the event to the page's event sink map.
    virtual void fire(long dispid) = 0;
};

class Control {
public:
    virtual ~Control() = default;
    void attach(ControlSite* site) { site_ = site; }

    // A method call (DISPATCH_METHOD) or a property read or write
    // (DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT with the value last);
    // false for an unknown dispid.
    virtual bool invoke(long dispid, unsigned short flags, const std::vector<Value>& args, Value* result) = 0;

    // Script and tty modes: the control as a ui field (id given), and the
    // field as answered, applied as the user would (firing events).
    virtual ui::Field describe(const std::string& id, bool enabled) const = 0;
    virtual void answer(const ui::Field& field) = 0;

    // Window mode: the widget showing the control, kept in step by the
    // control itself.
    virtual QWidget* create_widget(QWidget* parent) = 0;

protected:
    void fire(long dispid) {
        if (site_) site_->fire(dispid);
    }

private:
    ControlSite* site_ = nullptr;
};

using ControlFactory = std::function<std::unique_ptr<Control>()>;

// Registers a factory for a class name (case-insensitive); answers true so
// that a static registration can be written as one initializer.
bool register_control_class(const std::string& class_name, ControlFactory factory);

}  // namespace mfc
