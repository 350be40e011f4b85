// Type-library files: LoadTypeLib over the input, then every type, member
// and name the library answers. The header's size and checksum are set to
// the input's payload, so the fuzzer's changes reach the payload.
#include "fuzz_support.h"
#include "typelib_format.h"
#include "win/oleauto.h"
#include "win/typelib.h"
#include "core/utf.h"

#include <string>
#include <vector>

namespace {

using tlvd::fuzz::expect;

// Borrows ti: the caller releases it.
void walk_type(ITypeInfo* ti) {
    TYPEATTR* attr = nullptr;
    expect(ti->GetTypeAttr(&attr) == S_OK && attr, "a loaded type has no attributes");
    // The counts are copied out because attr must not be used after ReleaseTypeAttr.
    const WORD funcs = attr->cFuncs, impls = attr->cImplTypes;
    ti->ReleaseTypeAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    expect(ti->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr) == S_OK, "a type without its name");
    SysFreeString(name);
    SysFreeString(doc);
    for (UINT f = 0; f < funcs; ++f) {
        FUNCDESC* fd = nullptr;
        expect(ti->GetFuncDesc(f, &fd) == S_OK && fd, "a counted member has no description");
        const MEMBERID memid = fd->memid;
        const SHORT params = fd->cParams;
        // Checked before params sizes the vector below, where a negative count would turn into a
        // huge size_t.
        expect(params >= 0 && fd->cParamsOpt <= params, "a member with a negative parameter count");
        for (SHORT p = 0; p < params; ++p) (void)fd->lprgelemdescParam[p].vt;
        ti->ReleaseFuncDesc(fd);
        // One slot for the member's name and one for each parameter: a member with 2 parameters
        // gets 3.
        std::vector<BSTR> names(size_t(params) + 1, nullptr);
        UINT got = 0;
        if (ti->GetNames(memid, names.data(), UINT(names.size()), &got) == S_OK) {
            expect(got >= 1 && got <= names.size(), "names answered beyond the buffer");
            // The member's own name finds a member again (a name with a
            // zero character cannot be asked for).
            LPOLESTR first = names[0];
            // SysStringLen counts embedded zeros while the traits' length stops at the first, so a
            // three-character name with a zero in the middle gives 3 against 1 and is skipped.
            const UINT len = SysStringLen(first);
            if (len && std::char_traits<char16_t>::length(first) == len) {
                MEMBERID found = 0;
                // Success is enough here. The id found is not compared with memid, since members
                // may share a name.
                expect(ti->GetIDsOfNames(&first, 1, &found) == S_OK, "a member's own name is not found");
            }
            // The strings belong to the caller. They are freed last because first is names[0].
            for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
        }
    }
    for (UINT i = 0; i < impls; ++i) {
        HREFTYPE ref = 0;
        INT flags = 0;
        ti->GetImplTypeFlags(i, &flags);
        if (ti->GetRefTypeOfImplType(i, &ref) != S_OK) continue;
        ITypeInfo* other = nullptr;
        // The referenced type is released without being walked, so types that refer to each other
        // in a circle cannot cause endless recursion.
        if (ti->GetRefTypeInfo(ref, &other) == S_OK && other) other->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (tlvd::fuzz::scratch() / "input.tlb").string();
    std::vector<uint8_t> file(data, data + size);
    if (file.size() >= tlvd_tlb::kHeaderSize) {
        const size_t payload = file.size() - tlvd_tlb::kHeaderSize;
        // The writer lays out payload size and checksum one after the other, and the copy puts
        // them over the header from byte 12 on. The checksum leaves the header out, so this order
        // is free of any circular dependence.
        tlvd_tlb::Writer w;
        w.u32(uint32_t(payload));
        w.u32(tlvd_tlb::fnv1a32(file.data() + tlvd_tlb::kHeaderSize, payload));
        std::copy(w.bytes.begin(), w.bytes.end(), file.begin() + 12);
    }
    tlvd::fuzz::write_file(path, file.data(), file.size());
    ITypeLib* lib = nullptr;
    const HRESULT hr = LoadTypeLib(core::to_utf16(path).c_str(), &lib);
    if (hr != S_OK) {
        // A failed load must leave the out pointer null, or a caller could not tell whether it
        // owns a reference.
        expect(!lib, "a refused library was answered");
        return 0;
    }
    BSTR name = nullptr;
    expect(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr) == S_OK, "a library without its name");
    SysFreeString(name);
    TLIBATTR* la = nullptr;
    if (lib->GetLibAttr(&la) == S_OK) lib->ReleaseTLibAttr(la);
    const UINT n = lib->GetTypeInfoCount();
    for (UINT i = 0; i < n; ++i) {
        ITypeInfo* ti = nullptr;
        // A type may be refused on its own; the rest of the library is still walked.
        if (lib->GetTypeInfo(i, &ti) != S_OK) continue;
        walk_type(ti);
        ti->Release();
    }
    lib->Release();
    return 0;
}
