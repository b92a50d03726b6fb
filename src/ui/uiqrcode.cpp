/*
 * Turns a text into a texture shown as the widget's image; style keys and border changes all go
 * through setCode, which rebuilds the image on each call.
 */
#include "ui/uiqrcode.h"

#include "graphics/image.h"
#include "graphics/texture.h"
#include "luml/lumlnode.h"

void UIQrCode::setCode(const std::string& code, int border)
{
    if (code.empty()) {
        setImageTexture(nullptr);
        m_code.clear();
        return;
    }
    m_code = code;
    const ImagePtr image = Image::fromQrCode(code, border);
    setImageTexture(image ? std::make_shared<Texture>(image) : nullptr);
}

void UIQrCode::setCodeBorder(int border)
{
    m_codeBorder = border;
    // With no code stored yet this only clears the image, so the border may be set before the
    // code.
    setCode(m_code, border);
}

void UIQrCode::parseCustomStyle(const LUMLNodePtr& styleNode)
{
    for (const LUMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "code")
            setCode(node->value<std::string>(), m_codeBorder);
        else if (node->tag() == "code-border")
            setCodeBorder(node->value<int>());
    }
}
