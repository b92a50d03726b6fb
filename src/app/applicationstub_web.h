#pragma once

// Stand-ins for the web client (g_http) and the HTML manager (g_html) until the web
// subsystem lands: the client only records whether it runs, the HTML manager holds no
// documents. The web issue replaces this file.

class Http
{
public:
    void init() { m_running = true; }
    void terminate() { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};

class HtmlManager
{
public:
    void clearDocuments() {}
};

inline Http g_http;
inline HtmlManager g_html;
