#pragma once

// A native holder of a Lua function: a strong registry reference with the state it belongs to.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class LuaException;

// The reference is strong: a script may hand over an anonymous function and it stays callable
// for as long as the native holder (a dispatcher event, the log callback) keeps it. It is given
// back when the holder lets go, from whatever thread that happens on. A std::function made from
// a Lua function shares one of these among its copies.
//
// Held by value it is move-only; an empty one (default-constructed, moved from or reset) holds
// no function. As a bound parameter it takes a function, or nil as the empty reference.
class LuaFunctionRef
{
public:
    LuaFunctionRef() : m_ref(kNoRef), m_session(0) {}
    // Takes over a registry reference made by the current Lua state.
    explicit LuaFunctionRef(int ref);
    ~LuaFunctionRef();
    LuaFunctionRef(const LuaFunctionRef&) = delete;
    LuaFunctionRef& operator=(const LuaFunctionRef&) = delete;
    LuaFunctionRef(LuaFunctionRef&& other) noexcept
        : m_ref(std::exchange(other.m_ref, kNoRef)), m_session(other.m_session),
          m_lastFailure(std::move(other.m_lastFailure))
    {}
    LuaFunctionRef& operator=(LuaFunctionRef&& other) noexcept;

    bool empty() const { return m_ref < 0; }
    // A second reference to the same function (empty when this one is, or off the Lua thread,
    // or once the function's state is gone).
    LuaFunctionRef duplicate() const;
    // Gives the reference back now (from any thread, as the destructor does).
    void reset();
    // Pushes the function; false (and nothing pushed) off the Lua thread or once the engine
    // that made the reference is gone.
    bool push() const;
    // Calls the function pushed below numArgs arguments; returns the result count, 0 when the
    // call failed (logged as "Lua function callback failed: {}").
    int call(int numArgs) const;
    // Pushes and calls the function without arguments and drops what it returns (push and call
    // in one, failures logged the same way).
    void run() const;
    // Whether the text is one of the log lines that this callback's last failure wrote. A log
    // callback is handed every line, its own failure reports included: calling it again with
    // them would fail again and feed itself forever.
    bool isOwnFailureReport(std::string_view text) const;
    template<typename T>
    bool isOwnFailureReportArg(const T& value) const
    {
        if constexpr (std::is_convertible_v<const T&, std::string_view>)
            return isOwnFailureReport(std::string_view(value));
        else
            return false;
    }
    int ref() const { return m_ref; }

private:
    // Whether the function may be pushed now: on the Lua thread (else a warning), in the engine
    // that made the reference.
    bool callable() const;
    // Pushes the function; false (an expired function, logged) with nothing pushed.
    bool pushFunction() const;
    // Notes a failed call for isOwnFailureReport and logs it unless the call logged it already.
    void failed(const LuaException& error) const;

    static constexpr int kNoRef = -2;

    int m_ref;
    uint32_t m_session;
    mutable std::string m_lastFailure;
};
