#pragma once

// The whole LUML subsystem: nodes, documents, parser, variables, emitter.

#include "luml/lumldocument.h"
#include "luml/lumlemitter.h"
#include "luml/lumlexception.h"
#include "luml/lumlnode.h"
#include "luml/lumlvariables.h"
