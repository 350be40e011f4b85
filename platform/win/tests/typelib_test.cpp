// The type-library file: generator output, loading, refusal of bad files and
// foreign layouts, documentation, and registration in the site's registry.
#include "typelib_impl.h"
#include "shapes.h"
#include "site_fixture.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies a BSTR by its stored length and gives an empty string for null. The BSTR still belongs to
// the caller, who frees it with SysFreeString.
std::u16string str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }
std::u16string u16(const std::string& s) { return core::to_utf16(s); }

// A file that cannot be opened gives an empty vector and no error, so a size check is what reveals
// it.
std::vector<char> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters because the tests rewrite one path again and again, and a shorter file must
// not keep the tail of a longer one.
void write_file(const fs::path& p, const std::vector<char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TypeLibTest : public tlvd::testing::SiteTest {
protected:
    // Loads a file and checks the result against the one wanted. The pointer starts as a non-null
    // dummy, so a failed LoadTypeLib has to clear it. On success the caller owns one reference and
    // must Release it; a mismatch is recorded without stopping the test, which is why callers that
    // go on to use the library assert on the returned pointer.
    ITypeLib* load(const fs::path& p, HRESULT want = S_OK) {
        ITypeLib* tl = reinterpret_cast<ITypeLib*>(1);
        HRESULT hr = LoadTypeLib(u16(p.string()).c_str(), &tl);
        EXPECT_EQ(want, hr) << p;
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, tl);
        }
        return SUCCEEDED(hr) ? tl : nullptr;
    }
};

