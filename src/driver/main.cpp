// Entry point.
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char **argv)
{
    // Goes first, as it may change the arguments that RunQuillmark parses.
    UseUtf8Arguments(&argc, &argv);
    return RunQuillmark(argc, argv);
}
