/*
 * Turns a program name into a live resource object in three steps: the platform library names the
 * resource program, that name plus ".Resources" is resolved to a class, and the created object is
 * asked for its interface. A failing step ends the function with the out pointer still null.
 */
#include "LoadResources.h"

#include "ntresprog.h"
#include "atl/comdef.h"
#include "win/objbase.h"

#include <cstring>
#include <vector>

VARIANT_BOOL LoadResourceObject(const std::string& programName, IVDVBResources** resourceObject) {
    if (!resourceObject) return VARIANT_TRUE;
    *resourceObject = nullptr;
    std::vector<char> buffer(1024, '\0');
    if (nt_find_vb_resource_app_name(programName.c_str(), buffer.data(), static_cast<int>(buffer.size())) != 0)
        return VARIANT_TRUE;
    // Guarantees that strlen stops inside the buffer.
    buffer.back() = '\0';
    std::string resourceProgram(buffer.data(), std::strlen(buffer.data()));

    std::u16string progid = _bstr_t(resourceProgram + ".Resources").wstr();
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progid.c_str(), &clsid))) return VARIANT_TRUE;
    IUnknown* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object))) ||
        !object)
        return VARIANT_TRUE;
    IVDVBResources* resources = nullptr;
    HRESULT hr = object->QueryInterface(IID_IVDVBResources, reinterpret_cast<void**>(&resources));
    // Released on both outcomes; a successful QueryInterface holds its own reference.
    object->Release();
    if (FAILED(hr) || !resources) return VARIANT_TRUE;
    *resourceObject = resources;
    return VARIANT_FALSE;
}
