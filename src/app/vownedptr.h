#pragma once

#include <memory>

// Ownership of an object whose class this layer only forward-declares (a
// higher subsystem's, or one not built yet): the deleter is taken where the
// object is created, where its class is complete.
template <class T>
using VOwnedPtr = std::unique_ptr<T, void (*)(T *)>;

template <class T>
VOwnedPtr<T> VAdoptOwned(T *object)
{
    return VOwnedPtr<T>(object, [](T *owned) { delete owned; });
}

template <class T>
VOwnedPtr<T> VNullOwned()
{
    return VOwnedPtr<T>(nullptr, [](T *) {});
}