TEST_F(TypeLibTest, LibraryDescribesItsTypesAndMembers) {
    ITypeLib* tl = load(SHAPES_TLB);
    ASSERT_NE(nullptr, tl);
    TLIBATTR* la = nullptr;
    ASSERT_EQ(S_OK, tl->GetLibAttr(&la));
    EXPECT_EQ(LIBID_ShapesLib, la->guid);
    EXPECT_EQ(1, la->wMajorVerNum);
    EXPECT_EQ(2, la->wMinorVerNum);
    // Attributes and descriptions go back through the object that gave them, and fields such as
    // la->guid must not be read afterwards.
    tl->ReleaseTLibAttr(la);

    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(S_OK, tl->GetDocumentation(-1, &name, &doc, nullptr, nullptr));
    EXPECT_EQ(u"ShapesLib", str(name));
    EXPECT_EQ(u"Shapes for the tests", str(doc));
    SysFreeString(name);
    SysFreeString(doc);

    ASSERT_EQ(4u, tl->GetTypeInfoCount());
    TYPEKIND kind;
    EXPECT_EQ(S_OK, tl->GetTypeInfoType(3, &kind));
    EXPECT_EQ(TKIND_COCLASS, kind);
    ITypeInfo* ti = nullptr;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, tl->GetTypeInfoOfGuid(GUID_NULL, &ti));

    // The derived interface: flags, inherited members first, slot offsets.
    ASSERT_EQ(S_OK, tl->GetTypeInfoOfGuid(IID_IShape2, &ti));
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, ti->GetTypeAttr(&ta));
    EXPECT_EQ(IID_IShape2, ta->guid);
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
    // The count covers the inherited members: indexes 0 to 10 come from the base and Scale, at
    // index 11, is the own one.
    EXPECT_EQ(12, ta->cFuncs);
    ti->ReleaseTypeAttr(ta);

    FUNCDESC* fd = nullptr;
    ASSERT_EQ(S_OK, ti->GetFuncDesc(1, &fd));  // get_Corner
    EXPECT_EQ(1, fd->memid);
    EXPECT_EQ(INVOKE_PROPERTYGET, fd->invkind);
    EXPECT_EQ(3, fd->cParams);
    // Member 0 takes slot 7, right behind slots 0 to 6, so member 1 is in slot 8; with 8-byte
    // pointers that is offset 64.
    EXPECT_EQ(static_cast<SHORT>(8 * sizeof(void*)), fd->oVft);  // after IDispatch's seven slots
    EXPECT_EQ(VT_I4, fd->lprgelemdescParam[0].vt);
    EXPECT_EQ(VT_I2, fd->lprgelemdescParam[1].vt);
    // The result is described as a last parameter passed by reference, which is why cParams is 3
    // for a property with two indexes.
    EXPECT_EQ(VT_BYREF | VT_I4, fd->lprgelemdescParam[2].vt);
    EXPECT_EQ(PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, fd->lprgelemdescParam[2].wParamFlags);
    ti->ReleaseFuncDesc(fd);
    ASSERT_EQ(S_OK, ti->GetFuncDesc(2, &fd));  // Move
    EXPECT_EQ(2, fd->cParamsOpt);
    EXPECT_EQ(PARAMFLAG_FIN | PARAMFLAG_FOPT, fd->lprgelemdescParam[1].wParamFlags);
    ti->ReleaseFuncDesc(fd);
    ASSERT_EQ(S_OK, ti->GetFuncDesc(11, &fd));  // Scale, the own member
    EXPECT_EQ(20, fd->memid);
    EXPECT_EQ(IID_IPoint, fd->lprgelemdescParam[2].iid);
    ti->ReleaseFuncDesc(fd);

    BSTR names[4] = {};
    UINT n = 0;
    ASSERT_EQ(S_OK, ti->GetNames(1, names, 4, &n));
    // The member's name comes first and its parameters follow, the result included: 1 + 3 = 4. So
    // names[2] is the second parameter.
    ASSERT_EQ(4u, n);
    EXPECT_EQ(u"Corner", str(names[0]));
    EXPECT_EQ(u"axis", str(names[2]));
    for (UINT i = 0; i < n; ++i) SysFreeString(names[i]);

    ASSERT_EQ(S_OK, ti->GetDocumentation(1, &name, &doc, nullptr, nullptr));
    EXPECT_EQ(u"Corner", str(name));
    EXPECT_EQ(u"A corner's coordinate", str(doc));
    SysFreeString(name);
    SysFreeString(doc);

    // The base interface through the reference of its implemented type.
    HREFTYPE ref = 0;
    // Two steps: the implemented type yields a reference number, and that is resolved to a type
    // description with its own reference to release.
    ASSERT_EQ(S_OK, ti->GetRefTypeOfImplType(0, &ref));
    ITypeInfo* base = nullptr;
    ASSERT_EQ(S_OK, ti->GetRefTypeInfo(ref, &base));
    ASSERT_EQ(S_OK, base->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr));
    EXPECT_EQ(u"IShape", str(name));
    EXPECT_EQ(u"A shape", str(doc));
    SysFreeString(name);
    SysFreeString(doc);
    base->Release();

    ITypeLib* container = nullptr;
    UINT index = 99;
    ASSERT_EQ(S_OK, ti->GetContainingTypeLib(&container, &index));
    // The very same library object comes back, with a reference of its own that is released apart
    // from the one held in tl.
    EXPECT_EQ(tl, container);
    EXPECT_EQ(2u, index);
    container->Release();
    ti->Release();

    // The coclass and its default interface.
    ASSERT_EQ(S_OK, tl->GetTypeInfo(3, &ti));
    INT flags = 0;
    ASSERT_EQ(S_OK, ti->GetImplTypeFlags(0, &flags));
    EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, flags);
    ASSERT_EQ(S_OK, ti->GetImplTypeFlags(1, &flags));
    // flags still holds the default bit from the call before, so 0 here must have been written by
    // this one.
    EXPECT_EQ(0, flags);
    ASSERT_EQ(S_OK, ti->GetTypeAttr(&ta));
    EXPECT_EQ(CLSID_Shape, ta->guid);
    EXPECT_EQ(2, ta->cImplTypes);
    ti->ReleaseTypeAttr(ta);
    ti->Release();
    tl->Release();
}

TEST_F(TypeLibTest, NameLookupIgnoresCase) {
    ITypeLib* tl = load(SHAPES_TLB);
    ASSERT_NE(nullptr, tl);
    ITypeInfo* ti = nullptr;
    ASSERT_EQ(S_OK, tl->GetTypeInfoOfGuid(IID_IShape, &ti));
    for (const char16_t* n : {u"Count", u"count", u"COUNT", u"cOuNt"}) {
        LPOLESTR name = const_cast<LPOLESTR>(n);
        MEMBERID id = 0;
        EXPECT_EQ(S_OK, DispGetIDsOfNames(ti, &name, 1, &id));
        EXPECT_EQ(7, id);
    }
    LPOLESTR scale = const_cast<LPOLESTR>(u"Scale");  // a member of the derived interface only
    MEMBERID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, ti->GetIDsOfNames(&scale, 1, &id));
    ti->Release();
    tl->Release();
}

