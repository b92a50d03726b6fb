#!/usr/bin/env bash
# Compile-time check of the binding templates: generates one translation unit that binds 500
# functions (class members of many signatures, static functions, lambdas and singleton
# members), compiles it once on one core with the Release flags of a configured build tree
# and prints the wall time. The budget is 60 s. Not part of the normal build.
# Then a client-sized case: about 930 bindings over the value kinds of the game's classes
# (positions, outfits, lights, records, objects and lists of them, keyed maps, 64-bit numbers,
# enumerations, string views), spread over four translation units as the client's
# registration files spread them; each unit has the same 60 s budget.
#
#   bench/binding_compile/run.sh [build-dir]     (default build/bench, made by `make bench`)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
commands=$build/compile_commands.json
[[ -f $commands ]] || { echo "no $commands: configure a build tree first (make bench)" >&2; exit 1; }

# The flags the project compiles the Lua area with (everything up to "-o"): its binder file,
# or its batch file where the tree builds in batches (unity builds).
flags=$(grep -oE '"command": "[^"]*(src/lua/luabinder\.cpp|velmora_lua\.dir/Unity/[^" ]*\.cxx)"' "$commands" | head -1 |
        sed -e 's/^"command": "//' -e 's/ -o .*//' -e 's/^[^ ]* //')
