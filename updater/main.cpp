/*
 * Program entry: UPDTMain's result becomes the exit status.
 */
#include "entry/entry.h"

int main(int argc, char **argv)
{
    return UPDTMain(argc, argv);
}
