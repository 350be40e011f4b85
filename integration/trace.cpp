/*
 * Reads trace switches from the registry on first use, keeps them for the process, and passes
 * trace lines in pieces to a sink that only counts them. Entry, exit and reference-count tracing
 * each ask for their own switch before producing a piece.
 */
#include "trace.h"

#include "win/registry.h"

#include <atomic>

namespace {

const char16_t kTracingKey[] = u"Software\\Norva\\Verdane\\CurrentVersion\\Tracing\\TLVDInt";
const char16_t* const kSwitchNames[] = {u"RefCount", u"MethodEntry", u"MethodExit"};
// Lies outside the two valid values 0 and 1, so one WORD can hold both the switch and whether it
// was read.
const WORD kNotRead = 0xFFFF;
WORD g_switches[3] = {kNotRead, kNotRead, kNotRead};
std::atomic<long> g_sinkCalls{0};

}  // namespace

int GetTraceFlag(int index) {
    if (index < 0 || index > 2) return 0;
    WORD& slot = g_switches[index];
    if (slot != kNotRead) return slot;
    // Stored before the registry is tried, so a missing key or a wrong type is remembered as off
    // and not looked up again.
    slot = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTracingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, type = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(key, kSwitchNames[index], nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD) return 0;
    slot = value != 0 ? 1 : 0;
    return slot;
}

void TraceSink(const char*, ...) { ++g_sinkCalls; }

long TraceSinkCalls() { return g_sinkCalls.load(); }

CTraceFunction::CTraceFunction(const char* name, const void* object) : m_name(name), m_object(object) {
    if (GetTraceFlag(TRACE_METHOD_ENTRY)) Trace("Entering");
}

CTraceFunction::~CTraceFunction() {
    if (GetTraceFlag(TRACE_METHOD_EXIT)) Trace("Exiting");
}

void CTraceFunction::Trace(const char* event) const {
    // One line is four pieces, or five with an object.
    TraceSink("TLVDInt");
    TraceSink("---->");
    TraceSink("%s %s", event, m_name);
    if (m_object) TraceSink("(%p)", m_object);
    TraceSink("\n");
}

void TraceRefCount(bool add, const char* className, const void* object, ULONG count) {
    if (!GetTraceFlag(TRACE_REFCOUNT)) return;
    TraceSink("TLVDInt");
    TraceSink("---->");
    if (add) {
        TraceSink("AddRef()\t\t%s(%p)\trefcount = %d\n", className, object, static_cast<int>(count));
    } else {
        TraceSink("Release()\t%s(%p)\trefcount = %d\n", className, object, static_cast<int>(count));
    }
}
