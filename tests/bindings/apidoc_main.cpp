// velmora_apidoc <docs directory>: writes <docs>/lua-api.md from the registration and the
// descriptions in <docs>/lua-api.descriptions, and lists every function still without a
// description (exit status 1 then; the file is written all the same).

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apidoc.h"
#include "lua/luainterface.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velmora_apidoc <docs directory>\n";
        return 2;
    }
    const std::string docs = argv[1];
    std::ifstream in(docs + "/lua-api.descriptions", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> errors;
    const apidoc::Descriptions descriptions = apidoc::parseDescriptions(text.str(), errors);
    const apidoc::Api api = apidoc::recordRegistration();
    const std::string reference = apidoc::render(api, descriptions, errors);
    g_lua.terminate();
    std::ofstream out(docs + "/lua-api.md", std::ios::binary);
    out << reference;
    if (!out) {
        std::cerr << "cannot write " << docs << "/lua-api.md\n";
        return 2;
    }
    for (const std::string& error : errors)
        std::cerr << error << "\n";
    return errors.empty() ? 0 : 1;
}
