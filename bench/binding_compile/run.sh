#!/usr/bin/env bash
# Compile-time check of the binding templates: generates one translation unit that binds 500
# functions (class members of many signatures, static functions, lambdas and singleton
# members), compiles it once on one core with the Release flags of a configured build tree
# and prints the wall time. The budget is 60 s. Not part of the normal build.
#
#   bench/binding_compile/run.sh [build-dir]     (default build/bench, made by `make bench`)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
commands=$build/compile_commands.json
[[ -f $commands ]] || { echo "no $commands: configure a build tree first (make bench)" >&2; exit 1; }

# The flags the project compiles the Lua area with (everything up to "-o").
flags=$(grep -o '"command": "[^"]*src/lua/luabinder.cpp"' "$commands" | head -1 |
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
    echo "    lua.bindSingletonFunction(\"g_service\", \"add$i\", &Service::add, &g_service);"
    echo "    lua.bindSingletonFunction(\"g_service\", \"echo$i\", &Service::echo, &g_service);"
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
awk -v s="$seconds" 'BEGIN { exit !(s < 60) }'
