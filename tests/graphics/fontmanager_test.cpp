// Font registry: descriptor imports, default fonts, replacement by name, lookups, and a
// failed import that must leave the registered font of its name alone.

#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/fontmanager.h"
#include "graphics/image.h"
#include "gltestenv.h"

namespace {

class FontManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Image(Size(128, 224)).savePNG("/sheet.png");
        g_logger.clearHistory();
    }

    // A descriptor named `name` over the shared sheet, plus extra keys.
    void writeDescriptor(const std::string& file, const std::string& name, const std::string& extra = "",
                         const std::string& glyphSize = "8 16")
    {
        m_resources.write(file, "Font\n  name: " + name + "\n  texture: /sheet.png\n  glyph-size: " + glyphSize +
                                    "\n  height: 14\n" + extra);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const BitmapFontPtr& font : m_manager.getFonts())
            out.push_back(font->getName());
        return out;
    }

    gltest::ResourceScope m_resources;
    FontManager m_manager;
};

} // namespace

TEST_F(FontManagerTest, ImportsDescriptorsAndPicksDefaults)
{
    writeDescriptor("fonts/first.lufont", "first", "  widget-default: true\n");
    writeDescriptor("fonts/second.lufont", "second");
    writeDescriptor("fonts/third.lufont", "third", "  default: true\n");
    writeDescriptor("fonts/fourth.lufont", "fourth", "  widget-default: true\n");

    // Without extension ".lufont" is appended; with it the name is read unchanged.
    ASSERT_TRUE(m_manager.importFont("/fonts/first"));
    EXPECT_EQ(m_manager.getDefaultFont()->getName(), "first");
    EXPECT_FALSE(m_manager.getDefaultWidgetFont()); // the first font's widget-default is not read
    ASSERT_TRUE(m_manager.importFont("/fonts/second.lufont"));
    EXPECT_EQ(m_manager.getDefaultWidgetFont()->getName(), "second");
    ASSERT_TRUE(m_manager.importFont("/fonts/third"));
    EXPECT_EQ(m_manager.getDefaultFont()->getName(), "third");
    EXPECT_EQ(m_manager.getDefaultWidgetFont()->getName(), "second");
    ASSERT_TRUE(m_manager.importFont("/fonts/fourth"));
    EXPECT_EQ(m_manager.getDefaultWidgetFont()->getName(), "fourth");
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second", "third", "fourth"}));

    EXPECT_TRUE(m_manager.fontExists("second"));
    EXPECT_FALSE(m_manager.fontExists("Second"));
    EXPECT_EQ(m_manager.getFont("second")->getName(), "second");
    EXPECT_EQ(m_manager.getFont("missing"), m_manager.getDefaultFont());
    EXPECT_TRUE(gltest::logged("Font 'missing' not found", Fw::LogError));

    m_manager.clearFonts();
    EXPECT_TRUE(m_manager.getFonts().empty());
    EXPECT_FALSE(m_manager.getFont("first"));
    EXPECT_FALSE(m_manager.getDefaultWidgetFont());
}

TEST_F(FontManagerTest, ReplacesByNameOnlyAfterTheNewFontLoaded)
{
    writeDescriptor("a.lufont", "shared");
    writeDescriptor("b.lufont", "other");
    writeDescriptor("c.lufont", "shared", "  y-offset: 3\n");
    writeDescriptor("broken.lufont", "shared", "", "0 16");
    m_resources.write("nofont.lufont", "Other\n  name: x\n");

    ASSERT_TRUE(m_manager.importFont("/a"));
    ASSERT_TRUE(m_manager.importFont("/b"));
    const BitmapFontPtr before = m_manager.getFont("shared");

    EXPECT_FALSE(m_manager.importFont("/broken"));
    EXPECT_TRUE(gltest::logged("Unable to load font from file '/broken': invalid glyph-size 0 16", Fw::LogError));
    EXPECT_EQ(names(), (std::vector<std::string>{"shared", "other"}));
    EXPECT_EQ(m_manager.getFont("shared"), before);

    // A descriptor whose glyph sheet cannot be loaded is a failed load as well.
    m_resources.write("nosheet.lufont",
                      "Font\n  name: shared\n  texture: /gone.png\n  glyph-size: 8 16\n  height: 14\n");
    EXPECT_FALSE(m_manager.importFont("/nosheet"));
    EXPECT_TRUE(gltest::logged("Unable to load font from file '/nosheet': unable to load the glyph sheet '/gone.png'",
                               Fw::LogError));
    EXPECT_EQ(m_manager.getFont("shared"), before);

    // A flag that is no boolean fails the import before anything is registered: the list, the
    // font of that name and the defaults stay as they were.
    for (const std::string flag : {"  default: yes\n", "  widget-default: maybe\n"}) {
        writeDescriptor("badflag.lufont", "shared", flag);
        EXPECT_FALSE(m_manager.importFont("/badflag")) << flag;
        EXPECT_TRUE(gltest::logged("Unable to load font from file '/badflag': ", Fw::LogError)) << flag;
        EXPECT_EQ(names(), (std::vector<std::string>{"shared", "other"})) << flag;
        EXPECT_EQ(m_manager.getFont("shared").get(), before.get()) << flag;
        EXPECT_EQ(m_manager.getDefaultFont().get(), before.get()) << flag;
        EXPECT_EQ(m_manager.getDefaultWidgetFont()->getName(), "other") << flag;
    }

    EXPECT_FALSE(m_manager.importFont("/nofont"));
    EXPECT_TRUE(gltest::logged("Unable to load font from file '/nofont': ", Fw::LogError));
    EXPECT_FALSE(m_manager.importFont("/absent"));

    ASSERT_TRUE(m_manager.importFont("/c"));
    EXPECT_EQ(names(), (std::vector<std::string>{"other", "shared"}));
    EXPECT_EQ(m_manager.getFont("shared")->getYOffset(), 3);
}