compiler=$(grep -o '"command": "[^" ]*' "$commands" | head -1 | sed 's/^"command": "//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tu=$work/bindings500.cpp

# Twenty member signatures over five classes give 100 member types; each class binds every
# member under several names, as the real registrations do (500 bindings in all).
signatures=(
  "int get%d() const { return %d; }"
  "void set%d(int v) { m_i = v + %d; }"
  "bool is%d() const { return m_i == %d; }"
  "std::string name%d() const { return std::to_string(%d); }"
  "void setName%d(const std::string& s) { m_s = s + std::to_string(%d); }"
  "Point pos%d() const { return Point(%d, m_i); }"
  "void move%d(const Point& p) { m_i = p.x + %d; }"
  "Size size%d() const { return Size(%d, 1); }"
  "void resize%d(const Size& s) { m_i = s.w + %d; }"
  "Rect rect%d() const { return Rect(%d, 0, 1, 1); }"
  "void setRect%d(const Rect& r) { m_i = r.x1 + %d; }"
  "Color color%d() const { return Color(%d, 0, 0, 255); }"
  "void setColor%d(const Color& c) { m_i = c.r() + %d; }"
  "float ratio%d() const { return float(m_i) / %d.0f; }"
  "void place%d(int x, int y, bool z) { m_i = x + y + z + %d; }"
  "std::vector<int> list%d() const { return std::vector<int>(%d, m_i); }"
  "void setList%d(const std::vector<std::string>& v) { m_i = int(v.size()) + %d; }"
  "uint32_t id%d() const { return uint32_t(m_i) + %d; }"
  "void setText%d(std::string_view t, int n) { m_i = int(t.size()) + n + %d; }"
  "std::map<std::string, int> map%d() const { return {{\"k\", %d}}; }"
)
{
  echo '#include <map>'
  echo '#include <string>'
  echo '#include <vector>'
  echo '#include "lua/luabinder.h"'
  echo '#include "util/color.h"'
  for c in 0 1 2 3 4; do
    echo "class Bound$c : public LuaObject {"
    echo "public:"
    for i in "${!signatures[@]}"; do
      printf "    ${signatures[$i]}\n" "$i" "$((c * 100 + i + 1))"
    done
    echo "private:"
    echo "    int m_i = 0;"
    echo "    std::string m_s;"
    echo "};"
  done
  echo "struct Service { int add(int a, int b) { return a + b; } std::string echo(const std::string& s) { return s; } };"
  echo "Service g_service;"
  echo "void registerBindings500(LuaInterface& lua) {"
  n=0
  for c in 0 1 2 3 4; do
    echo "    lua.registerClass<Bound$c>(\"Bound$c\");"
    for copy in 0 1 2 3; do
      for i in "${!signatures[@]}"; do
        member=$(printf "${signatures[$i]}" "$i" 0 | grep -oE '[A-Za-z]+[0-9]+\(' | head -1 | tr -d '(')
        echo "    lua.bindClassMemberFunction<Bound$c>(\"${member}_$copy\", &Bound$c::$member);"
        n=$((n + 1))
      done
    done
  done
  # 100 more: lambdas (static functions and globals) and singleton members.
  for i in $(seq 0 49); do
    echo "    lua.bindGlobalFunction(\"g$i\", [](int a, const std::string& s) { return a + int(s.size()) + $i; });"
    n=$((n + 1))
  done
  for i in $(seq 0 24); do
    echo "    lua.bindSingletonMethod<&Service::add>(\"g_service\", \"add$i\", &g_service);"
    echo "    lua.bindSingletonMethod<&Service::echo>(\"g_service\", \"echo$i\", &g_service);"
    n=$((n + 2))
  done
  echo "}"
  echo "// $n bindings"
} > "$tu"

count=$(grep -c 'lua\.bind' "$tu")
echo "generated $count bindings in one translation unit"
start=$(date +%s.%N)
# shellcheck disable=SC2086
"$compiler" $flags -c "$tu" -o "$work/bindings500.o"
end=$(date +%s.%N)
seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
echo "compile time: ${seconds} s (budget 60 s)"
status=0
awk -v s="$seconds" 'BEGIN { exit !(s < 60) }' || status=1

# ---- the client-sized case ----
client_signatures=(
  "uint8_t percent%d() const { return uint8_t(m_i + %d); }"
  "uint16_t speed%d() const { return uint16_t(m_i + %d); }"
  "uint32_t id%d() const { return uint32_t(m_i + %d); }"
  "uint64_t experience%d() const { return uint64_t(m_i) + %d; }"
  "int64_t ticks%d() const { return int64_t(m_i) - %d; }"
  "float progress%d() const { return float(m_i) / %d.0f; }"
  "bool is%d() const { return m_i == %d; }"
  "const std::string& name%d() const { static const std::string s = std::to_string(%d); return s; }"
  "const Position& position%d() const { static const Position p(%d, 1, 7); return p; }"
  "Position slot%d(int i) const { return Position(i, %d, 0); }"
  "const Outfit& outfit%d() const { static Outfit o; o.setId(%d); return o; }"
  "void setOutfit%d(const Outfit& o, bool raise) { m_i = o.getId() + raise + %d; }"
  "const Light& light%d() const { static const Light l{uint8_t(%d), 215}; return l; }"
  "const MarketData& market%d() const { static MarketData d; d.category = uint8_t(%d); return d; }"
  "const std::vector<NPCData>& npcs%d() const { static std::vector<NPCData> v(%d & 3); return v; }"
  "Color color%d() const { return Color(%d, 0, 0, 255); }"
  "void showSquare%d(const Color& c) { m_i = c.r() + %d; }"
  "Rect tileRect%d(const Position& p) const { return Rect(p.x, p.y, %d, 32); }"
  "Point tilePoint%d(const Position& p) const { return Point(p.x, %d); }"
  "const Size& size%d() const { static const Size s(%d, 32); return s; }"
  "Lmr::Direction direction%d() const { return Lmr::Direction((m_i + %d) & 7); }"
  "void setDirection%d(Lmr::Direction d) { m_i = int(d) + %d; }"
  "uint16_t stepDuration%d(bool ignore, Lmr::Direction d) { return uint16_t(ignore + int(d) + %d); }"
  "void setShader%d(std::string_view s) { m_i = int(s.size()) + %d; }"
  "void setText%d(const std::string& t, const Color& c) { m_i = int(t.size()) + c.a() + %d; }"
  "void setIcons%d(const std::string& t, const Rect& r, uint16_t v) { m_i = int(t.size()) + r.x1 + v + %d; }"
  "std::shared_ptr<ClientPeer> peer%d() const { return m_peer ? m_peer : nullptr; }"
  "const std::vector<std::shared_ptr<ClientPeer>>& peers%d() const { static std::vector<std::shared_ptr<ClientPeer>> v(%d & 1); return v; }"
  "std::deque<std::shared_ptr<ClientPeer>> items%d() const { return std::deque<std::shared_ptr<ClientPeer>>(%d & 1); }"
  "const std::vector<std::tuple<uint8_t, uint8_t, uint16_t>>& icons%d() const { static std::vector<std::tuple<uint8_t, uint8_t, uint16_t>> v{{1, 2, %d}}; return v; }"
  "void attach%d(const std::shared_ptr<ClientPeer>& p) { m_peer = p; m_i = %d; }"
  "bool detach%d(const std::shared_ptr<ClientPeer>& p) { return p == m_peer && m_i != %d; }"
  "void move%d(const Position& a, const Position& b) { m_i = a.x + b.y + %d; }"
  "void setOffset%d(int16_t x, int16_t y) { m_i = x + y + %d; }"
  "void setBounce%d(uint8_t a, uint8_t b, uint16_t c) { m_i = a + b + c + %d; }"
  "std::vector<uint32_t> vocations%d() const { return std::vector<uint32_t>(%d & 3, 1); }"
  "int32_t stackPos%d(const std::shared_ptr<ClientPeer>& p) const { return p ? %d : -1; }"
  "void setLoop%d(int8_t n) { m_i = n + %d; }"
)
client_unit() { # unit number
  local u=$1
  echo '#include <deque>'
  echo '#include <string>'
  echo '#include <string_view>'
  echo '#include <tuple>'
  echo '#include <vector>'
  echo '#include <absl/container/flat_hash_map.h>'
  echo '#include "game/state/gamecasts.h"'
  echo '#include "lua/luabinder.h"'
  echo '#include "util/color.h"'
  echo "class ClientPeer : public LuaObject {};"
  for c in 0 1 2 3 4 5; do
    echo "class Client${u}_$c : public LuaObject {"
    echo "public:"
    for i in "${!client_signatures[@]}"; do
      printf "    ${client_signatures[$i]}\n" "$i" "$((c * 100 + i + 1))"
    done
    echo "private:"
    echo "    int m_i = 0;"
    echo "    std::shared_ptr<ClientPeer> m_peer;"
    echo "};"
  done
  echo "struct ClientService${u} {"
  echo "    std::shared_ptr<ClientPeer> tileAt(const Position& p) { return p.z ? nullptr : std::make_shared<ClientPeer>(); }"
  echo "    absl::flat_hash_map<int32_t, std::shared_ptr<ClientPeer>> containers() { return {}; }"
  echo "    std::tuple<std::vector<Lmr::Direction>, int> findPath(const Position& a, const Position& b, int n) { return {std::vector<Lmr::Direction>(), a.x + b.x + n}; }"
  echo "    uint64_t balance(uint8_t kind) { return kind; }"
  echo "};"
  echo "ClientService${u} g_clientService${u};"
  echo "void registerClientBindings${u}(LuaInterface& lua) {"
  for c in 0 1 2 3 4 5; do
    echo "    lua.registerClass<Client${u}_$c>(\"Client${u}_$c\");"
    for i in "${!client_signatures[@]}"; do
      member=$(printf "${client_signatures[$i]}" "$i" 0 | grep -oE '[A-Za-z]+[0-9]+\(' | head -1 | tr -d '(')
      echo "    lua.bindClassMemberFunction<Client${u}_$c>(\"$member\", &Client${u}_$c::$member);"
    done
  done
  for i in 0 1; do
    echo "    lua.bindSingletonMethod<&ClientService${u}::tileAt>(\"g_client$u\", \"tileAt$i\", &g_clientService${u});"
    echo "    lua.bindSingletonMethod<&ClientService${u}::containers>(\"g_client$u\", \"containers$i\", &g_clientService${u});"
    echo "    lua.bindSingletonMethod<&ClientService${u}::findPath>(\"g_client$u\", \"findPath$i\", &g_clientService${u});"
    echo "    lua.bindSingletonMethod<&ClientService${u}::balance>(\"g_client$u\", \"balance$i\", &g_clientService${u});"
  done
  echo "    lua.bindGlobalFunction(\"angle$u\", [](const Position& a, const Position& b) { return double(a.x - b.x); });"
  echo "    lua.bindClassStaticFunction<Client${u}_0>(\"create\", [] { return std::make_shared<Client${u}_0>(); });"
  echo "}"
}

total=0
for u in 0 1 2 3; do
  unit=$work/clientbindings$u.cpp
  client_unit "$u" > "$unit"
  count=$(grep -c 'lua\.bind' "$unit")
  total=$((total + count))
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  "$compiler" $flags -c "$unit" -o "$work/clientbindings$u.o"
  end=$(date +%s.%N)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
  echo "client unit $u: $count bindings, compile time ${seconds} s (budget 60 s)"
  awk -v s="$seconds" 'BEGIN { exit !(s < 60) }' || status=1
done
echo "client-sized case: $total bindings in four units"
exit $status
