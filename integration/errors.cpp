/*
 * Turns a message id and its arguments into the calling thread's error info. The text is loaded
 * from the string table, its placeholders are filled, and the result becomes the description of a
 * new error-info object. Loading and formatting share one cut, so neither yields text that
 * overruns the buffer size or ends inside a UTF-8 character.
 */
#include "errors.h"

#include "atl/atlbase.h"
#include "atl/comdef.h"
#include "trace.h"
#include "win/resource.h"

const OLECHAR* g_errorSource = u"TLVDINT_PROGID";

HINSTANCE MessageInstance() { return _Module.GetModuleInstance(); }

CExceptionMsg::CTraceScope::CTraceScope(const char* name, const void* object)
    : scope(new CTraceFunction(name, object)) {}

CExceptionMsg::CTraceScope::~CTraceScope() { delete static_cast<CTraceFunction*>(scope); }

std::string CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // For "abcé" (5 bytes) and a limit of 4, text[4] is the second byte of é, so end drops to 3
    // and "abc" is returned.
    size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string LoadMessageText(UINT id) {
    const OLECHAR* text = nullptr;
    // A buffer size of 0 makes LoadStringW store a pointer to the resource itself. That text need
    // not be null-terminated, so the returned length must be used.
    int n = LoadStringW(MessageInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text) return std::string();
    return CutAtCharacter(_bstr_t(std::u16string(text, static_cast<size_t>(n))).str(), kMessageBufferSize - 1);
}

std::string FormatMessageText(const std::string& format, const std::vector<std::u16string>& args) {
    const size_t limit = kMessageBufferSize - 1;
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size() && out.size() <= limit; ++i) {
        // Arguments go straight to the output and are not scanned again. "%%ws" gives the literal
        // "%ws", because the first two characters are consumed as a pair.
        if (format[i] == '%' && format.compare(i, 3, "%ws") == 0) {
            if (next < args.size()) out += _bstr_t(args[next]).str();
            ++next;
            i += 2;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return CutAtCharacter(out, limit);
}

void CExceptionMsg::SetErrInf(HRESULT hr, UINT id, const std::vector<std::u16string>& args) {
    CTraceFunction trace("CExceptionMsg::SetErrInf", this);
    m_id = id;
    std::string text = LoadMessageText(id);
    text = text.empty() ? std::string("No message available.") : FormatMessageText(text, args);

    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)) || !create) _com_issue_error(E_OUTOFMEMORY);
    std::u16string description = _bstr_t(text).wstr();
    create->SetDescription(description.data());
    create->SetSource(const_cast<LPOLESTR>(g_errorSource));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
        // The thread keeps its own reference, so both local ones are released.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    m_hr = hr;
}