TEST_F(TypeLibTest, MissingOrCorruptFilesAreRefused) {
    const fs::path dir = site();
    load(dir / "absent.tlb", TYPE_E_CANTLOADLIBRARY);
    load(dir, TYPE_E_CANTLOADLIBRARY);  // a directory

    const std::vector<char> good = read_file(SHAPES_TLB);
    // The cases below cut at byte 20 and change the byte in the middle, so a short or unreadable
    // input must stop the test here.
    ASSERT_GT(good.size(), 64u);
    std::mt19937 rng(7);
    std::vector<char> random(good.size());
    for (auto& c : random) c = static_cast<char>(rng());

    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    // The edited copies keep the checksum of the good file, since none is resealed. The offsets
    // follow the header: the magic in bytes 0 to 7, the format version at 8, the checksum at 16 to
    // 19 and the payload from 20 on.
    std::vector<Case> cases = {
        {"empty", {}},
        {"header only", std::vector<char>(good.begin(), good.begin() + 20)},
        {"truncated", std::vector<char>(good.begin(), good.end() - 7)},
        {"one byte more", [&] { auto b = good; b.push_back(0); return b; }()},
        {"wrong magic", [&] { auto b = good; b[0] = 'X'; return b; }()},
        {"other format version", [&] { auto b = good; b[8] = 9; return b; }()},
        {"flipped payload byte", [&] { auto b = good; b[good.size() / 2] ^= 0x40; return b; }()},
        {"random bytes", random},
        {"random bytes after the magic", [&] { auto b = random; std::copy(good.begin(), good.begin() + 8, b.begin()); return b; }()},
    };
    for (auto& c : cases) {
        fs::path p = dir / "bad.tlb";
        write_file(p, c.bytes);
        SCOPED_TRACE(c.what);
        load(p, TYPE_E_CANTLOADLIBRARY);
    }

    // Truncation at every length never crashes and never loads.
    for (size_t len = 0; len < good.size(); len += 13) {
        // Lengths 0, 13, 26 and so on are tried, which mixes cuts inside the 20-byte header with
        // cuts in the payload.
        fs::path p = dir / "cut.tlb";
        write_file(p, std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)));
        ITypeLib* tl = nullptr;
        EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(u16(p.string()).c_str(), &tl)) << len;
    }
}

// Rewrites the checksum of a file whose payload was changed.
void reseal(std::vector<char>& b) {
    // A 32-bit FNV-1a hash over the payload. It starts behind the header, so the checksum's own
    // bytes at 16 to 19 are not part of what they cover.
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 20; i < b.size(); ++i) {
        // Without the cast a byte such as 0xFF could be sign-extended to 0xFFFFFFFF and disturb
        // the upper bits of the hash.
        h ^= static_cast<uint8_t>(b[i]);
        h *= 0x01000193u;
    }
    // Lowest byte first, whatever the machine's own order: 0x11223344 is stored as 44 33 22 11.
    for (int k = 0; k < 4; ++k) b[16 + k] = static_cast<char>(h >> (8 * k));
}

// Overwrites the first place where from occurs and reseals the copy. Both strings must have the
// same length, because bytes are neither inserted nor removed and a longer text would run over
// what follows. If from is missing, the test is marked as failed and the payload comes back
// unchanged.
std::vector<char> replaced(std::vector<char> b, const std::string& from, const std::string& to) {
    auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
    EXPECT_NE(b.end(), at) << from;
    if (at != b.end()) std::copy(to.begin(), to.end(), at);
    reseal(b);
    return b;
}

