#pragma once

// The Lua API reference (docs/lua-api.md), made from the registration itself: the framework's
// and the client's registration run with a recorder set, which notes every class (with its
// base), table and function in the order they are made, with each function's native
// signature; the text then gives each in Lua terms with its one-line description from the
// descriptions file. Shared by the generator program (velmora_apidoc) and the drift test.
// Thread: the Lua thread (the caller's), with the Lua engine not yet initialised.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace luabinder {
struct Signature;
struct ValueType;
} // namespace luabinder

namespace apidoc {

struct Function
{
    std::string name;
    bool method = false;
    const luabinder::Signature* signature = nullptr; // null: reads its arguments itself
};

enum class OwnerKind
{
    Globals,
    Table,
    Class,
};

struct Owner
{
    std::string name; // "" for the global functions
    OwnerKind kind = OwnerKind::Table;
    std::string base; // classes only
    std::vector<Function> functions;
};

struct Api
{
    std::vector<Owner> owners; // in order of first appearance
};

// Initialises the Lua engine, runs the whole registration with the recorder set and leaves
// the engine initialised (the descriptors' samples are pushed into it while rendering); the
// caller terminates it.
Api recordRegistration();

// "Owner.name" (or "name" for a global) -> its text, and optional argument names.
struct Description
{
    std::string text;
    std::vector<std::string> argumentNames;
    bool named = false; // the key carried an argument list (perhaps "()")
};
using Descriptions = std::map<std::string, Description>;

// Reads the descriptions file: one entry per line, "Key<TAB>text", where Key is "Owner.name",
// "name" for a global function, or either with its argument names ("g_game.walk(direction)");
// empty lines and lines starting with '#' are skipped. A malformed line is an error in `errors`.
Descriptions parseDescriptions(const std::string& text, std::vector<std::string>& errors);

// The reference text. Reported in `errors` (the text is made all the same): every registered
// function without a description, every description of a name the registration does not make,
// a function with arguments whose key names none of them (or, for one that reads its arguments
// itself, carries no list), a list of argument names whose length is not the function's arity,
// and a description that only restates the function's name (see restatesName).
std::string render(const Api& api, const Descriptions& descriptions, std::vector<std::string>& errors);

// Whether the text says nothing beyond the words of the names: fewer than two of its words are
// neither words of the owner or function name (camel case split, a plural or "-ed"/"-ing" form
// counting as the word) nor words every description uses ("returns", "the", "whether", ...).
// "Returns the fps." for g_app.getFps restates; "Frames drawn in the last second." does not.
bool restatesName(const std::string& owner, const std::string& function, const std::string& text);

// The anchors of a markdown page that a link "page.md#anchor" can name: each heading's (lower
// case, spaces as "-", other punctuation dropped) and each explicit <a id="...">.
std::set<std::string> pageAnchors(const std::string& text);

// Every member a text names that the registration does not make: each "Owner.name" or
// "Owner:name" whose owner is a registered class or table, and whose name is neither a function
// of it or of a base class nor an event field ("on" and a capital letter), in text order as
// "Owner.name". A page that speaks of a member Lua cannot call points module authors at an
// error ("attempt to call method ...").
std::vector<std::string> unboundMembers(const Api& api, const std::string& text);

// The feature list of the value-sets page (docs/values.md), made from the client's feature table
// (Lmr::gameFeatureRows): one table row per feature, its number, name and what it switches.
std::string featureList();

// The value-sets page with the text between its feature-list markers replaced by featureList();
// empty when the page lacks the markers.
std::string withFeatureList(const std::string& valuesPage);

// The Lua term of a native type as the reference writes it ("integer 0..255", "position").
std::string luaTerm(const luabinder::ValueType* type);

} // namespace apidoc
