/*
 * Answers 0 without a test, so the upgrade run keeps its flash steps.
 */
#include "entry.h"

extern "C" int KIVOModelHasNoMTD(void)
{
    return 0;
}
