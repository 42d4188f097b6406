/*
 * Hands the command line to runUpdater() and returns its exit code.
 */
#include "UpdaterMain.h"

int main(int argc, char** argv)
{
    return fendral::updater::runUpdater(argc, argv);
}
