// The Firebird OO API, for the layer's own files only: nothing outside src/database sees it.
#pragma once

#include <firebird/Interface.h>
