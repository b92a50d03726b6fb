/*
 * Defines the one settings object that supplies messages with their header reserve.
 */
#include "net/netsettings.h"

NetSettings g_netSettings;
