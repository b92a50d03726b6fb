// The QR-code widget: its Lua members and style keys, the image it shows (read back from the
// texture and scanned by a QR reader), and texts that do not encode or arguments of the wrong
// type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zbar.h>

#include "graphics/gltestenv.h"
#include "graphics/texture.h"
#include "ui/uiqrcode.h"
#include "uitestenv.h"

namespace {

class UIQrCodeTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUIQrCodeClass();
    }

    static std::shared_ptr<UIQrCode> global(const std::string& name)
    {
        return std::dynamic_pointer_cast<UIQrCode>(eval<UIWidgetPtr>(name));
    }
    std::shared_ptr<UIQrCode> load(const std::string& body)
    {
        const UIWidgetPtr w = g_ui.loadUIFromString("UIQrCode\n" + body, root);
        poll();
        return std::dynamic_pointer_cast<UIQrCode>(w);
    }

    // Whether the image's pixel is opaque white (1) or opaque black (0); -1 for anything else.
    static int shade(const UIWidgetPtr& w, int x, int y)
    {
        const std::vector<uint8_t> px = gltest::readTexture(w->getImageTexture());
        const uint8_t* p = &px[(size_t(y) * size_t(w->getImageTextureWidth()) + size_t(x)) * 4];
        if (p[3] != 255 || p[0] != p[1] || p[1] != p[2] || (p[0] != 0 && p[0] != 255))
            return -1;
        return p[0] == 255 ? 1 : 0;
    }

    // What a QR reader makes of the widget's image, each module blown up to 4 x 4 pixels;
    // empty when it finds no code.
    static std::string scan(const UIWidgetPtr& w)
    {
        constexpr int kScale = 4;
        const TexturePtr& texture = w->getImageTexture();
        const std::vector<uint8_t> px = gltest::readTexture(texture);
        const int side = texture->getWidth() * kScale;
        std::vector<uint8_t> grey(size_t(side) * size_t(side));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                grey[size_t(y) * size_t(side) + size_t(x)] =
                    px[(size_t(y / kScale) * size_t(texture->getWidth()) + size_t(x / kScale)) * 4];

        using namespace zbar; // its C interface, declared in a namespace for C++
        zbar_image_scanner_t* scanner = zbar_image_scanner_create();
        zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
        zbar_image_t* image = zbar_image_create();
        zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_set_size(image, unsigned(side), unsigned(side));
        zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
        std::string text;
        if (zbar_scan_image(scanner, image) > 0) {
            const zbar_symbol_t* symbol = zbar_image_first_symbol(image);
            if (symbol && zbar_symbol_get_type(symbol) == ZBAR_QRCODE)
                text = zbar_symbol_get_data(symbol);
        }
        zbar_image_destroy(image);
        zbar_image_scanner_destroy(scanner);
        return text;
    }
};

} // namespace

TEST_F(UIQrCodeTest, LuaMembersShowTheCodeAsTheWidgetsImage)
{
    REQUIRE_GL(); // the image's texture learns its size limit from the card
    ASSERT_EQ(run("q = UIQrCode.create()"), 0);
    const auto q = global("q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(eval<std::string>("q:getCode()"), "");
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 1);
    EXPECT_EQ(q->getImageTexture(), nullptr);
    EXPECT_EQ(q->getParent(), nullptr);

    // 21 modules and one on each side; the widget had no size and takes the image's.
    ASSERT_EQ(run("q:setCode('HELLO', 1)"), 0);
    EXPECT_EQ(eval<std::string>("q:getCode()"), "HELLO");
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 1);
    ASSERT_NE(q->getImageTexture(), nullptr);
    EXPECT_EQ(q->getImageTexture()->getSize(), Size(23, 23));
    EXPECT_EQ(q->getSize(), Size(23, 23));
    EXPECT_EQ(shade(q, 0, 0), 1); // the quiet zone
    EXPECT_EQ(shade(q, 1, 1), 0); // the finder pattern's corner
    EXPECT_EQ(shade(q, 22, 22), 1);

    // The border given to setCode is the image's only; setCodeBorder stores it. The widget
    // has a size now and keeps it.
    ASSERT_EQ(run("q:setCode('HELLO', 3)"), 0);
    EXPECT_EQ(q->getImageTexture()->getSize(), Size(27, 27));
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 1);
    ASSERT_EQ(run("q:setCodeBorder(4)"), 0);
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 4);
    EXPECT_EQ(q->getImageTexture()->getSize(), Size(29, 29));
    EXPECT_EQ(shade(q, 3, 3), 1);
    EXPECT_EQ(shade(q, 4, 4), 0);
    EXPECT_EQ(q->getSize(), Size(23, 23));

    ASSERT_EQ(run("q:setCode('', 1)"), 0);
    EXPECT_EQ(eval<std::string>("q:getCode()"), "");
    EXPECT_EQ(q->getImageTexture(), nullptr);
    EXPECT_EQ(eval<int>("q:getCodeBorder()"), 4);
}

