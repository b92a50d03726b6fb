#include <cstdio>

// The entry point grows into the full start-up sequence once the application object lands.
int main(int argc, char** argv)
{
    (void)argc;
    std::printf("%s: the application is not assembled yet; nothing to run.\n", argv[0]);
    return 0;
}
