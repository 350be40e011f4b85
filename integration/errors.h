// The module's named failures: CExceptionMsg sets the thread's error info
// (description from the module's string table, source "TLVDINT_PROGID") when
// it is built and carries the HRESULT the automation method returns.
#pragma once

#include "win/oleauto.h"

#include <concepts>
#include <string>
#include <vector>

// Message ids of the module's string table.
enum : UINT {
    IDS_MODULE_NAME = 100,
    IDS_ENTITY_MISSING = 101,
    IDS_DB_NOT_CONFIGURED = 102,
    IDS_CREATE_ENTITY = 103,
    IDS_TRACKLOW_UNEXPECTED = 104,
    IDS_EDIT_ENTITY = 105,
    IDS_COMMIT_ENTITY = 107,
    IDS_VERSION_INACCESSIBLE = 109,
    IDS_ASSOCIATE = 110,
    IDS_ENUM_HLINKS = 111,
    IDS_REMOVE_HLINK = 112,
    IDS_VERDANE_UNEXPECTED = 113,
    IDS_READ_CHANGE_SET = 114,
    IDS_INDEX_RANGE = 115,
    IDS_LOGON = 117,
    IDS_REMOVE_HLINKS = 118,
    IDS_CHANGE_SET_ACCESS = 119,
    IDS_GENERIC_VERSIONS = 120,
    IDS_GENERIC_REQUEST_SET = 121,
    IDS_GENERIC_CHANGE_SET = 122,
    IDS_GENERIC_CHANGE_SETS = 123,
    IDS_GENERIC_REQUEST_LIST = 124,
    IDS_GENERIC_ADD = 125,
    IDS_GENERIC_REMOVE = 126,
    IDS_RENAME = 127,
};

// The size of the module's text buffers, terminator included.
constexpr size_t kMessageBufferSize = 1024;

// One wide-string argument of a message; a null string is empty.
struct MsgArg {
    std::u16string text;
    MsgArg(const OLECHAR* s) : text(s ? s : u"") {}
    MsgArg(const std::u16string& s) : text(s) {}
    MsgArg(std::u16string&& s) : text(std::move(s)) {}
};

class CExceptionMsg {
public:
    // A failure that carries an HRESULT of its own (E_OUTOFMEMORY or E_FAIL).
    template <class... A>
        requires(std::constructible_from<MsgArg, A> && ...)
    CExceptionMsg(HRESULT hr, UINT id, A&&... args) : m_id(id), m_hr(hr) {
        CTraceScope scope("CExceptionMsg::CExceptionMsg(HRESULT)", this);
        SetErrInf(hr, id, {MsgArg(std::forward<A>(args)).text...});
    }
    // A failure reported as DISP_E_EXCEPTION.
    template <class... A>
        requires(std::constructible_from<MsgArg, A> && ...)
    explicit CExceptionMsg(UINT id, A&&... args) : m_id(id), m_hr(DISP_E_EXCEPTION) {
        CTraceScope scope("CExceptionMsg::CExceptionMsg", this);
        SetErrInf(DISP_E_EXCEPTION, id, {MsgArg(std::forward<A>(args)).text...});
    }
    virtual ~CExceptionMsg() = default;

    HRESULT GetHResult() const { return m_hr; }
    UINT GetMessageId() const { return m_id; }

    // Formats text id with the arguments and makes it the thread's error
    // info. A failure to create the error-info object throws _com_error
    // with E_OUTOFMEMORY.
    void SetErrInf(HRESULT hr, UINT id, const std::vector<std::u16string>& args);

private:
    // Opens a CTraceFunction without the header depending on trace.h.
    struct CTraceScope {
        CTraceScope(const char* name, const void* object);
        ~CTraceScope();
        void* scope;
    };

    UINT m_id;
    HRESULT m_hr;
};

// The error-source text of every error-info object the module sets.
extern const OLECHAR* g_errorSource;

// The module's own string table (never the resource library).
HINSTANCE MessageInstance();

// Text id of the module's string table as narrow text of at most
// kMessageBufferSize - 1 bytes, cut at a character boundary; empty when the
// id has no text.
std::string LoadMessageText(UINT id);

// Replaces each "%ws" of format by the next argument (written as UTF-8),
// "%%" by "%"; arguments are never read as formats and missing ones are
// empty. The result is cut at a character boundary to at most
// kMessageBufferSize - 1 bytes.
std::string FormatMessageText(const std::string& format, const std::vector<std::u16string>& args);

// The longest prefix of text of at most limit bytes that ends at a
// character boundary of its UTF-8.
std::string CutAtCharacter(const std::string& text, size_t limit);
