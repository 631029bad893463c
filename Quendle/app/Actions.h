#pragma once
// The fixes moved to the Qt-free core; this name stays for the views that still include it here.
#include "Quendle/core/Actions.h"
