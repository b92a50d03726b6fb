#pragma once

// UIQrCode: a widget whose image is the QR code of a text (error-correction level medium),
// black modules on white with a white quiet zone of `border` modules, one pixel per module.
// The image is the widget's image texture, so it draws, clips and sizes like any image.
// Thread: the logic-and-draw thread (Lua calls and style application).

#include <string>

#include "ui/uiwidget.h"

class UIQrCode : public UIWidget
{
public:
    const std::string& getCode() const { return m_code; }
    int getCodeBorder() const { return m_codeBorder; }

    // Stores the code and shows it with `border` modules of quiet zone; the stored border is
    // left as it is. An empty code removes the image. A code that does not encode, or whose
    // image would not fit in a texture, is logged and leaves no image (a stale one would be
    // read as the new code); the code is stored all the same. A widget without a size (or
    // with image auto-resize) takes the image's size.
    void setCode(const std::string& code, int border);
    // Stores the border and shows the stored code with it.
    void setCodeBorder(int border);

protected:
    // "code" and "code-border", after the base style.
    void parseCustomStyle(const LUMLNodePtr& styleNode) override;

private:
    std::string m_code;
    int m_codeBorder = 1;
};
