#pragma once

// List counts read from a server message are checked against the bytes still unread before any
// room is kept for them: a hostile count must never reserve more than the message can fill.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "util/exception.h"
#include "net/inputmessage.h"

namespace protocolcounts {

// The widths of the fixed wire fields, so that a skip over fields the client does not keep reads
// as the list of those fields.
inline constexpr uint64_t U8Size = 1;
inline constexpr uint64_t U16Size = 2;
inline constexpr uint64_t U32Size = 4;
inline constexpr uint64_t U64Size = 8;

inline uint64_t unreadBytes(const InputMessagePtr& msg) { return uint64_t(std::max(0, msg->getUnreadSize())); }

// Room for `count` entries, but never more than the unread bytes can hold at `minBytes` each: a
// count the message cannot hold ends in the reader's own end-of-message error, not in a reserve.
template<typename List>
void reserveBounded(List& list, size_t count, const InputMessagePtr& msg, size_t minBytes)
{
    list.reserve(std::min<uint64_t>(count, unreadBytes(msg) / std::max<size_t>(1, minBytes)));
}

// `count` entries, each what one call of `readOne` reads, with room kept as reserveBounded keeps
// it. The reader is a template argument, so each entry is read inline, without a call through a
// pointer.
template<typename Read>
auto readBoundedList(const InputMessagePtr& msg, size_t count, size_t minBytes, Read&& readOne)
{
    std::vector<std::decay_t<decltype(readOne())>> list;
    reserveBounded(list, count, msg, minBytes);
    for (size_t i = 0; i < count; ++i)
        list.push_back(readOne());
    return list;
}

// The count, when the unread bytes can hold that many entries of `minBytes` each; otherwise the
// end-of-message error before anything is read.
inline uint64_t requireCount(uint64_t count, const InputMessagePtr& msg, uint64_t minBytes)
{
    if (count > unreadBytes(msg) / std::max<uint64_t>(1, minBytes))
        throw stdext::exception("InputMessage eof reached");
    return count;
}

// requireCount, then room for all of them.
template<typename List>
size_t reserveCount(List& list, uint64_t count, const InputMessagePtr& msg, uint64_t minBytes)
{
    requireCount(count, msg, minBytes);
    list.reserve(size_t(count));
    return size_t(count);
}

// requireCount, then `count` entries, each what one call of `readOne` reads (inline, as in
// readBoundedList).
template<typename Read>
auto readCheckedList(const InputMessagePtr& msg, uint64_t count, uint64_t minBytes, Read&& readOne)
{
    std::vector<std::decay_t<decltype(readOne())>> list;
    const size_t entries = reserveCount(list, count, msg, minBytes);
    for (size_t i = 0; i < entries; ++i)
        list.push_back(readOne());
    return list;
}

// Skips `count` bytes, or throws the end-of-message error without moving.
inline void skipChecked(const InputMessagePtr& msg, uint64_t count)
{
    if (count > unreadBytes(msg))
        throw stdext::exception("InputMessage eof reached");
    msg->skipBytes(uint16_t(count));
}

} // namespace protocolcounts