TEST_F(TypeLibTest, ChangedContentWithAValidChecksumIsRefusedOrHarmless) {
    const std::vector<char> good = read_file(SHAPES_TLB);
    const fs::path p = site() / "changed.tlb";

    // A member name is part of the layout; a help string is not.
    write_file(p, replaced(good, "Corner", "Cornex"));
    // The checksum is right again, so the refusal has to come from a check of the content itself.
    load(p, TYPE_E_CANTLOADLIBRARY);
    write_file(p, replaced(good, "Shapes for the tests", "Shapes for the fests"));
    ITypeLib* tl = load(p);
    ASSERT_NE(nullptr, tl);
    tl->Release();

    // Every single-byte change either is refused or loads a library whose
    // descriptions can all be walked.
    size_t refused = 0;
    for (size_t off = 20; off < good.size(); ++off) {
        std::vector<char> b = good;
        // XOR with a non-zero value changes the byte whatever it was, so no round tests the
        // unchanged file.
        b[off] = static_cast<char>(b[off] ^ 0x5A);
        reseal(b);
        write_file(p, b);
        tl = nullptr;
        if (FAILED(LoadTypeLib(u16(p.string()).c_str(), &tl))) {
            ++refused;
            continue;
        }
        for (UINT i = 0; i < tl->GetTypeInfoCount(); ++i) {
            ITypeInfo* ti = nullptr;
            // The library may load while one of its types is still refused; such a type has
            // nothing to walk or release.
            if (FAILED(tl->GetTypeInfo(i, &ti))) continue;
            TYPEATTR* ta = nullptr;
            ASSERT_EQ(S_OK, ti->GetTypeAttr(&ta));
            for (UINT f = 0; f < ta->cFuncs; ++f) {
                FUNCDESC* fd = nullptr;
                ASSERT_EQ(S_OK, ti->GetFuncDesc(f, &fd));
                BSTR names[8] = {};
                UINT n = 0;
                if (SUCCEEDED(ti->GetNames(fd->memid, names, 8, &n)))
                    for (UINT k = 0; k < n; ++k) SysFreeString(names[k]);
                ti->ReleaseFuncDesc(fd);
            }
            ti->ReleaseTypeAttr(ta);
            ti->Release();
        }
        tl->Release();
    }
    // Guards against a loader that takes nearly everything: more refusals are needed than half the
    // file's length, out of size minus 20 attempts.
    EXPECT_GT(refused, good.size() / 2);
}

TEST_F(TypeLibTest, LayoutThatDiffersFromTheCompiledGlueIsRefused) {
    // The compiled glue for IShape has another slot order than this file.
    ITypeLib* tl = load(CHANGED_TLB);
    ASSERT_NE(nullptr, tl);
    // Loading succeeds although the layout differs; the refusal comes when a type is asked for.
    // The dummy pointer shows that the refusal clears it.
    ITypeInfo* ti = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(TYPE_E_TYPEMISMATCH, tl->GetTypeInfoOfGuid(IID_IShape, &ti));
    EXPECT_EQ(nullptr, ti);
    EXPECT_EQ(TYPE_E_TYPEMISMATCH, tl->GetTypeInfo(0, &ti));
    const std::u16string path = u16(CHANGED_TLB);
    EXPECT_EQ(TYPE_E_TYPEMISMATCH, RegisterTypeLib(tl, path.c_str(), nullptr));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"TypeLib\\" + guid_to_string16(LIBID_ShapesLib)));
    tl->Release();

    // The matching file is accepted for the same interface.
    tl = load(SHAPES_TLB);
    ASSERT_NE(nullptr, tl);
    ASSERT_EQ(S_OK, tl->GetTypeInfoOfGuid(IID_IShape, &ti));
    ti->Release();
    tl->Release();
}

