#pragma once
// The registration of the app's own QML types (module "Quendle"). Each unit that defines types
// hands its registration function over with QUENDLE_QML_TYPES; all of them run when the
// application object is made, or, once `defer()` was called, when a QML engine is first needed.

namespace Quendle::QmlTypes {

// Runs every registration now, once; later calls do nothing.
void registerAll();
// Registration waits for registerAll(); called before the application object exists by a process
// that may never build a QML engine (the app waiting in the tray).
void defer();

struct Registration {
    explicit Registration(void (*registration)());
};

}  // namespace Quendle::QmlTypes

#define QUENDLE_QML_TYPES_CAT2(a, b) a##b
#define QUENDLE_QML_TYPES_CAT(a, b) QUENDLE_QML_TYPES_CAT2(a, b)
#define QUENDLE_QML_TYPES(function) \
    static const ::Quendle::QmlTypes::Registration QUENDLE_QML_TYPES_CAT(qmlTypes_, __LINE__)(function);
