// Method tracing: three switches in the registry and trace lines for method
// entry, method exit and reference counts, handed to a sink that writes
// nothing.
#pragma once

#include "win/types.h"

// Switch indexes.
enum TraceSwitch { TRACE_REFCOUNT = 0, TRACE_METHOD_ENTRY = 1, TRACE_METHOD_EXIT = 2 };

// The switch as 0 or 1, read from the registry at most once per process.
int GetTraceFlag(int index);

// The output routine of every trace piece: it discards what it is given.
// The format is always one of the module's own constants.
void TraceSink(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How many pieces the sink was handed (for the module's tests).
long TraceSinkCalls();

// The scope of a traced method: "Entering" when opened, "Exiting" when left.
class CTraceFunction {
public:
    CTraceFunction(const char* name, const void* object);
    ~CTraceFunction();
    CTraceFunction(const CTraceFunction&) = delete;
    CTraceFunction& operator=(const CTraceFunction&) = delete;

    void Trace(const char* event) const;

private:
    const char* m_name;
    const void* m_object;
};

// The reference-count line of AddRef (add true) or Release.
void TraceRefCount(bool add, const char* className, const void* object, ULONG count);
