#include "services/MFunc.h"
