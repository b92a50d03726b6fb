#pragma once

// The request worker of the web client: one thread performs the queued transfers one at a time,
// first in first out, over cpp-httplib; a watchdog thread ends the running transfer when its
// cancel flag rises, its whole-transfer time runs out or the worker stops, by shutting down its
// socket (which also ends a connect or TLS handshake in progress).
// Threads: queue/wake/stop from any thread; callbacks on the worker thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "web/client/http.h"

class HttpRequestWorker
{
public:
    using Done = std::function<void(const HttpResponsePtr& response)>;

    HttpRequestWorker();
    ~HttpRequestWorker();
    HttpRequestWorker(const HttpRequestWorker&) = delete;
    HttpRequestWorker& operator=(const HttpRequestWorker&) = delete;

    // False once the worker stops.
    bool queue(HttpRequestPtr request, Done done);
    // A cancel flag was raised: the watchdog looks again.
    void wake();
    // Ends the running transfer, drops the queued ones (their callbacks are not called) and joins.
    void stop();

private:
    void run();
    void watch();
    HttpResponse perform(HttpRequest& request);
    void registerSocket(int fd);
    void releaseSocket();
    bool aborted(const HttpRequest& request) const;

    std::mutex m_mutex;
    std::condition_variable m_queueChanged;
    std::condition_variable m_watchChanged;
    std::deque<std::pair<HttpRequestPtr, Done>> m_queue;
    bool m_stopping = false;
    bool m_watchExit = false;
    // The running transfer, under m_mutex.
    HttpRequestPtr m_current;
    std::chrono::steady_clock::time_point m_deadline;
    int m_socket = -1; // our own duplicate of the transfer's socket
    std::atomic<bool> m_aborted{false};
    std::thread m_thread;
    std::thread m_watchdog;
};
