// The root interfaces: IUnknown and IClassFactory.
#pragma once

#include "win/guid.h"

#include <type_traits>

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) PURE;
    STDMETHOD(LockServer)(BOOL lock) PURE;

protected:
    ~IClassFactory() = default;
};

// Interface id of an interface type: specialised for every interface,
// by hand here and by the interface generator for described interfaces.
template <class T>
struct InterfaceTraits;

template <>
struct InterfaceTraits<IUnknown> {
    static constexpr const IID& iid() { return IID_IUnknown; }
};
template <>
struct InterfaceTraits<IClassFactory> {
    static constexpr const IID& iid() { return IID_IClassFactory; }
};

// __uuidof takes a type: __uuidof(IFoo), or __uuidof(decltype(*p)).
#define __uuidof(T) (InterfaceTraits<std::remove_cvref_t<T>>::iid())
#define IID_PPV_ARGS(pp) __uuidof(decltype(**(pp))), reinterpret_cast<void**>(pp)
