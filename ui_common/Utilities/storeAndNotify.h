#pragma once
// The setter of a QML-visible property: stores the value and emits the property's signal, also
// when the value is unchanged, because QML bindings rely on every write being announced.

namespace kiv {

template <class Object, class T>
void storeAndNotify(Object* object, T& member, const T& value, void (Object::*changed)())
{
    member = value;
    emit(object->*changed)();
}

}  // namespace kiv