TEST_F(TypeLibTest, GlueIsRegisteredWhileItsModuleIsLoaded) {
    // The module carries glue of the other layout of IShape; with it loaded
    // both layouts have glue in the process.
    ITypeLib* tl = load(CHANGED_TLB);
    ASSERT_NE(nullptr, tl);
    ITypeInfo* ti = nullptr;
    EXPECT_EQ(TYPE_E_TYPEMISMATCH, tl->GetTypeInfoOfGuid(IID_IShape, &ti));

    // RTLD_LOCAL keeps the module's symbols out of the lookup done for other modules, so the glue
    // has to become known some other way than by symbol name.
    void* module = dlopen(GLUE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    // The same tl that was refused above now succeeds, so a refusal is not remembered in the
    // library object.
    ASSERT_EQ(S_OK, tl->GetTypeInfoOfGuid(IID_IShape, &ti));
    ti->Release();
    // The layout compiled into the test stays usable beside the module's, which means that glue is
    // told apart by layout and not by IID alone.
    ITypeLib* compiled = load(SHAPES_TLB);
    ASSERT_NE(nullptr, compiled);
    ASSERT_EQ(S_OK, compiled->GetTypeInfoOfGuid(IID_IShape, &ti));
    ti->Release();
    compiled->Release();

    // The type descriptions fetched while the module was loaded have been released by now. After
    // unloading, tl is refused again, so an earlier success is not remembered either.
    ASSERT_EQ(0, dlclose(module));
    EXPECT_EQ(TYPE_E_TYPEMISMATCH, tl->GetTypeInfoOfGuid(IID_IShape, &ti));
    tl->Release();
}

TEST_F(TypeLibTest, RegistrationWritesTheRegistryAndLoadsBack) {
    // The library under its registered path, absolute, inside the site.
    const fs::path copy = site() / "lib" / "shapes.tlb";
    fs::create_directories(copy.parent_path());
    fs::copy_file(SHAPES_TLB, copy);
    const std::u16string path = u16(copy.string());

    ITypeLib* tl = nullptr;
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_ShapesLib, 1, 2, 0, &tl));
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, UnRegisterTypeLib(LIBID_ShapesLib, 1, 2, 0, SYS_WIN32));

    tl = load(copy);
    ASSERT_NE(nullptr, tl);
    // A relative path would depend on the current folder of whoever loads it, so it is refused and
    // the absolute one is used.
    EXPECT_EQ(E_INVALIDARG, RegisterTypeLib(tl, u"relative/shapes.tlb", nullptr));
    ASSERT_EQ(S_OK, RegisterTypeLib(tl, path.c_str(), nullptr));
    tl->Release();

    // Under the GUID the key goes on with major.minor, the locale 0 and the platform, and the path
    // is the default value of that last key.
    const std::u16string lib = u"TypeLib\\" + guid_to_string16(LIBID_ShapesLib);
    EXPECT_EQ(path, win::reg_get_string(HKEY_CLASSES_ROOT, lib + u"\\1.2\\0\\win32", u""));
    EXPECT_EQ(u"Shapes for the tests", win::reg_get_string(HKEY_CLASSES_ROOT, lib + u"\\1.2", u""));
    const std::u16string itf = u"Interface\\" + guid_to_string16(IID_IShape);
    EXPECT_EQ(u"IShape", win::reg_get_string(HKEY_CLASSES_ROOT, itf, u""));
    EXPECT_EQ(guid_to_string16(LIBID_ShapesLib), win::reg_get_string(HKEY_CLASSES_ROOT, itf + u"\\TypeLib", u""));
    EXPECT_EQ(u"1.2", win::reg_get_string(HKEY_CLASSES_ROOT, itf + u"\\TypeLib", u"Version"));

    // Same major, lower or equal minor: found; a higher minor or another major: not.
    struct Case {
        WORD major, minor;
        HRESULT want;
    };
    for (Case c : {Case{1, 0, S_OK}, Case{1, 2, S_OK}, Case{1, 3, TYPE_E_LIBNOTREGISTERED},
                   Case{2, 0, TYPE_E_LIBNOTREGISTERED}}) {
        tl = nullptr;
        // The library is registered for locale 0 and asked for with 0x409, so the neutral entry
        // must serve a specific locale as well.
        EXPECT_EQ(c.want, LoadRegTypeLib(LIBID_ShapesLib, c.major, c.minor, 0x409, &tl)) << c.major << "." << c.minor;
        if (tl) {
            TLIBATTR* la = nullptr;
            tl->GetLibAttr(&la);
            EXPECT_EQ(LIBID_ShapesLib, la->guid);
            tl->ReleaseTLibAttr(la);
            tl->Release();
        }
    }
    BSTR where = nullptr;
    ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ShapesLib, 1, 0, 0, &where));
    EXPECT_EQ(path, str(where));
    SysFreeString(where);

    // A registered file that is gone.
    fs::rename(copy, copy.string() + ".moved");
    // The entry is there but its file is not, and that has an error code of its own:
    // TYPE_E_LIBNOTREGISTERED would mean a missing entry.
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadRegTypeLib(LIBID_ShapesLib, 1, 0, 0, &tl));
    fs::rename(copy.string() + ".moved", copy);

    // Unregistration needs no file: the interfaces are found by their entries.
    fs::remove(copy);
    ASSERT_EQ(S_OK, UnRegisterTypeLib(LIBID_ShapesLib, 1, 2, 0, SYS_WIN32));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, lib));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, itf));
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_ShapesLib, 1, 0, 0, &tl));
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, UnRegisterTypeLib(LIBID_ShapesLib, 1, 2, 0, SYS_WIN32));
}

TEST_F(TypeLibTest, RegisteredPathThatIsRelativeIsNotLoaded) {
    const std::u16string lib = u"TypeLib\\" + guid_to_string16(LIBID_ShapesLib);
    // The entry is written straight into the registry because RegisterTypeLib would turn the
    // relative path down.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, lib + u"\\1.2\\0\\win32", u"", u"shapes.tlb"));
    ITypeLib* tl = nullptr;
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadRegTypeLib(LIBID_ShapesLib, 1, 2, 0, &tl));
    EXPECT_EQ(nullptr, tl);
}

