// velmora_apidoc <docs directory>: writes <docs>/lua-api.md from the registration and the
// descriptions in <docs>/lua-api.descriptions, and lists every function still without a
// description (exit status 1 then; the file is written all the same); and writes the feature
// list of <docs>/values.md from the client's feature table.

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
    std::ifstream valuesIn(docs + "/values.md", std::ios::binary);
    std::stringstream values;
    values << valuesIn.rdbuf();
    valuesIn.close();
    const std::string page = apidoc::withFeatureList(values.str());
    if (page.empty()) {
        errors.push_back(docs + "/values.md has no feature-list markers");
    } else {
        std::ofstream valuesOut(docs + "/values.md", std::ios::binary);
        valuesOut << page;
    }
    for (const std::string& error : errors)
        std::cerr << error << "\n";
    return errors.empty() ? 0 : 1;
}
