// Everything a service needs to build replies and read request bodies.
#pragma once

#include "request/documents/array.h"
#include "request/documents/envelope.h"
#include "request/documents/error.h"
#include "request/documents/object.h"
#include "request/documents/value.h"
