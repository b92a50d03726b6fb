#pragma once

// The one error type of the LUML subsystem. Every failed lookup, typed conversion or parse
// throws it with the position of the node or line concerned, so loaders catch this type (or
// stdext::exception) and log what().

#include <memory>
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

    // The node the error is about (null for an error of a document or line, or once the node
    // is gone): a style applied by parts tells by it which key to leave out.
    std::shared_ptr<const LUMLNode> node() const { return m_node.lock(); }

    LUMLException(const LUMLException&) = default;
    LUMLException& operator=(const LUMLException&) = default;
    ~LUMLException() noexcept override;

private:
    std::weak_ptr<const LUMLNode> m_node;
};
