#pragma once

// The one error type of the LUML subsystem. Every failed lookup, typed conversion or parse
// throws it with the position of the node or line concerned, so loaders catch this type (or
// stdext::exception) and log what().

#include <string_view>

#include "util/exception.h"

class LUMLNode;
class LUMLDocument;

class LUMLException : public stdext::exception
{
public:
    // "LUML error[ in '<source>'][ at line <n>]: <message>". The source part is left out when
    // there is no document or its source is empty; the line part when line is negative.
    LUMLException(const LUMLDocument* document, std::string_view message, int line);
    // "LUML error[ in '<source>']: <message>". A parsed node's source already ends in
    // ":<line>", so this names file and line too.
    LUMLException(const LUMLNode& node, std::string_view message);

    LUMLException(const LUMLException&) = default;
    LUMLException& operator=(const LUMLException&) = default;
    ~LUMLException() noexcept override;
};
