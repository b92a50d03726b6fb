#include "graphics/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// Scripts on the logic thread and loaders on pool threads change sampling flags of one
// shared texture at once: each change is one atomic step, so no thread's bit is lost.
TEST(TextureFlags, ChangesFromTwoThreadsLoseNoBit)
{
    for (int round = 0; round < 20; ++round) {
        auto texture = std::make_shared<Texture>();
        std::thread smoother([&] {
            for (int i = 0; i < 20000; ++i)
                texture->setSmooth(i % 2 == 1);
        });
        std::thread repeater([&] {
            for (int i = 0; i < 20000; ++i)
                texture->setRepeat(i % 2 == 1);
        });
        texture->setUpsideDown(true);
        smoother.join();
        repeater.join();
        EXPECT_EQ(texture->getFlags() & (Texture::Smooth | Texture::Repeat | Texture::UpsideDown),
                  Texture::Smooth | Texture::Repeat | Texture::UpsideDown);
    }
}
