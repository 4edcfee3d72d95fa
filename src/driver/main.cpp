// Entry point.
#include "driver/run.h"

int main(int argc, char **argv)
{
    return RunQuillmark(argc, argv);
}
