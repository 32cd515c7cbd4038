// Identifiers of the program's resources, and for C++ those of the window's
// controls, which come from the window's table.
#pragma once

#define IDI_DORAVEL 1

#ifndef RC_INVOKED
#include "ui/win32/control_ids.hpp"
#endif
