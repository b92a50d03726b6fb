/*
 * Moves numbers, colours, geometry, script objects, markup trees and Lua functions between native
 * variables and the Lua stack, all through g_lua. Each push leaves a single Lua value on top and
 * returns 1, building tables field by field where needed. Each cast reports by its result whether
 * the value was accepted; nil mostly counts as a valid empty value, but a markup tree must come
 * from a table. Functions are held by LuaFunctionRef, which stores a registry reference with the
 * session it was made in and checks thread and session before it touches the stack.
 */
#include "lua/luavaluecasts.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <lua.hpp>

#include "core/logging/logger.h"
#include "lua/luaexception.h"
#include "lua/textforms.h"
#include "luml/lumlnode.h"
#include "util/color.h"
#include "util/thread.h"

// ---- numbers ----

bool luavalue_cast_integer(int index, int64_t& v)
{
    // Truncation is toward zero, so 2.9 gives 2 and -2.9 gives -2. A number out of range still
    // counts as converted: 1e19 gives 0 and true.
    if (g_lua.isNumber(index)) {
        const double d = std::trunc(g_lua.toNumber(index));
        // Out of the 64-bit range (or NaN) a C conversion would be undefined: such values give 0.
        v = (d > -9223372036854775808.0 && d < 9223372036854775808.0) ? static_cast<int64_t>(d) : 0;
        return true;
    }
    // The output is zeroed before the nil test, so a refused value leaves 0 behind and not the
    // caller's old content.
    v = 0;
    return g_lua.isNil(index);
}

// Unlike the integer cast, this passes NaN and infinities through unchanged; callers that can't
// use them must test for them, as luavalue_cast_uint64 does.
bool luavalue_cast_number(int index, double& v)
{
    if (g_lua.isNumber(index)) {
        v = g_lua.toNumber(index);
        return true;
    }
    v = 0.0;
    return g_lua.isNil(index);
}

bool luavalue_cast_uint64(int index, uint64_t& v)
{
    double d = 0;
    v = 0;
    if (!luavalue_cast_number(index, d))
        return false;
    // Nothing is rounded or clamped here: 3.5, -1, NaN and infinity are all refused with v left at
    // 0. The upper bound is 2^53 and is itself accepted. Nil has already become 0.0 and passes as
    // 0.
    if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > 9007199254740992.0)
        return false;
    v = static_cast<uint64_t>(d);
    return true;
}

int luavalue_push(double v)
{
    // LuaJIT keeps its type tags in NaN payloads: only the canonical NaN is a number.
    if (std::isnan(v))
        v = std::numeric_limits<double>::quiet_NaN();
    g_lua.pushNumber(v);
    return 1;
}

// Looks at the top of the stack and leaves it there. push_map calls it between pushing the key and
// pushing the value, the one moment when the key is on top. NaN is tested only for real numbers,
// so a string is judged by its type, not by a number it may spell.
bool luabinder::isTableKey()
{
    lua_State* L = g_lua.getLuaState();
    const int type = lua_type(L, -1);
    return type != LUA_TNIL && !(type == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1)));
}

// ---- records ----

namespace {

// Takes the field off the stack again after pushing it, so a negative index still names the same
// table when the casts below read the next field.
int fieldInteger(const char* name, int index)
{
    g_lua.getField(name, index);
    return static_cast<int>(g_lua.popInteger());
}

// A table index stays right after one value is pushed above it.
int tableIndexAbove(int index) { return index < 0 ? index - 1 : index; }

// The text form of a string (or number) value, read as the Lua globals topoint & co. read it.
// A number's text is read from a copy: converting it in place would turn the caller's value
// into a string, and a refused value's cast error must name the type it was passed as.
template<typename T>
bool parseText(int index, T& out)
{
    if (lua_type(g_lua.getLuaState(), index) != LUA_TNUMBER)
        return stdext::text_to_value(g_lua.toStringView(index), out);
    // The copy is on top, hence -1 below, and must stay there until the parse is done because the
    // text view points into it. Only then is it popped.
    g_lua.pushValue(index);
    const bool ok = stdext::text_to_value(g_lua.toStringView(-1), out);
    g_lua.pop(1);
    return ok;
}

} // namespace

int luavalue_push(const Color& v)
{
    g_lua.createTable(0, 4);
    // The mask keeps each channel within 0..255. After each push the table sits at -2, and
    // setField takes the value off again, so the same index serves every field.
    g_lua.pushInteger(v.r() & 0xff);
    g_lua.setField("r", -2);
    g_lua.pushInteger(v.g() & 0xff);
    g_lua.setField("g", -2);
    g_lua.pushInteger(v.b() & 0xff);
    g_lua.setField("b", -2);
    g_lua.pushInteger(v.a() & 0xff);
    g_lua.setField("a", -2);
    return 1;
}

