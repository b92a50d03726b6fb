// The network classes scripts use to speak their own TCP protocols.

#include "bindings/bindings.h"

void registerNetworkClasses() {}
