#include "qml/KivQmlResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares the bundle's init function where it is used, so it must be called at
// global scope, not from inside a namespace.
void kivInitQmlResources()
{
    Q_INIT_RESOURCE(KIVcommonQML);
    Q_INIT_RESOURCE(KIVcommonQML_Fonts);
    Q_INIT_RESOURCE(KIVconnect_remote);
}
