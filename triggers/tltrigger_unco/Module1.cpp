// tltrigger_unco: the uncheckout trigger program. Before a checkout is
// cancelled it removes every association of the checked-out version through
// the integration module; a failure ends it with a non-zero code, which
// refuses the cancel.
#include "trigger_common.h"

#include "win/objbase.h"
#include "core/usage.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace trigger;

namespace {

// The automation error base plus the number of the failed step; the
// process status carries its low 8 bits (1 to 5).
constexpr unsigned kFailSession = 0x80040001u;
constexpr unsigned kFailContext = 0x80040002u;
constexpr unsigned kFailVersion = 0x80040003u;
constexpr unsigned kFailRequestSet = 0x80040004u;
constexpr unsigned kFailRemoval = 0x80040005u;

std::optional<Late> g_session;
std::optional<Late> g_oadSession;

[[noreturn]] void ExitUncheckoutTrigger(unsigned code) {
    if (g_session) {
        try {
            g_session->Call(u"Logoff");
        } catch (const _com_error&) {
        }
    }
    g_oadSession.reset();
    g_session.reset();
    release_resources();
    CoUninitialize();
    std::exit(static_cast<int>(code & 0xFFu));
}

void show_error(const std::u16string& head, const _com_error& e) {
    show(head + g_crlf + g_crlf + description(e), res(102));
}

unsigned RunRemovals() {
    std::optional<Late> verdane, context;
    try {
        Late app = attach_or_create(u"Tracklow.Application2");
        _variant_t s = app.Call(u"GetSession");
        if (!is_object(s)) _com_issue_error(E_UNEXPECTED);
        // Held from here on, so that it is logged off whatever fails next.
        g_session.emplace(s);
        g_oadSession.emplace(g_session->Get(u"OAdSession"));
        verdane = Late::CreateObject(u"Verdane.Application");
        context = Late::CreateObject(u"Verdane.TriggerContext");
    } catch (const _com_error& e) {
        show_error(res(108), e);
        return kFailSession;
    }

    std::u16string pathname, viewTag;
    try {
        pathname = text(context->Get(u"Pathname"));
        viewTag = text(context->Get(u"ViewTag"));
    } catch (const _com_error&) {
        show(res(101) + g_crlf + g_crlf, res(102));
        return kFailContext;
    }

    std::optional<Late> integration;
    _variant_t version;
    try {
        version = verdane->Call(u"Version", {_variant_t(pathname)});
        integration = Late::CreateObject(u"TLVDIntegration.TLVDIntegration");
    } catch (const _com_error& e) {
        show_error(res(103) + pathname + res(104), e);
        return kFailVersion;
    }

    std::optional<Late> requestSet;
    _variant_t list;
    try {
        requestSet.emplace(integration->Get(u"RequestSet", {version}));
        list = requestSet->Get(u"RequestList", {_variant_t(g_oadSession->GetInterfacePtr())});
    } catch (const _com_error& e) {
        show_error(res(105) + pathname + res(106), e);
        return kFailRequestSet;
    }

    unsigned code = 0;
    for (_variant_t& entity : elements(list)) {
        try {
            requestSet->Call(u"RemoveRequest", {entity, _variant_t(viewTag)});
        } catch (const _com_error& e) {
            show_error(res(107) + pathname + res(106), e);
            code = kFailRemoval;
        }
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv,
                                  "usage: tltrigger_unco\n"
                                  "The uncheckout trigger: removes the change-request associations of the\n"
                                  "checked-out version before its checkout is cancelled.\n"))
        return 0;
    CoInitialize(nullptr);
    g_crlf = u"\r\n";
    if (!load_resources("tltrigger_unco")) {
        show(u"Error Loading Resources", u"Verdane-Tracklow Integration");
        // A non-zero code: the cancel must not go ahead while the
        // associations stay.
        release_resources();
        CoUninitialize();
        return 1;
    }
    ExitUncheckoutTrigger(RunRemovals());
}