// A text longer than any QR code holds is logged and leaves no image, not the previous
// code's; the text is kept. Arguments of the wrong type are Lua errors that change nothing.
TEST_F(UIQrCodeTest, TextsThatDoNotEncodeAndWrongArguments)
{
    REQUIRE_GL();
    ASSERT_EQ(run("q = UIQrCode.create() q:setCode('HELLO', 1)"), 0);
    const auto q = global("q");
    ASSERT_NE(q->getImageTexture(), nullptr);

    const std::string tooLong(3000, 'a');
    g_logger.clearHistory();
    ASSERT_EQ(run("q:setCode(string.rep('a', 3000), 1)"), 0);
    EXPECT_EQ(loggedCount("Failed to encode qr-code: '" + tooLong + "': "), 1);
    EXPECT_EQ(q->getImageTexture(), nullptr);
    EXPECT_EQ(q->getCode(), tooLong);
    // The same through the stored border.
    ASSERT_EQ(run("q:setCodeBorder(2)"), 0);
    EXPECT_EQ(q->getImageTexture(), nullptr);
    EXPECT_EQ(q->getCodeBorder(), 2);

    // A text argument takes any value (nil and tables read as ""); numbers must be numbers.
    ASSERT_EQ(run("q:setCode('HELLO', 1)"), 0);
    for (const char* call :
         {"q:setCode('OTHER', 'wide')", "q:setCode('OTHER', {})", "q:setCodeBorder({})", "q:setCodeBorder('x')"}) {
        SCOPED_TRACE(call);
        ASSERT_EQ(run(std::string("ok, err = pcall(function() ") + call + " end)"), 0);
        EXPECT_FALSE(eval<bool>("ok"));
        EXPECT_TRUE(
            eval<bool>("err:find('C++ call failed: ', 1, true) == 1 and err:find(\"to 'int'\", 1, true) ~= nil"))
            << eval<std::string>("err");
        EXPECT_EQ(q->getCode(), "HELLO");
        EXPECT_EQ(q->getCodeBorder(), 2);
        ASSERT_NE(q->getImageTexture(), nullptr);
        EXPECT_EQ(q->getImageTexture()->getSize(), Size(23, 23));
    }
    ASSERT_EQ(run("q:setCode({}, 1)"), 0);
    EXPECT_EQ(q->getCode(), "");
    EXPECT_EQ(q->getImageTexture(), nullptr);
}

// "code" and "code-border" in a layout apply in their order, after the base keys (size,
// image auto-resize) that decide whether the widget takes the image's size.
TEST_F(UIQrCodeTest, StyleKeys)
{
    REQUIRE_GL();
    struct Case
    {
        const char* body;
        int imageSide; // 0: no image
        int border;
        Size widget;
    };
    const Case cases[] = {
        {"  code: HELLO\n", 23, 1, Size(23, 23)},
        {"  code-border: 4\n  code: HELLO\n", 29, 4, Size(29, 29)},
        {"  code: HELLO\n  code-border: 4\n", 29, 4, Size(23, 23)},
        {"  code-border: -3\n  code: HELLO\n", 21, -3, Size(21, 21)}, // a negative border is none
        {"  size: 50 40\n  code: HELLO\n", 23, 1, Size(50, 40)},
        {"  size: 50 40\n  image-auto-resize: true\n  code: HELLO\n", 23, 1, Size(23, 23)},
        {"  code:\n", 0, 1, Size(0, 0)},
        {"  code-border: 2\n", 0, 2, Size(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto q = load(c.body);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->getImageTexture() ? q->getImageTexture()->getWidth() : 0, c.imageSide);
        EXPECT_EQ(q->getCodeBorder(), c.border);
        EXPECT_EQ(q->getSize(), c.widget);
        q->destroy();
    }

    g_logger.clearHistory();
    const auto bad = load("  code: HELLO\n  code-border: wide\n");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->getCodeBorder(), 1);
    EXPECT_TRUE(logged("wide"));
}

// The image is a real QR code: a reader gets the text back, for the code's versions and modes.
TEST_F(UIQrCodeTest, AReaderScansTheTextBack)
{
    REQUIRE_GL();
    const auto q = std::make_shared<UIQrCode>();
    for (const std::string& text :
         {std::string("HELLO"), std::string("31415926535897932384626433"),
          std::string("https://velmora.example/login?account=hero&token=42"), std::string(180, 'k') + "!"}) {
        SCOPED_TRACE(text);
        q->setCode(text, 4);
        ASSERT_NE(q->getImageTexture(), nullptr);
        EXPECT_EQ(scan(q), text);
    }
}