bool luavalue_cast(int index, Color& v)
{
    if (g_lua.isTable(index)) {
        const int r = fieldInteger("r", index);
        const int g = fieldInteger("g", index);
        const int b = fieldInteger("b", index);
        const int a = fieldInteger("a", index);
        v.setRGBA(r, g, b, a);
        return true;
    }
    // Tables are tried first, then text, then nil, which gives a default colour. Numbers that
    // count as strings also go through the text parser, and its result decides the cast.
    if (g_lua.isString(index))
        return parseText(index, v);
    if (g_lua.isNil(index)) {
        v = Color();
        return true;
    }
    return false;
}

int luavalue_push(const Rect& v)
{
    g_lua.createTable(0, 4);
    g_lua.pushInteger(v.x());
    g_lua.setField("x", -2);
    g_lua.pushInteger(v.y());
    g_lua.setField("y", -2);
    g_lua.pushInteger(v.width());
    g_lua.setField("width", -2);
    g_lua.pushInteger(v.height());
    g_lua.setField("height", -2);
    return 1;
}

bool luavalue_cast(int index, Rect& v)
{
    if (g_lua.isTable(index)) {
        const int x = fieldInteger("x", index);
        const int y = fieldInteger("y", index);
        const int w = fieldInteger("width", index);
        const int h = fieldInteger("height", index);
        // Unlike the other table forms, a rectangle table can still be refused: make_rect decides
        // whether the four numbers are accepted, and its result becomes the result of the cast.
        return stdext::make_rect(x, y, w, h, v);
    }
    if (g_lua.isString(index))
        return parseText(index, v);
    if (g_lua.isNil(index)) {
        v = Rect();
        return true;
    }
    return false;
}

int luavalue_push(const Point& v)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(v.x);
    g_lua.setField("x", -2);
    g_lua.pushInteger(v.y);
    g_lua.setField("y", -2);
    return 1;
}

bool luavalue_cast(int index, Point& v)
{
    if (g_lua.isTable(index)) {
        v.x = fieldInteger("x", index);
        v.y = fieldInteger("y", index);
        return true;
    }
    if (g_lua.isString(index))
        return parseText(index, v);
    if (g_lua.isNil(index)) {
        v = Point(0, 0);
        return true;
    }
    return false;
}

int luavalue_push(const Size& v)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(v.width());
    g_lua.setField("width", -2);
    g_lua.pushInteger(v.height());
    g_lua.setField("height", -2);
    return 1;
}

bool luavalue_cast(int index, Size& v)
{
    if (g_lua.isTable(index)) {
        const int w = fieldInteger("width", index);
        const int h = fieldInteger("height", index);
        v.resize(w, h);
        return true;
    }
    if (g_lua.isString(index))
        return parseText(index, v);
    if (g_lua.isNil(index)) {
        v.resize(0, 0);
        return true;
    }
    return false;
}

int luavalue_push(const Platform::Device& v)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(v.type);
    g_lua.setField("type", -2);
    g_lua.pushInteger(v.os);
    g_lua.setField("os", -2);
    return 1;
}

// A device has no text form, so a string is refused here, while the geometry types would try to
// parse it. Nil gives the value 0 for both enumerations.
bool luavalue_cast(int index, Platform::Device& v)
{
    if (g_lua.isTable(index)) {
        v.type = static_cast<Platform::DeviceType>(fieldInteger("type", index));
        v.os = static_cast<Platform::OperatingSystem>(fieldInteger("os", index));
        return true;
    }
    if (g_lua.isNil(index)) {
        v.type = static_cast<Platform::DeviceType>(0);
        v.os = static_cast<Platform::OperatingSystem>(0);
        return true;
    }
    return false;
}

// ---- script objects ----

int luavalue_push(const LuaObjectPtr& v)
{
    if (v)
        g_lua.pushObject(v);
    else
        g_lua.pushNil();
    return 1;
}

bool luavalue_cast(int index, LuaObjectPtr& v) { return g_lua.castObject(index, v); }

// ---- markup trees ----

