#pragma once

// Whether thing-type textures are composed on the worker pool ("asynchronous texture
// loading"). The answer belongs to the graphical application, which sits above the game
// library: it installs its query at start-up; without one the answer is false. Read from any
// thread (sprite requests, texture builds).

#include <atomic>

namespace assetloading {

using AsyncTextureQuery = bool (*)();

inline std::atomic<AsyncTextureQuery>& asyncTextureQuery()
{
    static std::atomic<AsyncTextureQuery> query{nullptr};
    return query;
}

inline void setAsyncTextureQuery(AsyncTextureQuery query)
{
    asyncTextureQuery().store(query, std::memory_order_release);
}

inline bool isLoadingAsyncTexture()
{
    const AsyncTextureQuery query = asyncTextureQuery().load(std::memory_order_acquire);
    return query && query();
}

} // namespace assetloading