// The generator refuses descriptions it cannot lay out, naming the line.
TEST(TlvdIdl, BadDescriptionsAreRefusedWithALocatedMessage) {
    tlvd::testing::ScopedSite site;
    const std::string head =
        "library L uuid(AAD618A8-0321-4D83-8E75-3C9A8B6763B5) version(1.0);\n"
        "interface I : IDispatch uuid(B0DA7458-C064-4324-AA68-A7EBF6A17DCD) dual {\n";
    struct Case {
        const char* what;
        std::string body;
        const char* message;
    };
    Case cases[] = {
        {"unknown type", "  [1] method M(float x);\n}\n", "unknown type 'float'"},
        {"optional that is no VARIANT", "  [1] method M(optional long x);\n}\n", "optional parameters are in VARIANTs"},
        {"required after optional", "  [1] method M(optional VARIANT a, long b);\n}\n", "optional parameters come last"},
        {"get without result", "  [1] get P(long i);\n}\n", "needs a result"},
        {"dispid given twice", "  [1] method M();\n  [1] method N();\n}\n", "dispid 1 "},
        {"one name, two dispids", "  [1] get P() -> long;\n  [2] put P(long v);\n}\n", "has two dispids"},
        {"out without pointer", "  [1] method M(out long x);\n}\n", "wrong pointer depth"},
        {"missing uuid", "}\ninterface J : IDispatch {\n}\n", "has no uuid"},
        {"unknown base", "}\ninterface J : IFoo uuid(710DDE31-429C-4582-985A-35E32061B69B) {\n}\n", "unknown base"},
        {"dual without IDispatch", "}\ninterface J : IUnknown uuid(710DDE31-429C-4582-985A-35E32061B69B) dual {\n}\n",
         "derives from IDispatch"},
        {"malformed uuid", "}\ninterface J : IDispatch uuid(1234) {\n}\n", "malformed uuid"},
        {"interface used before its declaration", "  [1] method M(IK* k);\n}\ninterface IK;\n", "unknown type 'IK'"},
        {"forward declaration only", "}\ninterface IK;\n", "declared but never described"},
    };
    for (auto& c : cases) {
        fs::path idl = site.path() / "bad.idl";
        std::ofstream(idl) << head << c.body;
        fs::path err = site.path() / "err.txt";
        std::string cmd = std::string(TLVDIDL) + " --header " + (site.path() / "bad.h").string() + " " + idl.string() +
                          " 2>" + err.string();
        int rc = std::system(cmd.c_str());
        EXPECT_NE(0, rc) << c.what;
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, text.find(c.message)) << c.what << ": " << text;
        EXPECT_NE(std::string::npos, text.find("bad.idl:")) << c.what << ": " << text;
    }

    // The test description itself goes through, with an import.
    fs::path main = site.path() / "main.idl";
    fs::copy_file(fs::path(TEST_IDL_DIR) / "shapes.idl", site.path() / "shapes.idl");
    // IBox returns an ILid and ILid returns an IBox, so one of them must be declared ahead. The
    // imported IShape serves both as base and as result type.
    std::ofstream(main) << "import \"shapes.idl\";\n"
                           "library M uuid(AAD618A8-0321-4D83-8E75-3C9A8B6763B6) version(1.0);\n"
                           "interface ILid;\n"
                           "interface IBox : IShape uuid(AAD618A8-0321-4D83-8E75-3C9A8B6763B7) dual {\n"
                           "  [30] method Hold(IPoint* p) -> IShape* s;\n"
                           "  [31] get Lid() -> ILid*;\n}\n"
                           "interface ILid : IDispatch uuid(AAD618A8-0321-4D83-8E75-3C9A8B6763B8) {\n"
                           "  [1] get Box() -> IBox*;\n}\n";
    std::string cmd = std::string(TLVDIDL) + " --header " + (site.path() / "main.h").string() + " --tlb " +
                      (site.path() / "main.tlb").string() + " " + main.string();
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in(site.path() / "main.h");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("#include \"shapes.h\""));
    EXPECT_NE(std::string::npos, text.find("struct IBox : IShape {"));
    // A property's result becomes a last pointer parameter, so ILid* in the description turns into
    // ILid** in the header.
    EXPECT_NE(std::string::npos, text.find("STDMETHOD(get_Lid)(ILid** pRetVal) PURE;"));
    EXPECT_LT(text.find("struct ILid;"), text.find("struct IBox : IShape {"));
    EXPECT_EQ(std::string::npos, text.find("struct IShape :")) << "imported interfaces are not declared again";
    ITypeLib* tl = nullptr;
    ASSERT_EQ(S_OK, LoadTypeLib(u16((site.path() / "main.tlb").string()).c_str(), &tl));
    EXPECT_EQ(2u, tl->GetTypeInfoCount());
    tl->Release();
}