namespace {

// Digits with at most one minus sign in first place ("-" alone included).
bool isIntegerText(std::string_view text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i == 0)
            continue;
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The decimal reading, held to the signed 32-bit range.
int32_t integerFromText(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    int64_t value = 0;
    for (const char c : negative ? text.substr(1) : text) {
        // The clamp runs after every digit, so value never exceeds 2147483648 before the next
        // multiplication and long input can't overflow. That cap is one above the positive maximum
        // so that -2147483648 survives; "99999999999" ends as 2147483647. A lone "-" has no digits
        // and gives 0.
        value = value * 10 + (c - '0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, 2147483647LL));
}

// Digits, at most one minus sign in first place and at most one point that is neither first
// nor last.
bool isFloatText(std::string_view text)
{
    if (text.empty())
        return false;
    bool point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i == 0)
            continue;
        if (c == '.') {
            // A point directly after the minus sign passes, as its position is not 0: "-.5" is a
            // number, while ".5", "5." and "1.2.3" remain text. Exponents such as "1e5" are not
            // numbers here either.
            if (point || i == 0 || i + 1 == text.size())
                return false;
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Pushes exactly one value for a node, nil when it has nothing to give; both callers rely on that
// count. A value takes precedence over children, which are then ignored.
void pushSubnodeValue(const LUMLNodePtr& node)
{
    if (node->hasValue()) {
        const std::string& value = node->rawValue();
        if (value == "true")
            g_lua.pushBoolean(true);
        else if (value == "false")
            g_lua.pushBoolean(false);
        else if (isIntegerText(value))
            g_lua.pushInteger(integerFromText(value));
        else if (isFloatText(value))
            g_lua.pushNumber(std::strtod(value.c_str(), nullptr));
        else
            g_lua.pushString(value);
        return;
    }
    if (node->hasChildren()) {
        g_lua.newTable();
        int counter = 1;
        bool stored = false;
        for (const LUMLNodePtr& child : node->children()) {
            pushSubnodeValue(child);
            // Children without content leave no entry and don't advance the counter.
            if (g_lua.isNil(-1)) {
                g_lua.pop(1);
                continue;
            }
            if (child->isUnique()) {
                // rawSet wants the key below the value. The tag is pushed last, so insert moves it
                // under the value: table, value, tag becomes table, tag, value, with the table at
                // -3.
                g_lua.pushString(child->tag());
                g_lua.insert(-2);
                g_lua.rawSet(-3);
            } else {
                g_lua.rawSeti(++counter, -2);
            }
            stored = true;
        }
        // An empty table is replaced by nil, so the caller one level up drops this node as well
        // and whole branches without content vanish.
        if (!stored) {
            g_lua.pop(1);
            g_lua.pushNil();
        }
        return;
    }
    g_lua.pushNil();
}

} // namespace

int luavalue_push(const LUMLNodePtr& node)
{
    if (!node) {
        g_lua.pushNil();
        return 1;
    }
    // The top level is always a table for a non-null node, even when no child stores anything;
    // only nested nodes collapse to nil.
    g_lua.newTable();
    int counter = 1;
    for (const LUMLNodePtr& child : node->children()) {
        pushSubnodeValue(child);
        if (child->isUnique() && !child->tag().empty())
            g_lua.setField(std::string_view(child->tag()), -2);
        else
            g_lua.rawSeti(++counter, -2);
    }
    return 1;
}

bool luavalue_cast(int index, LUMLNodePtr& node)
{
    // The output is replaced before the table test, so a refused value leaves a fresh empty node
    // and not a null pointer.
    node = LUMLNode::create();
    node->setUnique(true);
    if (!g_lua.isTable(index))
        return false;
    // From here on a key lies above the table whenever next is called, so a relative index has to
    // be one lower: -1 becomes -2.
    const int table = tableIndexAbove(index);
    g_lua.pushNil();
    while (g_lua.next(table)) {
        std::string name;
        if (g_lua.isString(-2)) {
            // A copy of the key: converting a number key in place would break the traversal.
            g_lua.pushValue(-2);
            name = g_lua.popString();
        }
        if (g_lua.isTable(-1)) {
            LUMLNodePtr child;
            if (luavalue_cast(-1, child)) {
                // The recursive cast has marked the child as unique, so that has to be undone for
                // an entry whose key gave no name.
                if (name.empty())
                    child->setUnique(false);
                else
                    child->setTag(name);
                node->addChild(child);
            }
        } else {
            std::string value;
            if (g_lua.isBoolean(-1))
                value = g_lua.toBoolean(-1) ? "true" : "false";
            else
                value = g_lua.toString(-1);
            LUMLNodePtr child = LUMLNode::create(name, value);
            child->setUnique(!name.empty());
            node->addChild(child);
        }
        // Removes the value but keeps the key, which next needs to find the following entry.
        g_lua.pop(1);
    }
    return true;
}

// ---- Lua functions as native callables ----

LuaFunctionRef::LuaFunctionRef(int ref) : m_ref(ref), m_session(LuaInterface::stateSession()) {}

LuaFunctionRef::~LuaFunctionRef() { g_lua.releaseRef(m_ref, m_session); }

LuaFunctionRef& LuaFunctionRef::operator=(LuaFunctionRef&& other) noexcept
{
    if (this != &other) {
        // The old reference must be released before m_session is overwritten, because releaseRef
        // gets the session that belongs to it. Taking the number out of the other object leaves it
        // with kNoRef, so the two destructors don't release the same reference. Without the
        // self-assignment test, reset would drop the function being kept.
        reset();
        m_ref = std::exchange(other.m_ref, kNoRef);
        m_session = other.m_session;
        m_lastFailure = std::move(other.m_lastFailure);
    }
    return *this;
}

// Makes a second, independent reference to the same function by pushing it and referencing it
// anew. An empty, expired or currently uncallable reference gives an empty result.
LuaFunctionRef LuaFunctionRef::duplicate() const
{
    if (empty() || !push())
        return {};
    return LuaFunctionRef(g_lua.ref());
}

void LuaFunctionRef::reset() { g_lua.releaseRef(std::exchange(m_ref, kNoRef), m_session); }

bool LuaFunctionRef::push() const { return callable() && pushFunction(); }

bool LuaFunctionRef::callable() const
{
    // The thread is checked before any Lua state is consulted. A reference from another session is
    // refused silently, since its number means nothing in the present state.
    if (isOffLuaThread()) {
        g_logger.warning("Lua function callback called outside the context of the lua call.");
        return false;
    }
    return g_lua.isInitialized() && m_session == LuaInterface::stateSession();
}

// On success the function stays on top of the stack; on failure the stack is as before. It doesn't
// check thread or session, so callable must have succeeded first.
bool LuaFunctionRef::pushFunction() const
{
    g_lua.getRef(m_ref);
    if (g_lua.isFunction(-1))
        return true;
    g_lua.pop(1);
    const LuaException error("attempt to call an expired lua function from C++,"
                             "did you forget to hold a reference for that function?",
                             0);
    // Set before logging, so that if the log line reaches this same callback, isOwnFailureReport
    // can already recognise it.
    m_lastFailure = error.what();
    g_logger.error("Lua function callback failed: {}", error.what());
    return false;
}

// Expects the function, put there by push, with its numArgs arguments above it. The results stay
// on the stack and the caller pops the returned count; a failed call is recorded and gives 0.
int LuaFunctionRef::call(int numArgs) const
{
    try {
        return g_lua.safeCall(numArgs, -1);
    } catch (const LuaException& e) {
        failed(e);
        return 0;
    }
}

void LuaFunctionRef::run() const
{
    if (empty() || !callable())
        return;
    // The message handler has to lie below the function, so it is pushed first and must be popped
    // by hand if the function turns out to have expired.
    const int handler = g_lua.pushMessageHandler();
    if (!pushFunction()) {
        g_lua.pop(1);
        return;
    }
    try {
        g_lua.safeRun(handler);
    } catch (const LuaException& e) {
        failed(e);
    }
}

void LuaFunctionRef::failed(const LuaException& error) const
{
    // The Lua message (with its traceback) is in the line that reports the failure:
    // "Lua exception: {}" when the protected call logged it, the one below otherwise.
    std::string_view text = error.what();
    for (const std::string_view prefix : {std::string_view("LUA ERROR:\n"), std::string_view("LUA ERROR: ")}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            break;
        }
    }
    m_lastFailure = text;
    if (!error.isReported())
        g_logger.error("Lua function callback failed: {}", error.what());
}

bool LuaFunctionRef::isOwnFailureReport(std::string_view text) const
{
    // An empty search text is found in every string, so without the first test every message would
    // match before any failure had happened.
    return !m_lastFailure.empty() && text.find(m_lastFailure) != std::string_view::npos;
}

bool luavalue_cast(int index, LuaFunctionRef& ref)
{
    if (g_lua.isFunction(index)) {
        // ref takes its value from the stack, so a copy is handed over and the caller's slot stays
        // in place.
        g_lua.pushValue(index);
        ref = LuaFunctionRef(g_lua.ref());
        return true;
    }
    ref.reset();
    return g_lua.isNil(index);
}

bool luavalue_cast_function(int index, std::shared_ptr<LuaFunctionRef>& ref)
{
    if (g_lua.isFunction(index)) {
        g_lua.pushValue(index);
        ref = std::make_shared<LuaFunctionRef>(g_lua.ref());
        return true;
    }
    // Gives up only this pointer's share; other owners keep their function. Nil therefore yields a
    // null pointer and success, which the std::function cast turns into an empty callable.
    ref.reset();
    return g_lua.isNil(index);
}
