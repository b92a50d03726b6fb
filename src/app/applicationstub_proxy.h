#pragma once

// Stand-in for the relay-proxy manager until it lands: no I/O thread is started.
// The relay-proxy issue replaces this file.

class ProxyManager
{
public:
    void init() {}
    void terminate() {}
};

inline ProxyManager g_proxy;