// The member Invoke picks for a dispid and flag set, from the table built at
// load (compact dispids) and from the sorted search (spread dispids).
TEST(TypeData, MemberLookupByDispidAndFlags) {
    struct Member {
        DISPID id;
        INVOKEKIND kind;
    };
    // The order matters, since the cases name members by their position here. Dispid 1 has a get
    // and a put, and dispid 2 a get followed by a method.
    const std::vector<Member> members = {
        {1, INVOKE_PROPERTYGET}, {1, INVOKE_PROPERTYPUT},     {2, INVOKE_PROPERTYGET},
        {2, INVOKE_FUNC},        {DISPID_NEWENUM, INVOKE_PROPERTYGET}, {DISPID_VALUE, INVOKE_PROPERTYPUTREF},
    };
    struct Case {
        DISPID id;
        WORD flags;
        int want;  // index in members, -1 for none
    };
    // The last three rows look for dispids without a member: 3 lies just above the highest, -5
    // just below DISPID_NEWENUM, which is -4, and 1000000 far outside. In the row before them
    // DISPID_VALUE, which is 0, exists but no flag asks for a kind.
    const Case cases[] = {
        {1, DISPATCH_PROPERTYGET, 0},
        {1, DISPATCH_PROPERTYPUT, 1},
        {1, DISPATCH_METHOD, -1},
        {1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0},
        {1, DISPATCH_PROPERTYGET | 0x100, 0},  // other bits play no part
        {2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 3},  // the method before the get
        {2, DISPATCH_PROPERTYGET, 2},
        {2, DISPATCH_PROPERTYPUT, -1},
        {DISPID_NEWENUM, DISPATCH_PROPERTYGET, 4},
        {DISPID_VALUE, DISPATCH_PROPERTYPUTREF, 5},
        {DISPID_VALUE, DISPATCH_PROPERTYPUT, -1},
        {0, 0, -1},
        {3, DISPATCH_PROPERTYGET, -1},
        {-5, DISPATCH_PROPERTYGET, -1},
        {1000000, DISPATCH_METHOD, -1},
    };
    for (bool spread : {false, true}) {
        win::typelib::TypeData t;
        t.kind = TKIND_INTERFACE;
        for (const Member& m : members) {
            win::typelib::FuncInfo f;
            f.memid = m.id;
            f.kind = m.kind;
            f.slot = static_cast<UINT>(t.funcs.size());
            t.funcs.push_back(f);
        }
        // One distant dispid is enough to rule out the table. It is appended last, so the
        // positions expected by the cases stay the same in both passes.
        if (spread) {
            win::typelib::FuncInfo far;
            far.memid = 0x60020000;
            far.kind = INVOKE_FUNC;
            t.funcs.push_back(far);
        }
        // index() prepares the lookup from the finished list, so it comes after the last
        // push_back.
        t.index();
        EXPECT_EQ(spread, t.resolved_count == 0) << "table used only for compact dispids";
        for (const Case& c : cases) {
            const win::typelib::FuncInfo* f = t.lookup(c.id, c.flags);
            // lookup answers with a pointer into funcs or null; the distance from the start of the
            // vector gives the position.
            const int got = f ? static_cast<int>(f - t.funcs.data()) : -1;
            EXPECT_EQ(c.want, got) << "dispid " << c.id << " flags " << c.flags << (spread ? " spread" : "");
        }
        if (spread) {
            const win::typelib::FuncInfo* f = t.lookup(0x60020000, DISPATCH_METHOD);
            // SIZE_MAX stands for no match and cannot equal a real position, so a null result
            // fails the check.
            EXPECT_EQ(t.funcs.size() - 1, f ? static_cast<size_t>(f - t.funcs.data()) : SIZE_MAX);
        }
    }
}

}  // namespace
